// The picture a headless run ends on, as korvane-run's --hash and the
// suite's picture verdicts report it.
#pragma once
#include <cstdint>

// The CRC-32 of the last presented frame: the scanline machine's window
// image (pixel codes, -dres included), the accurate machine's 256x240
// 9-bit codes.
uint32_t ShownFrameHash();
