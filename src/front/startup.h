// Start-up pieces shared by korvane and korvane-run: the option globals,
// the usage text and messages, the command line and the launch.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Option globals.
extern char CurrentROMFile[255];
extern int32_t forcemapper;
extern int32_t doubleres;
extern int32_t enablesound;
extern int32_t fskiprate;
extern int32_t useaccurate;  // -accurate: the cycle-exact machine

// Set by SIGINT/SIGTERM; the scanline loop stops at the next frame start.
extern volatile int QuitRequested;

void helper();                        // usage text, exit status 1
void PrintUsage();                    // usage text only
void SendErrorMsg(const char* text);  // "\n%s\n"
// The last text SendErrorMsg printed ("" none), e.g. the loader's reason.
const std::string& LastErrorMsg();

// Standard output in one large buffer, written out by the scanline loop at
// every frame start (and at exit): the same bytes as line by line, always
// whole lines, without a write per line for diagnostics that come by the
// thousand per frame.
void BufferStdout();
void PrintBanner();
void SetOptionDefaults();
// Copies the cartridge path into CurrentROMFile; false (message printed) if
// it does not fit.
bool SetRomPath(const char* path);
// Handles -mapper, -fskip, -dres, -sound, -accurate and -volume at argv[i]
// (advancing i past a value); false if argv[i] is none of them. A value
// option as the last argument prints the usage text and ends the program;
// a -volume other than 0-100 prints why and ends it with status 1.
bool ParseEmulatorOption(int argc, char** argv, int& i);
// Corrects values the machine cannot use (-fskip 0 or negative).
void FixOptions();
void InstallQuitSignals();
void PrintLaunchLines();
// Loads the cartridge, opens the display and (with -sound) the audio
// device, and prints the launch lines; false if the load failed.
bool StartMachine();
// The same in two steps, for work between the load and the window. The
// load makes the machine of the options the active one (ActiveMachine in
// front/machine.h); with -accurate it prints the scanline loader's report
// from the header and none of its run-time diagnostics.
bool LoadCartridge();
// A dropped cartridge on the accurate machine: a new machine on `image`
// (without -mapper) made the active one, or false with the reason and the
// running one kept.
bool ReplaceAccurate(const uint8_t* image, size_t size, std::string& why);
void OpenDevices();
