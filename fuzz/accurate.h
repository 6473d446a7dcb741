// The accurate machine as its fuzz targets drive it: a console over a
// cartridge kept with its Rom, and the check every run ends with.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "accurate/console.h"

namespace fuzz {

struct AccMachine {
  acc::Rom rom;
  std::unique_ptr<acc::Console> c = std::make_unique<acc::Console>();
  bool Load(const uint8_t* data, size_t size) {
    std::string why;
    return acc::ParseRom(data, size, -1, rom, why) && acc::ConsoleLoad(*c, rom, why);
  }
};

// Runs a few frames, reads the whole address space as the dump does, then
// hands the machine's own snapshot to a second console of the cartridge: it
// must be taken, save the same bytes, and run on in step with the first.
inline void AccRunAndCheck(AccMachine& m, int frames, uint8_t pads) {
  for (int f = 0; f < frames; ++f) acc::ConsoleRunFrame(*m.c, pads, uint8_t(~pads));
  uint32_t sum = 0;
  for (uint32_t a = 0; a < 0x10000; ++a) sum += acc::Peek(*m.c, uint16_t(a));
  (void)sum;
  std::vector<uint8_t> first, again;
  acc::ConsoleSave(*m.c, first);
  auto twin = std::make_unique<acc::Console>();
  std::string why;
  if (!acc::ConsoleLoad(*twin, m.rom, why)) abort();
  if (!acc::ConsoleLoadState(*twin, first.data(), first.size(), why)) abort();  // its own snapshot
  acc::ConsoleSave(*twin, again);
  if (again != first) abort();
  acc::ConsoleRunFrame(*m.c, 0x08, 0);
  acc::ConsoleRunFrame(*twin, 0x08, 0);
  acc::ConsoleSave(*m.c, first);
  acc::ConsoleSave(*twin, again);
  if (again != first) abort();  // a field the snapshot leaves out
}

}  // namespace fuzz
