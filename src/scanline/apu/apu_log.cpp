// The sound register log: every CPU write to $4000-$4013 and $4015 while
// sound is on, stamped with the cycle of the frame it happened in. Replayed
// and emptied once per frame by Sound_Update.
#include "scanline/apu/apu.h"
#include "scanline/front/startup.h"

ApuEvent tab_apu_event[APU_EVENT_MAX];
int apu_event_cnt;
int32_t CurrentCycle;

void APU_Access(uint16_t address, uint8_t value) {
  if (!enablesound) return;
  // A frame writes at most 7627 records; anything past the table is dropped.
  if (apu_event_cnt < 0 || apu_event_cnt >= APU_EVENT_MAX) return;
  ApuEvent& e = tab_apu_event[apu_event_cnt++];
  e.reg = uint8_t(address & 0x1F);
  e.value = value;
  e.cycle = CurrentCycle;
}
