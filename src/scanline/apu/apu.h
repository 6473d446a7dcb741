// Sound: the register log, the synthesis of the two pulse channels and the
// audio device.
#pragma once
#include <atomic>
#include <cstdint>

struct ApuEvent {
  uint8_t reg;     // address AND $1F
  uint8_t value;
  int32_t cycle;   // CurrentCycle at the write
};
constexpr int APU_EVENT_MAX = 30000;
extern ApuEvent tab_apu_event[APU_EVENT_MAX];
extern int apu_event_cnt;
extern int32_t CurrentCycle;

void APU_Access(uint16_t address, uint8_t value);

// Channel state.
extern uint8_t Pulse1_ctrl1, Pulse1_ctrl2, Pulse1_length, Pulse1_vol;
extern int32_t Pulse1_freq, Pulse1_fsweep;
extern uint32_t Pulse1_samplepos;
extern uint8_t Pulse2_ctrl1, Pulse2_ctrl2, Pulse2_length, Pulse2_vol;
extern int32_t Pulse2_freq, Pulse2_fsweep;
extern uint32_t Pulse2_samplepos;
extern uint8_t apu_ctrl;

// Length counter loaded by $4003/$4007, indexed by value bits 7-3 (frames).
extern const uint8_t nes_psg_atl[32];
// Duty waves of 32 steps at level 17 or 0, and the wave of each duty value.
extern const uint8_t pulse_25[32], pulse_50[32], pulse_75[32], pulse_87[32];
extern const uint8_t* const pulse_waves[4];

constexpr int SOUND_RING = 2048;
constexpr int SAMPLES_PER_FRAME = 367;
constexpr int CYCLES_PER_SAMPLE = 82;
constexpr int SOUND_RATE = 22025;
extern uint8_t audio_buffer[8192];
extern uint8_t audio_buffer_final[SOUND_RING];
extern int32_t lastbuffpos;

// Hand-over to the audio thread (audio_out.cpp). audio_buffer_final is the
// working ring, written only by Sound_Update; each completed pass is copied
// into audio_buffer_out and published through SoundPassReady, from which
// the callback copies it. WaitSoundUpdate paces the emulation: the callback
// turns it 0 -> 1 when it runs, Sound_Update turns it 1 -> 0 when it begins
// a pass over the ring.
extern std::atomic<uint8_t> WaitSoundUpdate;
extern std::atomic<uint8_t> SoundPassReady;
constexpr uint8_t PASS_FREE = 0;     // audio_buffer_out belongs to the emulation
constexpr uint8_t PASS_READY = 1;    // a pass waits for the device
constexpr uint8_t PASS_COPYING = 2;  // the callback is copying it
extern uint8_t audio_buffer_out[SOUND_RING];
// Emulation-thread state of the hand-over: the working ring holds a computed
// pass; no callback came within SOUND_STALL_MS (the emulation then runs
// unpaced until the device calls back again).
extern bool SoundPassFilled;
extern bool SoundDeviceStalled;
constexpr int SOUND_STALL_MS = 250;
// Sound_Update at ring index 0: publishes the completed pass and waits for
// the device (at most SOUND_STALL_MS, not at all while it is stalled).
void Sound_RingWrap();
// Clears the hand-over state (cartridge load; no callback may run).
void Sound_ResetHandOver();

// This frame's mixed samples, in order, and a tap that receives them once
// per frame (null = off).
extern uint8_t audio_frame[SAMPLES_PER_FRAME];
extern void (*Sound_Tap)(const uint8_t* samples, int count);

// Resets the whole sound state (cartridge load).
void Sound_Reset();
void Sound_Update();
void Sound_CallBack(void* userdata, uint8_t* stream, int len);
// Opens the audio device after "...Opening sound device ..." was printed.
void InitSoundDevice();
