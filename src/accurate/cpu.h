// The 2A03's 6502 core (no decimal mode), cycle by cycle: every cycle is one
// bus access through the console (Read / Write in console.h), dummy
// accesses included.
#pragma once
#include <cstdint>

#include "accurate/state_io.h"

namespace acc {

struct Console;

struct Cpu {
  uint16_t pc = 0;
  uint8_t a = 0, x = 0, y = 0, s = 0xFD, p = 0x24;
  // Interrupt inputs as the core samples them (see console.h for who sets
  // the lines) and the core's own latches.
  bool nmi_pending = false;    // an NMI edge was seen; taken at the next poll
  bool irq_pending = false;    // IRQ line low and I clear at the last poll
  bool prev_nmi_line = false;  // for the edge detector
  bool jammed = false;         // a KIL opcode stopped the core
  bool nmi_polled = false;     // nmi_pending was set at the last poll: NMI next
  // Every field is listed once more, in the snapshot's list (CpuFields in
  // cpu.cpp).
};

void CpuPowerOn(Console& c);
void CpuReset(Console& c);          // the reset line: 7 cycles, S -= 3, I set
void CpuStep(Console& c);           // one whole instruction (or interrupt sequence)
// The next CpuStep runs an interrupt sequence rather than an instruction.
inline bool CpuInterruptNext(const Cpu& cpu) { return cpu.nmi_polled || cpu.irq_pending; }
// The loop shortcut's runner (cpu.cpp states its contract): the bytes of
// the instruction at pc when the runner takes its opcode, else 0; and the
// run itself, which returns the cycles it ran.
int CpuQuickLength(const Console& c, uint16_t pc);
uint64_t CpuQuickRun(Console& c, uint16_t lo, uint16_t hi, uint64_t until);
void CpuSave(const Cpu& cpu, StateWriter& w);
void CpuLoad(Cpu& cpu, StateReader& r);

// nestest-format trace line of the instruction at PC (registers, PPU
// line,dot and CPU cycle), without side effects.
void CpuTraceLine(const Console& c, char* out, size_t size);

}  // namespace acc
