// The scanline machine's cheats, as the bus applies them to the CPU's
// reads (Op6502, Rd6502, the instruction window). Not machine state: set by
// the adapter (Machine::SetCheats), kept over loads and power-on.
#pragma once
#include <cstdint>

#include "interface/machine.h"

struct ScanlineCheats {
  uint8_t count;  // 0: every read as it was, at one test of this byte
  MachineCheat entry[CHEATS_MAX];
};
extern ScanlineCheats ReadCheats;
