// A flat 64 KB bus for the CPU core on its own: every access is logged, and
// the scanline call answers from a script.
#pragma once
#include <cctype>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanline/M6502/M6502.h"

enum class Bus : uint8_t { Op, Rd, Wr };

struct Access {
  Bus kind;
  uint16_t addr;
  uint8_t value;
  bool operator==(const Access&) const = default;
};
void PrintTo(const Access& a, std::ostream* os);

struct TestBus {
  uint8_t mem[0x10000];
  std::vector<Access> log;
  // Answers of Loop6502 in order; once empty it answers 3 so a run always ends.
  std::deque<int> answers;
  // When set, called instead of taking the next answer (may edit the record).
  std::function<int(Cpu6502*)> on_loop;
  // cycles_left of the record at each Loop6502 call.
  std::vector<int32_t> loop_cycles;
  Cpu6502* cpu = nullptr;
  // What Plain6502 and Steady6502 answer: every address plain and steady
  // when set, but for the addresses in `unsteady`.
  bool plain = false;
  std::vector<uint16_t> unsteady;
  // A status-like port: a read answers the byte and clears its bit 7.
  int status_port = -1;

  void Clear();
  void Put(uint16_t at, std::initializer_list<uint8_t> bytes);
};
extern TestBus bus;

// Names each case of a parameterised test by its `name` field, with every
// character other than a letter or digit as '_'.
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    std::string n = info.param.name;
    for (char& ch : n)
      if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
  }
};

// A cleared record with a 113-cycle budget, a cleared bus and no trace hook.
class CpuTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Puts code at `at`, points PC there and runs one instruction; returns
  // the cycles it charged.
  int Step(uint16_t at, std::initializer_list<uint8_t> code);
  Cpu6502 cpu{};
};
