// Board 7, AxROM (ANROM, AMROM, AOROM): one 32 KB PRG bank, 8 KB of CHR
// RAM, and one-screen mirroring chosen by the program.
//
// CPU $8000-$FFFF, any write (ANDed with the ROM's byte under bus
// conflicts): bits 0-3 the 32 KB bank (AOROM decodes 3 bits, the number is
// wrapped to the ROM's size), bit 4 the CIRAM page all four nametables
// show.
#include "accurate/board.h"
#include "accurate/console.h"

namespace acc {

namespace {

constexpr uint8_t PRG_BANK = 0x0F;
constexpr uint8_t PAGE = 0x10;

void Remap(Board& b, const Rom& rom) {
  MapPrg32(b, rom, b.axrom.reg & PRG_BANK);
  MapChr8(b, rom, 0);
  MapMirroring(b, (b.axrom.reg & PAGE) ? Mirroring::SingleHigh : Mirroring::SingleLow);
}

void PowerOn(Console& c) {
  BoardPowerOnCommon(c);
  c.s.board.axrom = Axrom();
  Remap(c.s.board, *c.rom);
}

void Reset(Console&) {}

void CpuWrite(Console& c, uint16_t addr, uint8_t v) {
  if (addr < 0x8000) return;
  if (c.s.board.bus_conflicts) v &= PrgByte(c, addr);
  c.s.board.axrom.reg = v;
  Remap(c.s.board, *c.rom);
}

void Save(const Board& b, StateWriter& w) {
  BanksSave(b, w);
  w.tag("AXRM");
  w.u8(b.axrom.reg);
}

void Load(Board& b, const Rom& rom, StateReader& r) {
  BanksLoad(b, rom, r);
  r.tag("AXRM");
  b.axrom.reg = r.u8();
}

}  // namespace

extern const BoardOps kAxromOps = {
    .power_on = PowerOn,
    .reset = Reset,
    .cpu_write = CpuWrite,
    .a12_rise = nullptr,
    .chr_fetch = nullptr,
    .save = Save,
    .load = Load,
};

}  // namespace acc
