// The console: the CPU's bus (memory map in console.h), the catch-up of the
// PPU and APU, OAM and sample DMA, the pads, the frame loop, snapshots and
// the idle-loop skip.
#include "accurate/console.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace acc {

namespace {

constexpr char STATE_ID[] = "KORVANE-ACCURATE";  // written with its zero byte
constexpr uint16_t STATE_VERSION = 2;

// $4015 reads leave bit 5 undriven; $4016/$4017 drive bits 0-4 (only bit 0
// from a standard pad), the rest is what the bus held (usually $40).
constexpr uint8_t APU_STATUS_OPEN = 0x20;
constexpr uint8_t PAD_OPEN = 0xE0;
constexpr uint8_t PAD_STROBE = 0x01;

// A frame is 29780.5 cycles; a run that sees no vblank start this long
// (a PPU that never gets there) ends the frame anyway.
constexpr uint64_t FRAME_CYCLE_LIMIT = 3 * 29781;

// A snapshot's chips may lag the CPU's time (they are caught up lazily),
// but never by more than a frame or two, and never lead it.
constexpr uint64_t STATE_MAX_LAG = 4 * 29781;
constexpr uint64_t STATE_MAX_CYCLE = uint64_t(1) << 56;
constexpr uint64_t DMC_HALT_MAX_AHEAD = 4;  // a load's halt comes at most 4 cycles after its write

inline uint64_t PpuTarget(uint64_t cycle) { return 3 * cycle + PPU_DOTS_BEFORE_ACCESS; }

// First CPU cycle whose access point reaches PPU dot `dot`.
inline uint64_t PpuEventCycle(uint64_t dot) {
  return dot <= PPU_DOTS_BEFORE_ACCESS ? 0 : (dot - PPU_DOTS_BEFORE_ACCESS + 2) / 3;
}

inline bool GetCycle(uint64_t cycle) { return (cycle & 1) == DMA_GET_PARITY; }

// The DMA unit takes a sample-fetch request at the access that first sees
// it: a reload tries to halt from the first put cycle on. (A load is
// taken by the $4015 write that raises it: LoadRequested.)
inline void NoteDmcRequest(State& s) {
  if (!s.apu.dmc_request) {
    s.dmc_dma_seen = false;
  } else if (!s.dmc_dma_seen) {
    s.dmc_dma_seen = true;
    s.dmc_halt_at = GetCycle(s.cycle) ? s.cycle + 1 : s.cycle;
  }
}

// A $4015 write in cycle w raised the request: the halt is tried on the get
// cycle of the second APU cycle (get, put) after the one holding w.
inline void LoadRequested(State& s) {
  s.dmc_dma_seen = true;
  s.dmc_halt_at = s.cycle + (GetCycle(s.cycle) ? 4 : 3);
}

void RecomputeNextEvent(State& s) {
  NoteDmcRequest(s);
  uint64_t e = PpuEventCycle(s.ppu.next_event);
  if (s.apu.next_event < e) e = s.apu.next_event;
  // A pending DMA is served at the next read cycle: look at every access.
  // A /NMI line that a register access changed is sampled at the next one.
  if (s.oam_dma_pending || s.apu.dmc_request || s.ppu.nmi_output != s.cpu.prev_nmi_line) e = 0;
  s.next_event = e;
}

// The NMI edge detector: the CPU samples /NMI once a cycle, at the end of
// it, which is the next cycle's access point; a sample high after one low
// latches an edge (nmi_pending), so a pulse between two samples is missed. The line changes only at the PPU's named dots and at
// register accesses, so sampling at catch-ups (the events, the accesses,
// the poll) sees every sample that differs.
inline void SampleNmi(State& s) {
  bool line = s.ppu.nmi_output;
  if (line && !s.cpu.prev_nmi_line) s.cpu.nmi_pending = true;
  s.cpu.prev_nmi_line = line;
}

inline void PpuCatchUp(Console& c) {
  uint64_t target = PpuTarget(c.s.cycle);
  if (c.s.ppu.clock < target) PpuRunTo(c, target);
  SampleNmi(c.s);
}

inline void ApuCatchUp(Console& c) {
  if (c.s.apu.cycle < c.s.cycle) ApuRunTo(c, c.s.cycle);
}

// --- Pads ($4016 write strobe; $4016/$4017 reads) ---
// While the strobe is high the shift registers reload from the buttons
// (reads give A); the falling edge leaves them latched. Each read shifts one
// button out (A, B, Select, Start, Up, Down, Left, Right), then 1s.
uint8_t PadRead(State& s, int port) {
  Pads& p = s.pads;
  if (p.strobe) return p.held[port] & 1;
  uint8_t bit = p.shift[port] & 1;
  p.shift[port] = uint8_t(p.shift[port] >> 1 | 0x80);
  return bit;
}

void PadWrite(State& s, uint8_t v) {
  Pads& p = s.pads;
  bool strobe = v & PAD_STROBE;
  if (strobe || p.strobe) {
    p.shift[0] = p.held[0];
    p.shift[1] = p.held[1];
  }
  p.strobe = strobe;
}

// $6000-$7FFF: the board's window into PRG RAM (8 KB, or the cartridge's
// smaller size mirrored).
inline int32_t WramIndex(const State& s, uint16_t addr) {
  const uint32_t size = uint32_t(s.prg_ram.size());
  if (size == 0) return -1;
  const uint32_t i = size >= 0x2000 ? s.board.banks.wram + (addr & 0x1FFF) : (addr & 0x1FFF) % size;
  return i < size ? int32_t(i) : -1;
}

// --- DMA ---
// The 2A03's two DMA units use the bus on alternate cycles: they read
// on get cycles and write on put cycles (DMA_GET_PARITY). Either halts
// the CPU only on a read cycle (on a write the attempt slips to the next
// cycle); the halted CPU keeps its read going, so each cycle no DMA uses
// the bus repeats it, as one continuous access: its side effects ($2007's
// increment, a pad's shift, $2002's flag clear) come once for the run,
// and once more for the CPU's own read after the DMA.
//   OAM DMA: the halt, an alignment cycle when the next is not a get, then
//   256 gets from the page and puts to $2004 (513 or 514 cycles).
//   Sample fetch: the halt (on dmc_halt_at or after: a reload's put cycle
//   makes it 4 cycles, a write that delays it onto a get cycle 3), a dummy
//   cycle, an alignment cycle when needed, and the get. Within an OAM DMA
//   its halt and dummy overlap the OAM DMA's cycles and its get goes first,
//   the OAM DMA realigning after it: 2 cycles more in all, 1 when its get
//   falls on the cycle after the OAM DMA's last put (and 3 when its halt
//   is that last put: the rest comes after).
enum OamPhase : uint8_t { OAM_IDLE, OAM_HALT, OAM_COPY };
enum DmcPhase : uint8_t { DMC_IDLE, DMC_HALT, DMC_DUMMY, DMC_GET };

inline bool DmcHaltDue(const State& s) { return s.dmc_dma_seen && s.cycle >= s.dmc_halt_at; }

// The chips due at this cycle's access, as BusEvents runs them.
void ChipsDue(Console& c) {
  c.events++;
  PpuCatchUp(c);
  ApuCatchUp(c);
  RecomputeNextEvent(c.s);
}

// A cycle of the halted CPU's continuing read: the bus is unchanged.
inline void HoldRead(Console& c) {
  State& s = c.s;
  if (s.cycle >= s.next_event) ChipsDue(c);
  s.cycle++;
}

// From the halt cycle (the CPU's read of `addr` in this cycle) to the last
// DMA cycle; the caller then makes the CPU's read.
void RunDma(Console& c, uint16_t addr) {
  State& s = c.s;
  c.in_dma = true;
  OamPhase oam = s.oam_dma_pending ? OAM_HALT : OAM_IDLE;
  s.oam_dma_pending = false;
  uint16_t oam_addr = uint16_t(s.oam_dma_page << 8);
  int oam_left = 256;
  bool oam_have = false;
  uint8_t oam_byte = 0;
  DmcPhase dmc = DMC_IDLE;
  bool holding = false;  // the last cycle was the CPU's read

  for (;;) {
    // The chips due by this cycle run first: a request raised by then is
    // seen, and the CPU's read after the DMA is an access of its own (its
    // IRQ and NMI samples count at the poll that follows).
    if (s.cycle >= s.next_event) ChipsDue(c);
    if (dmc == DMC_IDLE && DmcHaltDue(s)) dmc = DMC_HALT;  // (the CPU is halted already)
    bool get = GetCycle(s.cycle);
    if (dmc == DMC_GET && get) {
      uint8_t byte = Read(c, s.apu.dmc_addr);
      s.apu.dmc_request = false;
      ApuDmcFill(c, byte);
      RecomputeNextEvent(s);
      dmc = DMC_IDLE;
      holding = false;
    } else if (oam == OAM_COPY && get && !oam_have) {
      oam_byte = Read(c, oam_addr);
      oam_addr = uint16_t(oam_addr + 1);
      oam_have = true;
      holding = false;
    } else if (oam == OAM_COPY && !get && oam_have) {
      Write(c, 0x2004, oam_byte);
      oam_have = false;
      if (--oam_left == 0) oam = OAM_IDLE;
      holding = false;
    } else if (oam == OAM_IDLE && dmc == DMC_IDLE) {
      break;
    } else {  // halt, dummy or alignment: the CPU's read goes on
      if (holding) HoldRead(c);
      else Read(c, addr);
      holding = true;
    }
    if (oam == OAM_HALT) oam = OAM_COPY;
    if (dmc == DMC_HALT) dmc = DMC_DUMMY;
    else if (dmc == DMC_DUMMY) dmc = DMC_GET;
  }
  c.in_dma = false;
}

}  // namespace

// Runs the chips that are due at the start of the access of cycle
// State::cycle, then any DMA waiting for a read cycle.
void BusEvents(Console& c, uint16_t addr, bool read_cycle) {
  State& s = c.s;
  ChipsDue(c);
  if (read_cycle && !c.in_dma && (s.oam_dma_pending || DmcHaltDue(s))) {
    RunDma(c, addr);
  }
}

// $2000-$7FFF reads (RAM and ROM are inline in Read).
uint8_t ReadIo(Console& c, uint16_t addr) {
  State& s = c.s;
  if (addr < 0x4000) {  // $2000-$3FFF: PPU registers, mirrored every 8
    PpuCatchUp(c);
    uint8_t v = PpuReadReg(c, addr & 7);
    RecomputeNextEvent(s);
    return v;
  }
  if (addr < 0x4020) {
    switch (addr) {
      case 0x4015: {  // APU status
        ApuCatchUp(c);
        uint8_t v = ApuReadStatus(c);
        RecomputeNextEvent(s);
        return uint8_t((v & ~APU_STATUS_OPEN) | (s.open_bus & APU_STATUS_OPEN));
      }
      case 0x4016:
      case 0x4017:  // pads 1 and 2
        return uint8_t((s.open_bus & PAD_OPEN) | PadRead(s, addr & 1));
      default:  // write-only APU registers, $4018-$401F
        return s.open_bus;
    }
  }
  if (addr >= 0x6000 && s.board.banks.wram_readable) {  // $6000-$7FFF: PRG RAM
    int32_t i = WramIndex(s, addr);
    if (i >= 0) return s.prg_ram[i];
  }
  return s.open_bus;  // $4020-$5FFF, PRG RAM absent or disabled
}

// $2000-$FFFF writes (RAM is inline in Write).
void WriteIo(Console& c, uint16_t addr, uint8_t v) {
  State& s = c.s;
  if (addr < 0x4000) {  // $2000-$3FFF: PPU registers
    uint64_t at = PpuTarget(s.cycle) + PPU_WRITE_LATE;
    if (s.ppu.next_event > at) {
      // No named dot up to the write's: /NMI at the access point is the line as it stands there.
      if (s.ppu.clock < at) PpuRunTo(c, at);
      SampleNmi(s);
    } else {
      PpuCatchUp(c);
      if (PPU_WRITE_LATE) PpuRunTo(c, at);  // not sampled: the next access is
    }
    PpuWriteReg(c, addr & 7, v);
    RecomputeNextEvent(s);
    return;
  }
  if (addr < 0x4020) {
    if (addr == 0x4014) {  // OAM DMA from page v, at the next read cycle
      s.oam_dma_pending = true;
      s.oam_dma_page = v;
      s.next_event = 0;
    } else if (addr == 0x4016) {
      PadWrite(s, v);
    } else if (addr <= 0x4017) {  // $4000-$4013, $4015, $4017: APU
      ApuCatchUp(c);
      NoteDmcRequest(s);
      ApuWrite(c, addr, v);
      if (s.apu.dmc_request && !s.dmc_dma_seen) LoadRequested(s);
      RecomputeNextEvent(s);
    }
    return;  // $4018-$401F: nothing
  }
  if (addr >= 0x6000 && addr < 0x8000 && s.board.banks.wram_writable) {
    int32_t i = WramIndex(s, addr);
    if (i >= 0) s.prg_ram[i] = v;
  }
  // A bank switch must not reach dots the PPU has not drawn yet. Plain
  // PRG RAM writes ($6000-$7FEF) switch nothing on any board here.
  if (addr >= 0x8000 || addr < 0x6000 || addr >= 0x7FF0) PpuCatchUp(c);
  if (c.board) c.board->cpu_write(c, addr, v);  // $4020-$FFFF: board registers
  RecomputeNextEvent(s);
}

uint8_t Peek(const Console& c, uint16_t addr) {
  const State& s = c.s;
  if (addr < 0x2000) return s.ram[addr & 0x7FF];
  if (addr >= 0x8000) return c.prg_rom ? c.prg_rom[s.board.banks.prg[(addr >> 13) & 3] + (addr & 0x1FFF)] : 0;
  if (addr < 0x4000) return PpuPeekReg(c, addr & 7);
  if (addr == 0x4015) return uint8_t((ApuPeekStatus(c) & ~APU_STATUS_OPEN) | (s.open_bus & APU_STATUS_OPEN));
  if (addr == 0x4016 || addr == 0x4017) {
    const Pads& p = s.pads;
    int port = addr & 1;
    return uint8_t((s.open_bus & PAD_OPEN) | ((p.strobe ? p.held[port] : p.shift[port]) & 1));
  }
  if (addr >= 0x6000 && s.board.banks.wram_readable) {
    int32_t i = WramIndex(s, addr);
    if (i >= 0) return s.prg_ram[i];
  }
  return s.open_bus;
}

void PollEvents(Console& c) {
  c.events++;
  PpuCatchUp(c);
  if (POLL_RUNS_APU) ApuCatchUp(c);
  RecomputeNextEvent(c.s);
}

void Sync(Console& c) {
  PpuCatchUp(c);
  ApuCatchUp(c);
  RecomputeNextEvent(c.s);
}

// --- Idle-loop skip ---
// Contract: at an instruction boundary where the CPU is at the head of a
// loop whose every instruction only reads RAM or ROM (no index, no I/O but
// the APU's status), branches or jumps, and one whole iteration has just
// run from the head back to it with no chip catch-up, no DMA, no interrupt
// pending and the same registers, then every further iteration up to
// next_event is the same iteration again (nothing it reads can change
// without a write or an event; the APU's status only until its next frame
// counter clock, ApuStatusSteadyUntil, and its frame IRQ flag is clear once
// read): the skip adds whole iterations' cycles, as many as end before
// next_event (and that clock). The CPU registers, the open bus and the
// memories are already what those iterations would leave; the APU is caught
// up later, as ever.
// The same holds for an IRQ that is never acknowledged when its handler is
// a lone RTI in ROM and the interrupted instruction is in RAM or ROM: the
// interrupt sequence and the RTI read plain memory, push and pull the same
// three bytes and leave every register as it was, and the IRQ is taken
// again at once. An iteration runs from that boundary back to it.
// Two more kinds of loop found the same way do not repeat themselves
// exactly: a loop the CPU's runner takes (registers, RAM and ROM only) runs
// there, iteration after iteration, up to next_event (CpuQuickRun states
// that contract); a wait for the vblank flag skips the reads it cannot see
// (AtLoopHead states that one).
// Checked against the plain path by test_console's differential test.
namespace {

constexpr uint16_t IDLE_SCAN_MAX = 32;  // longest loop body looked at, in bytes

// Bytes of an instruction when it is plain (reads RAM/ROM at a fixed
// address, or the APU's status, branches, jumps, or changes only C/V/D),
// else 0; `status` is set for a read of $4015.
int PlainLength(const Console& c, uint16_t pc, bool& status) {
  auto plain_abs = [](uint16_t a) { return a < 0x2000 || a >= 0x8000; };
  uint8_t op = Peek(c, pc);
  switch (op) {
    case 0xEA: case 0x18: case 0x38: case 0xB8: case 0xD8: case 0xF8:  // NOP, CLC, SEC, CLV, CLD, SED
      return 1;
    case 0xA9: case 0xA2: case 0xA0: case 0xC9: case 0xE0: case 0xC0:  // immediate loads, compares
    case 0x29: case 0x09: case 0x49:                                     // and logic
    case 0xA5: case 0xA6: case 0xA4: case 0xC5: case 0xE4: case 0xC4:  // zero page
    case 0x24: case 0x25: case 0x05: case 0x45:
    case 0x10: case 0x30: case 0x50: case 0x70: case 0x90: case 0xB0: case 0xD0: case 0xF0:  // branches
      return 2;
    case 0xAD: case 0xAE: case 0xAC: case 0xCD: case 0xEC: case 0xCC:  // absolute
    case 0x2C: case 0x2D: case 0x0D: case 0x4D: {
      uint16_t a = uint16_t(Peek(c, uint16_t(pc + 1)) | Peek(c, uint16_t(pc + 2)) << 8);
      if (a == 0x4015) status = true;
      return plain_abs(a) || a == 0x4015 ? 3 : 0;
    }
    case 0x4C:  // JMP abs
      return 3;
    default:
      return 0;
  }
}

// The instruction that ran at `from` moved the PC back to `to`: a loop
// [to .. from's last byte] when `from` is a branch or JMP abs to `to` and
// the loop is of one of the kinds above.
void FindLoop(Console& c, uint16_t to, uint16_t from) {
  Console::IdleLoop& L = c.idle;
  for (const auto& r : L.rejected)
    if (r[0] == to && r[1] == from) return;
  L.armed = false;
  L.measuring = false;
  uint8_t op = Peek(c, from);
  bool ok = false;
  uint16_t end = from;
  if (op == 0x4C) {
    ok = uint16_t(Peek(c, uint16_t(from + 1)) | Peek(c, uint16_t(from + 2)) << 8) == to;
    end = uint16_t(from + 2);
  } else if ((op & 0x1F) == 0x10) {
    ok = uint16_t(from + 2 + int8_t(Peek(c, uint16_t(from + 1)))) == to;
    end = uint16_t(from + 1);
  }
  bool plain = ok && from - to <= IDLE_SCAN_MAX, quick = plain, status = false;
  for (uint16_t pc = to; plain || quick;) {
    const int np = plain ? PlainLength(c, pc, status) : 0, nq = quick ? CpuQuickLength(c, pc) : 0;
    plain = np != 0;
    quick = nq != 0;
    if (pc == from) break;
    pc = uint16_t(pc + (np ? np : nq));
    if (pc > from) plain = quick = false;  // an instruction runs over the branch
  }
  bool status_wait = false;
  if (ok && from == to + 3 && op == 0x10) {  // an absolute read and a BPL back to it
    const uint8_t wait_op = Peek(c, to);
    const uint16_t wait_addr = uint16_t(Peek(c, uint16_t(to + 1)) | Peek(c, uint16_t(to + 2)) << 8);
    status_wait = (wait_op == 0x2C || wait_op == 0xAD || wait_op == 0xAE || wait_op == 0xAC) &&
                  (wait_addr & 0xE007) == 0x2002;
  }
  if (!plain && !quick && !status_wait) {
    L.rejected[L.rejected_next][0] = to;
    L.rejected[L.rejected_next][1] = from;
    L.rejected_next = uint8_t((L.rejected_next + 1) % Console::IdleLoop::REJECTED);
    return;
  }
  L.armed = true;
  L.plain = plain;
  L.apu_status = plain && status;
  L.quick = quick;
  L.status_wait = status_wait;
  L.head = to;
  L.end = end;
}

void AtLoopHead(Console& c) {
  Console::IdleLoop& L = c.idle;
  State& s = c.s;
  const Cpu& r = s.cpu;
  bool quiet = !r.nmi_pending && !r.nmi_polled && !r.irq_pending && !r.jammed;
  // One iteration has just run from the head back to it, with no event.
  const bool again = L.measuring && quiet && c.events == L.start_events && s.next_event > s.cycle;
  const uint64_t t = s.cycle - L.start_cycle;
  // A loop reading $4015 repeats itself only while the status holds.
  const uint64_t until = L.apu_status ? std::min(s.next_event, ApuStatusSteadyUntil(s.apu)) : s.next_event;
  if (again && L.plain && r.a == L.a && r.x == L.x && r.y == L.y && r.p == L.p && r.s == L.s && until > s.cycle) {
    uint64_t n = (until - s.cycle) / t;
    s.cycle += n * t;
    L.skipped += n * t;
  } else if (again && L.status_wait) {
    // Contract: a loop of a $2002 read and a BPL back to it reads the
    // vblank flag clear until the PPU's frame event, which comes at or
    // after next_event; the reads in between change nothing the PPU keeps
    // (the flag is clear already, w is clear, the latch's bits 7-5 are
    // driven again by the next read) and, but for the last, nothing the
    // CPU keeps (each read replaces what the one before left in A or P).
    // So all but the last iteration that ends before next_event are
    // skipped; that one runs plain and leaves the registers it reads.
    uint64_t n = (s.next_event - s.cycle) / t;
    if (n > 1) {
      s.cycle += (n - 1) * t;
      L.skipped += (n - 1) * t;
    }
  } else if (again && L.quick) {
    const uint64_t ran = CpuQuickRun(c, L.head, L.end, s.next_event);
    L.quick_cycles += ran;
    if (ran) {  // the PC may be anywhere in the loop, or past it: measure afresh
      L.measuring = false;
      return;
    }
  }
  L.measuring = quiet;
  L.start_cycle = s.cycle;
  L.start_events = c.events;
  L.a = r.a; L.x = r.x; L.y = r.y; L.p = r.p; L.s = r.s;
}

// At a boundary where an interrupt sequence comes next.
void AtIrqBoundary(Console& c) {
  Console::IdleLoop& L = c.idle;
  State& s = c.s;
  const Cpu& r = s.cpu;
  uint16_t handler = uint16_t(Peek(c, 0xFFFE) | Peek(c, 0xFFFF) << 8);
  bool flood = r.irq_pending && !r.nmi_polled && !r.nmi_pending && !r.jammed && (r.pc < 0x2000 || r.pc >= 0x8000) &&
               handler >= 0x8000 && Peek(c, handler) == 0x40;  // RTI
  if (!flood) {
    L.irq_measuring = false;
    return;
  }
  if (L.irq_measuring && r.pc == L.irq_pc && handler == L.irq_handler && c.events == L.irq_start_events &&
      r.p == L.irq_p && r.s == L.irq_s && s.next_event > s.cycle) {
    uint64_t t = s.cycle - L.irq_start_cycle;
    uint64_t n = (s.next_event - s.cycle) / t;
    s.cycle += n * t;
    L.skipped += n * t;
  }
  L.irq_measuring = true;
  L.irq_pc = r.pc;
  L.irq_handler = handler;
  L.irq_start_cycle = s.cycle;
  L.irq_start_events = c.events;
  L.irq_p = r.p;
  L.irq_s = r.s;
}

// Before each instruction; `last_pc` is where the previous one began.
inline void IdleCheck(Console& c, uint16_t last_pc) {
  Console::IdleLoop& L = c.idle;
  uint16_t pc = c.s.cpu.pc;
  if (CpuInterruptNext(c.s.cpu)) AtIrqBoundary(c);
  else if (L.irq_measuring && pc != L.irq_handler) L.irq_measuring = false;  // not the RTI: no flood
  if (L.armed && pc >= L.head && pc <= L.end) {
    if (pc == L.head) AtLoopHead(c);
    return;
  }
  L.armed = false;
  L.measuring = false;
  if (pc <= last_pc) {
    FindLoop(c, pc, last_pc);
    if (L.armed && pc == L.head) AtLoopHead(c);
  }
}

}  // namespace

// --- The machine as the front end uses it ---

bool ConsoleLoad(Console& c, const Rom& rom, std::string& why) {
  const BoardOps* ops = FindBoard(rom.mapper, rom.submapper);
  if (!ops) {
    why = "board " + std::to_string(rom.mapper) + " is not supported by the accurate machine";
    return false;
  }
  if (rom.prg.size() < 0x2000) {
    why = "the cartridge has less than 8 KB of PRG ROM";
    return false;
  }
  if (rom.prg_ram_size > PRG_RAM_MAX || rom.chr_ram_size > CHR_RAM_MAX) {
    why = "the cartridge's PRG or CHR RAM is larger than the machine holds";
    return false;
  }
  c.rom = &rom;
  c.board = ops;
  c.prg_rom = rom.prg.data();
  ConsolePowerOn(c);
  return true;
}

void ConsolePowerOn(Console& c) {
  // The state from scratch, but the cartridge's memories keep their place
  // (the board's power-on sizes and zeroes them), so that pointers into
  // them stay good (Console::prg_rom, the front end's battery memory).
  Bytes prg_ram = std::move(c.s.prg_ram), chr_ram = std::move(c.s.chr_ram), flash = std::move(c.s.board.flash);
  c.s = State();
  c.s.prg_ram = std::move(prg_ram);
  c.s.chr_ram = std::move(chr_ram);
  c.s.board.flash = std::move(flash);
  c.sound_len = 0;
  c.idle = Console::IdleLoop();
  for (uint16_t& px : c.picture) px = 0;
  PpuPowerOn(c);
  ApuPowerOn(c);
  if (c.board) c.board->power_on(c);
  RecomputeNextEvent(c.s);
  CpuPowerOn(c);
}

void ConsoleReset(Console& c) {
  c.idle = Console::IdleLoop();
  PpuReset(c);
  ApuReset(c);
  if (c.board) c.board->reset(c);
  RecomputeNextEvent(c.s);
  CpuReset(c);
}

void ConsoleRunFrame(Console& c, uint8_t pad1, uint8_t pad2) {
  State& s = c.s;
  if (!c.prg_rom) return;  // no cartridge loaded
  s.pads.held[0] = pad1;
  s.pads.held[1] = pad2;
  if (s.pads.strobe) PadWrite(s, PAD_STROBE);
  uint64_t limit = s.cycle + FRAME_CYCLE_LIMIT;
  if (c.trace) {
    while (!s.ppu.frame_done && s.cycle < limit) {
      if (!s.cpu.jammed && !CpuInterruptNext(s.cpu)) c.trace(c.trace_user, c);
      CpuStep(c);
    }
  } else if (c.idle_skip) {
    uint16_t last_pc = s.cpu.pc;
    while (!s.ppu.frame_done && s.cycle < limit) {
      IdleCheck(c, last_pc);
      last_pc = s.cpu.pc;
      CpuStep(c);
    }
  } else {
    while (!s.ppu.frame_done && s.cycle < limit) CpuStep(c);
  }
  if (s.ppu.frame_done) {
    s.ppu.frame_done = false;
    s.frame_count++;
  }
  ApuCatchUp(c);  // the frame's sound complete in Console::sound for the front end
}

// --- Snapshots ---
// "KORVANE-ACCURATE\0", version (u16), the cartridge file's CRC-32, board
// number (u16) and submapper, then tagged sections (each chip tags its
// own): the console's fields, pads, CPU, PPU, APU, board, memories (RAM, CIRAM, PRG RAM and
// CHR RAM at the cartridge's sizes). Little-endian, nothing after.

namespace {

// The console's own fields and the pads.
template <class Io, class S>
void ConsoleFields(Io& io, S& s) {
  io.tag("CONS");
  io.u64(s.cycle);
  io.u32(s.frame_count);
  io.u8(s.open_bus);
  io.b(s.oam_dma_pending);
  io.u8(s.oam_dma_page);
  io.b(s.dmc_dma_seen);
  io.u64(s.dmc_halt_at);
  io.tag("PADS");
  for (auto& v : s.pads.held) io.u8(v);
  for (auto& v : s.pads.shift) io.u8(v);
  io.b(s.pads.strobe);
}

// The memories, the cartridge's RAM at the cartridge's sizes: PRG RAM
// whole, CHR RAM as the header gives it (State::chr_ram may hold more: a
// whole 1 KB bank).
template <class Io, class S>
void MemoryFields(Io& io, S& s, size_t chr_ram_size) {
  io.tag("MEMS");
  io.bytes(s.ram, sizeof s.ram);
  io.bytes(s.ciram, sizeof s.ciram);
  io.bytes(s.prg_ram.data(), s.prg_ram.size());
  io.bytes(s.chr_ram.data(), std::min(chr_ram_size, s.chr_ram.size()));
}

}  // namespace

void ConsoleSave(const Console& c, std::vector<uint8_t>& out) {
  const State& s = c.s;
  out.clear();
  StateWriter w(out);
  for (char ch : STATE_ID) w.u8(uint8_t(ch));  // (byte by byte: GCC 12 misreads a 17-byte insert)
  w.u16(STATE_VERSION);
  w.u32(c.rom ? c.rom->file_crc32 : 0);
  w.u16(c.rom ? c.rom->mapper : 0);
  w.u8(c.rom ? c.rom->submapper : 0);
  ConsoleFields(w, s);
  CpuSave(s.cpu, w);
  PpuSave(s.ppu, w);
  ApuSave(s.apu, w);
  if (c.board) c.board->save(s.board, w);
  MemoryFields(w, s, c.rom ? c.rom->chr_ram_size : 0);
}

namespace {

// The checks only the console can make: bank offsets inside the images,
// chips not ahead of (nor hopelessly behind) the CPU.
void CheckStaged(const State& s, const Rom& rom, StateReader& r) {
  if (s.cycle >= STATE_MAX_CYCLE) r.fail("the cycle count is out of range");
  uint64_t ppu_at = PpuTarget(s.cycle);
  if (s.ppu.clock > ppu_at + 3 || ppu_at - s.ppu.clock > 3 * STATE_MAX_LAG)
    r.fail("the PPU's clock does not match the CPU's");
  if (s.apu.cycle > s.cycle + 1 || s.cycle - s.apu.cycle > STATE_MAX_LAG)
    r.fail("the APU's clock does not match the CPU's");
  if (s.dmc_dma_seen && (!s.apu.dmc_request || s.dmc_halt_at > s.cycle + DMC_HALT_MAX_AHEAD))
    r.fail("the sample fetch's halt does not match its request");
  const BoardBanks& b = s.board.banks;
  for (uint32_t o : b.prg)
    if (uint64_t(o) + 0x2000 > rom.prg.size()) r.fail("a PRG bank offset is out of range");
  uint64_t chr_size = rom.chr.empty() ? rom.chr_ram_size : rom.chr.size();
  for (uint32_t o : b.chr)
    if (uint64_t(o) + 0x400 > chr_size) r.fail("a CHR bank offset is out of range");
  for (uint16_t o : b.nt)
    if (uint32_t(o) + 0x400 > sizeof s.ciram) r.fail("a nametable offset is out of range");
  if (rom.prg_ram_size >= 0x2000 && uint64_t(b.wram) + 0x2000 > rom.prg_ram_size)
    r.fail("the PRG RAM offset is out of range");
}

}  // namespace

bool ConsoleLoadState(Console& c, const uint8_t* data, size_t size, std::string& why) {
  if (!c.rom || !c.board) {
    why = "no cartridge is loaded";
    return false;
  }
  const Rom& rom = *c.rom;
  StateReader r(data, size);
  char id[sizeof STATE_ID];
  r.bytes(id, sizeof id);
  if (r.ok() && memcmp(id, STATE_ID, sizeof id) != 0) r.fail("not a snapshot of this machine");
  uint16_t version = r.u16();
  if (r.ok() && version != STATE_VERSION)
    r.fail("snapshot format version " + std::to_string(version) + " (this machine reads " +
           std::to_string(STATE_VERSION) + ")");
  uint32_t crc = r.u32();
  if (r.ok() && crc != rom.file_crc32) r.fail("the snapshot is of another cartridge");
  uint16_t mapper = r.u16();
  uint8_t submapper = r.u8();
  if (r.ok() && (mapper != rom.mapper || submapper != rom.submapper))
    r.fail("the snapshot is of another board");

  auto staged = std::make_unique<State>(c.s);
  State& s = *staged;
  ConsoleFields(r, s);
  if (r.ok()) CpuLoad(s.cpu, r);
  if (r.ok()) PpuLoad(s.ppu, r);
  if (r.ok()) ApuLoad(s.apu, r);
  if (r.ok()) c.board->load(s.board, rom, r);
  MemoryFields(r, s, rom.chr_ram_size);
  if (r.ok() && r.left() != 0) r.fail("the file has bytes after the snapshot");
  if (r.ok()) CheckStaged(s, rom, r);
  if (!r.ok()) {
    why = "snapshot refused: " + r.error();
    return false;
  }
  RecomputeNextEvent(s);
  c.s = s;
  c.idle = Console::IdleLoop();
  return true;
}

}  // namespace acc
