// Scanline renderer: background from the nametables, then sprites in two
// priority passes, into Vbuffer.
#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scanline/front/loop.h"
#include "scanline/front/video.h"
#include "scanline/front/vnes.h"
#include "scanline/ppu/ppu.h"

uint8_t PixelTrans[256];
uint8_t SpriteDrawn[64];
uint32_t PPU_PatternEpoch = 1;

namespace {

// Both tables are all 0 at the start of every call. These say whether the
// last call wrote anything into them, so that only then are they cleared.
bool pixel_trans_written;
bool sprite_drawn_written;

constexpr uint16_t NAMETABLE_BASE = 0x2000;
constexpr uint16_t ATTRIBUTES = 0x3C0;       // offset of the attribute bytes
constexpr uint16_t SECOND_TABLE = 0x1000;    // upper pattern table
constexpr uint16_t NT_HORIZONTAL = 0x400;    // XOR: horizontally adjacent nametable
constexpr uint16_t NT_VERTICAL = 0x800;      // XOR: vertically adjacent nametable

constexpr int FIRST_DRAWN = 8;
constexpr int LAST_DRAWN = 231;
constexpr int SCREEN_ROWS = 240;
constexpr int MAX_SPRITES_8X8 = 7;           // more than this sets $2002 bit 5

// Sprite attribute bits.
constexpr uint8_t SPR_GROUP = 0x03;
constexpr uint8_t SPR_BEHIND = 0x20;
constexpr uint8_t SPR_HFLIP = 0x40;
constexpr uint8_t SPR_VFLIP = 0x80;

// kSpread[b]: the eight pixels of a bit-plane byte as eight bytes in memory
// order, leftmost (bit 7) first; $FF where the bit is set, $00 elsewhere.
constexpr std::array<uint64_t, 256> MakeSpread() {
  std::array<uint64_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    uint64_t r = 0;
    for (unsigned j = 0; j < 8; ++j) {
      if (b & (0x80u >> j)) {
        const unsigned byte = std::endian::native == std::endian::little ? j : 7 - j;
        r |= uint64_t(0xFF) << (8 * byte);
      }
    }
    t[b] = r;
  }
  return t;
}
constexpr std::array<uint64_t, 256> kSpread = MakeSpread();

constexpr std::array<uint8_t, 256> MakeReverse() {
  std::array<uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = 0;
    for (unsigned j = 0; j < 8; ++j)
      if (b & (1u << j)) r |= 0x80u >> j;
    t[b] = uint8_t(r);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kReverse = MakeReverse();

constexpr uint64_t kOnes = 0x0101010101010101ull;

// The four pixel codes of one palette group, spread over eight pixels, kept
// as value 0, value 2 and the differences that turn them into 1 and 3.
struct GroupCodes {
  uint64_t c0, d01, c2, d23;
};

GroupCodes MakeGroup(const uint8_t* palette) {
  const uint64_t c[4] = {kOnes * PixelCode(palette[0]), kOnes * PixelCode(palette[1]),
                         kOnes * PixelCode(palette[2]), kOnes * PixelCode(palette[3])};
  return {c[0], c[0] ^ c[1], c[2], c[2] ^ c[3]};
}

// Eight pixel codes from the spread bit planes (lm: low plane, hm: high).
uint64_t SelectCodes(const GroupCodes& g, uint64_t lm, uint64_t hm) {
  const uint64_t lo = g.c0 ^ (lm & g.d01);
  const uint64_t hi = g.c2 ^ (lm & g.d23);
  return lo ^ (hm & (lo ^ hi));
}

// Both bit planes of one pattern row. A tile's 16 bytes never straddle a
// 1 KB slot, so one slot lookup serves both planes.
struct PlaneRow {
  uint8_t lo;
  uint8_t hi;
};

PlaneRow PatternRow(unsigned a) {
  const uint8_t* p = Vnes.ppu_page[a >> 10] + (a & 0x3FF);
  return {p[0], p[8]};
}

// Pattern row of sprite s on line L; the caller has checked Y < L <= Y + h.
[[gnu::always_inline]] inline PlaneRow SpriteRow(int s, int L, uint8_t ctrl) {
  const uint8_t* e = Vnes.spr_ram + 4 * s;
  const unsigned tile = e[1];
  if (ctrl & CTRL_SPR_8X16) {
    unsigned r = unsigned(L - e[0] - 1) & 15;
    if (e[2] & SPR_VFLIP) r = 15 - r;
    return PatternRow(SECOND_TABLE * (tile & 1) + 16 * (tile & 0xFE) + (r >= 8 ? 16 : 0) + (r & 7));
  }
  unsigned r = unsigned(L - e[0] - 1) & 7;
  if (e[2] & SPR_VFLIP) r = 7 - r;
  return PatternRow(((ctrl & CTRL_SPR_1000) ? SECOND_TABLE : 0) + 16 * tile + r);
}

// Sprite 0 counts as soon as its row on this line has any opaque pixel,
// wherever it is horizontally and whatever the background holds.
void Sprite0Test(int L, uint8_t ctrl) {
  const int h = (ctrl & CTRL_SPR_8X16) ? 16 : 8;
  const int y = Vnes.spr_ram[0];
  if (!(y < L && L <= y + h)) return;
  const PlaneRow pr = SpriteRow(0, L, ctrl);
  if (pr.lo | pr.hi) Vnes.sprite0_hit = 1;
}

// Sixteen pixels, one attribute quarter (two tiles), as two 8-pixel halves
// in memory order.
using Px16 = uint64_t __attribute__((vector_size(16)));
constexpr Px16 kOnes16 = {kOnes, kOnes};

struct GroupCodes16 {
  Px16 c0, d01, c2, d23;
};

// The background groups' codes and the palette bytes they were made from;
// rebuilt only on a line whose background palette differs.
struct BgPalette {
  uint8_t palette[16];
  bool valid;
  uint32_t epoch;  // counts the rebuilds
  GroupCodes16 group[4];
};
BgPalette bg_palette;

// The same for the sprite groups, eight pixels at a time.
struct SpritePalette {
  uint8_t palette[16];
  bool valid;
  GroupCodes group[4];
};
SpritePalette spr_palette;

const GroupCodes* SpriteGroups() {
  const uint8_t* palette = Vnes.vram + PALETTE_SPR;
  if (!spr_palette.valid || memcmp(spr_palette.palette, palette, 16) != 0) {
    memcpy(spr_palette.palette, palette, 16);
    spr_palette.valid = true;
    for (int g = 0; g < 4; ++g) spr_palette.group[g] = MakeGroup(palette + 4 * g);
  }
  return spr_palette.group;
}

const GroupCodes16* BackgroundGroups() {
  const uint8_t* palette = Vnes.vram + PALETTE;
  if (!bg_palette.valid || memcmp(bg_palette.palette, palette, 16) != 0) {
    memcpy(bg_palette.palette, palette, 16);
    bg_palette.valid = true;
    ++bg_palette.epoch;
    for (int g = 0; g < 4; ++g) {
      const GroupCodes c = MakeGroup(palette + 4 * g);
      bg_palette.group[g] = {Px16{c.c0, c.c0}, Px16{c.d01, c.d01}, Px16{c.c2, c.c2}, Px16{c.d23, c.d23}};
    }
  }
  return bg_palette.group;
}

// Attribute quarters q0..q1-1 of one nametable row into px and tr, 16
// pixels each. Flat: the four pattern slots are consecutive 1 KB of memory
// (CHR ROM or pattern RAM as the loader lays them out), so a tile's row is
// one offset from the first; otherwise each tile goes through its slot.
template <bool Flat>
uint8_t* DrawQuarters(const uint8_t* names, const uint8_t* attrs, unsigned attr_shift_y,
                      const uint8_t* const* pattern, const GroupCodes16* colour, unsigned q0, unsigned q1,
                      uint8_t* px, uint8_t* tr) {
  // Local copies: the stores below could otherwise alias the slot table.
  const uint8_t* const slot[4] = {pattern[0], pattern[1], pattern[2], pattern[3]};
  auto row_of = [&slot](unsigned t) {
    return Flat ? slot[0] + 16 * t : slot[t >> 6] + 16 * (t & 63);
  };
  names += 2 * q0;
  for (unsigned q = q0; q < q1; ++q) {
    const unsigned shift = attr_shift_y + ((q & 1) << 1);
    const GroupCodes16& g = colour[(attrs[q >> 1] >> shift) & 3];
    const uint8_t* row0 = row_of(names[0]);
    const uint8_t* row1 = row_of(names[1]);
    names += 2;
    const Px16 lm = {kSpread[row0[0]], kSpread[row1[0]]};
    const Px16 hm = {kSpread[row0[8]], kSpread[row1[8]]};
    const Px16 lo = g.c0 ^ (lm & g.d01);
    const Px16 hi = g.c2 ^ (lm & g.d23);
    const Px16 pix = lo ^ (hm & (lo ^ hi));
    const Px16 clear = ~(lm | hm) & kOnes16;
    memcpy(px, &pix, 16);
    memcpy(tr, &clear, 16);
    px += 16;
    tr += 16;
  }
  return px;
}

// A decoded band: the 512 pixel codes and transparency bytes of one tile
// row of a nametable and its horizontal neighbour at one fine row, quarter
// by quarter as lines asked for them. It stays good while the tile and
// attribute bytes, the pattern slots and their contents (PPU_PatternEpoch)
// and the background palette are the ones it was decoded from.
struct BgBand {
  uint8_t names[64];  // this table's tile row, then the neighbour's
  uint8_t attrs[16];
  const uint8_t* slot[4];
  uint32_t pattern_epoch;
  uint32_t palette_epoch;
  uint32_t decoded;   // quarter q (0-15 here, 16-31 the neighbour) is held
  alignas(16) uint8_t px[512];
  alignas(16) uint8_t tr[512];
};
// One band per vertical position (0..255 after folding), so that a line
// whose position was drawn in an earlier frame, or scrolled sideways, finds
// its pixels decoded.
BgBand bands[256];

bool Same16(const uint8_t* a, const uint8_t* b) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xFFFF;
#else
  return memcmp(a, b, 16) == 0;
#endif
}

bool Same8(const uint8_t* a, const uint8_t* b) {
  uint64_t x, y;
  memcpy(&x, a, 8);
  memcpy(&y, b, 8);
  return x == y;
}

// Brings the band's key to these bytes and slots; a band whose key changes
// holds nothing.
void MatchBand(BgBand& b, const uint8_t* names0, const uint8_t* names1, const uint8_t* attrs0,
               const uint8_t* attrs1, const uint8_t* const* slot) {
  const bool same = b.pattern_epoch == PPU_PatternEpoch && b.palette_epoch == bg_palette.epoch &&
                    b.slot[0] == slot[0] && b.slot[1] == slot[1] && b.slot[2] == slot[2] &&
                    b.slot[3] == slot[3] && Same16(b.names, names0) && Same16(b.names + 16, names0 + 16) &&
                    Same16(b.names + 32, names1) && Same16(b.names + 48, names1 + 16) &&
                    Same8(b.attrs, attrs0) && Same8(b.attrs + 8, attrs1);
  if (same) return;
  memcpy(b.names, names0, 32);
  memcpy(b.names + 32, names1, 32);
  memcpy(b.attrs, attrs0, 8);
  memcpy(b.attrs + 8, attrs1, 8);
  for (int k = 0; k < 4; ++k) b.slot[k] = slot[k];
  b.pattern_epoch = PPU_PatternEpoch;
  b.palette_epoch = bg_palette.epoch;
  b.decoded = 0;
}

// Line L shows 256 pixels from column xs of nametable N on, running on into
// the horizontally adjacent table: the window from xs on of the band of its
// vertical position, whose missing quarters (16 pixels, one attribute
// quarter each) are decoded first.
void DrawBackground(int L, uint8_t ctrl) {
  unsigned nt = NAMETABLE_BASE + 0x400u * unsigned(refreshaddress2000 & CTRL_NAMETABLE);
  const unsigned bg = (ctrl & CTRL_BG_1000) ? SECOND_TABLE : 0;
  int y = L - Vnes.scroll_line + Vnes.line_scroll_y;
  if (y >= SCREEN_ROWS) {
    y -= SCREEN_ROWS;
    nt ^= NT_VERTICAL;
  }
  // Only a loaded state can push y outside 0..255 (scroll_line past L, or a
  // vertical scroll above 239); folding it keeps every index inside the table.
  y &= 0xFF;

  const unsigned tile_row = 32u * unsigned(y >> 3);
  const unsigned attr_row = ATTRIBUTES + 8u * unsigned(y >> 5);
  const uint8_t* here = Vnes.ppu_page[nt >> 10];
  const uint8_t* there = Vnes.ppu_page[(nt ^ NT_HORIZONTAL) >> 10];
  // The background table's four slots: tile t lives in slot t >> 6.
  const uint8_t* const* slot = Vnes.ppu_page + (bg >> 10);

  const GroupCodes16* colour = BackgroundGroups();
  BgBand& band = bands[y];
  MatchBand(band, here + tile_row, there + tile_row, here + attr_row, there + attr_row, slot);

  // Quarters xs >> 4 onwards: 16 of them, 17 when the line starts inside one.
  const unsigned xs = Vnes.line_scroll_x;
  const unsigned count = 16 + ((xs & 15) ? 1 : 0);
  const uint32_t need = uint32_t(((uint64_t(1) << count) - 1) << (xs >> 4));
  if (uint32_t missing = need & ~band.decoded) {
    const unsigned attr_shift_y = (y & 31) >= 16 ? 4 : 0;
    const unsigned fine_y = unsigned(y & 7);
    const uint8_t* pattern[4];
    for (unsigned k = 0; k < 4; ++k) pattern[k] = slot[k] + fine_y;
    const bool flat = pattern[1] == pattern[0] + 0x400 && pattern[2] == pattern[0] + 0x800 &&
                      pattern[3] == pattern[0] + 0xC00;
    auto draw = flat ? DrawQuarters<true> : DrawQuarters<false>;
    band.decoded |= missing;
    // Each run of missing quarters, split where the neighbour table starts.
    while (missing) {
      const unsigned q0 = unsigned(std::countr_zero(missing));
      const unsigned limit = q0 < 16 ? 16 : 32;
      unsigned q1 = q0 + unsigned(std::countr_one(missing >> q0));
      if (q1 > limit) q1 = limit;
      missing &= ~uint32_t(((uint64_t(1) << (q1 - q0)) - 1) << q0);
      const uint8_t* table = q0 < 16 ? here : there;
      const unsigned base = q0 < 16 ? 0 : 16;
      draw(table + tile_row, table + attr_row, attr_shift_y, pattern, colour, q0 - base, q1 - base,
           band.px + 16 * q0, band.tr + 16 * q0);
    }
  }
  pixel_trans_written = true;
  memcpy(Vbuffer + L * 256, band.px + xs, 256);
  memcpy(PixelTrans, band.tr + xs, 256);
}

// Puts px into the eight columns from x0 on where mask is $FF; columns past
// 255 are dropped (a sprite at X above 248 is clipped, not wrapped).
void Blend8(uint8_t* row, int x0, uint64_t px, uint64_t mask) {
  if (x0 <= 248) {
    uint64_t d;
    memcpy(&d, row + x0, 8);
    d = (d & ~mask) | (px & mask);
    memcpy(row + x0, &d, 8);
    return;
  }
  uint8_t p[8], m[8];
  memcpy(p, &px, 8);
  memcpy(m, &mask, 8);
  for (int k = 0; x0 + k < 256; ++k)
    if (m[k]) row[x0 + k] = p[k];
}

// PixelTrans of the eight columns from x0 on as a byte mask (0 past 255).
uint64_t TransparentMask(int x0) {
  uint64_t t = 0;
  if (x0 <= 248) {
    memcpy(&t, PixelTrans + x0, 8);
  } else {
    memcpy(&t, PixelTrans + x0, size_t(256 - x0));
  }
  return t * 0xFF;
}

// Which sprites cover each line (bit s of on[L] when Y < L <= Y + h) and
// which are behind the background, built from a copy of the sprite memory
// and the sprite height and rebuilt when either differs: once a frame for a program that copies its sprites in the
// vertical blank, against one compare per drawn line.
struct SpriteLines {
  uint8_t oam[256];
  unsigned h;       // 0 until built
  uint64_t behind;  // bit s: sprite s is behind the background
  uint64_t on[256];
};
SpriteLines sprite_lines;

bool SameOam(const uint8_t* a, const uint8_t* b) {
#if defined(__SSE2__)
  __m128i d = _mm_setzero_si128();
  for (int k = 0; k < 256; k += 16)
    d = _mm_or_si128(d, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k))));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF;
#else
  return memcmp(a, b, 256) == 0;
#endif
}

const SpriteLines& SpriteTable(unsigned h) {
  SpriteLines& t = sprite_lines;
  if (t.h != h || !SameOam(t.oam, Vnes.spr_ram)) {
    memcpy(t.oam, Vnes.spr_ram, sizeof t.oam);
    t.h = h;
    t.behind = 0;
    memset(t.on, 0, sizeof t.on);
    for (unsigned s = 0; s < 64; ++s) {
      const uint8_t* e = t.oam + 4 * s;
      if (e[2] & SPR_BEHIND) t.behind |= uint64_t(1) << s;
      for (unsigned r = 1; r <= h && e[0] + r < 256; ++r) t.on[e[0] + r] |= uint64_t(1) << s;
    }
  }
  return t;
}

// Both sprite passes; answers the number of 8x8 sprites on the line (8x16
// sprites are never counted).
int DrawSprites(int L, uint8_t ctrl) {
  const bool tall = ctrl & CTRL_SPR_8X16;
  const SpriteLines& table = SpriteTable(tall ? 16 : 8);
  // Both passes take the highest number first, so that the lower number is
  // drawn last.
  const uint64_t on = table.on[L];
  if (!on) return 0;
  sprite_drawn_written = true;
  const GroupCodes* colour = SpriteGroups();

  uint8_t* row = Vbuffer + L * 256;
  // First pass: behind-the-background sprites, only over transparent
  // background. 8x8 ones paint pixel value 0 as well.
  for (uint64_t left = on & table.behind; left;) {
    const int s = 63 - std::countl_zero(left);
    left &= ~(uint64_t(1) << s);
    const uint8_t* e = Vnes.spr_ram + 4 * s;
    SpriteDrawn[s] = 1;
    PlaneRow pr = SpriteRow(s, L, ctrl);
    if (e[2] & SPR_HFLIP) pr = {kReverse[pr.lo], kReverse[pr.hi]};
    const uint64_t lm = kSpread[pr.lo], hm = kSpread[pr.hi];
    uint64_t mask = TransparentMask(e[3]);
    if (tall) mask &= lm | hm;
    Blend8(row, e[3], SelectCodes(colour[e[2] & SPR_GROUP], lm, hm), mask);
  }
  // Second pass: every sprite the first did not take, over everything.
  for (uint64_t left = on & ~table.behind; left;) {
    const int s = 63 - std::countl_zero(left);
    left &= ~(uint64_t(1) << s);
    const uint8_t* e = Vnes.spr_ram + 4 * s;
    if (!tall) SpriteDrawn[s] = 1;
    PlaneRow pr = SpriteRow(s, L, ctrl);
    if (e[2] & SPR_HFLIP) pr = {kReverse[pr.lo], kReverse[pr.hi]};
    const uint64_t lm = kSpread[pr.lo], hm = kSpread[pr.hi];
    Blend8(row, e[3], SelectCodes(colour[e[2] & SPR_GROUP], lm, hm), lm | hm);
  }
  return tall ? 0 : std::popcount(on);
}

}  // namespace

void refresh(int line) {
  uint8_t* vram = Vnes.vram;
  // Pixel value 0 of background groups 1-3 and sprite groups 1-3 shows the
  // backdrop.
  const uint8_t backdrop = vram[PALETTE];
  for (int g = 1; g < 4; ++g) vram[PALETTE + 4 * g] = vram[PALETTE_SPR + 4 * g] = backdrop;

  Vnes.line_scroll_x = Vnes.scroll_x;
  if (sprite_drawn_written) {
    memset(SpriteDrawn, 0, sizeof SpriteDrawn);
    sprite_drawn_written = false;
  }

  const uint8_t ctrl = Vnes.mem[SHADOW_CTRL];
  if (Vnes.sprite0_armed) Sprite0Test(line, ctrl);
  const bool in_range = line >= FIRST_DRAWN && line <= LAST_DRAWN;
  const bool drawn = in_range && FrameShown();
  const uint8_t mask = Vnes.mem[SHADOW_MASK];
  // A drawn background rewrites all of PixelTrans; otherwise it is all 0.
  if (drawn && (mask & MASK_BG)) {
    DrawBackground(line, ctrl);
  } else if (pixel_trans_written) {
    memset(PixelTrans, 0, sizeof PixelTrans);
    pixel_trans_written = false;
  }
  if (!in_range) return;

  int count = 0;
  if (drawn && (mask & MASK_SPR)) count = DrawSprites(line, ctrl);

  uint8_t& status = Vnes.mem[SHADOW_STATUS];
  if (count > MAX_SPRITES_8X8)
    status |= STAT_OVERFLOW;
  else
    status &= uint8_t(~STAT_OVERFLOW);
}
