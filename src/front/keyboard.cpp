// Joypads from the keyboard. The key state is the host's array, refreshed
// only at frame start, so every read within a frame sees the same keys.
#include "front/keyboard.h"

#include "host/host.h"

namespace {

// Keys of each player in button-bit order: A B Select Start Up Down Left Right.
constexpr HostKey PAD1_KEYS[8] = {KEY_O, KEY_I, KEY_K, KEY_L, KEY_S, KEY_X, KEY_W, KEY_C};
constexpr HostKey PAD2_KEYS[8] = {KEY_KP7, KEY_KP9, KEY_KP1, KEY_KP2, KEY_KP8, KEY_KP5, KEY_KP4, KEY_KP6};

int Mask(const HostKey (&keys)[8]) {
  const uint8_t* state = Host_KeyState();
  int mask = 0;
  for (int b = 0; b < 8; ++b)
    if (state[keys[b]] == 1) mask |= 1 << b;
  return mask;
}

}  // namespace

int JoyPad1_State() { return Mask(PAD1_KEYS); }
int JoyPad2_State() { return Mask(PAD2_KEYS); }
