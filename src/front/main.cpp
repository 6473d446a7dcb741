// korvane: the emulator with the SDL host.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "front/frame_start.h"
#include "front/startup.h"
#include "front/video.h"
#include "front/vnes.h"

namespace {

constexpr int SCALE_MAX = 8;

// The window program's own options, after the shared ones: -fast (no
// pacing) and -scale n (the window opens at n times the image's size).
// False when a value is refused (message printed).
bool ParseWindowOption(int argc, char** argv, int& i) {
  const char* a = argv[i];
  if (strcmp(a, "-fast") == 0) {
    PaceFrames = false;
  } else if (strcmp(a, "-scale") == 0) {
    if (i + 1 >= argc) helper();
    const char* v = argv[++i];
    char* end;
    long n = strtol(v, &end, 10);
    if (end == v || *end || n < 1 || n > SCALE_MAX) {
      SendErrorMsg("-scale takes a whole factor from 1 to 8");
      return false;
    }
    WindowScale = int(n);
  }
  // Anything else is skipped, as the shared options' parser does.
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  BufferStdout();
  PrintBanner();
  if (argc < 2) helper();
  SetOptionDefaults();
  if (!SetRomPath(argv[1])) return 1;
  PaceFrames = true;
  for (int i = 2; i < argc; ++i)
    if (!ParseEmulatorOption(argc, argv, i) && !ParseWindowOption(argc, argv, i)) return 1;
  FixOptions();
  InstallQuitSignals();
  Mapper2Wait = WaitStdinOrQuit;

  if (!StartMachine()) return 1;
  Run6502(Vnes.cpu);
  Close_ROM(&Vnes);
  return 0;
}
