// Board 11, Color Dreams: one 32 KB PRG bank and one 8 KB CHR bank from a
// single latch, mirroring soldered.
//
// CPU $8000-$FFFF, any write (ANDed with the ROM's byte: the board has bus
// conflicts): bits 0-1 the PRG bank, bits 4-7 the CHR bank (bits 2-3 drive
// the lockout defeat, nothing here).
#include "accurate/board.h"
#include "accurate/console.h"

namespace acc {

namespace {

constexpr uint8_t PRG_BANK = 0x03;

void Remap(Board& b, const Rom& rom) {
  MapPrg32(b, rom, b.color_dreams.reg & PRG_BANK);
  MapChr8(b, rom, b.color_dreams.reg >> 4);
}

void PowerOn(Console& c) {
  BoardPowerOnCommon(c);
  c.s.board.color_dreams = ColorDreams();
  Remap(c.s.board, *c.rom);
}

void Reset(Console&) {}

void CpuWrite(Console& c, uint16_t addr, uint8_t v) {
  if (addr < 0x8000) return;
  if (c.s.board.bus_conflicts) v &= PrgByte(c, addr);
  c.s.board.color_dreams.reg = v;
  Remap(c.s.board, *c.rom);
}

void Save(const Board& b, StateWriter& w) {
  BanksSave(b, w);
  w.tag("CLDR");
  w.u8(b.color_dreams.reg);
}

void Load(Board& b, const Rom& rom, StateReader& r) {
  BanksLoad(b, rom, r);
  r.tag("CLDR");
  b.color_dreams.reg = r.u8();
}

}  // namespace

extern const BoardOps kColorDreamsOps = {
    .power_on = PowerOn,
    .reset = Reset,
    .cpu_write = CpuWrite,
    .a12_rise = nullptr,
    .chr_fetch = nullptr,
    .save = Save,
    .load = Load,
};

}  // namespace acc
