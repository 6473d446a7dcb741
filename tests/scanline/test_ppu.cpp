// PPU ports $2000-$2007 and the video address space, driven the way the CPU
// reaches them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scanline/front/vnes.h"
#include "ines.h"
#include "scanline/ppu/ppu.h"
#include "support.h"

namespace {

// Loads a mapper-0 cartridge quietly: pattern RAM unless chr_pages is 1.
void LoadNrom(int chr_pages, uint8_t flags6 = 0) {
  INes cart(1, chr_pages);
  cart.flags6_low = flags6;
  for (size_t i = 0; i < cart.chr.size(); ++i) cart.chr[i] = uint8_t(i * 7);
  ASSERT_EQ(LoadQuietly(cart.Bytes()), 0);
}

void Port(uint16_t address, uint8_t value) { PPU_WritePort(address, value); }

void SetAddress(uint16_t a) {
  Port(0x2006, uint8_t(a >> 8));
  Port(0x2006, uint8_t(a));
}

class PpuPorts : public testing::Test {
 protected:
  void SetUp() override {
    LoadNrom(0);
  }
  void TearDown() override { ResetMachine(); }
};

TEST_F(PpuPorts, ScrollPairFollowsTheToggleAndStatusReadResetsIt) {
  Port(0x2005, 0x7D);
  EXPECT_EQ(Vnes.write_toggle, 0);
  Port(0x2005, 0xF5);  // above 239: no vertical scroll
  EXPECT_EQ(Vnes.scroll_x, 125);
  EXPECT_EQ(Vnes.scroll_y, 0);
  EXPECT_EQ(Vnes.write_toggle, 1);

  Port(0x3FFD, 0x10);  // a mirror of $2005
  Port(0x2005, 0xEF);
  EXPECT_EQ(Vnes.scroll_y, 239);

  Port(0x2005, 0x11);
  Vnes.mem[0x2002] = 0xD0;
  EXPECT_EQ(PPU_StatusRead(), 0xD0);
  EXPECT_EQ(Vnes.mem[0x2002], 0x50);  // only vertical blank falls
  EXPECT_EQ(Vnes.write_toggle, 1);
  Port(0x2005, 0x22);  // horizontal again after the read
  EXPECT_EQ(Vnes.scroll_x, 0x22);
  EXPECT_EQ(Vnes.scroll_y, 239);
}

TEST_F(PpuPorts, AddressWritesShiftAndReaimTheRenderer) {
  struct Case {
    uint8_t hi, lo;
    uint16_t addr;
    int32_t refresh;  // with $2000 last written as $91
    uint8_t scroll_x, line_y;
  };
  const Case cases[] = {
      {0x2B, 0xE7, 0x2BE7, 0x92, 56, 0},  // row 31, fine 2: 250 is past 239
      {0x12, 0x45, 0x1245, 0x90, 40, 145},
      {0x23, 0xC0, 0x23C0, 0x90, 0, 0},   // 240 is already past
      {0x37, 0xA3, 0x37A3, 0x91, 24, 235},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addr);
    Port(0x2000, 0x91);
    Vnes.write_toggle = 0;
    Vnes.scanline = 77;
    Vnes.scroll_y = 9;
    Port(0x2006, c.hi);
    Port(0x2006, c.lo);
    EXPECT_EQ(Vnes.ppu_addr, c.addr);
    EXPECT_EQ(refreshaddress2000tmp, c.refresh);
    EXPECT_EQ(refreshaddress2000, c.refresh);
    EXPECT_EQ(Vnes.scroll_x, c.scroll_x);
    EXPECT_EQ(Vnes.line_scroll_y, c.line_y);
    EXPECT_EQ(Vnes.scroll_line, 77);
    EXPECT_EQ(Vnes.scroll_y, 9);
    EXPECT_EQ(Vnes.write_toggle, 0);
  }
  // A single write moves the old low byte up; bits above 15 fall off.
  Port(0x2006, 0x55);
  EXPECT_EQ(Vnes.ppu_addr, 0xA355);
  // The shadow of $2000 is the whole byte, at $2000 for every mirror.
  Port(0x3FF8, 0x07);
  EXPECT_EQ(Vnes.mem[0x2000], 0x07);
  EXPECT_EQ(Vnes.mem[0x3FF8], 0);
  EXPECT_EQ(refreshaddress2000tmp, 0x07);
}

TEST_F(PpuPorts, DataReadsGoThroughTheBufferBelowThePalette) {
  Vnes.vram[0x2000] = 0xAA;  // horizontal arrangement: $2400 is the first page
  Vnes.vram[0x2001] = 0xBB;
  Vnes.vram[0x3F01] = 0x2C;
  lastPPUread = 0x99;
  SetAddress(0x2400);
  EXPECT_EQ(PPU_DataRead(), 0x99);
  EXPECT_EQ(PPU_DataRead(), 0xAA);
  EXPECT_EQ(PPU_DataRead(), 0xBB);
  EXPECT_EQ(Vnes.ppu_addr, 0x2403);

  Port(0x2000, CTRL_STEP32);
  SetAddress(0x2400);
  PPU_DataRead();
  EXPECT_EQ(Vnes.ppu_addr, 0x2420);

  SetAddress(0x3F01);
  EXPECT_EQ(PPU_DataRead(), 0x2C);
  EXPECT_EQ(lastPPUread, 0x2C);
  EXPECT_EQ(Vnes.ppu_addr, 0x3F01);
}

TEST_F(PpuPorts, DataWritesStepAndWrapTheAddress) {
  SetAddress(0x2005);
  Port(0x2007, 1);
  Port(0x2007, 2);
  EXPECT_EQ(Vnes.vram[0x2005], 1);
  EXPECT_EQ(Vnes.vram[0x2006], 2);
  Port(0x2000, CTRL_STEP32);
  Port(0x2007, 3);
  Port(0x2007, 4);
  EXPECT_EQ(Vnes.vram[0x2007], 3);
  EXPECT_EQ(Vnes.vram[0x2027], 4);
  Port(0x2000, 0);

  // Pattern RAM is writable; $3000-$3EFF is memory of its own.
  SetAddress(0x0123);
  Port(0x2007, 0x5A);
  EXPECT_EQ(Vnes.vram[0x0123], 0x5A);
  SetAddress(0x3005);
  Port(0x2007, 0x6B);
  EXPECT_EQ(Vnes.vram[0x3005], 0x6B);
  EXPECT_EQ(Vnes.vram[0x2005], 1);

  // Only 14 bits address the memory; the stored address keeps all 16.
  SetAddress(0x6C06);  // horizontal arrangement: $2C00 is the second page
  Port(0x2007, 0x77);
  EXPECT_EQ(Vnes.vram[0x2406], 0x77);
  EXPECT_EQ(Vnes.ppu_addr, 0x6C07);
  EXPECT_EQ(ReadPPU(0x6C06), 0x77);

  SetAddress(0xFFFF);
  Port(0x2007, 0x12);
  EXPECT_EQ(Vnes.ppu_addr, 0x0000);
  EXPECT_EQ(Vnes.vram[0x3F1F], 0x12);
}

TEST_F(PpuPorts, PaletteMirrorsEvery32BytesWithTheBackdropPair) {
  struct Case {
    uint16_t at;
    uint16_t changed[2];  // vram bytes that must take the value (0 = none)
  };
  const Case cases[] = {
      {0x3F00, {0x3F00, 0x3F10}}, {0x3F10, {0x3F00, 0x3F10}}, {0x3F25, {0x3F05, 0}},
      {0x3F20, {0x3F00, 0}},      {0x3F30, {0x3F10, 0}},      {0x3FFF, {0x3F1F, 0}},
      {0x3F14, {0x3F14, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    for (int i = 0; i < 32; ++i) Vnes.vram[0x3F00 + i] = 0;
    SetAddress(c.at);
    Port(0x2007, 0x21);
    for (int i = 0; i < 32; ++i) {
      uint16_t a = uint16_t(0x3F00 + i);
      bool want = a == c.changed[0] || a == c.changed[1];
      EXPECT_EQ(Vnes.vram[a], want ? 0x21 : 0) << std::hex << a;
    }
    EXPECT_EQ(ReadPPU(uint16_t(0x3F00 | ((c.at + 0x20) & 0xFF))), 0x21);  // and 32 bytes on
  }
}

TEST_F(PpuPorts, NametableArrangementsAsSeenThroughThePorts) {
  struct Case {
    uint8_t mode;
    uint8_t seen[4];  // what $2005, $2405, $2805, $2C05 read after writing 1..4 there
  };
  const Case cases[] = {
      {1, {3, 4, 3, 4}}, {2, {2, 2, 4, 4}}, {3, {4, 4, 4, 4}}, {4, {4, 4, 4, 4}}, {5, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    memset(Vnes.vram + 0x2000, 0, 0x1000);
    Vnes.mirror_mode = c.mode;
    InitMirroring();
    for (int k = 0; k < 4; ++k) {
      SetAddress(uint16_t(0x2005 + 0x400 * k));
      Port(0x2007, uint8_t(k + 1));
    }
    for (int k = 0; k < 4; ++k) {
      SetAddress(uint16_t(0x2005 + 0x400 * k));
      PPU_DataRead();
      EXPECT_EQ(PPU_DataRead(), c.seen[k]) << "table " << k;
    }
    if (c.mode == 3) {
      EXPECT_EQ(Vnes.vram[0x2005], 4);
    }
    if (c.mode == 4) {
      EXPECT_EQ(Vnes.vram[0x2405], 4);
    }
  }
}

TEST_F(PpuPorts, SpritePortWrapsAndReports) {
  Port(0x2003, 0xFF);
  std::string out = Captured([] {
    Port(0x2004, 0x42);
    Port(0x200C, 0x43);  // a mirror of $2004
  });
  EXPECT_EQ(out, "tam\ntam\n");
  EXPECT_EQ(Vnes.spr_ram[0xFF], 0x42);
  EXPECT_EQ(Vnes.spr_ram[0x00], 0x43);
  EXPECT_EQ(Vnes.mem[0x2003], 0x01);

  Vnes.mem[0x2002] = 0x80;
  Port(0x2002, 0x00);  // status is read-only
  EXPECT_EQ(Vnes.mem[0x2002], 0x80);
}

TEST(PpuPortsChrRom, PatternWritesAreRefused) {
  LoadNrom(1);
  ASSERT_EQ(Vnes.chr_is_rom, 1);
  ASSERT_TRUE(Vnes.mem[0x2002] & STAT_CHR_ROM);
  const uint8_t before = chr_beg[0x0123];

  SetAddress(0x0123);
  EXPECT_EQ(Captured([] { Port(0x2007, 5); }), "");
  EXPECT_EQ(chr_beg[0x0123], before);
  EXPECT_EQ(Vnes.ppu_addr, 0x0124);

  // A loaded state can lack status bit 4: then the refusal is reported.
  Vnes.mem[0x2002] = 0;
  Port(0x2000, 0x40);
  SetAddress(0x4123);
  EXPECT_EQ(Captured([] { Port(0x2007, 5); }),
            "Try to write ROM with value 5 at address is 4123 64\n");
  EXPECT_EQ(chr_beg[0x0123], before);
  EXPECT_EQ(Vnes.ppu_addr, 0x4124);
  Port(0x2000, 0x00);
  SetAddress(0x1FFF);
  EXPECT_EQ(Captured([] { Port(0x2007, 200); }),
            "Try to write ROM with value 200 at address is 1FFF 0\n");

  // Nametables stay writable.
  SetAddress(0x2000);
  EXPECT_EQ(Captured([] { Port(0x2007, 9); }), "");
  EXPECT_EQ(Vnes.vram[0x2000], 9);
  ResetMachine();
}

}  // namespace
