// CPU address space: RAM mirrors, shadows, joypads, sprite DMA, plain
// memory, the mapper-2 switch.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "scanline/apu/apu.h"
#include "scanline/front/keyboard.h"
#include "scanline/front/vnes.h"
#include "ines.h"
#include "support.h"

namespace {

class Bus : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadBytes(INes(2, 1, 0).FillBanks().Bytes()), 0);
  }
  void TearDown() override { memset(JoyPadMask, 0, sizeof JoyPadMask); }
};

}  // namespace

TEST_F(Bus, WorkRamIsMirroredFourTimes) {
  Wr6502(0x0005, 0x5A);
  for (uint16_t a : {0x0805, 0x1005, 0x1805}) EXPECT_EQ(Rd6502(a), 0x5A) << a;
  std::string out = Captured([] { EXPECT_EQ(Op6502(0x1805), 0x5A); });
  EXPECT_EQ(out, "");
  Wr6502(0x1FFF, 0x77);
  EXPECT_EQ(Vnes.mem[0x07FF], 0x77);
}

TEST_F(Bus, CartridgeRomThroughSlots) {
  EXPECT_EQ(Rd6502(0x8000), 0);
  EXPECT_EQ(Rd6502(0xA000), 1);
  EXPECT_EQ(Rd6502(0xC000), 2);
  EXPECT_EQ(Op6502(0xFFFF), 3);
  Wr6502(0x8000, 0x99);  // mapper 0 ignores ROM writes
  EXPECT_EQ(Rd6502(0x8000), 0);
}

TEST_F(Bus, PlainMemoryAndFetchDiagnostic) {
  Wr6502(0x6123, 0x42);
  Wr6502(0x5000, 0x43);
  EXPECT_EQ(Rd6502(0x6123), 0x42);
  EXPECT_EQ(Rd6502(0x5000), 0x43);
  std::string out = Captured([] { EXPECT_EQ(Op6502(0x6123), 0x42); });
  EXPECT_EQ(out, "ghfdkhguksdhgkjsdghsk 6123\n");
}

TEST_F(Bus, SoundRegistersAreNotShadowed) {
  Wr6502(0x4000, 0x3F);
  EXPECT_EQ(Rd6502(0x4000), 0);
  apu_ctrl = 0x03;
  EXPECT_EQ(Rd6502(0x4015), 0x03);
  apu_ctrl = 0;
}

TEST_F(Bus, StatusReadsOnEveryPortButData) {
  for (uint16_t a : {0x2002, 0x3FFA, 0x2000, 0x2001, 0x2003, 0x2004, 0x2005, 0x2006}) {
    Vnes.mem[0x2002] |= 0x80;
    Vnes.write_toggle = 0;
    EXPECT_EQ(Rd6502(a) & 0x80, 0x80) << std::hex << a;
    EXPECT_EQ(Rd6502(a) & 0x80, 0) << std::hex << a;
    EXPECT_EQ(Vnes.write_toggle, 1);
  }
  uint8_t before = Vnes.mem[0x2002];
  Wr6502(0x2002, 0xFF);
  Wr6502(0x3FFA, 0xFF);
  EXPECT_EQ(Vnes.mem[0x2002], before);
}

TEST_F(Bus, JoypadShiftsOutTheMaskWithBit6) {
  JoyPadMask[0] = BTN_A | BTN_START | BTN_RIGHT;
  JoyPadMask[1] = BTN_B;
  Wr6502(0x4016, 1);
  Wr6502(0x4016, 0);
  const uint8_t expect1[9] = {0x41, 0x40, 0x40, 0x41, 0x40, 0x40, 0x40, 0x41, 0x41};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Rd6502(0x4016), expect1[i]) << i;
  EXPECT_EQ(Vnes.mem[0x4016], 0x41);
  Wr6502(0x4017, 1);
  Wr6502(0x4017, 0);
  EXPECT_EQ(Rd6502(0x4017), 0x40);
  EXPECT_EQ(Rd6502(0x4017), 0x41);
}

TEST_F(Bus, StrobeRestartsOnlyOnOneThenZero) {
  JoyPadMask[0] = BTN_B;  // bit 1
  Wr6502(0x4016, 1);
  Wr6502(0x4016, 0);
  EXPECT_EQ(Rd6502(0x4016), 0x40);  // bit 0
  Wr6502(0x4016, 1);
  EXPECT_EQ(Rd6502(0x4016), 0x41);  // bit 1: the read replaced the shadow
  Wr6502(0x4016, 0);
  EXPECT_EQ(Rd6502(0x4016), 0x40);  // bit 2, no restart
  EXPECT_EQ(Vnes.pad1_bit, 3);
}

TEST_F(Bus, SpriteDmaCopiesAPageFromIndexZero) {
  for (int i = 0; i < 256; ++i) Vnes.mem[0x200 + i] = uint8_t(i ^ 0x5A);
  Vnes.mem[0x2003] = 0x80;
  Wr6502(0x4014, 0x02);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(Vnes.spr_ram[i], uint8_t(i ^ 0x5A)) << i;
  EXPECT_EQ(Vnes.mem[0x2003], 0x80);
  // A DMA from the cartridge reads through the slots.
  Wr6502(0x4014, 0xC0);
  EXPECT_EQ(Vnes.spr_ram[0], 2);
}

TEST(Mapper2, SwitchesTheLowWindowAndHalvesLargeBanks) {
  ASSERT_EQ(LoadBytes(INes(8, 0, 2).FillBanks().Bytes()), 0);
  EXPECT_EQ(Rd6502(0xC000), 14);
  std::string out = Captured([] { Wr6502(0xC000, 3); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(Rd6502(0x8000), 6);
  EXPECT_EQ(Rd6502(0xA000), 7);
  EXPECT_EQ(Rd6502(0xC000), 14);
  // The switch waits for a character on stdin; give it an empty one.
  ASSERT_NE(freopen("/dev/null", "r", stdin), nullptr);
  out = Captured([] { Wr6502(0x8000, 8); });
  EXPECT_EQ(out, "\n ************************* 4 at address 32768\n");
  EXPECT_EQ(Rd6502(0x8000), 8);
  Captured([] { Wr6502(0x8000, 0xFF); });
  EXPECT_EQ(Rd6502(0x8000), 14);
}

TEST(Mapper2, OddPageCountsStayInsideTheImage) {
  ASSERT_NE(freopen("/dev/null", "r", stdin), nullptr);
  ASSERT_EQ(LoadBytes(INes(3, 0, 2).FillBanks().Bytes()), 0);
  Captured([] { Wr6502(0x8000, 0x7F); });  // 127 -> 63 -> ... -> 1
  EXPECT_EQ(Rd6502(0x8000), 2);
  Captured([] { Wr6502(0x8000, 2); });
  EXPECT_EQ(Rd6502(0xBFFF), 5);
}
