// Board 3, CNROM: 16 or 32 KB of PRG as on NROM, one switchable 8 KB CHR
// bank, mirroring soldered.
//
// CPU $8000-$FFFF, any write: the CHR bank (the common boards decode 2
// bits; the number is taken whole and wrapped to the CHR size), ANDed with
// the ROM's byte there when the board has bus conflicts.
#include "accurate/board.h"
#include "accurate/console.h"

namespace acc {

namespace {

void Remap(Board& b, const Rom& rom) {
  MapPrg16(b, rom, 0, 1);
  MapChr8(b, rom, b.cnrom.chr);
}

void PowerOn(Console& c) {
  BoardPowerOnCommon(c);
  c.s.board.cnrom = Cnrom();
  Remap(c.s.board, *c.rom);
}

void Reset(Console&) {}

void CpuWrite(Console& c, uint16_t addr, uint8_t v) {
  if (addr < 0x8000) return;
  if (c.s.board.bus_conflicts) v &= PrgByte(c, addr);
  c.s.board.cnrom.chr = v;
  Remap(c.s.board, *c.rom);
}

void Save(const Board& b, StateWriter& w) {
  BanksSave(b, w);
  w.tag("CNRM");
  w.u8(b.cnrom.chr);
}

void Load(Board& b, const Rom& rom, StateReader& r) {
  BanksLoad(b, rom, r);
  r.tag("CNRM");
  b.cnrom.chr = r.u8();
}

}  // namespace

extern const BoardOps kCnromOps = {
    .power_on = PowerOn,
    .reset = Reset,
    .cpu_write = CpuWrite,
    .a12_rise = nullptr,
    .chr_fetch = nullptr,
    .save = Save,
    .load = Load,
};

}  // namespace acc
