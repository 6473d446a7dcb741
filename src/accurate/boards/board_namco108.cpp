// Board 206, Namco 108 (DxROM): the MMC3's predecessor. Bank registers
// only: no PRG mode, no CHR inversion, no mirroring control, no IRQ.
//
// CPU $8000-$9FFF (A0 even / odd; $A000-$FFFF decode nothing):
//   even  bank select: bits 0-2 register R0-R7
//   odd   bank data (6 bits for CHR, 4 for PRG)
// PRG ($8000, $A000, $C000, $E000 in 8 KB): R6, R7, -2, -1. CHR: R0, R1
// 2 KB banks (bit 0 ignored) at $0000 and $0800, R2-R5 1 KB banks at
// $1000-$1C00.
#include "accurate/board_common.h"

namespace acc {

namespace {

constexpr uint8_t SEL_REGISTER = 0x07;
constexpr uint8_t CHR_BITS = 0x3F;
constexpr uint8_t PRG_BITS = 0x0F;

void Remap(Board& b, const Rom& rom) { MapMmc3Banks(b, rom, b.As<Namco108>().r, false, false); }

void CpuWrite(Console& c, uint16_t addr, uint8_t v) {
  if (addr < 0x8000 || addr >= 0xA000) return;
  Namco108& m = c.s.board.As<Namco108>();
  if (!(addr & 1)) {
    m.select = v & SEL_REGISTER;
    return;
  }
  m.r[m.select] = v & (m.select >= 6 ? PRG_BITS : CHR_BITS);
  Remap(c.s.board, *c.rom);
}

// The snapshot's record (BoardSave, BoardLoad).
struct Snapshot {
  template <class Io, class B>
  static void Fields(Io& io, B& b) {
    auto& m = b.template As<Namco108>();
    io.tag("N108");
    io.u8(m.select, SEL_REGISTER + 1, "the Namco 108 register select");
    for (int i = 0; i < 8; ++i) io.u8(m.r[i], (i >= 6 ? PRG_BITS : CHR_BITS) + 1, "a Namco 108 bank");
  }
};

}  // namespace

extern const BoardOps kNamco108Ops = {
    .power_on = RecordPowerOn<Namco108, Remap>,
    .cpu_write = CpuWrite,
    .save = BoardSave<Snapshot>,
    .load = BoardLoad<Snapshot>,
};

}  // namespace acc
