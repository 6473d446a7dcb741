// Timing and state of the scanline loop (Loop6502 is declared with the CPU
// core).
#pragma once
#include <cstdint>

// Each Loop6502 call is one scanline of 113 CPU cycles (the CPU's budget
// between two calls); lines 0-242 are drawn, 243 starts the vertical blank,
// 262 ends the frame.
constexpr int32_t CYCLES_PER_LINE = 113;
constexpr int LINE_LAST_DRAWN = 242;
constexpr int LINE_VBLANK = 243;
constexpr int LINE_LAST = 262;
constexpr int LINES_PER_FRAME = LINE_LAST + 1;
constexpr int32_t CYCLES_PER_FRAME = CYCLES_PER_LINE * LINES_PER_FRAME;

extern uint8_t BgndColor;          // $2001 >> 5 at the last frame start
extern uint16_t CommandKeysHeld;   // F1-F9 held at the last frame start (bit n = Fn)

// Frame skipping: whether the current frame (Vnes.frame_count) is drawn by
// the renderer and shown at line 243.
bool FrameShown();
// The same rule for frame number `frame` of any machine.
bool FrameNumberShown(uint32_t frame);

// The frame-by-frame drive (scanline/front/machine_scanline.cpp): while set, the
// call for line 0 answers INT_FRAME before the frame start, so that
// Run6502 returns there; the front end takes its decision, then
// ResumeFrameStart makes that call again past the stop (the status and
// scroll restart, line 0's duty) and answers its code for Resume6502.
// Clear (tests, benchmarks), line 0 calls FrameStart itself.
extern bool StopAtFrameStart;
int ResumeFrameStart();
