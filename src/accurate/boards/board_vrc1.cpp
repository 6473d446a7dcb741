// Board 75: Konami's VRC1, after the hardware documentation's "VRC1" page
// (nesdev).
//
// CPU $8000-$FFFF by A15-A12 (every address of a 4 KB range):
//   $8000  PRG bank at $8000, bits 0-3 (8 KB)
//   $9000  bit 0 mirroring (0 vertical, 1 horizontal; four-screen boards
//          keep theirs), bit 1 bit 4 of the CHR bank at $0000, bit 2 bit
//          4 of the CHR bank at $1000
//   $A000  PRG bank at $A000, bits 0-3
//   $C000  PRG bank at $C000, bits 0-3
//   $E000  CHR bank at $0000, bits 0-3 (4 KB)
//   $F000  CHR bank at $1000, bits 0-3
//   ($B000, $D000: nothing)
// $E000-$FFFF is the last 8 KB.
#include "accurate/board_common.h"

namespace acc {

namespace {

constexpr uint8_t BANK_BITS = 0x0F;
constexpr uint8_t CTL_HORIZONTAL = 0x01;
constexpr uint8_t CTL_CHR0_HIGH = 0x02;
constexpr uint8_t CTL_CHR1_HIGH = 0x04;
constexpr uint8_t CTL_BITS = CTL_HORIZONTAL | CTL_CHR0_HIGH | CTL_CHR1_HIGH;

void Remap(Board& b, const Rom& rom) {
  const Vrc1& m = b.As<Vrc1>();
  for (int i = 0; i < 3; ++i) b.banks.prg[i] = PrgBank8(rom, m.prg[i]);
  b.banks.prg[3] = PrgBank8(rom, uint32_t(rom.prg.size() / 0x2000) - 1);
  MapChr4(b, rom, m.chr[0] | ((m.control & CTL_CHR0_HIGH) ? 0x10 : 0), m.chr[1] | ((m.control & CTL_CHR1_HIGH) ? 0x10 : 0));
  if (rom.mirroring != Mirroring::FourScreen)
    MapMirroring(b, (m.control & CTL_HORIZONTAL) ? Mirroring::Horizontal : Mirroring::Vertical);
}

void CpuWrite(Console& c, uint16_t addr, uint8_t v) {
  Vrc1& m = c.s.board.As<Vrc1>();
  switch (addr & 0xF000) {
    case 0x8000: m.prg[0] = v & BANK_BITS; break;
    case 0x9000: m.control = v & CTL_BITS; break;
    case 0xA000: m.prg[1] = v & BANK_BITS; break;
    case 0xC000: m.prg[2] = v & BANK_BITS; break;
    case 0xE000: m.chr[0] = v & BANK_BITS; break;
    case 0xF000: m.chr[1] = v & BANK_BITS; break;
    default: return;  // $4020-$7FFF, $B000, $D000
  }
  Remap(c.s.board, *c.rom);
}

// The snapshot's record (BoardSave, BoardLoad).
struct Snapshot {
  template <class Io, class B>
  static void Fields(Io& io, B& b) {
    auto& m = b.template As<Vrc1>();
    io.tag("VRC1");
    for (auto& v : m.prg) io.u8(v, BANK_BITS + 1, "a VRC1 PRG bank");
    io.u8(m.control, CTL_BITS + 1, "the VRC1 control");
    for (auto& v : m.chr) io.u8(v, BANK_BITS + 1, "a VRC1 CHR bank");
  }
};

}  // namespace

extern const BoardOps kVrc1Ops = {
    .power_on = RecordPowerOn<Vrc1, Remap>,
    .cpu_write = CpuWrite,
    .save = BoardSave<Snapshot>,
    .load = BoardLoad<Snapshot>,
};

}  // namespace acc
