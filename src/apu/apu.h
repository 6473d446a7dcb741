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

constexpr int SOUND_RING = 2048;
constexpr int SAMPLES_PER_FRAME = 367;
extern uint8_t audio_buffer[8192];
extern uint8_t audio_buffer_final[SOUND_RING];
extern int32_t lastbuffpos;
extern std::atomic<uint8_t> WaitSoundUpdate;

// Resets the whole sound state (cartridge load).
void Sound_Reset();
void Sound_Update();
void Sound_CallBack(void* userdata, uint8_t* stream, int len);
// Opens the audio device after "...Opening sound device ..." was printed.
void InitSoundDevice();
