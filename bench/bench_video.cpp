// The frame presentation of line 243: Vbuffer into the machine's picture, then
// the backdrop refill, at both resolutions.
#include <benchmark/benchmark.h>

#include "machine.h"

namespace {

// range(0): 1 for the 640 by 480 window.
void BM_PresentFrame(benchmark::State& state) {
  doubleres = int32_t(state.range(0));
  if (!bench::LoadNrom(state)) return;
  Vnes.vram[0x3F00] = 0x21;
  for (auto _ : state) {
    PresentFrame();
    benchmark::DoNotOptimize(ScanlinePicture[1000]);
  }
  doubleres = 0;
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PresentFrame)->ArgName("dres")->Arg(0)->Arg(1);

}  // namespace
