// Board 11, Color Dreams: one 32 KB PRG bank and one 8 KB CHR bank from a
// single latch, mirroring soldered.
//
// CPU $8000-$FFFF, any write (ANDed with the ROM's byte: the board has bus
// conflicts): bits 0-1 the PRG bank, bits 4-7 the CHR bank (bits 2-3 drive
// the lockout defeat, nothing here).
#include "accurate/board_common.h"

namespace acc {

namespace {

constexpr uint8_t PRG_BANK = 0x03;

void Remap(Board& b, const Rom& rom) {
  MapPrg32(b, rom, b.As<ColorDreams>().reg & PRG_BANK);
  MapChr8(b, rom, b.As<ColorDreams>().reg >> 4);
}

constexpr char kTag[] = "CLDR";

}  // namespace

extern const BoardOps kColorDreamsOps = LatchBoard<ColorDreams, &ColorDreams::reg, Remap, kTag>::kOps;

}  // namespace acc
