// The audio device and the hand-over of the mixed ring between the
// emulation thread and the device's callback thread.
//
// The emulation writes only audio_buffer_final. When a pass over the ring is
// complete (at ring index 0 of the next one) it waits until the device has
// taken the previous pass, copies the ring into audio_buffer_out and
// publishes it (SoundPassReady = PASS_READY, release). It then waits until a
// callback has run since the last pass began (WaitSoundUpdate), which paces
// the machine at one pass per callback: 22025 / 367 frames per second.
// The callback claims a published pass (PASS_READY -> PASS_COPYING,
// acquire), copies it to the device and gives the buffer back (PASS_FREE,
// release). WaitSoundUpdate has one writer per change: the callback turns it
// 0 -> 1, the emulation 1 -> 0.
//
// A device that stops calling back (or asks for another length) must not
// hang the machine: after SOUND_STALL_MS without a callback the emulation
// goes on unpaced, replacing the pass the device has not claimed with each
// newer one, until a callback shows up again.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "scanline/apu/apu.h"
#include "scanline/front/startup.h"
#include "host/host.h"

std::atomic<uint8_t> WaitSoundUpdate;
std::atomic<uint8_t> SoundPassReady;
uint8_t audio_buffer_out[SOUND_RING];
bool SoundPassFilled;
bool SoundDeviceStalled;

namespace {

using Clock = std::chrono::steady_clock;

// Waits (sleeping between reads) until flag reads `want` or the deadline
// passes; true if it does.
bool WaitFlag(const std::atomic<uint8_t>& flag, uint8_t want, Clock::time_point deadline) {
  while (flag.load(std::memory_order_acquire) != want) {
    if (SoundDeviceStalled || Clock::now() >= deadline) return false;
    Host_AudioWait();
  }
  return true;
}

}  // namespace

void Sound_ResetHandOver() {
  WaitSoundUpdate.store(0, std::memory_order_relaxed);
  SoundPassReady.store(PASS_FREE, std::memory_order_relaxed);
  memset(audio_buffer_out, 0, sizeof audio_buffer_out);
  SoundPassFilled = false;
  SoundDeviceStalled = false;
}

void Sound_RingWrap() {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(SOUND_STALL_MS);
  bool answered = true;
  if (SoundPassFilled) {
    answered = WaitFlag(SoundPassReady, PASS_FREE, deadline);
    bool free = answered;
    if (!free) {
      // The device is not playing: take back the pass it has not claimed,
      // so that it finds the newest one when it returns.
      uint8_t ready = PASS_READY;
      free = SoundPassReady.compare_exchange_strong(ready, PASS_FREE, std::memory_order_acquire);
    }
    if (free) {
      memcpy(audio_buffer_out, audio_buffer_final, SOUND_RING);
      SoundPassReady.store(PASS_READY, std::memory_order_release);
    }
  }
  if (answered) answered = WaitFlag(WaitSoundUpdate, 1, deadline);
  if (WaitSoundUpdate.load(std::memory_order_acquire) != 0) {
    WaitSoundUpdate.store(0, std::memory_order_release);
    SoundDeviceStalled = false;
  } else if (!answered) {
    SoundDeviceStalled = true;
  }
}

void Sound_CallBack(void*, uint8_t* stream, int len) {
  if (len != SOUND_RING) {
    printf("Big merdouille %d\n", len);
    return;
  }
  // The flag first: a callback that sees the emulation's 1 -> 0 also sees
  // the pass published before it.
  uint8_t came = WaitSoundUpdate.load(std::memory_order_acquire);
  uint8_t ready = PASS_READY;
  if (SoundPassReady.compare_exchange_strong(ready, PASS_COPYING, std::memory_order_acquire)) {
    memcpy(stream, audio_buffer_out, SOUND_RING);
    SoundPassReady.store(PASS_FREE, std::memory_order_release);
  }
  if (came == 0) WaitSoundUpdate.store(1, std::memory_order_release);
}

void InitSoundDevice() {
  if (Host_OpenAudio(SOUND_RATE, SOUND_RING, Sound_CallBack)) {
    printf("ok\n");
  } else {
    printf("Couldn't open audio: %s\n", Host_Error());
    enablesound = 0;
  }
  Host_PauseAudio(0);
}
