// The 2A03's sound half (first cut: the entry points only).
#include "accurate/apu.h"

#include "accurate/console.h"

namespace acc {

void ApuPowerOn(Console& c) { c.s.apu = Apu{}; }
void ApuReset(Console& c) { (void)c; }
void ApuRunTo(Console& c, uint64_t cycle) {
  if (cycle > c.s.apu.cycle) c.s.apu.cycle = cycle;
  c.s.apu.next_event = ~uint64_t(0);
}
void ApuWrite(Console& c, uint16_t addr, uint8_t v) { (void)c; (void)addr; (void)v; }
uint8_t ApuReadStatus(Console& c) { return ApuPeekStatus(c); }
uint8_t ApuPeekStatus(const Console& c) {
  return uint8_t((c.s.apu.frame_irq ? 0x40 : 0) | (c.s.apu.dmc_irq ? 0x80 : 0));
}
void ApuDmcFill(Console& c, uint8_t byte) { (void)byte; c.s.apu.dmc_request = false; }
void ApuSave(const Apu& a, StateWriter& w) {
  w.tag("APU ");
  w.u64(a.cycle);
  w.u64(a.next_event);
  w.b(a.frame_irq);
  w.b(a.dmc_irq);
  w.b(a.dmc_request);
  w.u16(a.dmc_addr);
}
void ApuLoad(Apu& a, StateReader& r) {
  r.tag("APU ");
  a.cycle = r.u64();
  a.next_event = r.u64();
  a.frame_irq = r.b();
  a.dmc_irq = r.b();
  a.dmc_request = r.b();
  a.dmc_addr = r.u16();
}

}  // namespace acc
