// Board 10, MMC4 (FxROM): the MMC2's CHR latches (board_mmc2.cpp) with a
// 16 KB PRG bank and PRG RAM.
//
// CPU writes, by A15-A12:
//   $A000  PRG: the 16 KB bank at $8000 (bits 0-3); $C000-$FFFF holds the
//          last 16 KB
//   $B000-$FFFF  as on the MMC2 (CHR banks per latch, mirroring)
// Both latches take any row of tiles $FD / $FE ($xFD8-$xFDF, $xFE8-$xFEF).
#include "accurate/board_common.h"

namespace acc {

namespace {

void Remap(Board& b, const Rom& rom) {
  MapPrg16FixedLast(b, rom, b.As<Mmc2>().prg);
  Mmc2ChrRemap(b, rom);
}

constexpr Mmc2Variant kMmc4 = {.remap = Remap, .ranges = true, .prg_range = "the MMC4 PRG bank out of range"};

}  // namespace

extern const BoardOps kMmc4Ops = Mmc2Board<kMmc4>::kOps;

}  // namespace acc
