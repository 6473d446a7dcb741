// Boards 21, 22, 23 and 25: Konami's VRC2 and VRC4, after the hardware
// documentation's "VRC2 and VRC4" page (nesdev) and its NES 2.0
// submapper list.
//
// The chip decodes A15-A12 and two address lines of its own, A0 and A1,
// which each board wires to two of the CPU's (the register's number below
// is A1 A0 of the chip):
//   board  submapper  chip            chip A0, A1
//   21     1          VRC4a           CPU A1, A2
//   21     2          VRC4c           CPU A6, A7
//   22     0          VRC2a           CPU A1, A0 (CHR bank numbers halved)
//   23     1          VRC4f           CPU A0, A1
//   23     2          VRC4e           CPU A2, A3
//   23     3          VRC2b           CPU A0, A1
//   25     1          VRC4b           CPU A1, A0
//   25     2          VRC4d           CPU A3, A2
//   25     3          VRC2c           CPU A1, A0
// Submapper 0 (and iNES 1.0) on 21, 23 and 25 means either wiring of the
// number: as the documentation advises, the chip's line is the OR of both
// (21: A1|A6, A2|A7; 23: A0|A2, A1|A3; 25: A1|A3, A0|A2), which decodes
// both games' writes, on a VRC4 (a VRC2 game never writes what only the
// VRC4 has).
//
// CPU $8000-$FFFF by A15-A12 and the chip's A1 A0:
//   $8000-$8003  PRG bank at $8000 (swap mode: $C000), bits 0-4
//   $9000, $9001 mirroring: VRC4 bits 0-1 vertical, horizontal, one-screen
//                low, high; VRC2 bit 0 vertical / horizontal
//   $9002, $9003 (VRC4) bit 1 PRG swap mode: the second-last bank at
//                $8000 and the bank above at $C000
//   $A000-$A003  PRG bank at $A000, bits 0-4
//   $B000-$E003  CHR banks 0-7, two registers each ($B000 bank 0's low
//                four bits, $B001 its high bits, $B002/$B003 bank 1, ...,
//                $E002/$E003 bank 7): VRC4 high five bits, VRC2 four
//   $F000, $F001 (VRC4) IRQ latch, low and high four bits
//   $F002        (VRC4) IRQ control; $F003 acknowledge (board_vrc_irq.cpp)
// $E000-$FFFF is the last 8 KB, $C000 (or $8000) the second-last.
// $6000-$7FFF: PRG RAM when the cartridge has any (always enabled here);
// on a VRC2 board without it, $6000-$6FFF is the microwire latch: a
// write keeps bit 0, a read gives it in bit 0 over the open bus.
#include "accurate/board_common.h"

namespace acc {

namespace {

constexpr uint8_t PRG_BITS = 0x1F;
constexpr uint8_t MODE_SWAP = 0x02;
constexpr uint8_t NIBBLE = 0x0F;
constexpr uint8_t VRC4_CHR_HIGH = 0x1F;
constexpr uint8_t VRC2_CHR_HIGH = 0x0F;
constexpr uint8_t WIRE_BIT = 0x01;
constexpr uint16_t WIRE_END = 0x7000;

struct Wiring {
  uint16_t a0, a1;  // the CPU lines that drive the chip's A0 and A1 (OR of all set)
  bool vrc4;        // else VRC2: no swap mode, IRQ; the $6000 latch
  bool chr_halved;  // VRC2a: CHR A10 is the bank register's bit 1
};

constexpr Wiring kVrc4a{0x02, 0x04, true, false}, kVrc4c{0x40, 0x80, true, false},
    kVrc4ac{0x42, 0x84, true, false}, kVrc2a{0x02, 0x01, false, true}, kVrc4f{0x01, 0x02, true, false},
    kVrc4e{0x04, 0x08, true, false}, kVrc2b{0x01, 0x02, false, false}, kVrc4ef{0x05, 0x0A, true, false},
    kVrc4b{0x02, 0x01, true, false}, kVrc4d{0x08, 0x04, true, false}, kVrc2c{0x02, 0x01, false, false},
    kVrc4bd{0x0A, 0x05, true, false};

template <const Wiring& W>
struct Vrc24Board {
  static void Remap(Board& b, const Rom& rom) {
    const Vrc24& m = b.As<Vrc24>();
    uint32_t last = uint32_t(rom.prg.size() / 0x2000) - 1;
    bool swap = W.vrc4 && (m.mode & MODE_SWAP);
    b.banks.prg[0] = PrgBank8(rom, swap ? last - 1 : m.prg[0]);
    b.banks.prg[1] = PrgBank8(rom, m.prg[1]);
    b.banks.prg[2] = PrgBank8(rom, swap ? m.prg[0] : last - 1);
    b.banks.prg[3] = PrgBank8(rom, last);
    for (int i = 0; i < 8; ++i) b.banks.chr[i] = ChrBank1(rom, W.chr_halved ? m.chr[i] >> 1 : m.chr[i]);
    if (rom.mirroring == Mirroring::FourScreen) return;
    constexpr Mirroring kVrc4[4] = {Mirroring::Vertical, Mirroring::Horizontal, Mirroring::SingleLow,
                                    Mirroring::SingleHigh};
    MapMirroring(b, kVrc4[W.vrc4 ? m.mirroring & 3 : m.mirroring & 1]);
  }

  static void CatchUp(Console& c) { VrcIrqRun(c.s.board, c.s.board.As<Vrc24>().irq, c.s.cycle); }

  static void PowerOn(Console& c) {
    BoardPowerOnCommon(c);
    c.s.board.record.emplace<Vrc24>().irq.cycle = c.s.cycle;
    Remap(c.s.board, *c.rom);
  }

  static void CpuWrite(Console& c, uint16_t addr, uint8_t v) {
    Board& b = c.s.board;
    Vrc24& m = b.As<Vrc24>();
    if (addr < 0x8000) {
      if (!W.vrc4 && addr >= 0x6000 && addr < WIRE_END && c.rom->prg_ram_size == 0) m.wire = v & WIRE_BIT;
      return;
    }
    const int reg = ((addr & W.a1) ? 2 : 0) | ((addr & W.a0) ? 1 : 0);
    switch (addr & 0xF000) {
      case 0x8000: m.prg[0] = v & PRG_BITS; break;
      case 0x9000:
        if (reg < 2) m.mirroring = v & 3;
        else if (W.vrc4) m.mode = v & MODE_SWAP;
        break;
      case 0xA000: m.prg[1] = v & PRG_BITS; break;
      case 0xF000: {
        if (!W.vrc4) return;
        VrcIrq& q = m.irq;
        VrcIrqRun(b, q, c.s.cycle);
        if (reg == 0) q.latch = uint8_t((q.latch & 0xF0) | (v & NIBBLE));
        else if (reg == 1) q.latch = uint8_t((q.latch & NIBBLE) | (v & NIBBLE) << 4);
        else if (reg == 2) VrcIrqControl(b, q, v);
        else VrcIrqAck(b, q);
        return;
      }
      default: {  // $B000-$EFFF: CHR bank (A15-A12 - $B) * 2 + chip A1, half by chip A0
        const int bank = ((addr >> 12) - 0xB) * 2 + (reg >> 1);
        uint16_t& r = m.chr[bank];
        if (reg & 1) r = uint16_t((r & NIBBLE) | (v & (W.vrc4 ? VRC4_CHR_HIGH : VRC2_CHR_HIGH)) << 4);
        else r = uint16_t((r & ~uint16_t(NIBBLE)) | (v & NIBBLE));
        break;
      }
    }
    Remap(b, *c.rom);
  }

  static uint8_t ReadLow(const Console& c, uint16_t addr, uint8_t open_bus) {
    if (W.vrc4 || addr < 0x6000 || addr >= WIRE_END || c.rom->prg_ram_size) return open_bus;
    return uint8_t((open_bus & ~WIRE_BIT) | c.s.board.As<Vrc24>().wire);
  }

  // The snapshot's record (BoardSave, BoardLoad).
  template <class Io, class B>
  static void Fields(Io& io, B& b) {
    auto& m = b.template As<Vrc24>();
    io.tag("VRC4");
    for (auto& v : m.prg) io.u8(v, PRG_BITS + 1, "a VRC2/4 PRG bank");
    io.u8(m.mirroring, 4, "the VRC2/4 mirroring");
    io.u8(m.mode, MODE_SWAP + 1, "the VRC4 PRG mode");
    for (auto& v : m.chr) io.u16(v, 0x200, "a VRC2/4 CHR bank");
    io.u8(m.wire, WIRE_BIT + 1, "the VRC2 latch");
    VrcIrqFields(io, m.irq);
  }

  static void Check(Board& b, StateReader&) { VrcIrqRun(b, b.As<Vrc24>().irq, 0); }

  static constexpr BoardOps kOps = {
      .power_on = PowerOn,
      .cpu_write = CpuWrite,
      .catch_up = W.vrc4 ? CatchUp : nullptr,
      .save = BoardSave<Vrc24Board>,
      .load = BoardLoad<Vrc24Board>,
      .cpu_read_low = W.vrc4 ? nullptr : ReadLow,
  };
};

}  // namespace

extern const BoardOps kVrc4aOps = Vrc24Board<kVrc4a>::kOps;
extern const BoardOps kVrc4cOps = Vrc24Board<kVrc4c>::kOps;
extern const BoardOps kVrc4acOps = Vrc24Board<kVrc4ac>::kOps;
extern const BoardOps kVrc2aOps = Vrc24Board<kVrc2a>::kOps;
extern const BoardOps kVrc4fOps = Vrc24Board<kVrc4f>::kOps;
extern const BoardOps kVrc4eOps = Vrc24Board<kVrc4e>::kOps;
extern const BoardOps kVrc2bOps = Vrc24Board<kVrc2b>::kOps;
extern const BoardOps kVrc4efOps = Vrc24Board<kVrc4ef>::kOps;
extern const BoardOps kVrc4bOps = Vrc24Board<kVrc4b>::kOps;
extern const BoardOps kVrc4dOps = Vrc24Board<kVrc4d>::kOps;
extern const BoardOps kVrc2cOps = Vrc24Board<kVrc2c>::kOps;
extern const BoardOps kVrc4bdOps = Vrc24Board<kVrc4bd>::kOps;

}  // namespace acc
