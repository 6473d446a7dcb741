// Joypads from the keyboard and the gamepads. The host's key and pad
// states change only when its events are drained, at frame start.
#include "scanline/front/keyboard.h"

uint8_t JoyPadMask[2];

// The host reports gamepad buttons in the console pad's own bit order.
static_assert(HOST_PAD_A == BTN_A && HOST_PAD_B == BTN_B && HOST_PAD_SELECT == BTN_SELECT &&
              HOST_PAD_START == BTN_START && HOST_PAD_UP == BTN_UP && HOST_PAD_DOWN == BTN_DOWN &&
              HOST_PAD_LEFT == BTN_LEFT && HOST_PAD_RIGHT == BTN_RIGHT);

int JoyPad1_State() { return JoyPadMask[0]; }
int JoyPad2_State() { return JoyPadMask[1]; }

uint8_t HostPadMask(int player) {
  const HostKey(&keys)[8] = player == 0 ? PAD1_KEYS : PAD2_KEYS;
  const uint8_t* state = Host_KeyState();
  uint8_t mask = Host_PadButtons(player);
  for (int b = 0; b < 8; ++b)
    if (state[keys[b]] == 1) mask |= uint8_t(1u << b);
  return mask;
}
