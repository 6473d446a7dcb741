// Board 1, MMC1 (SxROM): four 5-bit registers loaded through a serial port.
//
// CPU $8000-$FFFF, any write:
//   bit 7 set     empty the shift register and set PRG mode 3 (control |= $0C)
//   else          shift bit 0 in (LSB first); the fifth write copies the
//                 five bits into the register chosen by A14-A13:
//     $8000-$9FFF control: bits 0-1 mirroring (0 one-screen low, 1 one-screen
//                 high, 2 vertical, 3 horizontal), bits 2-3 PRG mode (0/1 32 KB
//                 at $8000, 2 first bank fixed at $8000, 3 last bank fixed at
//                 $C000), bit 4 CHR mode (0 one 8 KB bank, 1 two 4 KB banks)
//     $A000-$BFFF CHR bank 0 ($0000, or the 8 KB bank with bit 0 ignored)
//     $C000-$DFFF CHR bank 1 ($1000; unused in 8 KB mode)
//     $E000-$FFFF PRG bank (bits 0-3) and PRG RAM disable (bit 4, MMC1B)
// A write on the CPU cycle right after another is not seen: the chip
// latches the serial bit on one edge of M2 only when the previous cycle was
// not a write, so a read-modify-write's second (final) write is lost.
//
// Boards with CHR RAM reuse the CHR bank lines: 512 KB of PRG (SUROM) take
// their 256 KB half from CHR bank 0 bit 4; 16 KB of PRG RAM (SOROM) its
// bank from bit 3, 32 KB (SXROM) from bits 2-3. The chip takes those lines
// from whichever CHR register the PPU is using; games write both with the
// same value, so CHR bank 0 stands for both here.
#include "accurate/board_common.h"

namespace acc {

namespace {

constexpr uint8_t SHIFT_EMPTY = 0x10;  // the marker bit: five writes shift it to bit 0
constexpr uint8_t RESET_BIT = 0x80;
constexpr uint8_t CTL_MIRRORING = 0x03;
constexpr uint8_t CTL_PRG_MODE = 0x0C;
constexpr uint8_t CTL_CHR_4K = 0x10;
constexpr uint8_t PRG_BANK = 0x0F;
constexpr uint8_t PRG_RAM_OFF = 0x10;
constexpr uint8_t CHR_OUTER_PRG = 0x10;  // SUROM: PRG A18
constexpr uint8_t REG_MASK = 0x1F;
constexpr size_t OUTER_PRG_SIZE = 0x40000;  // 256 KB, the chip's own reach

void Remap(Board& b, const Rom& rom) {
  const Mmc1& m = b.As<Mmc1>();
  // PRG, in 16 KB banks; the outer half exists only beyond 256 KB.
  uint32_t outer = rom.prg.size() > OUTER_PRG_SIZE && (m.chr0 & CHR_OUTER_PRG) ? 16 : 0;
  uint32_t bank = m.prg & PRG_BANK;
  switch ((m.control & CTL_PRG_MODE) >> 2) {
    case 0:
    case 1: MapPrg16(b, rom, outer | (bank & ~1u), outer | bank | 1); break;
    case 2: MapPrg16(b, rom, outer, outer | bank); break;
    default: MapPrg16(b, rom, outer | bank, outer | 15); break;
  }
  if (m.control & CTL_CHR_4K) MapChr4(b, rom, m.chr0, m.chr1);
  else MapChr8(b, rom, m.chr0 >> 1);
  MapMirroring(b, TwoBitMirroring(m.control & CTL_MIRRORING));
  // PRG RAM: 8 KB banks chosen by the CHR lines on the larger boards.
  uint32_t ram_banks = rom.prg_ram_size / 0x2000;
  uint32_t ram_bank = ram_banks >= 4 ? (m.chr0 >> 2) & 3 : ram_banks == 2 ? (m.chr0 >> 3) & 1 : 0;
  b.banks.wram = ram_bank * 0x2000;
  bool on = rom.prg_ram_size > 0 && !(m.prg & PRG_RAM_OFF);
  b.banks.wram_readable = on;
  b.banks.wram_writable = on;
}

void CpuWrite(Console& c, uint16_t addr, uint8_t v) {
  if (addr < 0x8000) return;
  Mmc1& m = c.s.board.As<Mmc1>();
  bool dropped = c.s.cycle == m.ignore_at;
  m.ignore_at = c.s.cycle + 1;
  if (dropped) return;
  if (v & RESET_BIT) {
    m.shift = SHIFT_EMPTY;
    m.control |= CTL_PRG_MODE;
    Remap(c.s.board, *c.rom);
    return;
  }
  bool fifth = m.shift & 1;
  m.shift = uint8_t(m.shift >> 1 | (v & 1) << 4);
  if (!fifth) return;
  uint8_t value = m.shift & REG_MASK;
  m.shift = SHIFT_EMPTY;
  switch ((addr >> 13) & 3) {
    case 0: m.control = value; break;
    case 1: m.chr0 = value; break;
    case 2: m.chr1 = value; break;
    default: m.prg = value; break;
  }
  Remap(c.s.board, *c.rom);
}

// The snapshot's record (BoardSave, BoardLoad).
struct Snapshot {
  template <class Io, class B>
  static void Fields(Io& io, B& b) {
    auto& m = b.template As<Mmc1>();
    io.tag("MMC1");
    io.u8(m.shift, REG_MASK + 1, "the MMC1 shift register");
    io.u8(m.control, REG_MASK + 1, "the MMC1 control register");
    io.u8(m.chr0, REG_MASK + 1, "an MMC1 CHR bank");
    io.u8(m.chr1, REG_MASK + 1, "an MMC1 CHR bank");
    io.u8(m.prg, REG_MASK + 1, "the MMC1 PRG bank");
    io.u64(m.ignore_at);
  }
};

}  // namespace

extern const BoardOps kMmc1Ops = {
    .power_on = RecordPowerOn<Mmc1, Remap>,
    .cpu_write = CpuWrite,
    .save = BoardSave<Snapshot>,
    .load = BoardLoad<Snapshot>,
};

}  // namespace acc
