// A machine for the micro-benchmarks: an NROM cartridge built in memory,
// loaded with the loader's report kept off the benchmark's output.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "apu/apu.h"
#include "front/video.h"
#include "front/startup.h"
#include "front/vnes.h"
#include "host/headless.h"

namespace bench {

// Runs f with standard output sent to /dev/null.
template <class F>
void Quietly(F f) {
  fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, 1);
  f();
  fflush(stdout);
  if (saved >= 0) dup2(saved, 1);
  if (null >= 0) close(null);
  if (saved >= 0) close(saved);
}

// Small deterministic generator for pattern, nametable and sprite contents.
struct Lcg {
  uint32_t s;
  uint8_t Next() {
    s = s * 1664525u + 1013904223u;
    return uint8_t(s >> 24);
  }
};

// One 16 KB PRG page, one 8 KB CHR ROM page of noise, reset vector $C000.
inline std::vector<uint8_t> NromImage() {
  std::vector<uint8_t> f = {'N', 'E', 'S', 0x1A, 1, 1, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> prg(0x4000, 0xEA);
  prg[0x3FFC] = 0x00;
  prg[0x3FFD] = 0xC0;
  std::vector<uint8_t> chr(0x2000);
  Lcg g{7};
  for (auto& b : chr) b = g.Next();
  f.insert(f.end(), prg.begin(), prg.end());
  f.insert(f.end(), chr.begin(), chr.end());
  return f;
}

// Loads the image and opens the (headless) display, as start-up does.
inline bool LoadMachine(const std::vector<uint8_t>& bytes) {
  if (Vnes.rom_image) Close_ROM(&Vnes);
  uint8_t* image = static_cast<uint8_t*>(malloc(bytes.size()));
  memcpy(image, bytes.data(), bytes.size());
  int code = -1;
  Quietly([&] {
    code = Open_ROM_Image(image, long(bytes.size()));
    if (code == 0) InitDisplay();
  });
  return code == 0;
}

}  // namespace bench
