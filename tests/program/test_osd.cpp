// On-screen messages: the glyphs and the dark box at several scales, the
// cut of a text too wide, clipping to small images, and message expiry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/osd.h"

namespace {

constexpr uint32_t GREY = 0x808080;
constexpr uint32_t GUARD = 0xDEADBE;  // the pitch's spare pixels at each row's end

struct Picture {
  int width, height, pitch;
  std::vector<uint32_t> px;
  Picture(int w, int h, int spare = 3) : width(w), height(h), pitch(w + spare), px(size_t(pitch) * h, GREY) {
    for (int y = 0; y < h; ++y)
      for (int x = w; x < pitch; ++x) px[size_t(y * pitch + x)] = GUARD;
  }
  OsdImage image() { return {px.data(), width, height, pitch}; }
  uint32_t at(int x, int y) const { return px[size_t(y * pitch + x)]; }
  bool GuardsIntact() const {
    for (int y = 0; y < height; ++y)
      for (int x = width; x < pitch; ++x)
        if (at(x, y) != GUARD) return false;
    return true;
  }
};

// Every pixel against what the font says: text pixels white, the rest of
// the box the grey darkened, the rest of the image untouched.
void ExpectDrawn(const Picture& p, const std::string& text, int s) {
  const int box_x1 = (OSD_MARGIN + int(text.size()) * OSD_CELL_W - 1 + 2 * OSD_PADDING) * s;
  const int box_y1 = (OSD_MARGIN + OSD_GLYPH_H + 2 * OSD_PADDING) * s;
  const int lo = OSD_MARGIN * s, text0 = (OSD_MARGIN + OSD_PADDING) * s;
  int white = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      uint32_t want = GREY;
      if (x >= lo && x < box_x1 && y >= lo && y < box_y1) {
        want = GREY >> 2;
        const int fx = (x - text0) / s, fy = (y - text0) / s;
        if (x >= text0 && y >= text0 && fy < OSD_GLYPH_H && fx % OSD_CELL_W < OSD_GLYPH_W &&
            size_t(fx / OSD_CELL_W) < text.size()) {
          const uint8_t* g = OsdGlyph(static_cast<unsigned char>(text[size_t(fx / OSD_CELL_W)]));
          if (g[fy] & (0x10 >> (fx % OSD_CELL_W))) want = OSD_TEXT_RGB;
        }
      }
      white += want == OSD_TEXT_RGB;
      ASSERT_EQ(p.at(x, y), want) << "pixel " << x << "," << y << " scale " << s;
    }
  EXPECT_GT(white, 0);
  EXPECT_TRUE(p.GuardsIntact());
}

TEST(Osd, TextAndDarkBoxAtScales) {
  for (int scale : {1, 3}) {
    SCOPED_TRACE(scale);
    Picture p(256 * scale, 240 * scale);
    OsdDrawText(p.image(), "Saved slot 3!", scale);
    ExpectDrawn(p, "Saved slot 3!", scale);
  }
}

TEST(Osd, GlyphsAreDistinct) {
  // Every printable character is drawn, and no two alike (a typo in the
  // font would most likely copy or blank one).
  for (int a = 33; a < 127; ++a) {
    const uint8_t* ga = OsdGlyph(static_cast<unsigned char>(a));
    EXPECT_NE(std::string(ga, ga + OSD_GLYPH_H), std::string(OSD_GLYPH_H, '\0')) << char(a);
    for (int b = a + 1; b < 127; ++b)
      EXPECT_NE(std::string(ga, ga + OSD_GLYPH_H),
                std::string(OsdGlyph(static_cast<unsigned char>(b)),
                            OsdGlyph(static_cast<unsigned char>(b)) + OSD_GLYPH_H))
          << char(a) << " and " << char(b);
  }
  EXPECT_EQ(OsdGlyph(0x07), OsdGlyph('?'));
  EXPECT_EQ(OsdGlyph(0xE9), OsdGlyph('?'));
}

TEST(Osd, TooLongTextEndsInDots) {
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const int width = 100 * scale;
    const int fit = OsdFitChars(width, scale);
    ASSERT_EQ(fit, (100 - 2 * OSD_MARGIN - 2 * OSD_PADDING + 1) / OSD_CELL_W);
    const std::string exact(size_t(fit), 'W');
    Picture full(width, 30 * scale);
    OsdDrawText(full.image(), exact, scale);
    ExpectDrawn(full, exact, scale);  // fits as it is, box inside the image

    Picture cut(width, 30 * scale);
    OsdDrawText(cut.image(), exact + "X", scale);
    ExpectDrawn(cut, std::string(size_t(fit - 3), 'W') + "...", scale);
  }
}

TEST(Osd, SmallImagesAreClipped) {
  // Images narrower or lower than the box: whatever fits is drawn, nothing
  // beyond each row's width or the last row is touched (ASan watches the
  // vector's end).
  for (auto [w, h] : {std::pair{1, 1}, {8, 3}, {20, 5}, {30, 200}, {300, 6}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    for (int scale : {1, 4}) {
      Picture p(w, h);
      OsdDrawText(p.image(), "Rewinding to frame 1234", scale);
      EXPECT_TRUE(p.GuardsIntact());
    }
  }
  Picture p(30, 20);
  OsdDrawText(p.image(), "Hello", 1);
  ExpectDrawn(p, "...", 1);  // room for three characters only
  OsdDrawText({nullptr, 10, 10, 10}, "x", 1);
  OsdDrawText(p.image(), "", 1);
}

TEST(Osd, MessageLastsTwoSeconds) {
  OsdMessages m;
  EXPECT_EQ(m.Current(0), nullptr);
  m.Show("Saved slot 1", 10'000);
  ASSERT_NE(m.Current(10'000), nullptr);
  EXPECT_EQ(*m.Current(11'999), "Saved slot 1");
  EXPECT_EQ(m.Current(10'000 + OSD_MESSAGE_MS), nullptr);

  // A newer message replaces it and has its own two seconds.
  m.Show("Paused", 11'500);
  m.Show("Loaded slot 2", 11'900);
  EXPECT_EQ(*m.Current(12'500), "Loaded slot 2");
  EXPECT_EQ(*m.Current(13'899), "Loaded slot 2");
  EXPECT_EQ(m.Current(13'900), nullptr);

  Picture p(256, 240);
  m.Show("Mute", 0);
  EXPECT_TRUE(m.Draw(p.image(), 1, 1999));
  ExpectDrawn(p, "Mute", 1);
  Picture q(256, 240);
  EXPECT_FALSE(m.Draw(q.image(), 1, 2000));
  EXPECT_EQ(q.at(OSD_MARGIN + 1, OSD_MARGIN + 1), GREY);
  m.Show("x", 100);
  m.Clear();
  EXPECT_EQ(m.Current(100), nullptr);
}

}  // namespace
