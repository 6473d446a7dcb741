// Cartridge files of any content on the accurate machine: the header and
// board parsing, and for a file it takes, a few frames of whatever its
// program does, then the snapshot round trip (fuzz/accurate.h).
//
// Input: the cartridge file; its first byte past the header, when there is
// one, also gives the pads.
#include <cstddef>
#include <cstdint>

#include "accurate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::AccMachine m;
  if (!m.Load(data, size)) return 0;
  fuzz::AccRunAndCheck(m, 3, size > 16 ? data[16] : 0);
  return 0;
}
