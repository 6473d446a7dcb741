// Board 2, UxROM (UNROM, UOROM): a 16 KB bank at $8000, the last 16 KB
// fixed at $C000, 8 KB of CHR RAM (or ROM) unbanked, mirroring soldered.
//
// CPU $8000-$FFFF, any write: the PRG bank at $8000 (UNROM decodes 3 bits,
// UOROM 4; the number is taken whole and wrapped to the ROM's size). The
// latch is wired straight onto the data bus while the ROM drives it too, so
// with bus conflicts the value seen is the written byte ANDed with the
// ROM's byte at that address.
#include "accurate/board.h"
#include "accurate/console.h"

namespace acc {

namespace {

void Remap(Board& b, const Rom& rom) {
  MapPrg16(b, rom, b.uxrom.bank, uint32_t(rom.prg.size() / 0x4000) - 1);
  MapChr8(b, rom, 0);
}

void PowerOn(Console& c) {
  BoardPowerOnCommon(c);
  c.s.board.uxrom = Uxrom();
  Remap(c.s.board, *c.rom);
}

void Reset(Console&) {}

void CpuWrite(Console& c, uint16_t addr, uint8_t v) {
  if (addr < 0x8000) return;
  if (c.s.board.bus_conflicts) v &= PrgByte(c, addr);
  c.s.board.uxrom.bank = v;
  Remap(c.s.board, *c.rom);
}

void Save(const Board& b, StateWriter& w) {
  BanksSave(b, w);
  w.tag("UXRM");
  w.u8(b.uxrom.bank);
}

void Load(Board& b, const Rom& rom, StateReader& r) {
  BanksLoad(b, rom, r);
  r.tag("UXRM");
  b.uxrom.bank = r.u8();
}

}  // namespace

extern const BoardOps kUxromOps = {
    .power_on = PowerOn,
    .reset = Reset,
    .cpu_write = CpuWrite,
    .a12_rise = nullptr,
    .chr_fetch = nullptr,
    .save = Save,
    .load = Load,
};

}  // namespace acc
