// The 2C02 picture processor (first cut: registers only, no picture yet).
#include "accurate/ppu.h"

#include "accurate/console.h"

namespace acc {

void PpuPowerOn(Console& c) { c.s.ppu = Ppu{}; }
void PpuReset(Console& c) { (void)c; }
void PpuRunTo(Console& c, uint64_t clock) {
  Ppu& p = c.s.ppu;
  while (p.clock < clock) {
    ++p.clock;
    if (++p.dot == 341) {
      p.dot = 0;
      if (++p.line == 262) { p.line = 0; ++p.frame; }
    }
    if (p.line == 241 && p.dot == 1) p.frame_done = true;
  }
  p.next_event = p.clock + 341;
}
uint8_t PpuReadReg(Console& c, int reg) { (void)c; (void)reg; return 0; }
void PpuWriteReg(Console& c, int reg, uint8_t v) { (void)c; (void)reg; (void)v; }
uint8_t PpuPeekReg(const Console& c, int reg) { (void)c; (void)reg; return 0; }
void PpuSave(const Ppu& p, StateWriter& w) { w.tag("PPU "); w.u64(p.clock); }
void PpuLoad(Ppu& p, StateReader& r) { r.tag("PPU "); p.clock = r.u64(); }

}  // namespace acc
