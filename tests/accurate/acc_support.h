// Helpers shared by the accurate machine's tests (and its fuzz targets): a
// file read whole, a console over a cartridge image kept with its Rom, and
// a snapshot's closing check made good again after an edit.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "accurate/console.h"

namespace acc_test {

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct Machine {
  acc::Rom rom;
  std::unique_ptr<acc::Console> c = std::make_unique<acc::Console>();
  bool Load(const std::vector<uint8_t>& file, std::string& why) {
    return acc::ParseRom(file.data(), file.size(), -1, rom, why) && acc::ConsoleLoad(*c, rom, why);
  }
};

// Rewrites a snapshot's last four bytes as the CRC-32 of those before them
// (what ConsoleSave ends a snapshot with), so that an edited file reaches
// the checks behind the checksum.
inline void Reseal(std::vector<uint8_t>& snapshot) {
  if (snapshot.size() < 4) return;
  const size_t body = snapshot.size() - 4;
  const uint32_t crc = uint32_t(crc32(0L, snapshot.data(), uInt(body)));
  for (int i = 0; i < 4; ++i) snapshot[body + i] = uint8_t(crc >> 8 * i);
}

}  // namespace acc_test
