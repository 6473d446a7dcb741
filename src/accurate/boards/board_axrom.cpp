// Board 7, AxROM (ANROM, AMROM, AOROM): one 32 KB PRG bank, 8 KB of CHR
// RAM, and one-screen mirroring chosen by the program.
//
// CPU $8000-$FFFF, any write (ANDed with the ROM's byte under bus
// conflicts): bits 0-3 the 32 KB bank (AOROM decodes 3 bits, the number is
// wrapped to the ROM's size), bit 4 the CIRAM page all four nametables
// show.
#include "accurate/board_common.h"

namespace acc {

namespace {

constexpr uint8_t PRG_BANK = 0x0F;
constexpr uint8_t PAGE = 0x10;

void Remap(Board& b, const Rom& rom) {
  MapPrg32(b, rom, b.As<Axrom>().reg & PRG_BANK);
  MapChr8(b, rom, 0);
  MapMirroring(b, (b.As<Axrom>().reg & PAGE) ? Mirroring::SingleHigh : Mirroring::SingleLow);
}

constexpr char kTag[] = "AXRM";

}  // namespace

extern const BoardOps kAxromOps = LatchBoard<Axrom, &Axrom::reg, Remap, kTag>::kOps;

}  // namespace acc
