// The bundled demo: golden frame hashes and joypad masks through korvane-run;
// on the accurate machine in-process, the console's limit of eight sprites
// a line, the still sky and panel around the scrolling scene, and the boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "accurate/cartridge.h"
#include "accurate/console.h"
#include "process.h"
#include "support.h"

namespace {

const std::string Runner = KORVANE_RUN;
const std::string Demo = DEMO_NES;

constexpr uint8_t PAD_UP = 0x10, PAD_DOWN = 0x20, PAD_LEFT = 0x40, PAD_RIGHT = 0x80;
constexpr uint8_t SPRITE_OVERFLOW = 0x20;  // $2002 bit 5
constexpr uint8_t MASK_SPRITES = 0x10;     // $2001 bit 4

// The demo on the accurate machine, run frame by frame.
struct AccurateDemo {
  acc::Rom rom;
  std::unique_ptr<acc::Console> c = std::make_unique<acc::Console>();
  void Load() {
    const std::vector<uint8_t> file = ReadFile(Demo);
    std::string why;
    ASSERT_TRUE(acc::ParseRom(file.data(), file.size(), -1, rom, why)) << why;
    ASSERT_TRUE(acc::ConsoleLoad(*c, rom, why)) << why;
  }
  void Run(uint8_t pad1, uint8_t pad2) { acc::ConsoleRunFrame(*c, pad1, pad2); }
  uint16_t Pixel(int x, int y) const { return c->picture[y * acc::PICTURE_W + x]; }
  bool SameLine(const std::vector<uint16_t>& other, int y) const {
    return std::equal(c->picture + y * acc::PICTURE_W, c->picture + (y + 1) * acc::PICTURE_W,
                      other.begin() + y * acc::PICTURE_W);
  }
  std::vector<uint16_t> Picture() const { return {c->picture, c->picture + acc::PICTURE_W * acc::PICTURE_H}; }
};

}  // namespace

// Update deliberately when the demo or a machine's picture changes on purpose.
TEST(Demo, GoldenFrameHash) {
  const struct {
    const char* machine;
    const char* hash;
  } cases[] = {{"", "frame-hash=2F24B08F\n"}, {" -accurate", "frame-hash=72FB9BE0\n"}};
  for (const auto& c : cases) {
    auto r = RunProcess(Runner + " " + Demo + c.machine + " --frames 120 --hash", 30);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.hash), std::string::npos) << c.machine << "\n" << r.out;
  }
}

TEST(Demo, HeldButtonsReachBothPads) {
  const struct {
    const char* input;
    uint8_t pad1, pad2;
  } cases[] = {
      {"", 0x00, 0x00},
      {"10 01 00\n", 0x01, 0x00},
      {"# all of player 1, Left+Right of player 2\n5 FF C0\n", 0xFF, 0xC0},
      {"0 08 00\n20 00 80   # released at 20\n", 0x00, 0x80},
  };
  for (const auto& c : cases) {
    std::string in = TempPath("demo_input.txt"), mem = TempPath("demo_mem.bin");
    ASSERT_TRUE(WriteFile(in, c.input));
    auto r = RunProcess(Runner + " " + Demo + " --frames 40 --input " + in + " --dump-mem " + mem, 30);
    ASSERT_EQ(r.status, 0) << r.out;
    auto bytes = ReadFile(mem);
    ASSERT_EQ(bytes.size(), 65536u);
    EXPECT_EQ(bytes[0x10], c.pad1) << c.input;
    EXPECT_EQ(bytes[0x11], c.pad2) << c.input;
  }
}

TEST(Demo, InputFileErrorsAreReported) {
  std::string in = TempPath("bad_input.txt");
  ASSERT_TRUE(WriteFile(in, "10 1FF 00\n"));
  auto r = RunProcess(Runner + " " + Demo + " --input " + in + " 2>&1", 30);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("bad_input.txt:1: mask 1FF is above FF"), std::string::npos) << r.out;
}

// The worst case: both players always on the same lines (they start on the
// same line and move alike up and down), crossing each other sideways, from
// the top of the picture through the title and the split marker down over
// the panel. On every line of every frame drawn with sprites the sprite
// memory holds at most eight, and the console never raised its overflow
// flag.
TEST(Demo, NoLineHoldsMoreThanEightSprites) {
  AccurateDemo d;
  ASSERT_NO_FATAL_FAILURE(d.Load());
  int drawn = 0;
  for (int f = 0; f < 260; ++f) {
    // 60 frames up (to the top), then down to the bottom, p1 going right and
    // p2 left so that they meet half way.
    const uint8_t vertical = f < 60 ? PAD_UP : PAD_DOWN;
    const bool shown = d.c->s.ppu.mask & MASK_SPRITES;  // set before the frame: the power-up's memory is never shown
    d.Run(uint8_t(vertical | (f < 60 ? 0 : PAD_RIGHT)), uint8_t(vertical | (f < 60 ? 0 : PAD_LEFT)));
    if (!shown) continue;
    ++drawn;
    const uint8_t* oam = d.c->s.ppu.oam;
    for (int line = 1; line < acc::PICTURE_H; ++line) {
      int n = 0;
      for (int s = 0; s < 64; ++s) n += unsigned(line - 1 - oam[4 * s]) < 8u;  // 8x8: lines Y+1 to Y+8
      ASSERT_LE(n, 8) << "frame " << f << ", line " << line;
    }
    ASSERT_EQ(d.c->s.ppu.status & SPRITE_OVERFLOW, 0) << "sprite overflow at frame " << f;
  }
  EXPECT_GT(drawn, 250);
}

// Five frames apart the scene has scrolled five pixels, while the sky with
// the title above line 47 and the panel from line 187 down stand still.
TEST(Demo, SkyAndPanelStandStillWhileTheSceneScrolls) {
  AccurateDemo d;
  ASSERT_NO_FATAL_FAILURE(d.Load());
  for (int f = 0; f < 100; ++f) d.Run(0, 0);
  const std::vector<uint16_t> before = d.Picture();
  for (int f = 0; f < 5; ++f) d.Run(0, 0);
  for (int y = 0; y < 47; ++y) EXPECT_TRUE(d.SameLine(before, y)) << "sky line " << y;
  for (int y = 187; y < acc::PICTURE_H; ++y) EXPECT_TRUE(d.SameLine(before, y)) << "panel line " << y;
  int moved = 0;
  for (int y = 47; y < 187; ++y) moved += !d.SameLine(before, y);
  EXPECT_GT(moved, 60) << "the scene did not scroll";
}

// Box k of pad 1 (its pixel at 83 + 16k, 207) and of pad 2 (83 + 16k, 219)
// shows the button held, and only that box changes.
TEST(Demo, HeldButtonsLightTheirBoxes) {
  const uint8_t pad1 = 0x81, pad2 = 0x42;  // A + Right; B + Left
  AccurateDemo idle, held;
  ASSERT_NO_FATAL_FAILURE(idle.Load());
  ASSERT_NO_FATAL_FAILURE(held.Load());
  for (int f = 0; f < 30; ++f) {
    idle.Run(0, 0);
    held.Run(f < 20 ? 0 : pad1, f < 20 ? 0 : pad2);
  }
  const uint16_t off = idle.Pixel(83, 207), on = held.Pixel(83, 207);
  EXPECT_NE(off, on);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(idle.Pixel(83 + 16 * k, 207), off) << "pad 1 box " << k;
    EXPECT_EQ(idle.Pixel(83 + 16 * k, 219), off) << "pad 2 box " << k;
    EXPECT_EQ(held.Pixel(83 + 16 * k, 207), (pad1 >> k & 1) ? on : off) << "pad 1 box " << k;
    EXPECT_EQ(held.Pixel(83 + 16 * k, 219), (pad2 >> k & 1) ? on : off) << "pad 2 box " << k;
  }
  for (int y = 187; y < acc::PICTURE_H; ++y) {
    if (y == 204 || y == 216) y += 7;  // the boxes' lines
    EXPECT_TRUE(held.SameLine(idle.Picture(), y)) << "panel line " << y;
  }
}
