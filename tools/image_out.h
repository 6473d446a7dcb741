// Frame images of the headless host: PNG files and the frame hash.
#pragma once
#include <cstdint>

// Writes the w x h pixel codes as an RGB PNG through the 256-entry palette.
bool WritePng(const char* path, const uint8_t* codes, int w, int h, const uint8_t* palette_rgb);
// CRC-32 (zlib's) of the pixel codes, row after row.
uint32_t FrameHash(const uint8_t* codes, int w, int h);
