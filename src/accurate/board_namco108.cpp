// Board 206, Namco 108 (DxROM): the MMC3's predecessor. Bank registers
// only: no PRG mode, no CHR inversion, no mirroring control, no IRQ.
//
// CPU $8000-$9FFF (A0 even / odd; $A000-$FFFF decode nothing):
//   even  bank select: bits 0-2 register R0-R7
//   odd   bank data (6 bits for CHR, 4 for PRG)
// PRG ($8000, $A000, $C000, $E000 in 8 KB): R6, R7, -2, -1. CHR: R0, R1
// 2 KB banks (bit 0 ignored) at $0000 and $0800, R2-R5 1 KB banks at
// $1000-$1C00.
#include "accurate/board.h"
#include "accurate/console.h"

namespace acc {

namespace {

constexpr uint8_t SEL_REGISTER = 0x07;
constexpr uint8_t CHR_BITS = 0x3F;
constexpr uint8_t PRG_BITS = 0x0F;

void Remap(Board& b, const Rom& rom) {
  const Namco108& m = b.namco108;
  uint32_t last = uint32_t(rom.prg.size() / 0x2000) - 1;
  b.banks.prg[0] = PrgBank8(rom, m.r[6]);
  b.banks.prg[1] = PrgBank8(rom, m.r[7]);
  b.banks.prg[2] = PrgBank8(rom, last - 1);
  b.banks.prg[3] = PrgBank8(rom, last);
  const uint32_t banks[8] = {uint32_t(m.r[0] & 0xFE), uint32_t(m.r[0] | 1), uint32_t(m.r[1] & 0xFE),
                             uint32_t(m.r[1] | 1),    m.r[2], m.r[3], m.r[4], m.r[5]};
  for (uint32_t i = 0; i < 8; ++i) b.banks.chr[i] = ChrBank1(rom, banks[i]);
}

void PowerOn(Console& c) {
  BoardPowerOnCommon(c);
  c.s.board.namco108 = Namco108();
  Remap(c.s.board, *c.rom);
}

void Reset(Console&) {}

void CpuWrite(Console& c, uint16_t addr, uint8_t v) {
  if (addr < 0x8000 || addr >= 0xA000) return;
  Namco108& m = c.s.board.namco108;
  if (!(addr & 1)) {
    m.select = v & SEL_REGISTER;
    return;
  }
  m.r[m.select] = v & (m.select >= 6 ? PRG_BITS : CHR_BITS);
  Remap(c.s.board, *c.rom);
}

void Save(const Board& b, StateWriter& w) {
  BanksSave(b, w);
  const Namco108& m = b.namco108;
  w.tag("N108");
  w.u8(m.select);
  w.bytes(m.r, sizeof m.r);
}

void Load(Board& b, const Rom& rom, StateReader& r) {
  BanksLoad(b, rom, r);
  Namco108& m = b.namco108;
  r.tag("N108");
  m.select = r.below(r.u8(), SEL_REGISTER + 1, "the Namco 108 register select");
  for (int i = 0; i < 8; ++i) m.r[i] = r.below(r.u8(), (i >= 6 ? PRG_BITS : CHR_BITS) + 1, "a Namco 108 bank");
}

}  // namespace

extern const BoardOps kNamco108Ops = {
    .power_on = PowerOn,
    .reset = Reset,
    .cpu_write = CpuWrite,
    .a12_rise = nullptr,
    .chr_fetch = nullptr,
    .save = Save,
    .load = Load,
};

}  // namespace acc
