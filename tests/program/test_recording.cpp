// -play and -record at the frame-start seam: a played file replaces the
// user's input until its end line, and the recording holds what the machine
// took, with saves and loads at the counter they acted at and the masks of
// the call that let each frame run (not of the drains while paused).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program/frame_start.h"
#include "program/recording.h"
#include "program/script.h"
#include "scanline/front/startup.h"
#include "scanline/front/video.h"
#include "scanline/front/vnes.h"
#include "ines.h"
#include "support.h"

namespace {

FrameInput User(uint8_t pad1, uint8_t pad2, std::vector<SlotAction> actions = {}) {
  FrameInput in = {};
  for (const SlotAction& a : actions) in.actions[in.action_count++] = a;
  in.pads[0] = pad1;
  in.pads[1] = pad2;
  return in;
}

// One frame start: the hook on the user's decision; what the machine gets.
FrameInput Start(uint32_t frame, FrameInput in) {
  Vnes.frame_count = frame;
  Recording_Hook(in);
  EXPECT_EQ(in.action_count, 0) << "the hook carries out the actions itself";
  return in;
}

}  // namespace

TEST(Recording, PlayedAndLiveInputIsRecordedAsTheMachineTookIt) {
  // The snapshot files go to the working directory: this process's own.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string dir = TempPath("");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_TRUE(WriteFile("play.txt", std::string_view("0 01 02\n5 save 1\n7 80 00\n9 load 1\n6 40 00\n8 end\n")));
  ResetMachine();
  const std::string out = Captured([] {
    ASSERT_EQ(LoadBytes(INes(1, 1, 0).Bytes()), 0);
    ASSERT_TRUE(SetRomPath("rec.nes"));
    InitDisplay();
    ASSERT_TRUE(Recording_Play("play.txt"));
    ASSERT_TRUE(Recording_Record("out.txt"));
    Recording_Begin();
    ASSERT_EQ(FrameInput_Hook, Recording_Hook);

    // While playing, the user's masks and an F key count for nothing.
    const FrameInput ignored = User(0xFF, 0xFF, {{3, false}});
    for (uint32_t f = 0; f <= 9; ++f) {
      const FrameInput got = Start(f, ignored);
      EXPECT_EQ(got.pads[0], f < 7 ? 0x01 : 0x80) << "frame " << f;
      EXPECT_EQ(got.pads[1], f < 7 ? 0x02 : 0x00) << "frame " << f;
    }
    EXPECT_EQ(Vnes.frame_count, 5u) << "load 1 took the counter back to the save's";
    // Paused at frame start 5: drains that change nothing of the file.
    Paused = true;
    Start(5, ignored);
    Start(5, ignored);
    Paused = false;
    EXPECT_EQ(Start(5, ignored).pads[0], 0x80);
    EXPECT_EQ(Start(6, ignored).pads[0], 0x40);
    Start(7, ignored);
    // The end line: from this frame start on the user plays.
    const FrameInput live = Start(8, User(0x11, 0x22, {{2, true}}));
    EXPECT_EQ(live.pads[0], 0x11);
    EXPECT_EQ(live.pads[1], 0x22);
    // Paused at 9: only the masks of the resuming call are the frame's; a
    // load meanwhile acts at once.
    Paused = true;
    Start(9, User(0x33, 0x44));
    Start(9, User(0x33, 0x44, {{2, false}}));
    EXPECT_EQ(Vnes.frame_count, 8u);
    Start(8, User(0x55, 0x66));
    Paused = false;
    Start(8, User(0x55, 0x66));
    FrameInput quit = {};
    quit.quit = true;
    Start(9, quit);
    EXPECT_TRUE(Recording_Finish());
  });
  FrameInput_Hook = nullptr;
  Paused = false;

  EXPECT_EQ(ReadText("out.txt"),
            "# korvane recording of rec.nes: FRAME PAD1 PAD2 | FRAME save N | FRAME load N | FRAME end\n"
            "# replay: korvane-run rec.nes --input out.txt\n"
            "0 01 02\n5 save 1\n7 80 00\n9 load 1\n6 40 00\n8 save 2\n8 11 22\n9 load 2\n8 55 66\n9 end\n");
  std::vector<ScriptLine> lines;
  std::string error;
  EXPECT_TRUE(Script_Read("out.txt", lines, error)) << error;
  EXPECT_NE(out.find("Replay ended at frame 8 : keyboard and gamepads are live\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Recording ended at frame 9 : out.txt\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("rec3.SAV"), std::string::npos) << "F3 during the replay was carried out";
  ASSERT_EQ(chdir(cwd), 0);
  ResetMachine();
}

// A recording over an existing file leaves it as it was until the first
// frame ran (a window that cannot open keeps the old file), then goes on
// in place, line by line.
TEST(Recording, AnExistingFileIsReplacedOnceTheFirstFrameRan) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFile("out.txt", std::string_view("keep\n")));
  ResetMachine();
  Captured([] {
    ASSERT_EQ(LoadBytes(INes(1, 1, 0).Bytes()), 0);
    ASSERT_TRUE(SetRomPath("rec.nes"));
    InitDisplay();
    ASSERT_TRUE(Recording_Record("out.txt"));
    Recording_Begin();
    Start(0, User(0x01, 0x00));
    EXPECT_EQ(ReadText("out.txt"), "keep\n") << "placed before a frame ran";
    Start(1, User(0x01, 0x00));
    EXPECT_EQ(ReadText("out.txt").rfind("# korvane recording of rec.nes: ", 0), 0u);
    Start(2, User(0x02, 0x00));
    FrameInput quit = {};
    quit.quit = true;
    Start(3, quit);
    EXPECT_TRUE(Recording_Finish());
  });
  FrameInput_Hook = nullptr;
  // The lines after the rename went to the file in place.
  const std::string text = ReadText("out.txt");
  EXPECT_EQ(text.substr(text.size() - 6), "3 end\n") << text;
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().find(".korvane-"), std::string::npos) << e.path();
  ResetMachine();
}

// The machine a recording belongs to is the word -accurate on its first
// replay line, and nothing else; a file without a replay line names no
// machine and is refused by neither.
TEST(Recording, ReplayLineNamesTheMachine) {
  using SM = ScriptMachine;
  const struct {
    const char* text;
    ScriptMachine machine;
  } cases[] = {
      {"# replay: korvane-run g.nes --input r.txt -accurate\n0 01 00\n", SM::Accurate},
      {"#replay: korvane-run g.nes -accurate --input r.txt\n", SM::Accurate},
      {"  #  replay:\t-sound -accurate\n", SM::Accurate},
      {"# replay: korvane-run g.nes --input r.txt\n", SM::Scanline},
      {"# replay: korvane-run -accurate.nes --input r.txt\n", SM::Scanline},
      {"# replay: korvane-run g.nes --input r.txt\n# replay: -accurate\n", SM::Scanline},
      {"# made with -accurate\n0 01 00\n", SM::Unnamed},
      {"0 01 00 # replay: -accurate\n", SM::Unnamed},
      {"", SM::Unnamed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Script_MadeOn(c.text), c.machine) << c.text;
    // Only a line naming the other machine keeps a file from a machine.
    EXPECT_EQ(Script_OfOtherMachine(c.text, true), c.machine == SM::Scanline) << c.text;
    EXPECT_EQ(Script_OfOtherMachine(c.text, false), c.machine == SM::Accurate) << c.text;
  }
}

TEST(Recording, ReplayLineNamesTheStartBatteryFile) {
  const struct {
    const char* text;
    const char* file;
  } cases[] = {
      {"# replay: korvane-run g.nes --input r.txt --srm-in r.txt.srm -accurate\n", "r.txt.srm"},
      {"# replay: korvane-run g.nes --input 'my run.txt' --srm-in 'my run.txt.srm'\n", "my run.txt.srm"},
      {"# replay: korvane-run g.nes --input r.txt --srm-in 'it'\\''s.srm'\n", "it's.srm"},
      {"# replay: korvane-run g.nes --input r.txt\n", ""},
      {"# replay: korvane-run g.nes --srm-in\n", ""},
      {"0 01 00 # --srm-in x.srm\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Script_StartBattery(c.text), c.file) << c.text;
}

// The reset line: read, played at its frame, and written back by the
// recorder; older files without it still read the same.
TEST(Recording, ResetLinesAreReadPlayedAndWritten) {
  std::vector<ScriptLine> lines;
  std::string error;
  ASSERT_TRUE(Script_Parse("0 01 00\n30 reset\n30 00 00\n60 end\n", "r.txt", lines, error)) << error;
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].op, ScriptOp::Reset);
  EXPECT_EQ(lines[1].frame, 30u);
  ScriptPlayer p;
  Script_Play(p, lines);
  EXPECT_EQ(Script_Next(p, 0)->op, ScriptOp::Pads);
  EXPECT_EQ(Script_Next(p, 29), nullptr);
  EXPECT_EQ(Script_Next(p, 30)->op, ScriptOp::Reset);

  EXPECT_FALSE(Script_Parse("30 reset 2\n", "r.txt", lines, error));
  EXPECT_EQ(error, "r.txt:1: unexpected \"2\" after the reset line");

  const std::string path = TempPath("reset-rec.txt");
  ScriptRecorder r;
  ASSERT_TRUE(Script_RecordStart(r, path.c_str(), nullptr));
  Script_RecordReset(r, 30);
  ASSERT_TRUE(Script_RecordEnd(r, 31));
  ASSERT_TRUE(Script_Read(path.c_str(), lines, error)) << error;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].op, ScriptOp::Reset);
  EXPECT_EQ(lines[0].frame, 30u);
}
