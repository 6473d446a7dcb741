// STUB: replaced by the sound log, synthesis and audio output.
#include "apu/apu.h"
ApuEvent tab_apu_event[APU_EVENT_MAX];
int apu_event_cnt;
int32_t CurrentCycle;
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
std::atomic<uint8_t> WaitSoundUpdate;
void APU_Access(uint16_t, uint8_t) {}
void Sound_Reset() {}
void Sound_Update() {}
void Sound_CallBack(void*, uint8_t*, int) {}
void InitSoundDevice() {}
