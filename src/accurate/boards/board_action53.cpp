// Board 28, Action 53: a multicart board that plays NROM, CNROM, UxROM,
// AxROM and BNROM games inside a larger ROM, with 32 KB of CHR RAM.
//
// CPU writes:
//   $5000-$5FFF  register select: bit 7 and bit 0 pick $00, $01, $80, $81
//   $8000-$FFFF  the selected register:
//     $00  CHR: bits 0-1 the 8 KB CHR RAM bank; bit 4 the one-screen page
//          while mirroring is one-screen
//     $01  inner PRG bank (bits 0-3); bit 4 as in $00
//     $80  mode: bits 0-1 mirroring (0 one-screen low, 1 high, 2 vertical,
//          3 horizontal), bits 2-3 PRG mode (0-1 32 KB, 2 first 16 KB of the
//          outer bank fixed at $8000, 3 last 16 KB fixed at $C000), bits 4-5
//          the game's size (32, 64, 128, 256 KB)
//     $81  outer PRG bank, in 32 KB
// The 16 KB bank at CPU A14: the fixed half, or the outer bank with its
// low bits (as many as the game's size covers) taken from the inner bank
// (doubled, with A14, in 32 KB mode). No bus conflicts. At power-on the
// outer bank is all ones, so the last 16 KB sits at $C000.
#include "accurate/board_common.h"

namespace acc {

namespace {

constexpr uint8_t SELECT_MASK = 0x81;
constexpr uint8_t CHR_BANK = 0x03;
constexpr uint8_t PAGE_BIT = 0x10;
constexpr uint8_t INNER_BANK = 0x0F;
constexpr uint8_t MODE_MIRRORING = 0x03;
constexpr uint8_t MODE_H_OR_V = 0x02;  // mirroring 2 or 3: D4 of $00/$01 ignored
constexpr uint8_t MODE_PRG = 0x0C;
constexpr uint8_t MODE_SIZE = 0x30;

// The 16 KB bank number at CPU A14 = a14.
uint32_t Bank16(const Action53& m, uint32_t a14) {
  uint32_t prg_mode = (m.mode & MODE_PRG) >> 2;
  uint32_t outer = uint32_t(m.outer) << 1;
  bool fixed = (prg_mode == 2 && a14 == 0) || (prg_mode == 3 && a14 == 1);
  if (fixed) return outer | a14;
  uint32_t current = prg_mode < 2 ? (uint32_t(m.inner) << 1 | a14) : m.inner;
  uint32_t mask = (2u << ((m.mode & MODE_SIZE) >> 4)) - 1;  // 16 KB banks in the game
  return (outer & ~mask) | (current & mask);
}

void Remap(Board& b, const Rom& rom) {
  const Action53& m = b.As<Action53>();
  MapPrg16(b, rom, Bank16(m, 0), Bank16(m, 1));
  MapChr8(b, rom, m.chr & CHR_BANK);
  MapMirroring(b, TwoBitMirroring(m.mode & MODE_MIRRORING));
}

void CpuWrite(Console& c, uint16_t addr, uint8_t v) {
  Action53& m = c.s.board.As<Action53>();
  if (addr >= 0x5000 && addr < 0x6000) {
    m.select = v & SELECT_MASK;
    return;
  }
  if (addr < 0x8000) return;
  bool one_screen = !(m.mode & MODE_H_OR_V);
  switch (m.select) {
    case 0x00:
      m.chr = v;
      if (one_screen) m.mode = uint8_t((m.mode & ~1) | (v & PAGE_BIT) >> 4);
      break;
    case 0x01:
      m.inner = v & INNER_BANK;
      if (one_screen) m.mode = uint8_t((m.mode & ~1) | (v & PAGE_BIT) >> 4);
      break;
    case 0x80: m.mode = v & (MODE_MIRRORING | MODE_PRG | MODE_SIZE); break;
    default: m.outer = v; break;
  }
  Remap(c.s.board, *c.rom);
}

// The snapshot's record (BoardSave, BoardLoad).
struct Snapshot {
  template <class Io, class B>
  static void Fields(Io& io, B& b) {
    auto& m = b.template As<Action53>();
    io.tag("AC53");
    io.u8(m.select);
    io.u8(m.chr);
    io.u8(m.inner, INNER_BANK + 1, "the Action 53 inner bank");
    io.u8(m.mode, 0x40, "the Action 53 mode");
    io.u8(m.outer);
  }

  static void Check(const Board& b, StateReader& r) {
    if (b.As<Action53>().select & ~SELECT_MASK) r.fail("the Action 53 register select out of range");
  }
};

}  // namespace

extern const BoardOps kAction53Ops = {
    .power_on = RecordPowerOn<Action53, Remap>,
    .cpu_write = CpuWrite,
    .save = BoardSave<Snapshot>,
    .load = BoardLoad<Snapshot>,
};

}  // namespace acc
