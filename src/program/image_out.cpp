#include "program/image_out.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

namespace {

// Writes w x h RGB rows, each made by row(y, out) into 3 * w bytes, to an
// open file (left open; its error flag tells of a failed write).
template <class Row>
bool WriteRgbRows(FILE* f, int w, int h, Row row_of) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    row_of(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return !ferror(f);
}

template <class Row>
bool WriteRgbRows(const char* path, int w, int h, Row row_of) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  const bool ok = WriteRgbRows(f, w, h, row_of);
  return fclose(f) == 0 && ok;
}

auto CodeRows(const uint8_t* codes, int w, const uint8_t* palette_rgb) {
  return [=](int y, png_byte* row) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* c = palette_rgb + 3 * codes[size_t(y) * w + x];
      row[3 * x] = c[0];
      row[3 * x + 1] = c[1];
      row[3 * x + 2] = c[2];
    }
  };
}

auto PixelRows(const uint32_t* pixels, int w, int pitch) {
  return [=](int y, png_byte* row) {
    for (int x = 0; x < w; ++x) {
      const uint32_t c = pixels[size_t(y) * pitch + x];
      row[3 * x] = png_byte(c >> 16);
      row[3 * x + 1] = png_byte(c >> 8);
      row[3 * x + 2] = png_byte(c);
    }
  };
}

}  // namespace

bool WritePng(const char* path, const uint8_t* codes, int w, int h, const uint8_t* palette_rgb) {
  return WriteRgbRows(path, w, h, CodeRows(codes, w, palette_rgb));
}

bool WritePngRGB(const char* path, const uint32_t* pixels, int w, int h, int pitch) {
  return WriteRgbRows(path, w, h, PixelRows(pixels, w, pitch));
}

bool WritePngTo(FILE* f, const uint8_t* codes, int w, int h, const uint8_t* palette_rgb) {
  return WriteRgbRows(f, w, h, CodeRows(codes, w, palette_rgb));
}

bool WritePngRGBTo(FILE* f, const uint32_t* pixels, int w, int h, int pitch) {
  return WriteRgbRows(f, w, h, PixelRows(pixels, w, pitch));
}

uint32_t FrameHash16(const uint16_t* values, size_t count) {
  uLong crc = crc32(0L, Z_NULL, 0);
  uint8_t bytes[4096];
  for (size_t i = 0; i < count;) {
    size_t n = 0;
    for (; n < sizeof bytes && i < count; n += 2, ++i) {
      bytes[n] = uint8_t(values[i]);
      bytes[n + 1] = uint8_t(values[i] >> 8);
    }
    crc = crc32(crc, bytes, uInt(n));
  }
  return uint32_t(crc);
}

uint32_t FrameHash(const uint8_t* codes, int w, int h) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, codes, uInt(w * h));
  return uint32_t(crc);
}
