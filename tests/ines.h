// A small iNES cartridge builder for the tests, the fuzz targets and the
// micro-benchmarks (support.h loads what it builds).
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct INes {
  int prg_pages = 1;   // 16 KB pages
  int chr_pages = 0;   // 8 KB pages
  int mapper = 0;
  uint8_t flags6_low = 0;  // mirroring, SRAM, trainer, four-screen bits
  std::vector<uint8_t> prg;  // prg_pages * 16 KB
  std::vector<uint8_t> chr;  // chr_pages * 8 KB

  INes(int prg_pages_ = 1, int chr_pages_ = 0, int mapper_ = 0)
      : prg_pages(prg_pages_), chr_pages(chr_pages_), mapper(mapper_),
        prg(size_t(prg_pages_) * 0x4000, 0xEA), chr(size_t(chr_pages_) * 0x2000, 0) {}

  // Fills every 8 KB PRG bank with its bank number and every 1 KB CHR bank
  // with 0x80 | its bank number, so that slots can be identified.
  INes& FillBanks() {
    for (size_t i = 0; i < prg.size(); ++i) prg[i] = uint8_t(i / 0x2000);
    for (size_t i = 0; i < chr.size(); ++i) chr[i] = uint8_t(0x80 | (i / 0x400));
    return *this;
  }
  // Writes the three vectors at the end of the last PRG page.
  INes& Vectors(uint16_t nmi, uint16_t reset, uint16_t irq) {
    size_t e = prg.size();
    prg[e - 6] = nmi & 0xFF; prg[e - 5] = nmi >> 8;
    prg[e - 4] = reset & 0xFF; prg[e - 3] = reset >> 8;
    prg[e - 2] = irq & 0xFF; prg[e - 1] = irq >> 8;
    return *this;
  }
  // Places code at a CPU address of the last 16 KB page ($C000-$FFFF), or of
  // the first page for $8000-$BFFF.
  INes& Code(uint16_t addr, const std::vector<uint8_t>& bytes) {
    size_t base = addr >= 0xC000 ? prg.size() - 0x4000 + (addr - 0xC000) : size_t(addr - 0x8000);
    for (size_t i = 0; i < bytes.size(); ++i) prg[base + i] = bytes[i];
    return *this;
  }

  std::vector<uint8_t> Bytes() const {
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, uint8_t(prg_pages), uint8_t(chr_pages),
                                uint8_t(((mapper & 0x0F) << 4) | flags6_low), uint8_t(mapper & 0xF0)};
    // Sized once and filled in place: growing it by insertion draws a false
    // -Wstringop-overread from GCC 12 under link-time optimisation.
    std::vector<uint8_t> f(sizeof header + prg.size() + chr.size());
    memcpy(f.data(), header, sizeof header);
    if (!prg.empty()) memcpy(f.data() + sizeof header, prg.data(), prg.size());
    if (!chr.empty()) memcpy(f.data() + sizeof header + prg.size(), chr.data(), chr.size());
    return f;
  }
  // Writes the file and returns its path.
  std::string Write(const std::string& path) const {
    auto b = Bytes();
    FILE* f = fopen(path.c_str(), "wb");
    if (f) { fwrite(b.data(), 1, b.size(), f); fclose(f); }
    return path;
  }
};
