// Boards 24 and 26: Konami's VRC6, after the hardware documentation's
// "VRC6" and "VRC6 audio" pages (nesdev). Board 26 swaps the chip's A0
// and A1 (its $x001 is 24's $x002 and the reverse); the map below is 24's,
// by A15-A12 and the chip's A1 A0:
//   $8000-$8003  16 KB PRG bank at $8000, bits 0-3
//   $9000        pulse 1: MDDD VVVV, M digitised (the volume is the
//                output), D duty (D + 1 of 16 steps), V volume
//   $9001        pulse 1 period, bits 0-7
//   $9002        pulse 1: E--- PPPP, E enable, period bits 8-11
//   $9003        frequency control: bit 0 halt (every oscillator stops
//                where it is), bit 1 periods shifted right by 4, bit 2 by 8
//                (the halt wins over both, the 8 over the 4)
//   $A000-$A002  pulse 2, as pulse 1
//   $B000        sawtooth accumulator rate, bits 0-5
//   $B001-$B002  sawtooth period and enable, as the pulses'
//   $B003        W--- MM--: W PRG RAM enable; MM mirroring (vertical,
//                horizontal, one-screen low, one-screen high) in the
//                banking mode the games use ($B003 bits 0-1 = 0, bit 5 set);
//                the other banking modes and the ROM nametables of bits
//                0-1 and 4 are not modelled
//   $C000-$C003  8 KB PRG bank at $C000, bits 0-4
//   $D000-$E003  CHR banks 0-7 (1 KB)
//   $F000        IRQ latch; $F001 control; $F002 acknowledge
//                (board_vrc_irq.cpp)
// $E000-$FFFF is the last 8 KB; $6000-$7FFF 8 KB of PRG RAM.
//
// Sound: each channel's 12-bit divider counts CPU cycles and clocks its
// sequencer every period + 1: a pulse steps through 16 steps (out when
// the step is at most D), f = CPU / (16 (period + 1)); the sawtooth adds
// its rate to an 8-bit accumulator on every second clock and clears it on
// the 14th, its output the accumulator's high five bits, f = CPU /
// (14 (period + 1)). A disabled channel is silent and held, a pulse's
// sequencer at 15, the sawtooth's accumulator at 0; enabled, its divider
// starts from the period. The chip sums the three
// linearly (a 6-bit DAC); at full volume a pulse is as loud as one of the
// console's own pulses at full volume, and of the opposite polarity.
// The output's changes go into the APU's ring as steps (ApuCartStep), by
// the bulk path from one expiry to the next or by the plain one cycle by
// cycle, the same steps either way.
#include "accurate/board_common.h"

#include <algorithm>

namespace acc {

namespace {

constexpr uint8_t PRG16_BITS = 0x0F;
constexpr uint8_t PRG8_BITS = 0x1F;
constexpr uint8_t PPU_RAM_ENABLE = 0x80;
constexpr uint8_t PPU_MIRRORING = 0x0C;
constexpr uint8_t FREQ_HALT = 0x01;
constexpr uint8_t FREQ_X16 = 0x02;
constexpr uint8_t FREQ_X256 = 0x04;
constexpr uint8_t FREQ_BITS = FREQ_HALT | FREQ_X16 | FREQ_X256;
constexpr uint8_t PULSE_DIGITISED = 0x80;
constexpr uint8_t PULSE_DUTY = 0x70;
constexpr uint8_t PULSE_VOLUME = 0x0F;
constexpr uint8_t PERIOD_HIGH = 0x0F;
constexpr uint8_t CHANNEL_ENABLE = 0x80;
constexpr uint8_t SAW_RATE = 0x3F;
constexpr uint8_t SAW_CLEAR_STEP = 14;
constexpr uint8_t PULSE_TOP_STEP = 15;
constexpr uint64_t NEVER = ~uint64_t(0);

// The DAC's output per unit (0-61: two pulses of 0-15 and the sawtooth's
// 0-31) in APU level units: a pulse at 15 is the console's mixer with one
// pulse at 15, 95.88 / (8128 / 15 + 100); negative, the chip's polarity.
constexpr double PULSE_FULL = 95.88 / (8128.0 / 15 + 100) * (1 << APU_LEVEL_BITS);
constexpr int32_t LevelOf(int units) { return -int32_t(units * PULSE_FULL / 15 + 0.5); }
static_assert(-LevelOf(61) <= APU_CART_STEP_MAX);

inline int Shift(uint8_t freq) { return (freq & FREQ_X256) ? 8 : (freq & FREQ_X16) ? 4 : 0; }
inline uint64_t Timer(uint16_t period, uint8_t freq) { return uint64_t(period >> Shift(freq)) + 1; }

inline int PulseOut(const Vrc6Pulse& p) {
  if (!p.enabled) return 0;
  if ((p.control & PULSE_DIGITISED) || p.step <= ((p.control & PULSE_DUTY) >> 4)) return p.control & PULSE_VOLUME;
  return 0;
}
inline int SawOut(const Vrc6Saw& s) { return s.enabled ? s.acc >> 3 : 0; }
inline int32_t Level(const Vrc6& m) { return LevelOf(PulseOut(m.pulse[0]) + PulseOut(m.pulse[1]) + SawOut(m.saw)); }

// One expiry of each kind at cycle t.
inline void PulseClock(Vrc6Pulse& p, uint8_t freq) {
  p.step = p.step ? uint8_t(p.step - 1) : PULSE_TOP_STEP;
  p.next_clock += Timer(p.period, freq);
}
inline void SawClock(Vrc6Saw& s, uint8_t freq) {
  if (++s.step == SAW_CLEAR_STEP) {
    s.step = 0;
    s.acc = 0;
  } else if ((s.step & 1) == 0) {
    s.acc = uint8_t(s.acc + s.rate);
  }
  s.next_clock += Timer(s.period, freq);
}

inline void Emit(Console& c, Vrc6& m, uint64_t t) {
  int32_t level = Level(m);
  if (level != m.level) {
    ApuCartStep(c.s.apu, t, level - m.level);
    m.level = level;
  }
}

// The bulk path's shortcut for a pulse whose clocks cannot change the
// output (digitised, or at volume 0): its expiries before `to` at once.
void PulseSkip(Vrc6Pulse& p, uint8_t freq, uint64_t to) {
  if (p.next_clock >= to || !((p.control & PULSE_DIGITISED) || (p.control & PULSE_VOLUME) == 0)) return;
  const uint64_t per = Timer(p.period, freq), n = (to - 1 - p.next_clock) / per + 1;
  p.step = uint8_t((p.step + 16 - n % 16) % 16);
  p.next_clock += n * per;
}

// CPU cycles [from, to): BoardOps::sound. A channel's divider runs while
// it is enabled and the chip not halted; else its next_clock is NEVER
// (and a halted one's expiry waits in `left`).
void Sound(Console& c, uint64_t from, uint64_t to, bool bulk) {
  Vrc6& m = c.s.board.As<Vrc6>();
  Vrc6Pulse& p0 = m.pulse[0];
  Vrc6Pulse& p1 = m.pulse[1];
  Vrc6Saw& s = m.saw;
  // (A loaded divider behind the APU, which no run leaves, expires at once
  // on either path.)
  for (uint64_t* t : {&p0.next_clock, &p1.next_clock, &s.next_clock}) *t = std::max(*t, from);
  if (bulk) {
    PulseSkip(p0, m.freq, to);
    PulseSkip(p1, m.freq, to);
    for (;;) {
      const uint64_t t = std::min(std::min(p0.next_clock, p1.next_clock), s.next_clock);
      if (t >= to) break;
      if (p0.next_clock == t) PulseClock(p0, m.freq);
      if (p1.next_clock == t) PulseClock(p1, m.freq);
      if (s.next_clock == t) SawClock(s, m.freq);
      Emit(c, m, t);
    }
    return;
  }
  for (uint64_t k = from; k < to; ++k) {
    bool ticked = false;
    if (p0.next_clock == k) PulseClock(p0, m.freq), ticked = true;
    if (p1.next_clock == k) PulseClock(p1, m.freq), ticked = true;
    if (s.next_clock == k) SawClock(s, m.freq), ticked = true;
    if (ticked) Emit(c, m, k);
  }
}

template <bool Swapped>
struct Vrc6Board {
  static void Remap(Board& b, const Rom& rom) {
    const Vrc6& m = b.As<Vrc6>();
    MapPrg16(b, rom, m.prg16, 0);
    b.banks.prg[2] = PrgBank8(rom, m.prg8);
    b.banks.prg[3] = PrgBank8(rom, uint32_t(rom.prg.size() / 0x2000) - 1);
    for (int i = 0; i < 8; ++i) b.banks.chr[i] = ChrBank1(rom, m.chr[i]);
    if (rom.mirroring != Mirroring::FourScreen) {
      constexpr Mirroring kByCode[4] = {Mirroring::Vertical, Mirroring::Horizontal, Mirroring::SingleLow,
                                        Mirroring::SingleHigh};
      MapMirroring(b, kByCode[(m.ppu & PPU_MIRRORING) >> 2]);
    }
    bool ram = rom.prg_ram_size > 0 && (m.ppu & PPU_RAM_ENABLE);
    b.banks.wram_readable = ram;
    b.banks.wram_writable = ram;
  }

  static void CatchUp(Console& c) { VrcIrqRun(c.s.board, c.s.board.As<Vrc6>().irq, c.s.cycle); }

  static void PowerOn(Console& c) {
    BoardPowerOnCommon(c);
    Vrc6& m = c.s.board.record.emplace<Vrc6>();
    m.irq.cycle = c.s.cycle;
    m.pulse[0].next_clock = m.pulse[1].next_clock = m.saw.next_clock = NEVER;  // disabled
    Remap(c.s.board, *c.rom);
  }

  // A period or enable register: the divider counts on from where it is
  // and reloads with the new period at its expiry.
  static void SoundWrite(Console& c, Vrc6& m, int chan, int reg, uint8_t v) {
    uint16_t* period = chan < 2 ? &m.pulse[chan].period : &m.saw.period;
    if (reg == 0) {
      if (chan < 2) m.pulse[chan].control = v;
      else m.saw.rate = v & SAW_RATE;
    } else if (reg == 1) {
      *period = uint16_t((*period & 0xF00) | v);
    } else {
      *period = uint16_t((*period & 0x0FF) | (v & PERIOD_HIGH) << 8);
      bool on = v & CHANNEL_ENABLE;
      bool& enabled = chan < 2 ? m.pulse[chan].enabled : m.saw.enabled;
      uint64_t& next = chan < 2 ? m.pulse[chan].next_clock : m.saw.next_clock;
      uint64_t& left = chan < 2 ? m.pulse[chan].left : m.saw.left;
      if (on && !enabled) {  // the divider starts from the period
        if (m.freq & FREQ_HALT) left = Timer(*period, m.freq);
        else next = c.s.cycle + Timer(*period, m.freq);
      } else if (!on) {  // held: a pulse's sequencer at 15, the accumulator at 0
        next = NEVER;
        left = 0;
        if (chan < 2) m.pulse[chan].step = PULSE_TOP_STEP;
        else m.saw.step = m.saw.acc = 0;
      }
      enabled = on;
    }
    Emit(c, m, c.s.cycle);
  }

  static void FreqWrite(Console& c, Vrc6& m, uint8_t v) {
    v &= FREQ_BITS;
    const uint64_t now = c.s.cycle;
    uint64_t* clocks[3] = {&m.pulse[0].next_clock, &m.pulse[1].next_clock, &m.saw.next_clock};
    uint64_t* lefts[3] = {&m.pulse[0].left, &m.pulse[1].left, &m.saw.left};
    const bool enabled[3] = {m.pulse[0].enabled, m.pulse[1].enabled, m.saw.enabled};
    if ((v & FREQ_HALT) && !(m.freq & FREQ_HALT)) {
      for (int i = 0; i < 3; ++i)
        if (enabled[i]) {
          *lefts[i] = *clocks[i] - now;
          *clocks[i] = NEVER;
        }
    } else if (!(v & FREQ_HALT) && (m.freq & FREQ_HALT)) {
      for (int i = 0; i < 3; ++i)
        if (enabled[i]) *clocks[i] = now + *lefts[i];
    }
    m.freq = v;
  }

  static void CpuWrite(Console& c, uint16_t addr, uint8_t v) {
    if (addr < 0x8000) return;
    Board& b = c.s.board;
    Vrc6& m = b.As<Vrc6>();
    const int a0 = Swapped ? (addr >> 1) & 1 : addr & 1, a1 = Swapped ? addr & 1 : (addr >> 1) & 1;
    const int reg = a1 << 1 | a0;
    switch (addr & 0xF000) {
      case 0x8000: m.prg16 = v & PRG16_BITS; break;
      case 0x9000:
      case 0xA000:
      case 0xB000: {
        if ((addr & 0xF000) == 0xB000 && reg == 3) {
          m.ppu = v;
          break;
        }
        ApuRunTo(c, c.s.cycle);  // the sound up to this write
        if (reg == 3) FreqWrite(c, m, v);
        else SoundWrite(c, m, ((addr >> 12) & 0xF) - 9, reg, v);
        return;
      }
      case 0xC000: m.prg8 = v & PRG8_BITS; break;
      case 0xD000: m.chr[reg] = v; break;
      case 0xE000: m.chr[4 + reg] = v; break;
      default: {  // $F000
        VrcIrq& q = m.irq;
        VrcIrqRun(b, q, c.s.cycle);
        if (reg == 0) q.latch = v;
        else if (reg == 1) VrcIrqControl(b, q, v);
        else if (reg == 2) VrcIrqAck(b, q);
        return;
      }
    }
    Remap(b, *c.rom);
  }

  // The snapshot's record (BoardSave, BoardLoad).
  template <class Io, class B>
  static void Fields(Io& io, B& b) {
    auto& m = b.template As<Vrc6>();
    io.tag("VRC6");
    io.u8(m.prg16, PRG16_BITS + 1, "the VRC6 16 KB bank");
    io.u8(m.prg8, PRG8_BITS + 1, "the VRC6 8 KB bank");
    io.bytes(m.chr, sizeof m.chr);
    io.u8(m.ppu);
    io.u8(m.freq, FREQ_BITS + 1, "the VRC6 frequency control");
    for (auto& p : m.pulse) {
      io.u8(p.control);
      io.u16(p.period, 0x1000, "a VRC6 period");
      io.b(p.enabled);
      io.u8(p.step, PULSE_TOP_STEP + 1, "a VRC6 pulse step");
      io.u64(p.next_clock);
      io.u64(p.left, 0x10000, "a VRC6 divider");
    }
    io.u8(m.saw.rate, SAW_RATE + 1, "the VRC6 sawtooth rate");
    io.u16(m.saw.period, 0x1000, "a VRC6 period");
    io.b(m.saw.enabled);
    io.u8(m.saw.step, SAW_CLEAR_STEP, "the VRC6 sawtooth step");
    io.u8(m.saw.acc);
    io.u64(m.saw.next_clock);
    io.u64(m.saw.left, 0x10000, "a VRC6 divider");
    VrcIrqFields(io, m.irq);
  }

  static void Check(Board& b, StateReader& r) {
    Vrc6& m = b.As<Vrc6>();
    const bool halted = m.freq & FREQ_HALT;
    const Vrc6Pulse& p0 = m.pulse[0];
    const Vrc6Pulse& p1 = m.pulse[1];
    if ((p0.next_clock == NEVER) != (halted || !p0.enabled) || (p1.next_clock == NEVER) != (halted || !p1.enabled) ||
        (m.saw.next_clock == NEVER) != (halted || !m.saw.enabled))
      r.fail("the VRC6 dividers do not match its enables and halt");
    m.level = Level(m);
    VrcIrqRun(b, m.irq, 0);
  }

  static constexpr BoardOps kOps = {
      .power_on = PowerOn,
      .cpu_write = CpuWrite,
      .catch_up = CatchUp,
      .sound = Sound,
      .save = BoardSave<Vrc6Board>,
      .load = BoardLoad<Vrc6Board>,
  };
};

}  // namespace

extern const BoardOps kVrc6aOps = Vrc6Board<false>::kOps;
extern const BoardOps kVrc6bOps = Vrc6Board<true>::kOps;

}  // namespace acc
