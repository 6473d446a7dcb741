// Board 71, Camerica / Codemasters (BF9093, BF9097): UxROM-like banking
// without bus conflicts, and on the Fire Hawk board (NES 2.0 submapper 1)
// a one-screen page register.
//
// CPU writes:
//   $8000-$9FFF  bit 4: the CIRAM page all four nametables show (Fire Hawk;
//                an iNES 1.0 cartridge is taken for one at its first write
//                to $9000-$9FFF, where only that board decodes anything)
//   $C000-$FFFF  the 16 KB PRG bank at $8000 (bits 0-3); $C000 holds the
//                last 16 KB
// Otherwise mirroring is soldered.
#include "accurate/board_common.h"

namespace acc {

namespace {

constexpr uint8_t PRG_BANK = 0x0F;
constexpr uint8_t PAGE = 0x10;

void Remap(Board& b, const Rom& rom) {
  const Camerica& m = b.As<Camerica>();
  MapPrg16FixedLast(b, rom, m.bank);
  MapChr8(b, rom, 0);
  if (m.one_screen) MapMirroring(b, m.page ? Mirroring::SingleHigh : Mirroring::SingleLow);
  else MapMirroring(b, rom.mirroring);
}

void PowerOn(Console& c) {
  BoardPowerOnCommon(c);
  Camerica& m = c.s.board.record.emplace<Camerica>();
  m.one_screen = c.rom->nes2 && c.rom->submapper == 1;
  Remap(c.s.board, *c.rom);
}

void CpuWrite(Console& c, uint16_t addr, uint8_t v) {
  Camerica& m = c.s.board.As<Camerica>();
  const Rom& rom = *c.rom;
  if (addr >= 0xC000) {
    m.bank = v & PRG_BANK;
  } else if (addr >= 0x8000 && addr < 0xA000) {
    if (!rom.nes2 && addr >= 0x9000) m.one_screen = true;
    if (!m.one_screen) return;
    m.page = (v & PAGE) ? 1 : 0;
  } else {
    return;
  }
  Remap(c.s.board, rom);
}

// The snapshot's record (BoardSave, BoardLoad).
struct Snapshot {
  template <class Io, class B>
  static void Fields(Io& io, B& b) {
    auto& m = b.template As<Camerica>();
    io.tag("CAME");
    io.u8(m.bank, PRG_BANK + 1, "the Camerica PRG bank");
    io.u8(m.page, 2, "the Camerica one-screen page");
    io.b(m.one_screen);
  }
};

}  // namespace

extern const BoardOps kCamericaOps = {
    .power_on = PowerOn,
    .cpu_write = CpuWrite,
    .save = BoardSave<Snapshot>,
    .load = BoardLoad<Snapshot>,
};

}  // namespace acc
