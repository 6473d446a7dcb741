// Files that once crashed the machine, or made it refuse a snapshot of its
// own, found by the fuzz targets (fuzz/): each is fed in as the target fed
// it.
#include <gtest/gtest.h>

#include <string>

#include "scanline/front/savestate.h"
#include "scanline/front/startup.h"
#include "scanline/front/vnes.h"
#include "ines.h"
#include "scanline/mapper/mapper.h"
#include "support.h"

namespace {

// A private working directory for snapshot files.
class RegressSnapshot : public testing::Test {
 protected:
  void TearDown() override { ResetMachine(); }
  ScratchDir scratch_{"regress.nes"};
};

}  // namespace

// A directory opens like a file and seeks to LONG_MAX: that size once went
// straight to malloc (an abort under AddressSanitizer, "Could not allocate
// memory" elsewhere). It is a file that cannot be read.
TEST(Regress, ADirectoryAsCartridgeIsAReadError) {
  ResetMachine();
  int code = 0;
  std::string out = Captured([&] { code = Open_ROM("/tmp"); });
  EXPECT_EQ(code, 3);
  EXPECT_NE(out.find("romsize 0\n\nError while reading, file corrupted\n"), std::string::npos) << out;
  EXPECT_EQ(Vnes.rom_image, nullptr);
}

// MMC1 on a 512 KB file that is mostly CHR ROM: the outer PRG offset $10
// wraps into the 12 PRG pages there are, to page 4. The snapshot loader once
// took only 0, $10, $20 and $30 and refused the machine's own snapshot.
TEST_F(RegressSnapshot, Mmc1OuterOffsetWrappedIntoFewPagesLoadsBack) {
  ASSERT_EQ(LoadBytes(INes(12, 40, 1).FillBanks().Bytes()), 0);
  ASSERT_EQ(Vnes.rom_kb, 512);
  Captured([] { Mmc1Write(0xA000, 0x10); });
  ASSERT_EQ(MMC1_PageSelect, 4);

  std::string out = Captured([] {
    SaveState(1);
    MMC1_PageSelect = 0;
    LoadState(1);
  });
  EXPECT_NE(out.find("Load ok\n"), std::string::npos) << out;
  EXPECT_EQ(MMC1_PageSelect, 4);
}
