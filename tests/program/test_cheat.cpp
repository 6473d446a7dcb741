// Cheat codes: decoding and refusals, then a cartridge that shows the
// cheats acting on both machines, in the runner and across a recording.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "program/cheat.h"
#include "process.h"
#include "support.h"

namespace {

const std::string Runner = KORVANE_RUN;
const std::string Window = KORVANE_BIN;
const std::string Cheatview = std::string(TEST_CARTS_DIR) + "/cheatview.nes";

TEST(Cheat, CodesDecodeAsDocumentedAndBadOnesAreRefused) {
  struct Case {
    const char* code;
    bool ok;
    uint16_t address;
    uint8_t value;
    bool compared;
    uint8_t compare;
    const char* why;  // part of the reason, for a refused code
  } cases[] = {
      // Worked examples of the code device's documentation: SXIOPO is
      // $91D9 = $AD, SLXPLOVS $9123 = $BD when $DE is there.
      {"SXIOPO", true, 0x91D9, 0xAD, false, 0, ""},
      {"sxiopo", true, 0x91D9, 0xAD, false, 0, ""},
      {"SLXPLOVS", true, 0x9123, 0xBD, true, 0xDE, ""},
      {"AAAAAA", true, 0x8000, 0x00, false, 0, ""},
      {"C000:16", true, 0xC000, 0x16, false, 0, ""},
      {"0010:77", true, 0x0010, 0x77, false, 0, ""},
      {"9123?de:bd", true, 0x9123, 0xBD, true, 0xDE, ""},
      {"", false, 0, 0, false, 0, "empty"},
      {"SXIOPQ", false, 0, 0, false, 0, "'Q' is not one of the code letters"},
      {"SXIOP", false, 0, 0, false, 0, "6 or 8 letters"},
      {"SXIOPOAA", false, 0, 0, false, 0, "third letter marks a 6-letter code"},
      {"SLXPLO", false, 0, 0, false, 0, "third letter marks an 8-letter"},
      {"C00:16", false, 0, 0, false, 0, "AAAA:VV"},
      {"C000:1G", false, 0, 0, false, 0, "hexadecimal digits"},
      {"C000?1:16", false, 0, 0, false, 0, "AAAA?CC:VV"},
      {"C000:16:", false, 0, 0, false, 0, "AAAA:VV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    MachineCheat got{};
    std::string why;
    ASSERT_EQ(ParseCheat(c.code, got, why), c.ok) << why;
    if (!c.ok) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      continue;
    }
    EXPECT_EQ(got.address, c.address);
    EXPECT_EQ(got.value, c.value);
    EXPECT_EQ(got.compared, c.compared);
    if (c.compared) {
      EXPECT_EQ(got.compare, c.compare);
    }
  }
}

TEST(Cheat, PlusJoinedCodesSplitAndTheListKeepsEachOnceUpToItsLimit) {
  EXPECT_EQ(SplitCheatCodes(" SXIOPO+ 0010:77 ++C000?11:16 "),
            (std::vector<std::string>{"SXIOPO", "0010:77", "C000?11:16"}));
  CheatCodes list;
  std::string why;
  ASSERT_TRUE(AddCheatCode(list, "SXIOPO", why));
  ASSERT_TRUE(AddCheatCode(list, "SXIOPO", why));
  EXPECT_EQ(list.list.size(), 1u);
  EXPECT_FALSE(AddCheatCode(list, "SXIOPQ", why));
  EXPECT_EQ(why.rfind("SXIOPQ: ", 0), 0u) << why;
  for (unsigned a = 1; list.list.size() < CHEATS_MAX; ++a) {
    char code[16];
    snprintf(code, sizeof code, "%04X:00", a);
    ASSERT_TRUE(AddCheatCode(list, code, why));
  }
  EXPECT_FALSE(AddCheatCode(list, "FFFF:00", why));
  EXPECT_NE(why.find("more than"), std::string::npos);
}

// What cheatview read at $6000-$6004 after `frames` frames.
std::string Seen(const std::string& args, int frames = 10) {
  const std::string dump = TempPath("cheat-dump.bin");
  const ProcessResult r =
      RunProcess(Runner + " " + Cheatview + " " + args + " --frames " + std::to_string(frames) + " -q --dump-mem " + dump, 60);
  EXPECT_EQ(r.status, 0) << args;
  const std::vector<uint8_t> mem = ReadFile(dump);
  if (mem.size() < 0x6005) return "";
  char hex[16];
  snprintf(hex, sizeof hex, "%02X%02X%02X%02X%02X", mem[0x6000], mem[0x6001], mem[0x6002], mem[0x6003], mem[0x6004]);
  return hex;
}

// cheatview writes the ROM byte at $C000 (data), the operand fetched at
// $C006, X after the INX opcode fetched at $C004, RAM $0010 and the ROM
// byte at $C001: each cheat shows in its own byte, on both machines, with
// the loop shortcuts on and off.
TEST(Cheat, EachReadKindShowsTheCheatOnBothMachines) {
  struct Case {
    const char* cheats;
    const char* seen;
  } cases[] = {
      {"", "1122014455"},
      {"-cheat TPAGAA", "1622014455"},                                       // GG 6: $C000 = $16
      {"-cheat C006:33 -cheat XGAGGE -cheat 0010:77", "1133FF7755"},       // operand, opcode (DEX), RAM
      {"-cheat TTEGPAII", "1122014466"},                                     // GG 8: $C001?55:66
      {"-cheat TTEGPAGI -cheat C001?54:99", "1122014455"},                   // compares that do not match
  };
  for (const char* machine : {"", "-accurate", "-accurate --plain=loop"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(machine) + " " + c.cheats);
      EXPECT_EQ(Seen(std::string(machine) + " " + c.cheats), c.seen);
    }
}

// The loop shortcuts with cheats against the plain path: the whole memory
// and the picture at odd frame counts, the counting loop (ROM and RAM) run
// with a cheat in its own page, on a byte it reads, and on RAM only.
TEST(Cheat, LoopShortcutsGiveThePlainPathsResultWithCheats) {
  for (const char* cheats : {"-cheat TPAGAA", "-cheat 0300:05", "-cheat C01A:00"})
    for (int frames : {7, 23}) {
      SCOPED_TRACE(std::string(cheats) + " " + std::to_string(frames));
      std::vector<uint8_t> mem[2];
      std::string out[2];
      for (int plain = 0; plain < 2; ++plain) {
        const std::string dump = TempPath("cheat-diff.bin");
        const ProcessResult r = RunProcess(Runner + " " + Cheatview + " -accurate " + cheats +
                                               (plain ? " --plain=loop" : "") + " --frames " +
                                               std::to_string(frames) + " -q --hash --dump-mem " + dump,
                                           60);
        ASSERT_EQ(r.status, 0);
        out[plain] = r.out;
        mem[plain] = ReadFile(dump);
      }
      EXPECT_EQ(out[0], out[1]);
      EXPECT_TRUE(mem[0] == mem[1]);
    }
}

TEST(Cheat, ABadCodeIsRefusedBeforeAnythingRunsInBothPrograms) {
  ScratchDir scratch;
  for (const auto& [program, status] : {std::pair{Runner, 2}, std::pair{Window, 1}}) {
    SCOPED_TRACE(program);
    const ProcessResult r = RunProcess(program + " " + Cheatview + " -cheat C000:16 -cheat SXIOPQ 2>err.txt", 30);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.out.find("Trying to emulate"), std::string::npos);
    EXPECT_NE(ReadText("err.txt").find("-cheat SXIOPQ: 'Q' is not one of the code letters"), std::string::npos)
        << ReadText("err.txt");
  }
}

// A recording notes its cheats on its replay line, and the runner's replay
// applies them: the window's -record run with a cheat, replayed without
// one, shows what the cheat did.
TEST(Cheat, ARecordingReplaysWithItsCheats) {
  ScratchDir scratch;
  for (const char* machine : {"", " -accurate"}) {
    SCOPED_TRACE(machine);
    // The window program records until SIGTERM ends it.
    const ProcessResult w = RunProcess("env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + Window + " " + Cheatview +
                                           machine + " -fast -cheat TPAGAA -record rec.txt 2>err.txt",
                                       60, 2);
    ASSERT_EQ(w.status, 0) << ReadText("err.txt");
    const std::string rec = ReadText("rec.txt");
    EXPECT_NE(rec.find(" -cheat TPAGAA"), std::string::npos) << rec;
    EXPECT_EQ(Seen(std::string(machine) + " --input rec.txt", 20), "1622014455");
  }
}

}  // namespace
