// The two console models against the power-up and reset tables: the
// Famicom / top-loader (default), whose PPU takes register writes from
// power-on and is not reset by the button, and the front-loading NES
// (ConsoleConfig::warmup), whose PPU ignores $2000/$2001/$2005/$2006 until
// the end of the pre-render line after power-on and after reset.
#include <gtest/gtest.h>

#include "accurate/console.h"
#include "accurate/ppu.h"
#include "acc_support.h"
#include "ines.h"

namespace {

// At once from the reset vector, counting its boots in $00: $3F00 = the
// boot count, $2001 = $1E, $2000 = $80 ($2007 itself always works).
std::vector<uint8_t> EarlyWriter() {
  INes cart(1, 1, 0);
  cart.Code(0xC000, {
                        0xE6, 0x00,              // INC $00
                        0xA9, 0x3F, 0x8D, 0x06, 0x20,  // $2006 = $3F
                        0xA9, 0x00, 0x8D, 0x06, 0x20,  // $2006 = $00
                        0xA5, 0x00, 0x8D, 0x07, 0x20,  // $2007 = boots
                        0xA9, 0x1E, 0x8D, 0x01, 0x20,  // $2001 = $1E
                        0xA9, 0x80, 0x8D, 0x00, 0x20,  // $2000 = $80
                        0x4C, 0x1B, 0xC0,              // JMP *
                        0x40,                          // RTI (NMI)
                    });
  cart.Vectors(0xC01E, 0xC000, 0xC01E);
  return cart.Bytes();
}

struct Console {
  acc_test::Machine m;
  explicit Console(bool warmup) {
    m.c->config.warmup = warmup;
    std::string why;
    EXPECT_TRUE(m.Load(EarlyWriter(), why)) << why;
  }
  acc::Ppu& ppu() { return m.c->s.ppu; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) acc::ConsoleRunFrame(*m.c, 0, 0);
  }
};

TEST(AccConsoleModel, FamicomTakesWritesFromPowerOnAndResetLeavesThePpu) {
  Console r(false);
  r.Frames(1);
  EXPECT_EQ(r.ppu().palette[0], 1);
  EXPECT_EQ(r.ppu().mask, 0x1E);
  EXPECT_EQ(r.ppu().ctrl, 0x80);
  // The button reaches the CPU and the APU only: the PPU keeps its
  // registers and its place in the frame.
  r.Frames(2);
  const acc::Ppu before = r.ppu();
  acc::ConsoleReset(*r.m.c);
  EXPECT_EQ(r.ppu().ctrl, before.ctrl);
  EXPECT_EQ(r.ppu().mask, before.mask);
  EXPECT_EQ(r.ppu().t, before.t);
  EXPECT_EQ(r.ppu().line, before.line);
  EXPECT_EQ(r.ppu().dot, before.dot);
  EXPECT_FALSE(r.ppu().warming_up);
  r.Frames(1);
  EXPECT_EQ(r.ppu().palette[0], 2) << "the second boot's writes were lost";
}

TEST(AccConsoleModel, FrontLoaderIgnoresWritesAfterPowerOnAndReset) {
  Console r(true);
  r.Frames(1);
  // $2006, $2001 and $2000 ignored: $2007 wrote at v = 0, not the palette.
  EXPECT_NE(r.ppu().palette[0], 1);
  EXPECT_EQ(r.ppu().mask, 0);
  EXPECT_EQ(r.ppu().ctrl, 0);
  r.Frames(2);
  EXPECT_FALSE(r.ppu().warming_up) << "the pre-render line ends the warm-up";
  // Give the PPU something for the reset table to clear or keep.
  acc::PpuWriteReg(*r.m.c, 0, 0x80);
  acc::PpuWriteReg(*r.m.c, 3, 0x40);
  acc::PpuWriteReg(*r.m.c, 6, 0x23);
  acc::PpuWriteReg(*r.m.c, 6, 0x45);
  acc::PpuWriteReg(*r.m.c, 5, 0x07);
  const acc::Ppu before = r.ppu();
  acc::ConsoleReset(*r.m.c);
  // The reset table: PPUCTRL, PPUMASK, the latch, t, fine x and the read
  // buffer cleared; OAMADDR, v and the palette unchanged; the picture
  // restarts at the top.
  EXPECT_EQ(r.ppu().ctrl, 0);
  EXPECT_EQ(r.ppu().mask, 0);
  EXPECT_FALSE(r.ppu().w);
  EXPECT_EQ(r.ppu().t, 0);
  EXPECT_EQ(r.ppu().fine_x, 0);
  EXPECT_EQ(r.ppu().read_buffer, 0);
  EXPECT_EQ(r.ppu().oam_addr, 0x40);
  EXPECT_EQ(r.ppu().v, before.v);
  EXPECT_EQ(r.ppu().palette[0], before.palette[0]);
  EXPECT_EQ(r.ppu().line, 0);
  EXPECT_TRUE(r.ppu().warming_up);
  r.Frames(1);
  EXPECT_EQ(r.ppu().mask, 0) << "a write before the pre-render line's end was taken";
  EXPECT_NE(r.ppu().palette[0], 2);
}

}  // namespace
