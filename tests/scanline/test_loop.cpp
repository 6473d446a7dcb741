// The scanline loop: frame structure, vertical blank and NMI, frame
// skipping, the quit key, the scanline counter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scanline/apu/apu.h"
#include "scanline/front/video.h"
#include "scanline/front/startup.h"
#include "scanline/front/vnes.h"
#include "host/headless.h"
#include "ines.h"
#include "scanline/mapper/mapper.h"
#include "support.h"

namespace {

class Loop : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadBytes(INes(1, 1, 4).Bytes()), 0);
    Captured(InitDisplay);
  }
  void TearDown() override {
    memset(Headless_Keys(), 0, KEY_COUNT);
    fskiprate = 1;
  }
  // Runs calls until the next frame start; returns the answers by line.
  std::vector<int> Frame() {
    std::vector<int> answers;
    do answers.push_back(Loop6502()); while (Vnes.scanline != 0);
    return answers;
  }
};

}  // namespace

TEST_F(Loop, AFrameIs263LinesWithOneNmiAtLine243) {
  Vnes.mem[0x2000] = 0x80;
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(CurrentCycle, 0);
    auto answers = Frame();
    ASSERT_EQ(answers.size(), 263u);
    for (int line = 0; line < 263; ++line) EXPECT_EQ(answers[line], line == 243 ? 2 : 0) << line;
    EXPECT_EQ(Vnes.frame_count, uint32_t(f + 1));
  }
  Vnes.mem[0x2000] = 0;
  for (int a : Frame()) EXPECT_EQ(a, 0);
}

TEST_F(Loop, VerticalBlankRisesAtLine243AndFallsAtFrameStart) {
  for (int line = 0; line < 243; ++line) Loop6502();
  EXPECT_EQ(Vnes.mem[0x2002] & 0x80, 0);
  EXPECT_EQ(CurrentCycle, 243 * 113);
  Loop6502();
  EXPECT_EQ(Vnes.mem[0x2002] & 0x80, 0x80);
  while (Vnes.scanline != 0) Loop6502();
  EXPECT_EQ(CurrentCycle, 0);
  Vnes.mem[0x2002] |= 0x40;
  Loop6502();
  EXPECT_EQ(Vnes.mem[0x2002] & 0xC0, 0);
}

TEST_F(Loop, BackgroundColourBitsAreReportedAtFrameStart) {
  auto out_of_frame = [&] { return Captured([&] { Frame(); }); };
  EXPECT_EQ(out_of_frame(), "");
  Vnes.mem[0x2001] = 0xA0;
  EXPECT_EQ(out_of_frame(), "Color for background : 5\n");
  Vnes.mem[0x2001] = 0;
}

// A frame shown is taken at line 243, which refills Vbuffer with the
// backdrop: row 0, which no line draws, loses its mark only then.
TEST_F(Loop, FrameSkippingShowsEveryNthFrame) {
  fskiprate = 3;
  constexpr uint8_t MARK = 0x01;
  uint64_t taken = 0;
  std::vector<uint64_t> shown;
  for (int f = 0; f < 7; ++f) {
    Vbuffer[0] = MARK;
    Frame();
    if (Vbuffer[0] != MARK) ++taken;
    shown.push_back(taken);
  }
  EXPECT_EQ(shown, (std::vector<uint64_t>{1, 1, 1, 2, 2, 2, 3}));
}

TEST_F(Loop, PresentationRefillsTheBackdrop) {
  Vnes.vram[0x3F00] = 0x21;
  Frame();
  for (int i = 0; i < VBUFFER_W * VBUFFER_H; i += 997) ASSERT_EQ(Vbuffer[i], 0x80 | 0x21);
}

TEST_F(Loop, QuitKeyStopsAtTheNextFrameStart) {
  Loop6502();
  Headless_Keys()[KEY_Q] = 1;
  while (Vnes.scanline != 0) EXPECT_NE(Loop6502(), 3);
  Vnes.mem[0x2002] = 0xC0;
  EXPECT_EQ(Loop6502(), 3);
  EXPECT_EQ(Vnes.scanline, 0);
  EXPECT_EQ(Vnes.mem[0x2002] & 0xC0, 0xC0);  // the rest of the frame start is not done
}

TEST_F(Loop, SignalQuitsLikeTheKey) {
  QuitRequested = 1;
  EXPECT_EQ(Loop6502(), 3);
  QuitRequested = 0;
  EXPECT_EQ(Loop6502(), 0);
}

TEST_F(Loop, ScanlineCounterFiresOnTheNthDrawnLine) {
  Vnes.mem[0x2001] = 0x08;
  IRQ_Counter_Initvalue = 5;
  IRQ_Counter = 5;
  IRQ_Enable = 1;
  auto answers = Frame();
  std::vector<int> irq_lines;
  for (int line = 0; line < 263; ++line)
    if (answers[line] == 1) irq_lines.push_back(line);
  // Expires on lines 4, 9, ... up to 242; reloaded at 243.
  ASSERT_FALSE(irq_lines.empty());
  EXPECT_EQ(irq_lines.front(), 4);
  EXPECT_EQ(irq_lines[1], 9);
  EXPECT_EQ(irq_lines.back(), 239);
  EXPECT_EQ(IRQ_Counter, 5);

  IRQ_Enable = 0;
  for (int a : Frame()) EXPECT_NE(a, 1);
  IRQ_Enable = 1;
  Vnes.mem[0x2001] = 0;
  IRQ_Counter = 2;
  for (int a : Frame()) EXPECT_NE(a, 1);
  // With a reload value of 0 the counter stops for good after line 243.
  IRQ_Counter_Initvalue = 0;
  Vnes.mem[0x2001] = 0x10;
  Frame();
  for (int a : Frame()) EXPECT_NE(a, 1);
}

TEST_F(Loop, SpriteZeroHitIsReportedOncePerFrame) {
  // Sprite 0 at Y = 100 with an opaque first row (CHR ROM byte).
  Vnes.spr_ram[0] = 100;
  Vnes.spr_ram[1] = 1;
  chr_beg[16] = 0x80;
  for (int line = 0; line <= 100; ++line) Loop6502();
  EXPECT_EQ(Vnes.mem[0x2002] & 0x40, 0);
  Loop6502();  // line 101 draws the sprite's first row
  EXPECT_EQ(Vnes.mem[0x2002] & 0x40, 0x40);
  EXPECT_EQ(Vnes.sprite0_armed, 0);
  Vnes.mem[0x2002] &= ~0x40;
  Loop6502();
  EXPECT_EQ(Vnes.mem[0x2002] & 0x40, 0);
}
