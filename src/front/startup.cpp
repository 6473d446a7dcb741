// Start-up pieces shared by the emulator and the headless runner: option
// globals, the usage text, the banner and the command-line options.
#include "front/startup.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apu/apu.h"
#include "front/video.h"
#include "front/vnes.h"

char CurrentROMFile[255];
int32_t forcemapper = -1;
int32_t doubleres = 0;
int32_t enablesound = 0;
int32_t fskiprate = 1;
volatile int QuitRequested = 0;

void PrintUsage() {
  printf("  Usage --> korvane romfile [-mapper n] [-dres] [-sound] [-fskip n]\n");
  printf("                -mapper n : force mapper to n\n");
  printf("\t\t-dres     : double the resolution\n");
  printf("\t\t-sound\t  : enable (buggy) sound\n");
  printf("\t\t-fskip n  : select the number of frame to skip\n\n");
  printf("    Keys : 1st player  w,c,x,s,i,o,k,l (left,right,down,up,A,B,select,start)\n");
  printf("           2nd player  4,6,8,5,7,9,1,2 (same order..., keys are on the keypad)\n");
  printf("\t   q -> quit\n");
  printf("           shift + F1 (F2,F3,...) save state #1 (#2,#3,...)\n");
  printf("\t   F1 (F2,F3,...) load state #1 (#2,#3,...)\n");
  printf("\n\n");
}

void helper() {
  PrintUsage();
  exit(1);
}

void SendErrorMsg(const char* text) { printf("\n%s\n", text); }

namespace {
// Larger than a frame can print: at most about 25 bytes per CPU cycle (the
// fetch line of code run from $2000-$7FFF, the ROM-write line), 31,000
// cycles a frame.
char stdout_buffer[1 << 21];
}  // namespace

void BufferStdout() { setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer); }

void PrintBanner() { printf("\nKorvane 0.1, the nes emulator\n\n"); }

namespace {

// Decimal like atoi, but saturating instead of overflowing.
int32_t ReadDecimal(const char* text) {
  long long v = strtoll(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int32_t(v);
}

void OnSignal(int) { QuitRequested = 1; }

}  // namespace

void SetOptionDefaults() {
  doubleres = 0;
  forcemapper = -1;
  enablesound = 0;
  fskiprate = 1;
}

bool SetRomPath(const char* path) {
  if (strlen(path) > sizeof CurrentROMFile - 1) {
    SendErrorMsg("Cartridge path too long (at most 254 characters)");
    return false;
  }
  strcpy(CurrentROMFile, path);
  return true;
}

bool ParseEmulatorOption(int argc, char** argv, int& i) {
  const char* a = argv[i];
  if (strcmp(a, "-mapper") == 0 || strcmp(a, "-fskip") == 0) {
    if (i + 1 >= argc) helper();
    int32_t v = ReadDecimal(argv[++i]);
    if (a[1] == 'm') forcemapper = v; else fskiprate = v;
    return true;
  }
  if (strcmp(a, "-dres") == 0) { doubleres = 1; return true; }
  if (strcmp(a, "-sound") == 0) { enablesound = 1; return true; }
  return false;
}

void FixOptions() {
  // The frame test divides by the rate: 0 means every frame, and a negative
  // rate behaves as its magnitude.
  if (fskiprate == INT_MIN) fskiprate = INT_MAX;
  if (fskiprate < 0) fskiprate = -fskiprate;
  if (fskiprate == 0) fskiprate = 1;
}

void InstallQuitSignals() {
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
}

void PrintLaunchLines() {
  printf("\n*+-\n");
  printf("* Trying to emulate %s\n", CurrentROMFile);
  printf("*+-\n\n");
}

bool StartMachine() {
  if (!LoadCartridge()) return false;
  OpenDevices();
  return true;
}

bool LoadCartridge() { return Open_ROM(CurrentROMFile) == 0; }

void OpenDevices() {
  printf("...Opening display ...");
  InitDisplay();
  if (enablesound) {
    printf("...Opening sound device ...");
    InitSoundDevice();
  }
  PrintLaunchLines();
}
