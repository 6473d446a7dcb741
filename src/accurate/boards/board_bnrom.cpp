// Board 34: two unrelated boards share the number.
//
// BNROM (CHR RAM, or at most 8 KB of CHR ROM; NES 2.0 submapper 2): one
// 32 KB PRG bank chosen by any write to $8000-$FFFF, with bus conflicts.
//
// NINA-001 (more CHR ROM; submapper 1): registers in the PRG RAM's space,
// which the writes also reach:
//   $7FFD  the 32 KB PRG bank (bit 0)
//   $7FFE  the 4 KB CHR bank at $0000
//   $7FFF  the 4 KB CHR bank at $1000
// Mirroring is soldered on both.
#include "accurate/board_common.h"

namespace acc {

namespace {

constexpr uint8_t NINA_PRG = 0x01;
constexpr uint8_t NINA_CHR = 0x0F;

bool Nina(const Rom& rom) {
  if (rom.submapper == 1) return true;
  if (rom.submapper == 2) return false;
  return rom.chr.size() > 0x2000;
}

void Remap(Board& b, const Rom& rom) {
  const Bnrom& m = b.As<Bnrom>();
  MapPrg32(b, rom, m.prg);
  if (Nina(rom)) MapChr4(b, rom, m.chr[0], m.chr[1]);
  else MapChr8(b, rom, 0);
}

void CpuWrite(Console& c, uint16_t addr, uint8_t v) {
  Board& b = c.s.board;
  Bnrom& m = b.As<Bnrom>();
  if (Nina(*c.rom)) {
    switch (addr) {
      case 0x7FFD: m.prg = v & NINA_PRG; break;
      case 0x7FFE: m.chr[0] = v & NINA_CHR; break;
      case 0x7FFF: m.chr[1] = v & NINA_CHR; break;
      default: return;
    }
  } else {
    if (addr < 0x8000) return;
    if (b.bus_conflicts) v &= PrgByte(c, addr);
    m.prg = v;
  }
  Remap(b, *c.rom);
}

// The snapshot's record (BoardSave, BoardLoad).
struct Snapshot {
  template <class Io, class B>
  static void Fields(Io& io, B& b) {
    auto& m = b.template As<Bnrom>();
    io.tag("BNRM");
    io.u8(m.prg);
    for (auto& v : m.chr) io.u8(v, NINA_CHR + 1, "a NINA-001 CHR bank");
  }
};

}  // namespace

extern const BoardOps kBnromOps = {
    .power_on = RecordPowerOn<Bnrom, Remap>,
    .cpu_write = CpuWrite,
    .save = BoardSave<Snapshot>,
    .load = BoardLoad<Snapshot>,
};

}  // namespace acc
