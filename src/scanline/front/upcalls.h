// What the scanline machine calls in the program layer above it: the
// frame-start work of line 0 of the loop, the window image and the
// palette, the sound and cheat options of the start-up, the battery memory
// that a slot save keeps. The program layer (src/program) does this work
// for both machines: declared here, so that the machine includes nothing
// above it, and defined there (frame_start.cpp, present.cpp, sound_out.cpp,
// cheat.cpp, battery.cpp), whose headers include this one.
#pragma once
#include <string>

#include "interface/machine.h"

// --- program/frame_start.cpp ---

// Between two frames: drains events, waits while paused, carries out the
// decision (saves and loads on the active machine, the masks into
// JoyPadMask). True when the machine must stop.
bool FrameStart();
// The window program's pause and fast-forward, which a power-on ends.
// P toggles Paused; Tab held sets FastForward.
extern bool Paused;
extern bool FastForward;
// Whether the finished frame goes to the window: always, but while
// fast-forwarding at most 60 times a second (the image itself, which F12
// saves, is always written).
bool WindowUpdateDue();
// The wait of mapper 2's out-of-range switch; null (korvane-run, tests)
// goes on at once.
extern void (*Mapper2Wait)();

// --- program/sound_out.cpp ---

// -volume n: the device's volume, a whole number from 0 to 100 (default
// 100). False, nothing changed, for any other text.
bool ParseVolume(const char* text);
void SetSoundVolume(int percent);
// -sound on a machine whose sound goes by queue (SoundPath::Queue): the
// audio device as a queue of signed 16-bit mono samples at the active
// machine's rate, opened after "...Opening sound device ..."; prints ok or
// why not (then the sound is off and the clock paces).
void OpenSampleQueue();

// --- program/present.cpp ---

// Where the Indexed8 codes' console colours start in the host's palette.
constexpr int PICTURE_PALETTE_FIRST = 0x80;
// The window image for a machine's pictures: an Indexed8 picture's size
// (the host's 8-bit image, the console colours in its palette), or a Code9
// picture's, each pixel doubled both ways with -dres (the host's RGB image).
void WindowImageSize(const MachineInfo& info, int& w, int& h);
// Opens the host's window (WindowScale times the image) with that image;
// false with the reason in Host_Error().
bool OpenWindowImage(const MachineInfo& info);
// The colours PictureColour answers from now on: the generated ones, or a
// .pal file's: 192 bytes (64 colours, RGB, in colour order; each emphasis
// combination then scales them channel by channel as it scales the
// generated colours) or 1536 (all 512, in code order). False with the
// reason, naming the file, and the colours left as they were, for a file
// that cannot be read or has another size.
void UseGeneratedColours();
bool LoadPaletteFile(const char* path, std::string& why);

// --- program/cheat.cpp ---

// -cheat CODE: added to the cheats the programs run with; false with
// "CODE: reason" when it is refused.
bool AddStartupCheat(const char* code, std::string& why);
// Those cheats, for each machine start-up makes.
const CheatList& StartupCheatList();

// --- program/battery.cpp ---

// A slot save and the quit: written now if it changed. False when a write
// failed (printed).
bool Battery_Flush();
