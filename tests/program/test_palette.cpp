// The accurate machine's colours: the generated palette against what the
// console's video signal documentation states of it, and the .pal files a
// player may give instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "program/ntsc_palette.h"
#include "program/present.h"
#include "support.h"

namespace {

struct Rgb {
  int r, g, b;
  int Sum() const { return r + g + b; }
};
Rgb Colour(const std::vector<uint8_t>& pal, int code) {
  return {pal[3 * code], pal[3 * code + 1], pal[3 * code + 2]};
}
std::vector<uint8_t> Generated() {
  std::vector<uint8_t> pal(NTSC_COLOURS * 3);
  NtscPalette(pal.data());
  return pal;
}

TEST(Palette, GeneratedColoursKeepTheSignalsProperties) {
  const std::vector<uint8_t> pal = Generated();
  // The greys, in order of their signal level: $1D (black) < $2D < $00 <
  // $10 < $3D < $20 = $30; $0D below black shows black, as do $xE/$xF.
  const int greys[] = {0x1D, 0x2D, 0x00, 0x10, 0x3D, 0x20};
  for (size_t i = 0; i < std::size(greys); ++i) {
    const Rgb c = Colour(pal, greys[i]);
    EXPECT_TRUE(c.r == c.g && c.g == c.b) << "grey $" << std::hex << greys[i];
    if (i) {
      EXPECT_GT(c.r, Colour(pal, greys[i - 1]).r) << "grey $" << std::hex << greys[i];
    }
  }
  EXPECT_EQ(Colour(pal, 0x30).Sum(), Colour(pal, 0x20).Sum());
  for (int code : {0x0D, 0x0E, 0x1F, 0x3E, 0x3F}) EXPECT_EQ(Colour(pal, code).Sum(), 0) << std::hex << code;
  // The hues against the burst: $x6 red, $xA green, $x2 blue lead their row.
  for (int row = 0; row < 3; ++row) {
    const Rgb red = Colour(pal, row << 4 | 6), green = Colour(pal, row << 4 | 0xA), blue = Colour(pal, row << 4 | 2);
    EXPECT_GT(red.r, std::max(red.g, red.b)) << row;
    EXPECT_GT(green.g, std::max(green.r, green.b)) << row;
    EXPECT_GT(blue.b, std::max(blue.r, blue.g)) << row;
  }
  // Emphasis on the greys: one bit lowers the average of the two other
  // channels and leaves its own above them; all three darken every channel.
  for (int grey : {0x00, 0x10, 0x20, 0x3D}) {
    const Rgb plain = Colour(pal, grey);
    for (int bit = 0; bit < 3; ++bit) {
      const Rgb e = Colour(pal, grey | 1 << (6 + bit));
      const int ch[3] = {e.r, e.g, e.b}, before[3] = {plain.r, plain.g, plain.b};
      const int others = ch[(bit + 1) % 3] + ch[(bit + 2) % 3];
      EXPECT_LT(others, before[(bit + 1) % 3] + before[(bit + 2) % 3]) << std::hex << grey << " bit " << bit;
      EXPECT_GT(2 * ch[bit], others) << std::hex << grey << " bit " << bit;
    }
    const Rgb all = Colour(pal, grey | 7 << 6);
    EXPECT_LT(all.r, plain.r);
    EXPECT_LT(all.g, plain.g);
    EXPECT_LT(all.b, plain.b);
  }
  // Emphasis leaves the $xE/$xF blacks black.
  EXPECT_EQ(Colour(pal, 0x0E | 7 << 6).Sum(), 0);
}

TEST(Palette, PalFilesBySizeAndTheirRefusals) {
  ScratchDir dir;
  const std::vector<uint8_t> gen = Generated();
  UseGeneratedColours();
  auto packed = [](const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; };
  EXPECT_EQ(PictureColour(0x16 | 1 << 6), packed(&gen[3 * (0x16 | 1 << 6)]));
  const struct {
    size_t size;
    const char* says;  // "" taken
  } cases[] = {
      {PAL_FILE_64, ""}, {PAL_FILE_512, ""}, {0, "holds 0"}, {191, "holds 191"},
      {193, "holds 193"}, {PAL_FILE_512 + 1, "holds more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> bytes(c.size);
    for (size_t i = 0; i < c.size; ++i) bytes[i] = uint8_t(i * 7 + 3);
    const std::string path = dir.path() + "/p.pal";
    WriteFile(path, bytes);
    UseGeneratedColours();
    std::string why;
    const bool ok = LoadPaletteFile(path.c_str(), why);
    EXPECT_EQ(ok, !*c.says) << why;
    if (!ok) {
      EXPECT_NE(why.find(path), std::string::npos) << why;
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
      EXPECT_EQ(PictureColour(0x16), packed(&gen[3 * 0x16])) << "a refused file changed the colours";
      continue;
    }
    // The file's own colours; with 64, emphasis as the generated colours have it.
    for (int code = 0; code < PICTURE_CODES; ++code) {
      if (c.size == PAL_FILE_512 || code < 64) {
        ASSERT_EQ(PictureColour(uint16_t(code)), packed(&bytes[3 * code])) << code;
        continue;
      }
      const uint32_t plain = PictureColour(uint16_t(code & 63)), lit = PictureColour(uint16_t(code));
      for (int shift : {0, 8, 16}) {
        const int gp = gen[3 * (code & 63) + 2 - shift / 8], gl = gen[3 * code + 2 - shift / 8];
        if (gl < gp) {
          EXPECT_LE(int(lit >> shift & 0xFF), int(plain >> shift & 0xFF)) << code;
        }
      }
    }
  }
  std::string why;
  EXPECT_FALSE(LoadPaletteFile((dir.path() + "/none.pal").c_str(), why));
  EXPECT_NE(why.find("none.pal: No such file"), std::string::npos) << why;
  EXPECT_FALSE(LoadPaletteFile(dir.path().c_str(), why));
  EXPECT_NE(why.find(dir.path() + ": "), std::string::npos) << why;
  UseGeneratedColours();
}

}  // namespace
