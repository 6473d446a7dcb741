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

// A recording's replay line names its region (none: NTSC); a replay on
// another is refused like one on the other machine (status 2) unless
// --region-mismatch ok says it is meant, in the runner and the window
// alike; a script without the line plays on any region.
TEST_F(RegionTest, RecordingsKeepToTheirRegion) {
  const std::string body = "0 80 00\n10 00 00\n20 end\n";
  ASSERT_TRUE(WriteFile("pal.txt", "# replay: korvane-run demo.nes --input pal.txt -accurate -region pal\n" + body));
  ASSERT_TRUE(WriteFile("ntsc.txt", "# replay: korvane-run demo.nes --input ntsc.txt -accurate\n" + body));
  ASSERT_TRUE(WriteFile("mine.txt", body));
  const struct {
    std::string program, args;
    int status;
    std::string says;
  } cases[] = {
      {Runner, "-accurate --input pal.txt", 2,
       "pal.txt: a recording made on the PAL console (this one is NTSC) (--region-mismatch ok replays it)"},
      {Runner, "-accurate -region dendy --input ntsc.txt", 2, "made on the NTSC console (this one is Dendy)"},
      {Runner, "'demo (Europe).nes' -accurate --input ntsc.txt", 2, "(this one is PAL)"},
      {Runner, "-accurate -region pal --input pal.txt", 0, "frame-hash="},
      {Runner, "'demo (Europe).nes' -accurate --input pal.txt", 0, "frame-hash="},
      {Runner, "-accurate --input pal.txt --region-mismatch ok", 0, "frame-hash="},
      {Runner, "-accurate -region dendy --input mine.txt", 0, "frame-hash="},
      {Runner, "-accurate --input pal.txt --region-mismatch yes", 2, "--region-mismatch takes ok"},
      {Window, "-accurate -play pal.txt", 2, "pal.txt: a recording made on the PAL console (this one is NTSC)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string rom = c.args[0] == '\'' ? "" : "demo.nes ";
    const std::string tail = c.program == Runner ? " --hash -q" : "";
    ProcessResult r = RunProcess(c.program + " " + rom + c.args + tail + " 2>&1", 30);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

// A slot file names its console's region: a load on another region's is a
// failed load with the reason (status 1), as slots of another cartridge are.
TEST_F(RegionTest, SnapshotsKeepToTheirRegion) {
  ASSERT_EQ(RunProcess(Runner + " demo.nes -accurate -region pal --frames 10 --save 1@5 2>&1", 30).status, 0);
  ProcessResult same = RunProcess(Runner + " demo.nes -accurate -region pal --frames 10 --load 1@5 2>&1", 30);
  EXPECT_EQ(same.status, 0) << same.out;
  ProcessResult other = RunProcess(Runner + " demo.nes -accurate --frames 10 --load 1@5 2>&1", 30);
  EXPECT_EQ(other.status, 1) << other.out;
  EXPECT_NE(other.out.find("(demo1.accurate.sav: snapshot refused: the snapshot is of the PAL console (this one is "
                           "NTSC))"),
            std::string::npos)
      << other.out;
}

}  // namespace
