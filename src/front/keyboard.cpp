// Joypads from the keyboard. The key state is the host's array, refreshed
// only at frame start, so every read within a frame sees the same keys.
#include "front/keyboard.h"


namespace {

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
