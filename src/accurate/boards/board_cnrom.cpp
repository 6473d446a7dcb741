// Board 3, CNROM: 16 or 32 KB of PRG as on NROM, one switchable 8 KB CHR
// bank, mirroring soldered.
//
// CPU $8000-$FFFF, any write: the CHR bank (the common boards decode 2
// bits; the number is taken whole and wrapped to the CHR size), ANDed with
// the ROM's byte there when the board has bus conflicts.
#include "accurate/board_common.h"

namespace acc {

namespace {

void Remap(Board& b, const Rom& rom) {
  MapPrg16(b, rom, 0, 1);
  MapChr8(b, rom, b.As<Cnrom>().chr);
}

constexpr char kTag[] = "CNRM";

}  // namespace

extern const BoardOps kCnromOps = LatchBoard<Cnrom, &Cnrom::chr, Remap, kTag>::kOps;

}  // namespace acc
