// Board 10, MMC4 (FxROM): the MMC2's CHR latches (board_mmc2.cpp) with a
// 16 KB PRG bank and PRG RAM.
//
// CPU writes, by A15-A12:
//   $A000  PRG: the 16 KB bank at $8000 (bits 0-3); $C000-$FFFF holds the
//          last 16 KB
//   $B000-$FFFF  as on the MMC2 (CHR banks per latch, mirroring)
// Both latches take any row of tiles $FD / $FE ($xFD8-$xFDF, $xFE8-$xFEF).
#include "accurate/board.h"
#include "accurate/console.h"

namespace acc {

namespace {

constexpr uint8_t PRG_BANK = 0x0F;

void Remap(Board& b, const Rom& rom) {
  MapPrg16(b, rom, b.mmc2.prg, uint32_t(rom.prg.size() / 0x4000) - 1);
  Mmc2ChrRemap(b, rom);
}

void PowerOn(Console& c) {
  BoardPowerOnCommon(c);
  c.s.board.mmc2 = Mmc2();
  Remap(c.s.board, *c.rom);
}

void Reset(Console&) {}

void CpuWrite(Console& c, uint16_t addr, uint8_t v) {
  if (addr < 0xA000) return;
  if (addr < 0xB000) {
    c.s.board.mmc2.prg = v & PRG_BANK;
    Remap(c.s.board, *c.rom);
    return;
  }
  Mmc2ChrWrite(c.s.board, *c.rom, addr, v);
}

void ChrFetch(Console& c, uint16_t addr) { Mmc2Fetch(c.s.board, *c.rom, addr, true); }

void Save(const Board& b, StateWriter& w) {
  BanksSave(b, w);
  Mmc2ChrSave(b, w);
}

void Load(Board& b, const Rom& rom, StateReader& r) {
  BanksLoad(b, rom, r);
  Mmc2ChrLoad(b, r);
  if (b.mmc2.prg > PRG_BANK) r.fail("the MMC4 PRG bank out of range");
}

}  // namespace

extern const BoardOps kMmc4Ops = {
    .power_on = PowerOn,
    .reset = Reset,
    .cpu_write = CpuWrite,
    .a12_rise = nullptr,
    .chr_fetch = ChrFetch,
    .save = Save,
    .load = Load,
};

}  // namespace acc
