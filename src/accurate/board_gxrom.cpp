// Board 66, GxROM (GNROM, MHROM): one 32 KB PRG bank and one 8 KB CHR bank
// from a single latch, mirroring soldered.
//
// CPU $8000-$FFFF, any write (ANDed with the ROM's byte: the board has bus
// conflicts): bits 4-5 the PRG bank, bits 0-1 the CHR bank.
#include "accurate/board.h"
#include "accurate/console.h"

namespace acc {

namespace {

constexpr uint8_t CHR_BANK = 0x03;
constexpr uint8_t PRG_BANK = 0x30;

void Remap(Board& b, const Rom& rom) {
  MapPrg32(b, rom, (b.gxrom.reg & PRG_BANK) >> 4);
  MapChr8(b, rom, b.gxrom.reg & CHR_BANK);
}

void PowerOn(Console& c) {
  BoardPowerOnCommon(c);
  c.s.board.gxrom = Gxrom();
  Remap(c.s.board, *c.rom);
}

void Reset(Console&) {}

void CpuWrite(Console& c, uint16_t addr, uint8_t v) {
  if (addr < 0x8000) return;
  if (c.s.board.bus_conflicts) v &= PrgByte(c, addr);
  c.s.board.gxrom.reg = v;
  Remap(c.s.board, *c.rom);
}

void Save(const Board& b, StateWriter& w) {
  BanksSave(b, w);
  w.tag("GXRM");
  w.u8(b.gxrom.reg);
}

void Load(Board& b, const Rom& rom, StateReader& r) {
  BanksLoad(b, rom, r);
  r.tag("GXRM");
  b.gxrom.reg = r.u8();
}

}  // namespace

extern const BoardOps kGxromOps = {
    .power_on = PowerOn,
    .reset = Reset,
    .cpu_write = CpuWrite,
    .a12_rise = nullptr,
    .chr_fetch = nullptr,
    .save = Save,
    .load = Load,
};

}  // namespace acc
