// Helpers shared by the accurate machine's tests: a file read whole, and a
// console over a cartridge image kept with its Rom.
#pragma once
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

}  // namespace acc_test
