// -region in both programs: the region the accurate machine's report names
// and what chose it, and the refusals (a bad value; PAL or Dendy on the
// scanline machine, an NTSC console only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "support.h"

namespace {

const std::string Runner = KORVANE_RUN;
const std::string Window = KORVANE_BIN;

class RegionTest : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> demo = ReadFile(DEMO_NES);
    ASSERT_GT(demo.size(), 16u);
    ASSERT_TRUE(WriteFile("demo.nes", demo));
    ASSERT_TRUE(WriteFile("demo (Europe).nes", demo));
    ASSERT_TRUE(WriteFile("demo (Russia).nes", demo));
    std::vector<uint8_t> nes2 = demo;  // the same cartridge, an NES 2.0 header saying PAL
    nes2[7] = uint8_t((nes2[7] & ~0x0C) | 0x08);
    for (int i = 8; i < 16; ++i) nes2[i] = 0;
    nes2[12] = 1;
    ASSERT_TRUE(WriteFile("pal2.nes", nes2));
  }
  ScratchDir scratch_;
};

TEST_F(RegionTest, TheReportNamesTheRegionAndWhatChoseIt) {
  const struct {
    std::string args;
    std::string line;  // "" for no region line
  } cases[] = {
      {"demo.nes -accurate", "  * Region : NTSC (no region given)\n"},
      {"'demo (Europe).nes' -accurate", "  * Region : PAL (the file name's (Europe))\n"},
      {"'demo (Russia).nes' -accurate", "  * Region : Dendy (the file name's (Russia))\n"},
      {"pal2.nes -accurate", "  * Region : PAL (the NES 2.0 header)\n"},
      {"pal2.nes -accurate -region ntsc", "  * Region : NTSC (-region)\n"},
      {"demo.nes -region dendy -accurate", "  * Region : Dendy (-region)\n"},
      {"pal2.nes -region auto -accurate", "  * Region : PAL (the NES 2.0 header)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ProcessResult r = RunProcess(Runner + " " + c.args + " --frames 2 2>&1", 30);
    EXPECT_EQ(r.status, 0) << r.out;
    const size_t board = r.out.find("  * Board : ");
    ASSERT_NE(board, std::string::npos) << r.out;
    // Beside the board's line: the next one.
    const size_t next = r.out.find('\n', board) + 1;
    EXPECT_EQ(r.out.substr(next, c.line.size()), c.line) << r.out;
  }
  // The scanline machine: NTSC, its report as it was, with or without the option.
  ProcessResult plain = RunProcess(Runner + " 'demo (Europe).nes' --frames 2 --hash 2>&1", 30);
  ProcessResult ntsc = RunProcess(Runner + " 'demo (Europe).nes' -region ntsc --frames 2 --hash 2>&1", 30);
  ProcessResult autom = RunProcess(Runner + " 'demo (Europe).nes' -region auto --frames 2 --hash 2>&1", 30);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out.find("Region"), std::string::npos) << plain.out;
  EXPECT_EQ(ntsc.out, plain.out);
  EXPECT_EQ(autom.out, plain.out);
}

TEST_F(RegionTest, BadValuesAndScanlinePalAreRefused) {
  const struct {
    std::string program, args;
    int status;
    std::string says;
  } cases[] = {
      {Runner, "--frames 2 -region pal", 2, "-region pal and -region dendy need the accurate machine (-accurate)"},
      {Runner, "--frames 2 -region dendy", 2, "need the accurate machine"},
      {Runner, "--frames 2 -region europe -accurate", 2, "-region takes auto, ntsc, pal or dendy"},
      {Runner, "--frames 2 -accurate -region", 2, "-region needs a value"},
      {Window, "-region pal", 1, "-region pal and -region dendy need the accurate machine (-accurate)"},
      {Window, "-region PAL -accurate", 1, "-region takes auto, ntsc, pal or dendy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args);
    ProcessResult r = RunProcess(c.program + " demo.nes " + c.args + " 2>&1", 30);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

}  // namespace
