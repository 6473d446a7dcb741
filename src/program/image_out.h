// Frame images of the headless host: PNG files and the frame hash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes the w x h pixel codes as an RGB PNG through the 256-entry palette.
bool WritePng(const char* path, const uint8_t* codes, int w, int h, const uint8_t* palette_rgb);
// CRC-32 (zlib's) of the pixel codes, row after row.
uint32_t FrameHash(const uint8_t* codes, int w, int h);
// The same from XRGB8888 pixels (0x00RRGGBB), `pitch` pixels a row.
bool WritePngRGB(const char* path, const uint32_t* pixels, int w, int h, int pitch);
// The same into an open file, left open (korvane-run's outputs, written
// beside their target and renamed into place).
bool WritePngTo(FILE* f, const uint8_t* codes, int w, int h, const uint8_t* palette_rgb);
bool WritePngRGBTo(FILE* f, const uint32_t* pixels, int w, int h, int pitch);
// CRC-32 (zlib's) of `count` 16-bit values taken as little-endian bytes.
uint32_t FrameHash16(const uint16_t* values, size_t count);
