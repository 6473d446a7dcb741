// The accurate machine's colours from the console's video signal.
#pragma once
#include <cstdint>

// 64 colours x 8 emphasis combinations.
constexpr int NTSC_COLOURS = 512;
// RGB of each picture code (colour | $2001 emphasis bits 5-7 << 6), three
// bytes each in code order.
void NtscPalette(uint8_t rgb[NTSC_COLOURS * 3]);
