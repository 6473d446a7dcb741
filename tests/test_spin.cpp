// A JMP or branch to itself: the free-running loop may charge the spin at
// once, and must leave every budget, register and printed line exactly as
// executing it jump by jump does (the traced loop never passes over
// anything).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "front/video.h"
#include "front/vnes.h"
#include "host/headless.h"
#include "ines.h"

namespace {

struct FrameStart {
  uint16_t pc;
  uint8_t a, x, y, p, s;
  int32_t cycles_left;
  bool operator==(const FrameStart&) const = default;
};

struct Outcome {
  std::vector<FrameStart> starts;
  std::vector<uint8_t> ram;
  std::string out;
};

std::vector<FrameStart>* starts;
uint32_t last_frame;

void AtFrameStart() {
  const Cpu6502& c = *Vnes.cpu;
  starts->push_back({c.pc, c.acc, c.x, c.y, c.status, c.sp, c.cycles_left});
  memset(Headless_Keys(), 0, KEY_COUNT);
  if (Vnes.frame_count >= last_frame) Headless_Keys()[KEY_Q] = 1;
}

void NoTrace(const Cpu6502*) {}

Outcome RunFrames(const std::vector<uint8_t>& cart, uint32_t frames, bool traced) {
  Outcome run;
  EXPECT_EQ(LoadBytes(cart), 0);
  fflush(stdout);
  testing::internal::CaptureStdout();
  InitDisplay();
  starts = &run.starts;
  last_frame = frames;
  Headless_FrameHook = AtFrameStart;
  if (traced) Trace6502 = NoTrace;
  Run6502(Vnes.cpu);
  Trace6502 = nullptr;
  Headless_FrameHook = nullptr;
  fflush(stdout);
  run.out = testing::internal::GetCapturedStdout();
  run.ram.assign(Vnes.mem, Vnes.mem + 0x800);
  return run;
}

// Reset: NMI on, then `spin` (the code given, placed at $C005). NMI: a
// delay loop one step longer every frame, so that the spin resumes at a
// different point of its budget each time.
std::vector<uint8_t> SpinCart(const std::vector<uint8_t>& spin) {
  INes c(1, 1);
  c.Code(0xC000, {0xA9, 0x80, 0x8D, 0x00, 0x20});  // LDA #$80; STA $2000
  c.Code(0xC005, spin);
  c.Code(0xC100, {0xE6, 0x10,   // INC $10
                  0xA6, 0x10,   // LDX $10
                  0xCA,         // DEX
                  0xD0, 0xFD,   // BNE -3
                  0x40});       // RTI
  c.Vectors(0xC100, 0xC000, 0xC100);
  return c.Bytes();
}

}  // namespace

TEST(Spin, PassingOverAJumpToItselfChangesNothing) {
  struct Case {
    const char* what;
    std::vector<uint8_t> spin;
    uint32_t frames;
    bool spin_at_top = false;  // $FFFE/$FFFF read 4C FE: the IRQ vector is given up
  };
  const Case cases[] = {
      {"in ROM", {0x4C, 0x05, 0xC0}, 300},                   // JMP $C005
      {"a branch in ROM", {0xA9, 0x00, 0xF0, 0xFE}, 300},    // LDA #0; BEQ *
      {"a branch in work RAM",                               // BCS * at $0400 (carry set)
       {0xA9, 0xB0, 0x8D, 0x00, 0x04, 0xA9, 0xFE, 0x8D, 0x01, 0x04, 0x38, 0x4C, 0x00, 0x04},
       300},
      {"a branch in save RAM",                               // BNE * at $7FF0
       {0xA9, 0xD0, 0x8D, 0xF0, 0x7F, 0xA9, 0xFE, 0x8D, 0xF1, 0x7F, 0x4C, 0xF0, 0x7F}, 3},
      {"in work RAM, through a mirror",                      // $0F00 is $0700
       {0xA9, 0x4C, 0x8D, 0x00, 0x07, 0xA9, 0x00, 0x8D, 0x01, 0x07, 0xA9, 0x0F, 0x8D, 0x02, 0x07,
        0x4C, 0x00, 0x0F},
       300},
      {"in save RAM, where every fetch prints",               // JMP $6000 written at $6000
       {0xA9, 0x4C, 0x8D, 0x00, 0x60, 0xA9, 0x00, 0x8D, 0x01, 0x60, 0xA9, 0x60, 0x8D, 0x02, 0x60,
        0x4C, 0x00, 0x60},
       3},
      {"straddling the end of memory",                       // JMP $FFFE reads $FFFE, $FFFF, $0000
       {0xA9, 0xFF, 0x85, 0x00, 0x4C, 0xFE, 0xFF}, 300, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> cart = SpinCart(c.spin);
    if (c.spin_at_top) {
      cart[16 + 0x3FFE] = 0x4C;
      cart[16 + 0x3FFF] = 0xFE;
    }
    const Outcome jumped = RunFrames(cart, c.frames, true);
    const Outcome passed = RunFrames(cart, c.frames, false);
    ASSERT_EQ(jumped.starts.size(), c.frames + 1) << c.what;
    EXPECT_TRUE(passed.starts == jumped.starts) << c.what;
    EXPECT_TRUE(passed.ram == jumped.ram) << c.what;
    EXPECT_TRUE(passed.out == jumped.out)
        << c.what << ": " << passed.out.size() << " bytes printed, not " << jumped.out.size();
  }
  UnloadMachine();
}
