// The sound on its way to the audio device (see sound_out.h).
//
// KORVANE_SOUND_STATS=FILE (window program, -sound -accurate) writes one
// line into FILE at exit, for the device pacing test:
//   frames=N consumed=S clock=C queue-max=Q queue-min=M
// frames queued, samples the device took from the queue (the leads of
// silence included), frames the clock paced instead of the device, the
// longest queue after a frame's samples and the shortest before them (from
// the second second on: the start fills the queue).
#include "program/sound_out.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "scanline/front/startup.h"
#include "host/host.h"
#include "host/volume.h"

namespace {

using Clock = std::chrono::steady_clock;

// The queue's rate: the running machine's (OpenSampleQueue).
uint32_t SampleRate = 1;
constexpr int QUEUE_LEAD = 800;  // a frame
constexpr int16_t Lead[QUEUE_LEAD] = {};
// Shortest queue lengths are taken from this frame on.
constexpr uint64_t STATS_SETTLED = 60;

int Volume = VOLUME_MAX;
bool Muted;
bool QueueOpen;
bool QueueStalled;

struct Stats {
  uint64_t frames, queued, clock_frames;
  uint32_t queue_max, queue_min;
} stats = {0, 0, 0, 0, UINT32_MAX};
const char* stats_path;

void ApplyVolume() { Host_SetVolume(Muted ? 0 : Volume); }

void WriteStats() {
  FILE* f = fopen(stats_path, "w");
  if (!f) return;
  const uint64_t left = Host_QueuedAudio();
  fprintf(f, "frames=%llu consumed=%llu clock=%llu queue-max=%u queue-min=%u\n",
          static_cast<unsigned long long>(stats.frames),
          static_cast<unsigned long long>(stats.queued - std::min(left, stats.queued)),
          static_cast<unsigned long long>(stats.clock_frames), stats.queue_max,
          stats.queue_min == UINT32_MAX ? 0 : stats.queue_min);
  fclose(f);
}

}  // namespace

bool ParseVolume(const char* text) {
  // Digits only: no sign, no spaces, no fraction; at most three of them.
  const size_t n = strlen(text);
  if (n == 0 || n > 3 || strspn(text, "0123456789") != n) return false;
  const int v = atoi(text);
  if (v > VOLUME_MAX) return false;
  SetSoundVolume(v);
  return true;
}

void SetSoundVolume(int percent) {
  Volume = std::clamp(percent, 0, VOLUME_MAX);
  ApplyVolume();
}
int SoundVolume() { return Volume; }

void ToggleMute() {
  Muted = !Muted;
  ApplyVolume();
}
bool SoundMuted() { return Muted; }

void OpenSampleQueue() {
  SampleRate = ActiveMachine().Info().sample_rate;
  if (Host_OpenAudioQueue(int(SampleRate))) {
    printf("ok\n");
    QueueOpen = true;
    QueueStalled = false;
    stats_path = getenv("KORVANE_SOUND_STATS");
    if (stats_path && *stats_path) atexit(WriteStats);
  } else {
    printf("Couldn't open audio: %s\n", Host_Error());
    enablesound = 0;
  }
}

void QueueSound(const MachineSound& s) {
  if (!enablesound || !s.s16 || s.count == 0) return;
  uint32_t queued = Host_QueuedAudio();
  ++stats.frames;
  if (stats.frames > STATS_SETTLED) stats.queue_min = std::min(stats.queue_min, queued);
  if (queued == 0) {
    Host_QueueAudio(Lead, QUEUE_LEAD);
    stats.queued += QUEUE_LEAD;
    queued += QUEUE_LEAD;
  }
  if (queued + s.count > SOUND_QUEUE_MAX) return;
  Host_QueueAudio(static_cast<const int16_t*>(s.samples), int(s.count));
  stats.queued += s.count;
  stats.queue_max = std::max(stats.queue_max, Host_QueuedAudio());
}

bool SoundQueuePaces() {
  if (!QueueOpen || !enablesound) return false;
  // A stalled device that takes samples again paces again.
  if (QueueStalled && Host_QueuedAudio() < SOUND_QUEUE_MARK) QueueStalled = false;
  return !QueueStalled;
}

bool WaitForSoundQueue() {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(SOUND_QUEUE_STALL_MS);
  for (;;) {
    const uint32_t queued = Host_QueuedAudio();
    if (queued < SOUND_QUEUE_MARK) return true;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      QueueStalled = true;
      return false;
    }
    // Asleep until the samples over the mark have played; the device takes
    // them in whole buffers, so the wake-up may find the queue unchanged
    // and sleep again.
    const auto need = std::chrono::microseconds((queued - SOUND_QUEUE_MARK + 1) * 1'000'000ull / SampleRate);
    std::this_thread::sleep_until(std::min(now + std::max<Clock::duration>(need, std::chrono::milliseconds(1)), deadline));
  }
}

void CountClockPacedFrame() { ++stats.clock_frames; }
