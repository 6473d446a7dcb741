// korvane: the emulator with the SDL host.
#include <cstdio>
#include <cstdlib>

#include "apu/apu.h"
#include "front/startup.h"
#include "front/video.h"
#include "front/vnes.h"

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  PrintBanner();
  if (argc < 2) helper();
  SetOptionDefaults();
  if (!SetRomPath(argv[1])) return 1;
  for (int i = 2; i < argc; ++i) ParseEmulatorOption(argc, argv, i);
  FixOptions();
  InstallQuitSignals();

  if (Open_ROM(CurrentROMFile) != 0) return 1;
  printf("...Opening display ...");
  InitDisplay();
  if (enablesound) {
    printf("...Opening sound device ...");
    InitSoundDevice();
  }
  PrintLaunchLines();
  Run6502(Vnes.cpu);
  Close_ROM(&Vnes);
  return 0;
}
