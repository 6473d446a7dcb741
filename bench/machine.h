// A machine for the micro-benchmarks: an NROM cartridge built in memory,
// loaded with the loader's report kept off the benchmark's output.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "scanline/front/startup.h"
#include "scanline/front/video.h"
#include "ines.h"
#include "support.h"

namespace bench {

// Small deterministic generator for pattern, nametable and sprite contents.
struct Lcg {
  uint32_t s;
  uint8_t Next() {
    s = s * 1664525u + 1013904223u;
    return uint8_t(s >> 24);
  }
};

// One 16 KB PRG page of NOPs, one 8 KB CHR ROM page of noise, reset vector
// $C000.
inline std::vector<uint8_t> NromImage() {
  INes cart(1, 1, 0);
  cart.prg[0x3FFC] = 0x00;
  cart.prg[0x3FFD] = 0xC0;
  Lcg g{7};
  for (auto& b : cart.chr) b = g.Next();
  return cart.Bytes();
}

// Loads NromImage on a machine just reset and opens the (headless)
// display, as start-up does; on failure the benchmark is skipped.
inline bool LoadNrom(benchmark::State& state) {
  int code = -1;
  Captured([&] {
    code = LoadBytes(NromImage());
    if (code == 0) InitDisplay();
  });
  if (code != 0) state.SkipWithError("cannot load the machine");
  return code == 0;
}

}  // namespace bench
