// Drag and drop through the real SDL host: an SDL_DROPFILE event pushed
// while padview runs loads frames.nes in its place on the same machine
// (the counter starts again, the name follows); a file that does not load
// leaves the running cartridge running on, with the loader's reason.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "program/frame_start.h"
#include "scanline/front/loop.h"
#include "interface/machine.h"
#include "scanline/front/startup.h"
#include "scanline/front/vnes.h"
#include "support.h"

namespace {

struct Decision {
  std::string rom;
  uint32_t frame;
};
std::vector<Decision> decisions;
std::string bad_file;

void Drop(const std::string& path) {
  SDL_Event ev;
  SDL_zero(ev);
  ev.type = SDL_DROPFILE;
  ev.drop.file = SDL_strdup(path.c_str());
  SDL_PushEvent(&ev);
}

// Drops the other cartridge at the 5th decision and the bad file at the
// 12th; quits at the 20th.
void Script(FrameInput& in) {
  decisions.push_back({CurrentROMFile, ActiveMachine().FrameCount()});
  if (decisions.size() == 5) Drop(TEST_CARTS_DIR "/frames.nes");
  if (decisions.size() == 12) Drop(bad_file);
  if (decisions.size() == 20) in.quit = true;
}

// One machine per test: the host opens its window once per process.
void DropOn(bool accurate) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // SDL reads this once, when it starts: the gamepad test in this process
  // needs it too.
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  ScratchDir dir;
  bad_file = TempPath("not-a-cartridge.nes");
  FILE* f = fopen(bad_file.c_str(), "w");
  ASSERT_TRUE(f);
  fputs("hello\n", f);
  fclose(f);
  decisions.clear();
  SetOptionDefaults();
  StartupMachine = accurate ? &ACCURATE_MACHINE : &SCANLINE_MACHINE;
  ASSERT_TRUE(SetRomPath(TEST_CARTS_DIR "/padview.nes"));
  bool started = false;
  std::string out;
  const std::string err = CapturedStderr([&] {
    out = Captured([&] {
      started = StartMachine();
      if (!started) return;
      FrameInput_Hook = Script;
      RunMachine(ActiveMachine(), nullptr);
      FrameInput_Hook = nullptr;
    });
  });
  ASSERT_TRUE(started) << out;
  ASSERT_EQ(decisions.size(), 20u);
  // The drop is served at the frame start after the one it came in at.
  const std::string padview = TEST_CARTS_DIR "/padview.nes", frames = TEST_CARTS_DIR "/frames.nes";
  EXPECT_EQ(decisions[5].rom, padview);
  EXPECT_EQ(decisions[6].rom, frames);
  EXPECT_EQ(decisions[6].frame, 0u) << "the dropped cartridge starts from power-on";
  EXPECT_EQ(decisions[7].frame, 1u);
  // The bad file: frames.nes goes on counting.
  for (size_t i = 12; i < 20; ++i) {
    EXPECT_EQ(decisions[i].rom, frames);
    EXPECT_EQ(decisions[i].frame, decisions[i - 1].frame + 1) << "decision " << i;
  }
  // The refusal is an error line, with the loader's reason.
  const size_t refusal = err.find("Cannot load " + bad_file + " : ");
  EXPECT_NE(refusal, std::string::npos) << err;
  EXPECT_NE(err.find("too short", refusal), std::string::npos) << err;
  EXPECT_EQ(out.find("Cannot load "), std::string::npos) << out;
  if (!accurate) Close_ROM(&Vnes);
  // The scanline loop as the other tests here run it: without the stop.
  StopAtFrameStart = false;
  SetOptionDefaults();
}

TEST(Drop, OnTheScanlineMachine) { DropOn(false); }
TEST(Drop, OnTheAccurateMachine) { DropOn(true); }

}  // namespace
