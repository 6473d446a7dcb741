// The scanline renderer on a full screen of background and 64 sprites.
#include <benchmark/benchmark.h>

#include "machine.h"
#include "scanline/ppu/ppu.h"

namespace {

constexpr int FIRST_LINE = 8;
constexpr int LAST_LINE = 231;
constexpr uint8_t MASK_BOTH = 0x1E;     // background and sprites shown, no clipping
constexpr uint8_t MASK_BG_ONLY = 0x0A;  // background shown, no clipping

// Lines drawn per second, FIRST_LINE to LAST_LINE each iteration.
benchmark::Counter LinesPerSecond(const benchmark::State& state) {
  return benchmark::Counter(double(LAST_LINE - FIRST_LINE + 1) * double(state.iterations()),
                            benchmark::Counter::kIsRate);
}

// Four nametables of varied tiles and attributes, a palette, and 64 sprites
// in an 8 by 8 grid over the picture, a quarter of them behind the
// background and some flipped; sprite 0 on the top row. `mask` is $2001.
bool SetUpScreen(benchmark::State& state, uint8_t ctrl, uint8_t scroll_x, uint8_t mask) {
  if (!bench::LoadNrom(state)) return false;
  fskiprate = 1;
  bench::Lcg g{3};
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 0x400; ++i) Vnes.ppu_page[8 + t][i] = g.Next();
  for (int i = 0; i < 32; ++i) Vnes.vram[0x3F00 + i] = uint8_t(g.Next() & 0x3F);
  for (int s = 0; s < 64; ++s) {
    uint8_t* e = Vnes.spr_ram + 4 * s;
    e[0] = uint8_t(12 + 27 * (s / 8));
    e[1] = g.Next();
    e[2] = uint8_t((g.Next() & 0xC3) | (s % 4 == 3 ? 0x20 : 0));
    e[3] = uint8_t(10 + 30 * (s % 8));
  }
  Vnes.mem[0x2000] = ctrl;
  Vnes.mem[0x2001] = mask;
  refreshaddress2000 = refreshaddress2000tmp = ctrl;
  Vnes.scroll_x = scroll_x;
  Vnes.scroll_line = 0;
  Vnes.line_scroll_y = 0;
  Vnes.frame_count = 0;
  return true;
}

// range(0): horizontal scroll; range(1): 1 for 8x16 sprites. The same
// frame again and again, so the background comes from the decoded rows.
void BM_Refresh(benchmark::State& state) {
  const uint8_t ctrl = uint8_t(0x10 | (state.range(1) ? 0x20 : 0x08));
  if (!SetUpScreen(state, ctrl, uint8_t(state.range(0)), MASK_BOTH)) return;
  for (auto _ : state) {
    for (int line = FIRST_LINE; line <= LAST_LINE; ++line) {
      Vnes.sprite0_armed = 1;
      refresh(line);
    }
    benchmark::DoNotOptimize(Vbuffer[128 * 256]);
  }
  state.counters["lines/s"] = LinesPerSecond(state);
}
BENCHMARK(BM_Refresh)->ArgNames({"scroll", "tall"})->Args({0, 0})->Args({5, 0})->Args({5, 1});

// Background only: the work of a line with no sprite on it.
void BM_RefreshBackground(benchmark::State& state) {
  if (!SetUpScreen(state, 0x10, 5, MASK_BG_ONLY)) return;
  for (auto _ : state) {
    for (int line = FIRST_LINE; line <= LAST_LINE; ++line) refresh(line);
    benchmark::DoNotOptimize(Vbuffer[128 * 256]);
  }
  state.counters["lines/s"] = LinesPerSecond(state);
}
BENCHMARK(BM_RefreshBackground);

// The same with the decoded rows thrown away before every frame, as a
// pattern write does: each line decodes its quarters afresh.
void BM_RefreshBackgroundCold(benchmark::State& state) {
  if (!SetUpScreen(state, 0x10, 5, MASK_BG_ONLY)) return;
  for (auto _ : state) {
    PPU_PatternsChanged();
    for (int line = FIRST_LINE; line <= LAST_LINE; ++line) refresh(line);
    benchmark::DoNotOptimize(Vbuffer[128 * 256]);
  }
  state.counters["lines/s"] = LinesPerSecond(state);
}
BENCHMARK(BM_RefreshBackgroundCold);

}  // namespace
