// Sound_Update with both pulse channels sounding and a few register writes
// per frame. The headless device takes each ring pass at once, so the
// frame never waits.
#include <benchmark/benchmark.h>

#include "machine.h"

namespace {

void Write(int32_t cycle, uint16_t reg, uint8_t value) {
  CurrentCycle = cycle;
  APU_Access(reg, value);
}

void BM_SoundUpdate(benchmark::State& state) {
  if (!bench::LoadNrom(state)) return;
  enablesound = 1;
  Headless_EnableAudio(true);
  Captured(InitSoundDevice);
  Write(0, 0x4015, 0x03);
  Write(0, 0x4000, 0xBF);  // duty 2, hold, constant volume 15
  Write(0, 0x4004, 0x7A);  // duty 1, hold, decaying volume
  Write(0, 0x4005, 0x8A);  // sweep on, period grows, shift 2
  uint32_t frame = 0;
  for (auto _ : state) {
    // A new note every eight frames, as a tune would.
    if (frame % 8 == 0) {
      const uint8_t note = uint8_t(0x40 + 16 * (frame / 8 % 8));
      Write(1200, 0x4002, note);
      Write(1210, 0x4003, 0x09);
      Write(15000, 0x4006, uint8_t(note ^ 0x55));
      Write(15010, 0x4007, 0x0A);
    }
    Write(20000, 0x4000, uint8_t(0xB0 | (frame & 15)));
    Sound_Update();
    ++frame;
    benchmark::DoNotOptimize(audio_buffer_final[0]);
  }
  CurrentCycle = 0;
  enablesound = 0;
  Host_PauseAudio(1);
  Headless_EnableAudio(false);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundUpdate);

}  // namespace
