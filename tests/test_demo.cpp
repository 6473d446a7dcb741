// The bundled demo through korvane-run: golden frame hash, joypad masks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "support.h"

namespace {

const std::string Runner = KORVANE_RUN;
const std::string Demo = DEMO_NES;

}  // namespace

// Update deliberately when the demo or the renderer changes on purpose.
TEST(Demo, GoldenFrameHash) {
  auto r = RunProcess(Runner + " " + Demo + " --frames 120 --hash", 30);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("frame-hash=4887BF60\n"), std::string::npos) << r.out;
}

TEST(Demo, HeldButtonsReachBothPads) {
  const struct {
    const char* input;
    uint8_t pad1, pad2;
  } cases[] = {
      {"", 0x00, 0x00},
      {"10 01 00\n", 0x01, 0x00},
      {"# all of player 1, Left+Right of player 2\n5 FF C0\n", 0xFF, 0xC0},
      {"0 08 00\n20 00 80   # released at 20\n", 0x00, 0x80},
  };
  for (const auto& c : cases) {
    std::string in = TempPath("demo_input.txt"), mem = TempPath("demo_mem.bin");
    ASSERT_TRUE(WriteFile(in, c.input));
    auto r = RunProcess(Runner + " " + Demo + " --frames 40 --input " + in + " --dump-mem " + mem, 30);
    ASSERT_EQ(r.status, 0) << r.out;
    auto bytes = ReadFile(mem);
    ASSERT_EQ(bytes.size(), 65536u);
    EXPECT_EQ(bytes[0x10], c.pad1) << c.input;
    EXPECT_EQ(bytes[0x11], c.pad2) << c.input;
  }
}

TEST(Demo, InputFileErrorsAreReported) {
  std::string in = TempPath("bad_input.txt");
  ASSERT_TRUE(WriteFile(in, "10 1FF 00\n"));
  auto r = RunProcess(Runner + " " + Demo + " --input " + in + " 2>&1", 30);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("bad_input.txt:1: mask 1FF is above FF"), std::string::npos) << r.out;
}
