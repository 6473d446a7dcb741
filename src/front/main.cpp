// korvane: the emulator with the SDL host.
#include <cstdio>
#include <cstdlib>

#include "front/startup.h"
#include "front/vnes.h"

int main(int argc, char** argv) {
  BufferStdout();
  PrintBanner();
  if (argc < 2) helper();
  SetOptionDefaults();
  if (!SetRomPath(argv[1])) return 1;
  for (int i = 2; i < argc; ++i) ParseEmulatorOption(argc, argv, i);
  FixOptions();
  InstallQuitSignals();

  if (!StartMachine()) return 1;
  Run6502(Vnes.cpu);
  Close_ROM(&Vnes);
  return 0;
}
