// Board 9, MMC2 (PxROM), and the CHR half it shares with the MMC4.
//
// CPU writes, by A15-A12:
//   $A000  PRG: the 8 KB bank at $8000 (bits 0-3); $A000-$FFFF hold the
//          last three 8 KB banks
//   $B000  CHR $0000-$0FFF while latch 0 holds $FD (bits 0-4, 4 KB)
//   $C000  CHR $0000-$0FFF while latch 0 holds $FE
//   $D000  CHR $1000-$1FFF while latch 1 holds $FD
//   $E000  CHR $1000-$1FFF while latch 1 holds $FE
//   $F000  mirroring, bit 0: 0 vertical, 1 horizontal
// The latches watch the PPU's pattern fetches: reading the high plane of
// tile $FD or $FE sets the latch of that pattern table, and the bank
// changes after that fetch, so the tile itself still comes from the old
// bank. The MMC2's latch 0 needs row 0 ($0FD8 / $0FE8) exactly; latch 1,
// and both of the MMC4's, take any row ($xFD8-$xFDF / $xFE8-$xFEF).
#include "accurate/board_common.h"

namespace acc {

namespace {

constexpr uint8_t CHR_BANK = 0x1F;
constexpr uint8_t MIRROR_HORIZONTAL = 0x01;
constexpr uint16_t ROW_MASK = 0xFFF8;

}  // namespace

void Mmc2ChrRemap(Board& b, const Rom& rom) {
  const Mmc2& m = b.As<Mmc2>();
  MapChr4(b, rom, m.chr[m.latch_fe[0] ? 1 : 0], m.chr[m.latch_fe[1] ? 3 : 2]);
  MapMirroring(b, (m.mirroring & MIRROR_HORIZONTAL) ? Mirroring::Horizontal : Mirroring::Vertical);
}

void Mmc2ChrWrite(Board& b, const Rom& rom, uint16_t addr, uint8_t v) {
  Mmc2& m = b.As<Mmc2>();
  switch (addr >> 12) {
    case 0xB: m.chr[0] = v & CHR_BANK; break;
    case 0xC: m.chr[1] = v & CHR_BANK; break;
    case 0xD: m.chr[2] = v & CHR_BANK; break;
    case 0xE: m.chr[3] = v & CHR_BANK; break;
    case 0xF: m.mirroring = v & MIRROR_HORIZONTAL; break;
    default: return;
  }
  Mmc2ChrRemap(b, rom);
}

void Mmc2Fetch(Board& b, const Rom& rom, uint16_t addr, bool ranges) {
  int table = (addr >> 12) & 1;
  uint16_t key = (ranges || table == 1) ? uint16_t(addr & ROW_MASK) : addr;
  uint16_t base = uint16_t(table << 12);
  bool fe;
  if (key == base + 0x0FD8) fe = false;
  else if (key == base + 0x0FE8) fe = true;
  else return;
  Mmc2& m = b.As<Mmc2>();
  if (m.latch_fe[table] == fe) return;
  m.latch_fe[table] = fe;
  Mmc2ChrRemap(b, rom);
}

namespace {

template <class Io, class B>
void ChrFields(Io& io, B& b) {
  auto& m = b.template As<Mmc2>();
  io.tag("MMC2");
  io.u8(m.prg);
  for (auto& v : m.chr) io.u8(v, CHR_BANK + 1, "an MMC2 CHR bank");
  io.u8(m.mirroring, MIRROR_HORIZONTAL + 1, "the MMC2 mirroring");
  io.b(m.latch_fe[0]);
  io.b(m.latch_fe[1]);
}

}  // namespace

void Mmc2ChrSave(const Board& b, StateWriter& w) { ChrFields(w, b); }

void Mmc2ChrLoad(Board& b, StateReader& r) { ChrFields(r, b); }

namespace {

void Remap(Board& b, const Rom& rom) {
  uint32_t count = uint32_t(rom.prg.size() / 0x2000);
  b.banks.prg[0] = PrgBank8(rom, b.As<Mmc2>().prg);
  for (uint32_t i = 1; i < 4; ++i) b.banks.prg[i] = PrgBank8(rom, count - 4 + i);
  Mmc2ChrRemap(b, rom);
}

constexpr Mmc2Variant kMmc2 = {.remap = Remap, .ranges = false, .prg_range = "the MMC2 PRG bank out of range"};

}  // namespace

extern const BoardOps kMmc2Ops = Mmc2Board<kMmc2>::kOps;

}  // namespace acc
