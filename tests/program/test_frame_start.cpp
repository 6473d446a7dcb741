// The frame start's decision: quit, the saves and loads in order, and the
// joypad masks (keys ORed with gamepads); a hook that replaces it decides
// what the machine reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "program/frame_start.h"
#include "scanline/front/keyboard.h"
#include "scanline/front/loop.h"
#include "scanline/front/startup.h"
#include "scanline/front/video.h"
#include "scanline/front/vnes.h"
#include "host/headless.h"
#include "ines.h"
#include "support.h"

namespace {

class FrameStartTest : public testing::Test {
 protected:
  void SetUp() override { ResetMachine(); }
  void TearDown() override {
    ResetMachine();
    FrameInput_Hook = nullptr;
  }
};

std::string Actions(const FrameInput& in) {
  std::string s;
  for (int i = 0; i < in.action_count; ++i) {
    s.push_back(in.actions[i].save ? 'S' : 'L');
    s.push_back(char('0' + in.actions[i].slot));
  }
  return s;
}

constexpr uint64_t Bit(HostKey k) { return uint64_t(1) << k; }

}  // namespace

TEST_F(FrameStartTest, DecisionFromKeysPadsAndPresses) {
  const struct {
    const char* what;
    std::vector<HostKey> held;
    uint8_t pad1, pad2;  // gamepad buttons
    HostEvents events;
    bool quit;
    std::string actions;
    uint8_t mask1, mask2;
  } cases[] = {
      {"keys of both players", {KEY_O, KEY_C, KEY_KP9, KEY_KP4}, 0, 0, {}, false, "", BTN_A | BTN_RIGHT, BTN_B | BTN_LEFT},
      {"gamepads ORed with keys", {KEY_O}, HOST_PAD_A | HOST_PAD_UP, HOST_PAD_START, {}, false, "",
       BTN_A | BTN_UP, BTN_START},
      {"all eight keys", {KEY_O, KEY_I, KEY_K, KEY_L, KEY_S, KEY_X, KEY_W, KEY_C}, 0, 0, {}, false, "", 0xFF, 0},
      {"q wins over an F key", {KEY_Q, KEY_F1}, 0, 0, {}, true, "", 0, 0},
      {"a q tapped within one drain", {}, 0, 0, {false, Bit(KEY_Q), 0}, true, "", 0, 0},
      {"the window closed", {KEY_O}, 0, 0, {true, 0, 0}, true, "", 0, 0},
      {"Shift saves, slot 1 first", {KEY_RSHIFT, KEY_F3, KEY_F1}, 0, 0, {}, false, "S1S3", 0, 0},
      {"F keys load", {KEY_F9, KEY_F2}, 0, 0, {}, false, "L2L9", 0, 0},
      {"an F key tapped within one drain", {}, 0, 0, {false, Bit(KEY_F5), 0}, false, "L5", 0, 0},
      {"Shift+F key tapped within one drain", {}, 0, 0, {false, Bit(KEY_F5) | Bit(KEY_F6), Bit(KEY_F5) | Bit(KEY_F6)},
       false, "S5S6", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMachine();
    for (HostKey k : c.held) Headless_Keys()[k] = 1;
    Headless_Pads()[0] = c.pad1;
    Headless_Pads()[1] = c.pad2;
    FrameInput in = ReadFrameInput(c.events);
    EXPECT_EQ(in.quit, c.quit);
    EXPECT_EQ(Actions(in), c.actions);
    EXPECT_EQ(in.pads[0], c.mask1);
    EXPECT_EQ(in.pads[1], c.mask2);
  }
}

TEST_F(FrameStartTest, AnFKeyHeldActsOncePerPress) {
  Headless_Keys()[KEY_F4] = 1;
  EXPECT_EQ(Actions(ReadFrameInput({})), "L4");
  EXPECT_EQ(Actions(ReadFrameInput({})), "");
  Headless_Keys()[KEY_F4] = 0;
  EXPECT_EQ(Actions(ReadFrameInput({})), "");
  Headless_Keys()[KEY_F4] = 1;
  EXPECT_EQ(Actions(ReadFrameInput({})), "L4");
}

namespace {
FrameInput replaced;
void Replace(FrameInput& in) { in = replaced; }
}  // namespace

TEST_F(FrameStartTest, AHookThatReplacesTheDecisionIsWhatTheMachineReads) {
  ASSERT_EQ(LoadBytes(INes(1, 1, 0).Bytes()), 0);
  Captured(InitDisplay);
  Headless_Keys()[KEY_O] = 1;  // overridden
  replaced = {};
  replaced.pads[0] = BTN_START | BTN_RIGHT;
  replaced.pads[1] = BTN_SELECT;
  FrameInput_Hook = Replace;
  ASSERT_EQ(Vnes.scanline, 0);
  EXPECT_EQ(Loop6502(), 0);
  EXPECT_EQ(JoyPad1_State(), BTN_START | BTN_RIGHT);
  EXPECT_EQ(JoyPad2_State(), BTN_SELECT);
  while (Vnes.scanline != 0) Loop6502();
  replaced.quit = true;
  EXPECT_EQ(Loop6502(), 3);
}
