// The 2A03's sound half: frame counter, length counters and the five
// channels. It runs behind the CPU and is caught up by the console
// (ApuRunTo) before any access that can see it and at next_event.
#pragma once
#include <cstdint>

#include "accurate/state_io.h"

namespace acc {

struct Console;

struct Apu {
  uint64_t cycle = 0;       // CPU cycles the APU has run
  uint64_t next_event = 0;  // CPU cycle at which the console must catch it up next
  bool frame_irq = false;   // frame counter's interrupt flag
  bool dmc_irq = false;     // sample channel's interrupt flag
  // Sample fetch: set by the APU when the sample channel needs its next
  // byte; the console then stalls the CPU as the chip does, reads
  // dmc_addr and hands the byte over with ApuDmcFill.
  bool dmc_request = false;
  uint16_t dmc_addr = 0;
  // The owner adds the frame counter, the channels, the mixer ...
};

void ApuPowerOn(Console& c);
void ApuReset(Console& c);
void ApuRunTo(Console& c, uint64_t cycle);
// $4000-$4013, $4015, $4017 writes; $4015 reads. The console has caught
// the APU up first.
void ApuWrite(Console& c, uint16_t addr, uint8_t v);
uint8_t ApuReadStatus(Console& c);
uint8_t ApuPeekStatus(const Console& c);
void ApuDmcFill(Console& c, uint8_t byte);
void ApuSave(const Apu& a, StateWriter& w);
void ApuLoad(Apu& a, StateReader& r);

}  // namespace acc
