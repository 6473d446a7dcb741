// State of the scanline loop (Loop6502 is declared with the CPU core).
#pragma once
#include <cstdint>

extern uint8_t BgndColor;          // $2001 >> 5 at the last frame start
extern uint16_t CommandKeysHeld;   // F1-F9 held at the last frame start (bit n = Fn)

// Frame skipping: whether the current frame (Vnes.frame_count) is drawn by
// the renderer and shown at line 243.
bool FrameShown();
