// Scanline renderer: whole lines of Vbuffer against the pixel codes the
// nametables, patterns, palette and sprites call for.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "scanline/front/savestate.h"
#include "scanline/front/video.h"
#include "scanline/front/startup.h"
#include "scanline/front/vnes.h"
#include "ines.h"
#include "scanline/ppu/ppu.h"
#include "support.h"

namespace {

using Line = std::array<uint8_t, 256>;
constexpr uint8_t kFill = 0x11;  // not a pixel code: shows what was never drawn

uint8_t Code(uint8_t colour) { return uint8_t(0x80 | (colour & 0x3F)); }
// The fixture's palette: entry i holds colour $20 + i.
uint8_t Bg(int group, int p) { return p ? Code(uint8_t(0x20 + 4 * group + p)) : Code(0x20); }
uint8_t Spr(int group, int p) { return Code(uint8_t(0x30 + 4 * group + p)); }

Line Filled(uint8_t v) {
  Line l;
  l.fill(v);
  return l;
}

Line RowOf(int L) {
  Line l;
  memcpy(l.data(), Vbuffer + L * 256, 256);
  return l;
}

testing::AssertionResult LineIs(int L, const Line& want) {
  const Line got = RowOf(L);
  for (int x = 0; x < 256; ++x) {
    if (got[x] != want[x]) {
      std::ostringstream m;
      m << "line " << L << " column " << x << ": got $" << std::hex << int(got[x]) << ", want $"
        << int(want[x]);
      return testing::AssertionFailure() << m.str();
    }
  }
  return testing::AssertionSuccess();
}

class Renderer : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadQuietly(INes(1, 0).Bytes()), 0);  // pattern RAM at vram $0000
    if (!Vbuffer) Vbuffer = static_cast<uint8_t*>(malloc(VBUFFER_W * VBUFFER_H));
    memset(Vbuffer, kFill, VBUFFER_W * VBUFFER_H);
    Vnes.mirror_mode = 5;  // four distinct nametables
    InitMirroring();
    for (int i = 0; i < 32; ++i) Vnes.vram[0x3F00 + i] = uint8_t(0x20 + i);
    saved_fskip_ = fskiprate;
    fskiprate = 1;
    Vnes.frame_count = 0;
    Vnes.sprite0_armed = 0;
    Vnes.sprite0_hit = 0;
    refreshaddress2000 = refreshaddress2000tmp = 0;
    Vnes.mem[0x2000] = 0;
    Vnes.mem[0x2001] = MASK_BG | MASK_SPR;
    // Tiles 1-3: every pixel of value 1, 2, 3. Tile 0 stays transparent.
    for (int p = 1; p < 4; ++p) Solid(0, p, p);
  }
  void TearDown() override {
    fskiprate = saved_fskip_;
    ResetMachine();
  }

  static void Tile(unsigned base, int tile, int row, uint8_t lo, uint8_t hi) {
    Vnes.vram[base + 16 * tile + row] = lo;
    Vnes.vram[base + 16 * tile + row + 8] = hi;
    PPU_PatternsChanged();
  }
  static void Solid(unsigned base, int tile, int p) {
    for (int r = 0; r < 8; ++r) Tile(base, tile, r, (p & 1) ? 0xFF : 0, (p & 2) ? 0xFF : 0);
  }
  static void Sprite(int s, int y, int tile, int attr, int x) {
    uint8_t* e = Vnes.spr_ram + 4 * s;
    e[0] = uint8_t(y);
    e[1] = uint8_t(tile);
    e[2] = uint8_t(attr);
    e[3] = uint8_t(x);
  }
  static uint8_t* Nametable(int k) { return Vnes.vram + 0x2000 + 0x400 * k; }

  int32_t saved_fskip_ = 1;
};

// Tile rows of nametable 0 hold tile (column % 3) + 1 and nametable 1 holds
// tile 4, whose only opaque pixel is the leftmost of each row.
class Scrolling : public Renderer {
 protected:
  void SetUp() override {
    Renderer::SetUp();
    for (int i = 0; i < 0x3C0; ++i) Nametable(0)[i] = uint8_t(i % 32 % 3 + 1);
    memset(Nametable(1), 4, 0x3C0);
    for (int r = 0; r < 8; ++r) Tile(0, 4, r, 0x80, 0x80);
  }
};

TEST_F(Scrolling, HorizontalScrollRunsIntoTheNextNametable) {
  for (int xs : {0, 4, 8, 100, 255}) {
    SCOPED_TRACE(xs);
    Vnes.scroll_x = uint8_t(xs);
    refresh(8);
    EXPECT_EQ(Vnes.line_scroll_x, xs);
    Line want;
    for (int x = 0; x < 256; ++x) {
      int c = x + xs;
      want[x] = c < 256 ? Bg(0, c / 8 % 3 + 1) : Bg(0, (c & 7) == 0 ? 3 : 0);
    }
    EXPECT_TRUE(LineIs(8, want));
    for (int x = 0; x < 256; ++x) EXPECT_EQ(PixelTrans[x], want[x] == Bg(0, 0)) << x;
  }
  // From nametable 1 the line runs on into nametable 0.
  refreshaddress2000 = 1;
  Vnes.scroll_x = 252;
  refresh(8);
  Line want = Filled(Bg(0, 0));
  for (int x = 4; x < 256; ++x) want[x] = Bg(0, (x - 4) / 8 % 3 + 1);
  EXPECT_TRUE(LineIs(8, want));
}

TEST_F(Scrolling, VerticalPositionAndWrapIntoTheOtherTable) {
  // Tile row 1 of table 0 (the tile numbers at $2020-$203F) is drawn on line 8.
  Nametable(0)[0x20] = 0;
  Line want;
  for (int x = 0; x < 256; ++x) want[x] = x < 8 ? Bg(0, 0) : Bg(0, x / 8 % 3 + 1);
  refresh(8);
  EXPECT_TRUE(LineIs(8, want));

  // Position 240 is row 0 of the vertically adjacent table ($2800).
  memset(Nametable(2), 2, 0x3C0);
  Nametable(2)[1] = 0;
  Vnes.line_scroll_y = 232;
  refresh(8);
  want = Filled(Bg(0, 2));
  for (int x = 8; x < 16; ++x) want[x] = Bg(0, 0);
  EXPECT_TRUE(LineIs(8, want));
  refreshaddress2000 = 3;  // $2C00 wraps to $2400
  refresh(9);
  want = Filled(Bg(0, 0));
  for (int x = 0; x < 256; x += 8) want[x] = Bg(0, 3);
  EXPECT_TRUE(LineIs(9, want));
}

TEST_F(Renderer, AddressWriteMidFrameTakesEffectOnTheNextLine) {
  // Tile 5: row r has only pixel r opaque.
  for (int r = 0; r < 8; ++r) Tile(0, 5, r, uint8_t(0x80 >> r), 0);
  Nametable(0)[0x40] = 5;  // tile row 2, column 0
  Vnes.scanline = 100;
  PPU_WritePort(0x2006, 0x00);  // bits 12-13 are the fine row: $2040 would be 18
  PPU_WritePort(0x2006, 0x40);
  ASSERT_EQ(Vnes.line_scroll_y, 16);
  for (int L : {100, 101}) {
    refresh(L);
    Line want = Filled(Bg(0, 0));
    want[L - 100] = Bg(0, 1);
    EXPECT_TRUE(LineIs(L, want));
  }
}

TEST_F(Renderer, AttributeQuarters) {
  memset(Nametable(0), 1, 0x3C0);
  memset(Nametable(1), 1, 0x3C0);
  Nametable(0)[0x3C0] = 0xE4;      // quarters: top left 0, top right 1, bottom left 2, bottom right 3
  Nametable(0)[0x3C0 + 7] = 0x1B;  // last byte of the first row: 3, 2, 1, 0
  Nametable(0)[0x3C0 + 8] = 0xE4;  // first byte of the second attribute row
  Nametable(1)[0x3C0] = 0x55;      // next table, first byte: group 1 in every quarter
  struct Case {
    int line, xs;
    const char* groups;  // group of each 16-pixel stretch of the two tables side by side
  };
  const char* top = "01000000000000321100000000000000";
  const char* bottom = "23000000000000101100000000000000";
  const Case cases[] = {
      {8, 0, top},     {8, 4, top},       {8, 8, top},     {15, 100, top}, {8, 255, top},
      {31, 0, bottom}, {16, 200, bottom}, {31, 12, bottom},
      {40, 0, "01000000000000000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << " xs " << c.xs);
    Vnes.scroll_x = uint8_t(c.xs);
    refresh(c.line);
    Line want;
    for (int x = 0; x < 256; ++x) want[x] = Bg(c.groups[(x + c.xs) / 16] - '0', 1);
    EXPECT_TRUE(LineIs(c.line, want));
  }
}

TEST_F(Renderer, SpriteFlipsAndTallSprites) {
  // Tile 6: row 0 has only its leftmost pixel, of value 1; row 7 only its
  // leftmost pixel, of value 2.
  Tile(0, 6, 0, 0x80, 0);
  Tile(0, 6, 7, 0, 0x80);
  Vnes.mem[0x2001] = MASK_SPR;
  struct Case {
    int attr, line, column, p;
  };
  const Case cases[] = {
      {0x00, 50, 20, 1}, {0x40, 50, 27, 1}, {0x80, 50, 20, 2}, {0xC0, 50, 27, 2}, {0x00, 57, 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attr " << c.attr << " line " << c.line);
    memset(Vbuffer, kFill, VBUFFER_W * VBUFFER_H);
    Sprite(5, 49, 6, c.attr | 2, 20);
    refresh(c.line);
    Line want = Filled(kFill);
    want[c.column] = Spr(2, c.p);
    EXPECT_TRUE(LineIs(c.line, want));
  }

  // 8x16: odd tile numbers use the upper table; tile & $FE on top, the next below.
  Vnes.mem[0x2000] = CTRL_SPR_8X16;
  Tile(0x1000, 2, 0, 0x80, 0x00);  // top: p 1 at the left
  Tile(0x1000, 3, 0, 0x01, 0x01);  // bottom: p 3 at the right
  Tile(0x1000, 3, 7, 0x80, 0x80);  // bottom row 7: p 3 at the left
  const Case tall[] = {{0x00, 50, 20, 1}, {0x00, 58, 27, 3}, {0x80, 50, 20, 3}, {0xC0, 50, 27, 3},
                       {0x80, 65, 20, 1}};
  for (const Case& c : tall) {
    SCOPED_TRACE(testing::Message() << "8x16 attr " << c.attr << " line " << c.line);
    memset(Vbuffer, kFill, VBUFFER_W * VBUFFER_H);
    Sprite(5, 49, 3, c.attr, 20);
    refresh(c.line);
    Line want = Filled(kFill);
    want[c.column] = Spr(0, c.p);
    EXPECT_TRUE(LineIs(c.line, want));
  }
  // 8x8 sprites take $2000 bit 3 for their table.
  Vnes.mem[0x2000] = CTRL_SPR_1000;
  memset(Vbuffer, kFill, VBUFFER_W * VBUFFER_H);
  Sprite(5, 49, 3, 0, 20);
  refresh(57);  // row 7 of upper tile 3
  Line want = Filled(kFill);
  want[20] = Spr(0, 3);
  EXPECT_TRUE(LineIs(57, want));
}

TEST_F(Renderer, SpritePassesAndTheirPriority) {
  // Background: columns 0-127 transparent (tile 0), 128-255 opaque (tile 1).
  for (int i = 0; i < 0x3C0; ++i) Nametable(0)[i] = (i % 32) < 16 ? 0 : 1;
  const int L = 50;
  struct Case {
    const char* what;
    int attr3, tile3, attr9, tile9, x;
    uint8_t shows;
  };
  const Case cases[] = {
      {"two front: lower number over", 0x01, 1, 0x02, 2, 40, Spr(1, 1)},
      {"front 9 over behind 3", 0x21, 1, 0x02, 2, 40, Spr(2, 2)},
      {"behind 3 paints value 0 over behind 9", 0x21, 0, 0x22, 2, 40, Bg(0, 0)},
      {"behind 3 group 0 paints $3F10", 0x20, 0, 0x22, 2, 40, Spr(0, 0)},
      {"behind sprites stay behind opaque ground", 0x21, 1, 0x22, 2, 140, Bg(0, 1)},
      {"front 9 over opaque ground", 0x21, 1, 0x02, 2, 140, Spr(2, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(Vnes.spr_ram, 0xF8, 256);  // everything else off the line
    Sprite(3, L - 1, c.tile3, c.attr3, c.x);
    Sprite(9, L - 1, c.tile9, c.attr9, c.x);
    refresh(L);
    Line want;
    for (int x = 0; x < 256; ++x) want[x] = x < 128 ? Bg(0, 0) : Bg(0, 1);
    for (int x = c.x; x < c.x + 8; ++x) want[x] = c.shows;
    EXPECT_TRUE(LineIs(L, want));
  }

  // Tall behind-the-background sprites leave value 0 alone.
  Vnes.mem[0x2000] = CTRL_SPR_8X16;
  Solid(0, 5, 1);
  Tile(0, 4, 0, 0xF0, 0);  // left half opaque (8x16 top tile 4)
  memset(Vnes.spr_ram, 0xF8, 256);
  Sprite(3, L - 1, 4, 0x21, 40);
  Sprite(9, L - 1, 4, 0x22, 44);
  refresh(L);
  Line want;
  for (int x = 0; x < 256; ++x) want[x] = x < 128 ? Bg(0, 0) : Bg(0, 1);
  for (int x = 40; x < 44; ++x) want[x] = Spr(1, 1);
  for (int x = 44; x < 48; ++x) want[x] = Spr(2, 1);
  EXPECT_TRUE(LineIs(L, want));
}

TEST_F(Renderer, SpritesOnlyLeaveTheFillAndHideBehindSprites) {
  Vnes.mem[0x2001] = MASK_SPR;
  memset(Vnes.spr_ram, 0xF8, 256);
  Sprite(1, 49, 1, 0x20, 10);  // behind
  Sprite(2, 49, 2, 0x00, 30);  // front
  refresh(50);
  Line want = Filled(kFill);
  for (int x = 30; x < 38; ++x) want[x] = Spr(0, 2);
  EXPECT_TRUE(LineIs(50, want));
}

TEST_F(Renderer, SpritePastColumn248IsClipped) {
  for (int i = 0; i < 0x3C0; ++i) Nametable(0)[i] = (i % 32) < 2 ? 1 : 0;  // columns 0-15 opaque
  memset(Vnes.spr_ram, 0xF8, 256);
  Sprite(0, 49, 2, 0x20, 250);  // behind: draws where its own columns are transparent
  Sprite(1, 49, 3, 0x00, 253);  // front
  refresh(50);
  Line want;
  for (int x = 0; x < 256; ++x) want[x] = x < 16 ? Bg(0, 1) : Bg(0, 0);
  for (int x = 250; x < 253; ++x) want[x] = Spr(0, 2);
  for (int x = 253; x < 256; ++x) want[x] = Spr(0, 3);
  EXPECT_TRUE(LineIs(50, want));
  EXPECT_TRUE(LineIs(51, Filled(kFill)));
}

TEST_F(Renderer, OverflowBitCountsEightByEightSpritesOnDrawnLines) {
  struct Case {
    int sprites;
    bool tall;
    bool skipped;
    bool bit5;
  };
  const Case cases[] = {
      {8, false, false, true}, {7, false, false, false}, {64, true, false, false},
      {8, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sprites << (c.tall ? " tall" : "") << (c.skipped ? " skipped" : ""));
    memset(Vnes.spr_ram, 0xF8, 256);
    for (int s = 0; s < c.sprites; ++s) Sprite(63 - s, 45, 0, (s & 1) ? 0x20 : 0, 8 * s);
    Vnes.mem[0x2000] = c.tall ? CTRL_SPR_8X16 : 0;
    fskiprate = c.skipped ? 2 : 1;
    Vnes.frame_count = 1;
    Vnes.mem[0x2002] = STAT_OVERFLOW | STAT_CHR_ROM;
    refresh(50);
    EXPECT_EQ(Vnes.mem[0x2002], (c.bit5 ? STAT_OVERFLOW : 0) | STAT_CHR_ROM);
  }
  // Lines outside 8-231 leave the bit alone.
  Vnes.mem[0x2002] = STAT_OVERFLOW;
  fskiprate = 1;
  refresh(3);
  EXPECT_EQ(Vnes.mem[0x2002], STAT_OVERFLOW);
}

TEST_F(Renderer, SpriteZeroTestLooksOnlyAtItsOwnRow) {
  Vnes.mem[0x2001] = 0;
  Tile(0, 7, 0, 0x00, 0x01);  // row 0: one opaque pixel; the other rows empty
  struct Case {
    int y, line, attr, x;
    bool armed;
    uint8_t ctrl;
    bool hit;
  };
  const Case cases[] = {
      {100, 101, 0x00, 30, true, 0, true},
      {100, 102, 0x00, 30, true, 0, false},
      {100, 108, 0x80, 255, true, 0, true},   // vertical flip: row 0 is the last line
      {100, 101, 0x00, 30, false, 0, false},  // already reported this frame
      {0, 1, 0x00, 30, true, 0, true},        // undrawn lines are tested too
      {234, 235, 0x00, 30, true, 0, true},
      {100, 109, 0x00, 30, true, 0, false},
      {100, 116, 0x80, 30, true, CTRL_SPR_8X16, false},  // tile 7 is odd: upper table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "y " << c.y << " line " << c.line);
    memset(Vbuffer, kFill, VBUFFER_W * VBUFFER_H);
    Sprite(0, c.y, 7, c.attr, c.x);
    Vnes.mem[0x2000] = c.ctrl;
    Vnes.sprite0_armed = c.armed;
    Vnes.sprite0_hit = 0;
    refresh(c.line);
    EXPECT_EQ(Vnes.sprite0_hit, c.hit);
    EXPECT_TRUE(LineIs(c.line, Filled(kFill)));
  }
  // 8x16: tile 6 (even) keeps the lower table, its second half is tile 7.
  Vnes.mem[0x2000] = CTRL_SPR_8X16;
  Vnes.sprite0_armed = 1;
  Vnes.sprite0_hit = 0;
  Sprite(0, 100, 6, 0x00, 0);
  refresh(109);
  EXPECT_EQ(Vnes.sprite0_hit, 1);
}

TEST_F(Renderer, UndrawnLinesAndSkippedFramesWriteNothing) {
  memset(Nametable(0), 1, 0x3C0);
  memset(Vnes.spr_ram, 0, 256);
  Sprite(0, 0, 3, 0, 0);
  Vnes.sprite0_armed = 1;
  Vnes.vram[0x3F00] = 0x0D;
  for (int L = 0; L < 8; ++L) refresh(L);
  for (int L = 232; L <= 242; ++L) refresh(L);
  EXPECT_EQ(Vnes.sprite0_hit, 1);
  // Backdrop copies are made on every call.
  for (uint16_t a : {0x3F04, 0x3F08, 0x3F0C, 0x3F14, 0x3F18, 0x3F1C}) EXPECT_EQ(Vnes.vram[a], 0x0D);
  EXPECT_EQ(Vnes.vram[0x3F10], 0x30);

  fskiprate = 3;
  Vnes.frame_count = 4;
  Vnes.sprite0_hit = 0;
  Sprite(0, 60, 3, 0, 0);
  for (int L = 8; L <= 231; ++L) refresh(L);
  EXPECT_EQ(Vnes.sprite0_hit, 1);
  for (int i = 0; i < VBUFFER_W * VBUFFER_H; ++i)
    if (Vbuffer[i] != kFill) FAIL() << "byte " << i << " was drawn";
  Vnes.frame_count = 6;
  refresh(8);
  EXPECT_TRUE(LineIs(8, Filled(Bg(0, 1))));
}

TEST_F(Renderer, LoadedScrollStateStaysInsideTheTables) {
  // scroll_line past the line being drawn only comes from a loaded state.
  for (int i = 0; i < 0x3C0; ++i) Nametable(0)[i] = uint8_t(i / 32 % 3 + 1);
  Vnes.scroll_line = 200;
  Vnes.line_scroll_y = 0;
  for (int L = 8; L <= 231; ++L) refresh(L);
  // y = 8 - 200 = -192, folded to 64: tile row 8
  EXPECT_TRUE(LineIs(8, Filled(Bg(0, 8 % 3 + 1))));
}

// ---------------------------------------------------------------------------
// The renderer against a pixel-at-a-time rendition of the same rules, on
// random machines: catches any slip of the tile-at-a-time drawing.
// ---------------------------------------------------------------------------
struct ModelLine {
  Line pixels;
  uint8_t trans[256];
  int count;
};

uint8_t PpuByte(unsigned a) { return Vnes.ppu_page[a >> 10][a & 0x3FF]; }

ModelLine Model(int L, const Line& before) {
  ModelLine m{before, {}, 0};
  uint8_t* vram = Vnes.vram;
  uint8_t pal[32];
  memcpy(pal, vram + 0x3F00, 32);
  for (int a : {4, 8, 12, 20, 24, 28}) pal[a] = pal[0];
  const uint8_t ctrl = Vnes.mem[0x2000], mask = Vnes.mem[0x2001];
  if (mask & MASK_BG) {
    unsigned N = 0x2000 + 0x400 * (refreshaddress2000 & 3);
    const unsigned BG = (ctrl & CTRL_BG_1000) ? 0x1000 : 0;
    int y = L - Vnes.scroll_line + Vnes.line_scroll_y;
    if (y > 239) {
      y -= 240;
      N ^= 0x800;
    }
    const int xs = Vnes.scroll_x;
    int t = 32 * (y >> 3) + (xs >> 3), a = 8 * (y >> 5) + (xs >> 5);
    int s = ((xs & 16) ? 2 : 0) + ((y & 31) >= 16 ? 4 : 0), n = 7 - (xs & 7);
    unsigned A = BG + 16 * PpuByte(N + t) + (y & 7);
    int G = 4 * ((PpuByte(N + 0x3C0 + a) >> s) & 3);
    for (int x = 0; x < 256; ++x) {
      int p = ((PpuByte(A) >> n) & 1) + 2 * ((PpuByte(A + 8) >> n) & 1);
      m.pixels[x] = Code(pal[G + p]);
      if (p == 0) m.trans[x] = 1;
      if ((x + xs + 1) % 16 == 0) {
        if (s & 2) {
          s &= ~2;
          ++a;
        } else {
          s |= 2;
        }
        G = 4 * ((PpuByte(N + 0x3C0 + a) >> s) & 3);
      }
      if (n > 0) {
        --n;
      } else {
        if (x + xs == 255) {
          N ^= 0x400;
          t = 32 * (y >> 3);
          a = 8 * (y >> 5);
          s = (y & 31) >= 16 ? 4 : 0;
          G = 4 * ((PpuByte(N + 0x3C0 + a) >> s) & 3);
        } else {
          ++t;
        }
        n = 7;
        A = BG + 16 * PpuByte(N + t) + (y & 7);
      }
    }
  }
  if (mask & MASK_SPR) {
    const bool tall = ctrl & CTRL_SPR_8X16;
    const int h = tall ? 16 : 8;
    bool drawn[64] = {};
    for (int pass = 0; pass < 2; ++pass) {
      for (int s = 63; s >= 0; --s) {
        const uint8_t* e = Vnes.spr_ram + 4 * s;
        if (drawn[s] || (pass == 0 && !(e[2] & 0x20))) continue;
        if (!(e[0] < L && L <= e[0] + h)) continue;
        if (!tall || pass == 0) drawn[s] = true;
        if (!tall) ++m.count;
        int r = L - e[0] - 1;
        if (e[2] & 0x80) r = (h - 1) - r;
        unsigned A = tall ? 0x1000 * (e[1] & 1) + 16 * (e[1] & 0xFE) + (r >= 8 ? 16 : 0) + (r & 7)
                          : ((ctrl & CTRL_SPR_1000) ? 0x1000 : 0) + 16 * e[1] + r;
        for (int k = 0; k < 8 && e[3] + k < 256; ++k) {
          const int bit = (e[2] & 0x40) ? k : 7 - k;
          const int p = ((PpuByte(A) >> bit) & 1) + 2 * ((PpuByte(A + 8) >> bit) & 1);
          const int col = e[3] + k;
          const bool ok = pass == 1 ? p != 0 : (m.trans[col] && (!tall || p != 0));
          if (ok) m.pixels[col] = Code(pal[16 + 4 * (e[2] & 3) + p]);
        }
      }
    }
  }
  return m;
}

TEST_F(Renderer, MatchesPixelAtATimeRenditionOnRandomMachines) {
  std::mt19937 rng(20240611);
  auto byte = [&] { return uint8_t(rng()); };
  for (int round = 0; round < 200; ++round) {
    for (int i = 0; i < 0x3000; ++i) Vnes.vram[i] = byte();
    // Sparse patterns so transparency and overlaps both occur.
    for (int i = 0; i < 0x2000; ++i) Vnes.vram[i] &= byte() & byte();
    PPU_PatternsChanged();
    for (int i = 0; i < 32; ++i) Vnes.vram[0x3F00 + i] = byte();
    for (int i = 0; i < 256; ++i) Vnes.spr_ram[i] = byte();
    const int L = 8 + int(rng() % 224);
    for (int s = 0; s < 64; ++s)
      if (rng() % 2) Vnes.spr_ram[4 * s] = uint8_t(L - 1 - int(rng() % 16));
    Vnes.mirror_mode = uint8_t(1 + rng() % 5);
    InitMirroring();
    Vnes.mem[0x2000] = byte();
    Vnes.mem[0x2001] = byte();
    refreshaddress2000 = byte();
    Vnes.scroll_x = byte();
    Vnes.scroll_line = uint8_t(rng() % (L + 1));
    Vnes.line_scroll_y = uint8_t(rng() % 240);
    memset(Vbuffer, kFill, VBUFFER_W * VBUFFER_H);

    const ModelLine want = Model(L, RowOf(L));
    refresh(L);
    SCOPED_TRACE(testing::Message() << "round " << round << " line " << L);
    ASSERT_TRUE(LineIs(L, want.pixels));
    ASSERT_EQ(memcmp(PixelTrans, want.trans, 256), 0);
    EXPECT_EQ(bool(Vnes.mem[0x2002] & STAT_OVERFLOW), (Vnes.mem[0x2001] & MASK_SPR) && want.count > 7);
    EXPECT_TRUE(L == 8 || LineIs(L - 1, Filled(kFill)));
    EXPECT_TRUE(L == 231 || LineIs(L + 1, Filled(kFill)));
  }
}

// ---------------------------------------------------------------------------
// Decoded rows are kept from line to line and frame to frame: every way the
// machine changes what a line shows must reach the next drawing of it.
// ---------------------------------------------------------------------------
class Reuse : public Renderer {
 protected:
  static constexpr int L = 100;
  void SetUp() override {
    Renderer::SetUp();
    std::mt19937 rng(7);
    for (int i = 0; i < 0x3000; ++i) Vnes.vram[i] = uint8_t(rng());
    PPU_PatternsChanged();
    Vnes.mem[0x2001] = MASK_BG;
    Vnes.scroll_x = 5;
    Vnes.line_scroll_y = 20;
  }
  // PPU address of what column 0 of line L shows: its tile number, its
  // attribute byte, its pattern row.
  static unsigned Y() { return unsigned(L - Vnes.scroll_line + Vnes.line_scroll_y); }
  static unsigned NameAt() {
    return 0x2000 + 0x400 * (refreshaddress2000 & 3) + 32 * (Y() >> 3) + (Vnes.scroll_x >> 3);
  }
  static unsigned AttrAt() {
    return 0x23C0 + 0x400 * (refreshaddress2000 & 3) + 8 * (Y() >> 5) + (Vnes.scroll_x >> 5);
  }
  // The same for the first column of the horizontally adjacent table.
  static unsigned NextNameAt() { return (NameAt() ^ 0x400) & ~31u; }
  static unsigned NextAttrAt() { return (AttrAt() ^ 0x400) & ~7u; }
  static unsigned PatternAt() {
    const unsigned bg = (Vnes.mem[0x2000] & CTRL_BG_1000) ? 0x1000 : 0;
    return bg + 16 * PpuByte(NameAt()) + (Y() & 7);
  }
  static void Poke(unsigned a, uint8_t v) {  // through $2006/$2007, as a program does
    const uint8_t line = Vnes.scroll_line, y = Vnes.line_scroll_y, x = Vnes.scroll_x;
    const int32_t r = refreshaddress2000, rt = refreshaddress2000tmp;
    PPU_WritePort(0x2006, uint8_t(a >> 8));
    PPU_WritePort(0x2006, uint8_t(a));
    PPU_WritePort(0x2007, v);
    // Keep the scroll where it was: only the memory write is wanted.
    Vnes.scroll_line = line, Vnes.line_scroll_y = y, Vnes.scroll_x = x;
    refreshaddress2000 = r, refreshaddress2000tmp = rt;
  }
  // Line L drawn afresh against the pixel-at-a-time rendition.
  static testing::AssertionResult DrawnRight() {
    memset(Vbuffer + L * 256, kFill, 256);
    const ModelLine want = Model(L, RowOf(L));
    refresh(L);
    if (auto r = LineIs(L, want.pixels); !r) return r;
    if (memcmp(PixelTrans, want.trans, 256) != 0) return testing::AssertionFailure() << "PixelTrans";
    return testing::AssertionSuccess();
  }
};

TEST_F(Reuse, EveryChangeReachesTheNextDrawing) {
  struct Case {
    const char* name;
    void (*change)();
  };
  const Case cases[] = {
      {"pattern byte through $2007", [] { Poke(PatternAt(), uint8_t(~PpuByte(PatternAt()))); }},
      {"tile number through $2007", [] { Poke(NameAt(), uint8_t(PpuByte(NameAt()) + 1)); }},
      {"attribute byte through $2007", [] { Poke(AttrAt(), uint8_t(~PpuByte(AttrAt()))); }},
      // The line ends in the first tile of the horizontally adjacent table.
      {"next table's tile number", [] { Poke(NextNameAt(), uint8_t(PpuByte(NextNameAt()) + 1)); }},
      {"next table's attribute byte", [] { Poke(NextAttrAt(), uint8_t(~PpuByte(NextAttrAt()))); }},
      {"background colour through $2007", [] { Poke(0x3F01, uint8_t(Vnes.vram[0x3F01] ^ 0x15)); }},
      {"backdrop through $2007", [] { Poke(0x3F00, uint8_t(Vnes.vram[0x3F00] ^ 0x15)); }},
      {"pattern table bit of $2000", [] { PPU_WritePort(0x2000, CTRL_BG_1000); }},
      {"slots re-pointed as a mapper does",
       [] {
         for (int k = 0; k < 4; ++k) std::swap(Vnes.ppu_page[k], Vnes.ppu_page[k + 4]);
       }},
      {"one slot re-pointed", [] { Vnes.ppu_page[PatternAt() >> 10] = Vnes.vram + 0x1C00; }},
      {"horizontal scroll", [] { Vnes.scroll_x = 200; }},
      {"vertical scroll", [] { Vnes.line_scroll_y = 29; }},
      {"nametable bits", [] { refreshaddress2000 = 3; }},
      {"mirroring", [] {
         Vnes.mirror_mode = 3;
         InitMirroring();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(DrawnRight());
    for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(DrawnRight());  // drawn from what was kept
    c.change();
    ASSERT_TRUE(DrawnRight());
  }
}

// Writes through $2007 to the bytes the line shows (either table's tile row
// and attributes, the patterns they name, the palette) and sideways scrolls,
// each followed by the line drawn again.
TEST_F(Reuse, RandomWritesToWhatTheLineShows) {
  std::mt19937 rng(11);
  for (int round = 0; round < 500; ++round) {
    const unsigned c = rng() % 64;  // a column of tiles: 0-31 this table, 32-63 the next
    const unsigned table = 0x2000 + 0x400 * ((refreshaddress2000 & 3) ^ (c >= 32 ? 1 : 0));
    const unsigned name = table + 32 * (Y() >> 3) + c % 32;
    unsigned a = 0;
    switch (rng() % 4) {
      case 0: a = name; break;
      case 1: a = table + 0x3C0 + 8 * (Y() >> 5) + c % 32 / 4; break;
      case 2: a = 16 * PpuByte(name) + (Y() & 7) + (rng() % 2 ? 8 : 0); break;
      case 3: a = 0x3F00 + rng() % 16; break;
    }
    Poke(a, uint8_t(rng()));
    if (rng() % 4 == 0) Vnes.scroll_x = uint8_t(rng());
    SCOPED_TRACE(testing::Message() << "round " << round << " address $" << std::hex << a);
    ASSERT_TRUE(DrawnRight());
  }
}

// Which sprites cover a line, and which are behind the background, is kept
// too: moving one sprite (the last one included), changing its priority or
// switching to 8x16 sprites must show on the next drawing.
TEST_F(Reuse, SpriteChangesReachTheNextDrawing) {
  struct Case {
    const char* name;
    void (*change)();
  };
  const Case cases[] = {
      {"sprite 0 moved off the line", [] { Vnes.spr_ram[0] = 200; }},
      {"sprite 63 moved off the line", [] { Vnes.spr_ram[4 * 63] = 200; }},
      {"sprite 62 moved onto the line", [] { Vnes.spr_ram[4 * 62] = uint8_t(L - 1); }},
      {"sprite 63 put behind the background", [] { Vnes.spr_ram[4 * 63 + 2] |= 0x20; }},
      {"8x16 sprites", [] { Vnes.mem[0x2000] |= CTRL_SPR_8X16; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Vnes.mem[0x2001] = MASK_BG | MASK_SPR;
    for (int s = 0; s < 64; ++s) Sprite(s, 0, s, s & 0xE3, 4 * s);
    Sprite(0, L - 1, 1, 0, 40);
    Sprite(63, L - 3, 2, 0, 80);
    Sprite(62, L - 12, 3, 0, 120);  // on the line only when sprites are 8x16
    ASSERT_TRUE(DrawnRight());
    c.change();
    ASSERT_TRUE(DrawnRight());
  }
}

TEST_F(Reuse, SnapshotRestoreBringsBackItsPatterns) {
  ScratchDir scratch("cart.nes");

  ASSERT_TRUE(DrawnRight());
  const Line before = RowOf(L);
  bool changed = false;
  const std::string out = Captured([&] {
    SaveState(1);
    Poke(PatternAt(), uint8_t(~PpuByte(PatternAt())));
    changed = DrawnRight() && RowOf(L) != before;
    LoadState(1);
  });
  EXPECT_TRUE(changed);
  EXPECT_NE(out.find("Load ok"), std::string::npos) << out;
  EXPECT_TRUE(DrawnRight());
  EXPECT_TRUE(RowOf(L) == before);
}

// A second cartridge's pattern memory may land where the first one's was.
TEST(RendererReuse, NextCartridgeShowsItsOwnPatterns) {
  if (!Vbuffer) Vbuffer = static_cast<uint8_t*>(malloc(VBUFFER_W * VBUFFER_H));
  const int32_t saved_fskip = fskiprate;
  fskiprate = 1;
  for (uint8_t fill : {0xFF, 0x00}) {
    ASSERT_EQ(LoadQuietly(INes(1, 0).Bytes()), 0);
    // The second load leaves its pattern RAM as the loader cleared it.
    if (fill) {
      memset(Vnes.vram, fill, 0x2000);
      PPU_PatternsChanged();
    }
    for (int i = 0; i < 32; ++i) Vnes.vram[0x3F00 + i] = uint8_t(i);
    Vnes.mem[0x2001] = MASK_BG;
    Vnes.frame_count = 0;
    refresh(50);
    EXPECT_TRUE(LineIs(50, Filled(Code(fill ? 3 : 0)))) << int(fill);
  }
  fskiprate = saved_fskip;
  ResetMachine();
}

}  // namespace
