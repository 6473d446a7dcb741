// Board 2, UxROM (UNROM, UOROM): a 16 KB bank at $8000, the last 16 KB
// fixed at $C000, 8 KB of CHR RAM (or ROM) unbanked, mirroring soldered.
//
// CPU $8000-$FFFF, any write: the PRG bank at $8000 (UNROM decodes 3 bits,
// UOROM 4; the number is taken whole and wrapped to the ROM's size). The
// latch is wired straight onto the data bus while the ROM drives it too, so
// with bus conflicts the value seen is the written byte ANDed with the
// ROM's byte at that address.
#include "accurate/board_common.h"

namespace acc {

namespace {

void Remap(Board& b, const Rom& rom) {
  MapPrg16FixedLast(b, rom, b.As<Uxrom>().bank);
  MapChr8(b, rom, 0);
}

constexpr char kTag[] = "UXRM";

}  // namespace

extern const BoardOps kUxromOps = LatchBoard<Uxrom, &Uxrom::bank, Remap, kTag>::kOps;

}  // namespace acc
