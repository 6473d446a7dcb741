// Gamepads through the real SDL host, with SDL's virtual controllers (typed
// as game controllers) plugged in and pulled out while the padview
// cartridge runs: the masks the frame start decides, and what the
// cartridge reads from its joypad ports.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "program/frame_start.h"
#include "scanline/front/keyboard.h"
#include "scanline/front/startup.h"
#include "scanline/front/vnes.h"
#include "support.h"

namespace {

constexpr uint16_t PAD1_RAM = 0x10;  // padview keeps the masks it read here
constexpr uint16_t PAD2_RAM = 0x11;

struct Seen {
  uint8_t pads[2];
  uint8_t ram[2];  // what the cartridge read in the frame before
};
std::vector<Seen> seen;
SDL_Joystick* sticks[3];

SDL_Joystick* Attach(const char* name) {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = name;
  int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return nullptr;
  return SDL_JoystickOpen(index);
}

void Detach(SDL_Joystick*& stick) {
  SDL_JoystickID id = SDL_JoystickInstanceID(stick);
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  SDL_JoystickClose(stick);
  stick = nullptr;
}

// At each decision (after the drain): note it, then plug, press and pull
// for the frames to come.
void Script(FrameInput& in) {
  const uint32_t frame = Vnes.frame_count;
  seen.push_back({{in.pads[0], in.pads[1]}, {Vnes.mem[PAD1_RAM], Vnes.mem[PAD2_RAM]}});
  switch (frame) {
    case 2:
      sticks[0] = Attach("Pad One");
      SDL_JoystickSetVirtualButton(sticks[0], SDL_CONTROLLER_BUTTON_B, 1);  // east: A
      SDL_JoystickSetVirtualButton(sticks[0], SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
      break;
    case 5:
      sticks[1] = Attach("Pad Two");
      SDL_JoystickSetVirtualButton(sticks[1], SDL_CONTROLLER_BUTTON_A, 1);  // south: B
      SDL_JoystickSetVirtualAxis(sticks[1], SDL_CONTROLLER_AXIS_LEFTX, -20000);
      // Inside the dead zone across, outside it down.
      SDL_JoystickSetVirtualAxis(sticks[0], SDL_CONTROLLER_AXIS_LEFTX, 9000);
      SDL_JoystickSetVirtualAxis(sticks[0], SDL_CONTROLLER_AXIS_LEFTY, 20000);
      SDL_JoystickSetVirtualButton(sticks[0], SDL_CONTROLLER_BUTTON_BACK, 1);
      break;
    case 8:
      Detach(sticks[0]);
      break;
    case 11:
      sticks[2] = Attach("Pad Three");
      SDL_JoystickSetVirtualButton(sticks[2], SDL_CONTROLLER_BUTTON_START, 1);
      break;
    case 14:
      in.quit = true;
      break;
    default:
      break;
  }
}

TEST(Gamepad, PluggedInPadsPlayTheirPlayersAndPulledOutOnesLetGo) {
  // No window on screen is needed: the dummy driver, named explicitly.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // SDL drops presses while its window lacks the focus, and the dummy
  // driver's window never has it.
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  SetOptionDefaults();
  ASSERT_TRUE(SetRomPath(TEST_CARTS_DIR "/padview.nes"));
  bool started = false;
  const std::string out = Captured([&] {
    started = StartMachine();
    if (!started) return;
    FrameInput_Hook = Script;
    Run6502(Vnes.cpu);
    FrameInput_Hook = nullptr;
  });
  ASSERT_TRUE(started) << out;
  for (SDL_Joystick*& s : sticks)
    if (s) Detach(s);
  Close_ROM(&Vnes);

  ASSERT_EQ(seen.size(), 15u);
  const struct {
    uint32_t frame;
    uint8_t pad1, pad2;
  } want[] = {
      {2, 0, 0},
      {3, BTN_A | BTN_UP, 0},                               // pad one plugged in
      {6, BTN_A | BTN_UP | BTN_DOWN | BTN_SELECT, BTN_B | BTN_LEFT},  // pad two is player 2
      {9, 0, BTN_B | BTN_LEFT},                              // pad one pulled out
      {12, BTN_START, BTN_B | BTN_LEFT},                     // pad three takes the free player 1
  };
  for (const auto& w : want) {
    SCOPED_TRACE("frame " + std::to_string(w.frame));
    EXPECT_EQ(seen[w.frame].pads[0], w.pad1);
    EXPECT_EQ(seen[w.frame].pads[1], w.pad2);
    // The cartridge reads them in the same frame's NMI.
    EXPECT_EQ(seen[w.frame + 1].ram[0], w.pad1);
    EXPECT_EQ(seen[w.frame + 1].ram[1], w.pad2);
  }
  EXPECT_NE(out.find("Gamepad 1: Pad One\nGamepad 2: Pad Two\nGamepad 1 removed: Pad One\nGamepad 1: Pad Three\n"),
            std::string::npos)
      << out;
}

}  // namespace
