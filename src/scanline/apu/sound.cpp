// Pulse synthesis: once per frame, at line 262, the frame's register log is
// replayed while 367 samples (one per 82 CPU cycles) of the two pulse
// channels are computed into the 2048-sample ring, then the length
// counters, volumes and sweeps are clocked once.
//
//   $4000/$4004  duty (7-6), hold (5), constant volume (4), volume (3-0)
//   $4001/$4005  sweep on (7), direction (3: 1 = period grows), shift (2-0)
//   $4002/$4006  period bits 7-0
//   $4003/$4007  length index (7-3), period bits 10-8; restarts the channel
//   $4015        channel enables: bit 0 pulse 1, bit 1 pulse 2
//   $4008-$4013  triangle, noise, samples: consumed, no effect
#include <cstdio>
#include <cstring>

#include "scanline/apu/apu.h"

uint8_t Pulse1_ctrl1, Pulse1_ctrl2, Pulse1_length, Pulse1_vol;
int32_t Pulse1_freq, Pulse1_fsweep;
uint32_t Pulse1_samplepos;
uint8_t Pulse2_ctrl1, Pulse2_ctrl2, Pulse2_length, Pulse2_vol;
int32_t Pulse2_freq, Pulse2_fsweep;
uint32_t Pulse2_samplepos;
uint8_t apu_ctrl;

uint8_t audio_buffer[8192];
uint8_t audio_buffer_final[SOUND_RING];
int32_t lastbuffpos;
uint8_t audio_frame[SAMPLES_PER_FRAME];
void (*Sound_Tap)(const uint8_t* samples, int count);

const uint8_t nes_psg_atl[32] = {5,  127, 10, 1,  20, 2,  40, 3,  80, 4,  30, 5,  7,  6,  13, 7,
                                 6,  8,   12, 9,  24, 10, 48, 11, 96, 12, 36, 13, 8,  14, 16, 15};

// High steps first, the rest of each wave is 0.
namespace {
constexpr uint8_t H = 0x11;
}
const uint8_t pulse_25[32] = {H, H, H, H, H, H, H, H};
const uint8_t pulse_50[32] = {H, H, H, H, H, H, H, H, H, H, H, H, H, H, H, H};
const uint8_t pulse_75[32] = {H, H, H, H, H, H, H, H, H, H, H, H, H, H, H, H,
                              H, H, H, H, H, H, H, H};
const uint8_t pulse_87[32] = {H, H, H, H, H, H, H, H, H, H, H, H, H, H, H, H,
                              H, H, H, H, H, H, H, H, H, H, H, H};
const uint8_t* const pulse_waves[4] = {pulse_87, pulse_75, pulse_50, pulse_25};

namespace {

// $4000 bits
constexpr uint8_t CTRL1_HOLD = 0x20;
constexpr uint8_t CTRL1_CONST_VOL = 0x10;
constexpr uint8_t CTRL1_VOLUME = 0x0F;
// $4001 bits
constexpr uint8_t CTRL2_SWEEP_ON = 0x80;
constexpr uint8_t CTRL2_SWEEP_UP = 0x08;
constexpr uint8_t CTRL2_SHIFT = 0x07;

constexpr int REG_APU_CTRL = 0x15;
constexpr int32_t PERIOD_MAX = 0x7FF;
// One wave cycle is 2^29 of phase: at 22025 samples/s this step gives
// 111734 / (period + 1) Hz.
constexpr uint32_t PHASE_NUMERATOR = 0xA2567000u;

// One pulse channel's globals, seen together.
struct Pulse {
  uint8_t& ctrl1;
  uint8_t& ctrl2;
  int32_t& freq;
  uint8_t& length;
  uint8_t& vol;
  uint32_t& samplepos;
  int32_t& fsweep;
  uint8_t enable;  // bit in $4015
};
Pulse pulse[2] = {
    {Pulse1_ctrl1, Pulse1_ctrl2, Pulse1_freq, Pulse1_length, Pulse1_vol, Pulse1_samplepos, Pulse1_fsweep, 0x01},
    {Pulse2_ctrl1, Pulse2_ctrl2, Pulse2_freq, Pulse2_length, Pulse2_vol, Pulse2_samplepos, Pulse2_fsweep, 0x02},
};

void ApplyEvent(const ApuEvent& e, uint8_t& ctrl) {
  if (e.reg == REG_APU_CTRL) {
    ctrl = e.value;
    return;
  }
  if (e.reg > 7) return;
  Pulse& p = pulse[e.reg >> 2];
  uint8_t v = e.value;
  switch (e.reg & 3) {
    case 0:
      p.ctrl1 = v;
      break;
    case 1:
      p.ctrl2 = v;
      p.fsweep = 0;
      break;
    case 2:
      p.freq = (p.freq & 0x700) | v;
      break;
    case 3:
      p.freq = (p.freq & 0xFF) | ((v & 7) << 8);
      p.length = nes_psg_atl[v >> 3];
      p.samplepos = 0;
      p.vol = 15;
      p.fsweep = 0;
      break;
  }
}

uint8_t PulseSample(Pulse& p, uint8_t ctrl) {
  if (!(ctrl & p.enable) || (p.length == 0 && !(p.ctrl1 & CTRL1_HOLD))) return 0;
  uint8_t level = pulse_waves[p.ctrl1 >> 6][(p.samplepos >> 24) & 31];
  int32_t period = p.freq & PERIOD_MAX;
  if (p.ctrl2 & CTRL2_SWEEP_ON) {
    // The swept period is taken afresh from the channel's period when unset.
    if (p.fsweep == 0) p.fsweep = period;
    period = p.fsweep;
  }
  p.samplepos += PHASE_NUMERATOR / uint32_t(period + 1);
  uint8_t volume = (p.ctrl1 & CTRL1_CONST_VOL) ? (p.ctrl1 & CTRL1_VOLUME) : (p.vol & 0x0F);
  return uint8_t(level * volume);
}

void ClockFrameEnd() {
  for (Pulse& p : pulse)
    if (p.length) --p.length;
  for (Pulse& p : pulse) {
    if (p.vol) --p.vol;
    else if (p.ctrl1 & CTRL1_HOLD) p.vol = 15;
  }
  for (Pulse& p : pulse) {
    if (!(p.ctrl2 & CTRL2_SWEEP_ON)) continue;
    int32_t delta = p.fsweep >> (p.ctrl2 & CTRL2_SHIFT);
    p.fsweep += (p.ctrl2 & CTRL2_SWEEP_UP) ? delta : -delta;
    if (p.fsweep < 0) p.fsweep = 0;
    if (p.fsweep > PERIOD_MAX) p.fsweep = PERIOD_MAX;
  }
}

}  // namespace

void Sound_Reset() {
  for (Pulse& p : pulse) {
    p.ctrl1 = p.ctrl2 = p.length = p.vol = 0;
    p.freq = p.fsweep = 0;
    p.samplepos = 0;
  }
  apu_ctrl = 0;
  lastbuffpos = 0;
  apu_event_cnt = 0;
  CurrentCycle = 0;
  memset(audio_buffer, 0, sizeof audio_buffer);
  memset(audio_buffer_final, 0, sizeof audio_buffer_final);
  memset(audio_frame, 0, sizeof audio_frame);
  Sound_ResetHandOver();
}

void Sound_Update() {
  uint8_t ctrl = apu_ctrl;
  int next = 0;
  // A count beyond the table (never written by APU_Access) is clipped.
  int events = apu_event_cnt < 0 ? 0 : apu_event_cnt > APU_EVENT_MAX ? APU_EVENT_MAX : apu_event_cnt;
  for (int n = 0; n < SAMPLES_PER_FRAME; ++n) {
    int32_t t = CYCLES_PER_SAMPLE * n;
    uint32_t i = (uint32_t(lastbuffpos) + uint32_t(n)) & (SOUND_RING - 1);
    if (i == 0) Sound_RingWrap();
    while (next < events && tab_apu_event[next].cycle <= t) ApplyEvent(tab_apu_event[next++], ctrl);
    uint8_t s1 = PulseSample(pulse[0], ctrl);
    uint8_t s2 = PulseSample(pulse[1], ctrl);
    audio_buffer[i] = s1;
    audio_buffer[SOUND_RING + i] = s2;
    uint8_t mixed = uint8_t((s1 + s2) / 2);
    audio_buffer_final[i] = mixed;
    audio_frame[n] = mixed;
  }
  SoundPassFilled = true;
  // Records stamped after the last sample: they act at the frame's end.
  int left = events - next;
  while (next < events) ApplyEvent(tab_apu_event[next++], ctrl);
  apu_event_cnt = 0;

  ClockFrameEnd();
  apu_ctrl = ctrl;
  lastbuffpos = int32_t((uint32_t(lastbuffpos) + SAMPLES_PER_FRAME) & (SOUND_RING - 1));
  if (left != 0) printf("Event : %d\n", left);
  if (Sound_Tap) Sound_Tap(audio_frame, SAMPLES_PER_FRAME);
}
