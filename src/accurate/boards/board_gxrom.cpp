// Board 66, GxROM (GNROM, MHROM): one 32 KB PRG bank and one 8 KB CHR bank
// from a single latch, mirroring soldered.
//
// CPU $8000-$FFFF, any write (ANDed with the ROM's byte: the board has bus
// conflicts): bits 4-5 the PRG bank, bits 0-1 the CHR bank.
#include "accurate/board_common.h"

namespace acc {

namespace {

constexpr uint8_t CHR_BANK = 0x03;
constexpr uint8_t PRG_BANK = 0x30;

void Remap(Board& b, const Rom& rom) {
  MapPrg32(b, rom, (b.As<Gxrom>().reg & PRG_BANK) >> 4);
  MapChr8(b, rom, b.As<Gxrom>().reg & CHR_BANK);
}

constexpr char kTag[] = "GXRM";

}  // namespace

extern const BoardOps kGxromOps = LatchBoard<Gxrom, &Gxrom::reg, Remap, kTag>::kOps;

}  // namespace acc
