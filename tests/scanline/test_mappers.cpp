// MMC1 and MMC3: bank switching, nametable arrangements, out-of-range banks
// on odd cartridge sizes, the MMC3 scanline counter and its IRQ.
//
// Cartridges come from INes(...).FillBanks(), so every slot can be traced
// back to the bank it shows by its address in the image.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scanline/front/video.h"
#include "scanline/front/vnes.h"
#include "host/headless.h"
#include "ines.h"
#include "scanline/mapper/mapper.h"
#include "support.h"

namespace {

void Load(const INes& cart) { ASSERT_EQ(LoadQuietly(cart.Bytes()), 0); }

INes Cart(int prg_pages, int chr_pages, int mapper) {
  return INes(prg_pages, chr_pages, mapper).FillBanks();
}

// 8 KB PRG bank shown by CPU slot `slot`, or -1 if the slot is not the
// start of a PRG bank of the image.
int PrgAt(int slot) {
  const uint8_t* p = Vnes.prg_page[slot];
  const uint8_t* base = Vnes.rom_image + 16;
  const uint8_t* end = chr_beg;  // PRG data ends where CHR starts
  if (p < base || p + 0x2000 > end || (p - base) % 0x2000) return -1;
  return int((p - base) / 0x2000);
}

// 1 KB CHR bank shown by PPU slot `slot`, or -1 if the slot is not the
// start of a CHR bank of the image.
int ChrAt(int slot) {
  const uint8_t* p = Vnes.ppu_page[slot];
  const uint8_t* end = Vnes.rom_image + Vnes.rom_size;
  if (p < chr_beg || p + 0x400 > end || (p - chr_beg) % 0x400) return -1;
  return int((p - chr_beg) / 0x400);
}

std::vector<int> PrgSlots() { return {PrgAt(4), PrgAt(5), PrgAt(6), PrgAt(7)}; }
std::vector<int> ChrSlots() {
  std::vector<int> v;
  for (int k = 0; k < 8; ++k) v.push_back(ChrAt(k));
  return v;
}

bool PatternRam() {
  for (int k = 0; k < 8; ++k)
    if (Vnes.ppu_page[k] != Vnes.vram + k * 0x400) return false;
  return true;
}

// Nametable slots 8-11 as offsets in the PPU memory image.
std::vector<long> Nametables() {
  std::vector<long> v;
  for (int k = 8; k < 12; ++k) v.push_back(long(Vnes.ppu_page[k] - Vnes.vram));
  return v;
}

const std::vector<long> NT_VERTICAL = {0x2000, 0x2400, 0x2000, 0x2400};
const std::vector<long> NT_HORIZONTAL = {0x2000, 0x2000, 0x2400, 0x2400};
const std::vector<long> NT_SCREEN_A = {0x2000, 0x2000, 0x2000, 0x2000};
const std::vector<long> NT_SCREEN_B = {0x2400, 0x2400, 0x2400, 0x2400};

// Every slot a mapper can point into the cartridge lies wholly in its part
// of the image.
void ExpectSlotsInside(const char* what) {
  for (int s = 4; s < 8; ++s) EXPECT_GE(PrgAt(s), 0) << what << " CPU slot " << s;
  if (!Vnes.chr_is_rom) return;
  for (int k = 0; k < 8; ++k) EXPECT_GE(ChrAt(k), 0) << what << " PPU slot " << k;
}

// ---------------------------------------------------------------- MMC1

struct Mmc1Case {
  const char* name;
  int ctrl, r3;
  std::vector<int> prg;       // banks at $8000, $A000, $C000, $E000
  uint8_t mode;               // Vnes.mirror_mode
  std::vector<long> nt;
  const char* out;            // printed by the two commits
};

TEST(Mmc1, ControlAndPrgRegisterSelectBanksAndNametables) {
  const char* K32 = "switching 32k\nswitching 32k\n";
  const Mmc1Case cases[] = {
      // 128 KB: 8 pages, 16 banks.
      {"16K switchable at $8000", 0x0E, 5, {10, 11, 14, 15}, 1, NT_VERTICAL, ""},
      {"16K fixed first page", 0x0A, 5, {0, 1, 10, 11}, 1, NT_VERTICAL, ""},
      {"16K horizontal", 0x0F, 2, {4, 5, 14, 15}, 2, NT_HORIZONTAL, ""},
      {"register 3 bit 4 ignored", 0x0E, 0x13, {6, 7, 14, 15}, 1, NT_VERTICAL, ""},
      {"32K ignores bit 0", 0x00, 5, {8, 9, 10, 11}, 3, NT_SCREEN_A, K32},
      {"32K one screen B", 0x01, 6, {12, 13, 14, 15}, 4, NT_SCREEN_B, K32},
      {"32K bank 0", 0x13, 0, {0, 1, 2, 3}, 2, NT_HORIZONTAL, K32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load(Cart(8, 4, 1));
    std::string out = Captured([&] {
      Mmc1Write(0x8000, c.ctrl);
      Mmc1Write(0xE000, c.r3);
    });
    EXPECT_EQ(MMC1_Reg[0], c.ctrl);
    EXPECT_EQ(MMC1_Reg[3], c.r3);
    EXPECT_EQ(PrgSlots(), c.prg);
    EXPECT_EQ(Vnes.mirror_mode, c.mode);
    EXPECT_EQ(Nametables(), c.nt);
    EXPECT_EQ(out, c.out);
  }
}

TEST(Mmc1, LoaderLayoutMatchesControl1F) {
  Load(Cart(8, 2, 1));
  EXPECT_EQ(PrgSlots(), (std::vector<int>{0, 1, 14, 15}));
  // Re-committing the power-on control changes nothing.
  EXPECT_EQ(ChrSlots(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  Mmc1Write(0x8000, 0x1F);
  EXPECT_EQ(PrgSlots(), (std::vector<int>{0, 1, 14, 15}));
}

TEST(Mmc1, FifthWriteAddressPicksTheRegister) {
  Load(Cart(8, 0, 1));
  // Bits 1, 1, 0, 0 at mixed addresses, the fifth bit (0) at $E000: register
  // 3 takes 3, the control keeps its power-on $1F.
  Wr6502(0x8000, 1);
  Wr6502(0xA000, 1);
  Wr6502(0xC000, 0);
  Wr6502(0x9FFF, 0);
  EXPECT_EQ(MMC1_Cnt, 4);
  Wr6502(0xE000, 0x7E);  // only bit 0 counts
  EXPECT_EQ(MMC1_Cnt, 0);
  EXPECT_EQ(MMC1_Reg[0], 0x1F);
  EXPECT_EQ(MMC1_Reg[3], 3);
  EXPECT_EQ(PrgSlots(), (std::vector<int>{6, 7, 14, 15}));
}

TEST(Mmc1, ResetWriteDiscardsBitsAndReappliesBanks) {
  Load(Cart(8, 0, 1));
  Mmc1Write(0xE000, 3);
  std::string out = Captured([] { Mmc1Write(0x8000, 0x00); });  // 32 KB mode
  EXPECT_EQ(out, "switching 32k\n");
  EXPECT_EQ(PrgSlots(), (std::vector<int>{4, 5, 6, 7}));

  Wr6502(0x8000, 1);
  Wr6502(0x8000, 1);
  // The reset goes to $A000: register 1 is re-committed with its own value,
  // yet the control gains bits 2-3 and every bank is laid out again.
  out = Captured([] { Wr6502(0xA000, 0x80); });
  EXPECT_EQ(out, "Reset mapper\n");
  EXPECT_EQ(MMC1_Reg[0], 0x0C);
  EXPECT_EQ(MMC1_Reg[1], 0);
  EXPECT_EQ(MMC1_Cnt, 0);
  EXPECT_EQ(MMC1_RegValue, 0);
  EXPECT_EQ(PrgSlots(), (std::vector<int>{6, 7, 14, 15}));
  EXPECT_EQ(Vnes.mirror_mode, 3);

  // The next value needs five fresh writes.
  Wr6502(0xE000, 1);
  Wr6502(0xE000, 0);
  Wr6502(0xE000, 1);
  EXPECT_EQ(MMC1_Reg[3], 3);
  Wr6502(0xE000, 0);
  Wr6502(0xE000, 0);
  EXPECT_EQ(MMC1_Reg[3], 5);
  EXPECT_EQ(PrgSlots(), (std::vector<int>{10, 11, 14, 15}));
}

struct OuterCase {
  const char* name;
  int prg_pages, chr_pages;
  int ctrl, r1, r2, r3;
  int select;                 // MMC1_PageSelect
  std::vector<int> prg;
};

TEST(Mmc1, OuterPrgOffsetOnLargeCartridges) {
  const OuterCase cases[] = {
      // 512 KB: register 1 bit 4 picks the half.
      {"512K 16K mode", 32, 0, 0x1F, 0x10, 0, 3, 0x10, {38, 39, 62, 63}},
      {"512K lower half", 32, 0, 0x1F, 0x00, 0, 3, 0x00, {6, 7, 62, 63}},
      {"512K fixed first page", 32, 0, 0x1B, 0x10, 0, 3, 0x10, {0, 1, 38, 39}},
      {"512K 32K mode", 32, 0, 0x02, 0x10, 0, 3, 0x10, {36, 37, 38, 39}},
      // 1024 KB: registers 1 and 2 with CHR 4 KB mode, else register 1 alone.
      {"1024K both bits", 64, 0, 0x1F, 0x10, 0x10, 3, 0x30, {102, 103, 126, 127}},
      {"1024K register 2 bit", 64, 0, 0x1F, 0x00, 0x10, 3, 0x20, {70, 71, 126, 127}},
      {"1024K 8K CHR mode", 64, 0, 0x0F, 0x10, 0x00, 3, 0x30, {102, 103, 126, 127}},
      {"1024K 8K CHR mode off", 64, 0, 0x0F, 0x00, 0x10, 3, 0x00, {6, 7, 126, 127}},
      // 256 KB PRG + 256 KB CHR is a 512 KB file with no second PRG half:
      // the offset wraps back into the PRG data.
      {"512K file, 256K PRG", 16, 32, 0x1F, 0x10, 0, 3, 0x00, {6, 7, 30, 31}},
      {"512K file, 256K PRG, 32K", 16, 32, 0x02, 0x10, 0, 3, 0x00, {4, 5, 6, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load(Cart(c.prg_pages, c.chr_pages, 1));
    Captured([&] {
      Mmc1Write(0xA000, c.r1);
      Mmc1Write(0xC000, c.r2);
      Mmc1Write(0x8000, c.ctrl);
      Mmc1Write(0xE000, c.r3);
    });
    EXPECT_EQ(MMC1_PageSelect, c.select);
    EXPECT_EQ(PrgSlots(), c.prg);
  }
}

struct ChrCase {
  const char* name;
  int ctrl, r1, r2;
  int r1_after, r2_after;
  std::vector<int> chr;
};

TEST(Mmc1, ChrBanksHalvedIntoRange) {
  // 4 CHR pages: eight 4 KB banks, 32 1 KB banks.
  const ChrCase cases[] = {
      {"4K mode", 0x1F, 2, 5, 2, 5, {8, 9, 10, 11, 20, 21, 22, 23}},
      {"13 halves to 6", 0x1F, 13, 0, 6, 0, {24, 25, 26, 27, 0, 1, 2, 3}},
      {"$1F halves to 7", 0x1F, 0x1F, 0x1F, 7, 7, {28, 29, 30, 31, 28, 29, 30, 31}},
      {"8K mode, odd start", 0x0F, 3, 6, 3, 6, {12, 13, 14, 15, 16, 17, 18, 19}},
      // The last 4 KB bank as an 8 KB window: its second half wraps to the
      // start of the CHR data.
      {"8K mode, last bank", 0x0F, 7, 0, 7, 0, {28, 29, 30, 31, 0, 1, 2, 3}},
      {"8K mode leaves register 2", 0x0F, 9, 0x1F, 4, 0x1F, {16, 17, 18, 19, 20, 21, 22, 23}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load(Cart(2, 4, 1));
    Mmc1Write(0x8000, c.ctrl);
    Mmc1Write(0xA000, c.r1);
    Mmc1Write(0xC000, c.r2);
    EXPECT_EQ(MMC1_Reg[1], c.r1_after);
    EXPECT_EQ(MMC1_Reg[2], c.r2_after);
    EXPECT_EQ(ChrSlots(), c.chr);
  }
}

TEST(Mmc1, PatternRamIgnoresChrRegisters) {
  Load(Cart(2, 0, 1));
  Mmc1Write(0x8000, 0x1F);
  Mmc1Write(0xA000, 0x1D);
  Mmc1Write(0xC000, 0x13);
  EXPECT_TRUE(PatternRam());
  EXPECT_EQ(MMC1_Reg[1], 0x1D);  // not halved either
  EXPECT_EQ(MMC1_Reg[2], 0x13);

  // A snapshot of another cartridge can claim CHR ROM here: the halving must
  // still end, and nothing is mapped.
  Vnes.chr_is_rom = 1;
  Mmc1Write(0xA000, 0x1F);
  Mmc1Write(0x8000, 0x0F);
  EXPECT_TRUE(PatternRam());
}

TEST(Mmc1, ForeignShiftStateIsRestarted) {
  Load(Cart(8, 0, 1));
  MMC1_Cnt = 200;  // from a snapshot file, not reachable by writes
  MMC1_RegValue = 0xFF;
  Mmc1Write(0xE000, 2);
  EXPECT_EQ(MMC1_Reg[3], 2);
  EXPECT_EQ(PrgSlots(), (std::vector<int>{4, 5, 14, 15}));
}

TEST(Mmc1, EveryBankStaysInsideOddSizedCartridges) {
  // 3 PRG pages, 3 CHR pages; also a single-page cartridge in 32 KB mode.
  struct Size { int prg, chr; };
  for (Size sz : {Size{3, 3}, Size{1, 1}, Size{5, 0}}) {
    Load(Cart(sz.prg, sz.chr, 1));
    const int ctrls[] = {0x00, 0x0B, 0x0F, 0x10, 0x1B, 0x1F};
    Captured([&] {
      for (int ctrl : ctrls) {
        Mmc1Write(0x8000, ctrl);
        for (int v = 0; v < 32; ++v) {
          Mmc1Write(0xE000, v);
          Mmc1Write(0xA000, v);
          Mmc1Write(0xC000, 31 - v);
          std::string what = "prg " + std::to_string(sz.prg) + " ctrl " + std::to_string(ctrl) +
                             " value " + std::to_string(v);
          ExpectSlotsInside(what.c_str());
        }
      }
    });
  }
  // Exact results where a power-of-two size wraps: page 12 of 8.
  Load(Cart(8, 0, 1));
  Mmc1Write(0xE000, 12);
  EXPECT_EQ(PrgAt(4), 8);
  // 32 KB bank 5 of a 3-page cartridge: only bank 0 (pages 0, 1) exists.
  Load(Cart(3, 0, 1));
  Captured([] {
    Mmc1Write(0x8000, 0x00);
    Mmc1Write(0xE000, 0x0A);
  });
  EXPECT_EQ(PrgSlots(), (std::vector<int>{0, 1, 2, 3}));
  // 16 KB page 4 of a 3-page cartridge: page 1.
  Mmc1Write(0x8000, 0x0F);
  Mmc1Write(0xE000, 4);
  EXPECT_EQ(PrgSlots(), (std::vector<int>{2, 3, 4, 5}));
}

// ---------------------------------------------------------------- MMC3

struct Mmc3Write {
  uint16_t addr;
  uint8_t value;
};

// Register writes from power-on, and the banks the slots then show.
struct Mmc3Case {
  const char* name;
  std::vector<Mmc3Write> writes;
  std::vector<int> banks;
};

// Each case on a fresh load of the cartridge; `slots` reads the banks.
void ExpectMmc3Banks(const INes& cart, const std::vector<Mmc3Case>& cases, std::vector<int> (*slots)()) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load(cart);
    for (const auto& w : c.writes) Wr6502(w.addr, w.value);
    EXPECT_EQ(slots(), c.banks);
  }
}

TEST(Mmc3, PrgBanksAndBit6Arrangement) {
  // 8 PRG pages: 16 banks of 8 KB.
  ExpectMmc3Banks(Cart(8, 2, 4), {
      {"power-on", {}, {0, 1, 14, 15}},
      {"r6 at $8000", {{0x8000, 0x06}, {0x8001, 3}}, {3, 1, 14, 15}},
      {"bit 6 waits for $8001", {{0x8000, 0x06}, {0x8001, 3}, {0x8000, 0x46}}, {3, 1, 14, 15}},
      {"bit 6 swaps", {{0x8000, 0x06}, {0x8001, 3}, {0x8000, 0x46}, {0x8001, 3}}, {14, 1, 3, 15}},
      {"r7 masked", {{0x8000, 0x07}, {0x8001, 0xFF}}, {0, 15, 14, 15}},
      {"r6 masked", {{0x8000, 0x06}, {0x8001, 0x25}}, {5, 1, 14, 15}},
      {"mirrors of the registers", {{0x9FFE, 0x47}, {0x9FFF, 9}}, {14, 9, 0, 15}},
  }, PrgSlots);
}

TEST(Mmc3, ChrBanksAndBit7Arrangement) {
  // 8 CHR pages: 64 banks of 1 KB.
  ExpectMmc3Banks(Cart(2, 8, 4), {
      {"power-on", {}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"r0 with bit 7", {{0x8000, 0x80}, {0x8001, 0x21}}, {4, 5, 6, 7, 0x21, 0x22, 2, 3}},
      {"r1 odd", {{0x8000, 0x01}, {0x8001, 7}}, {0, 1, 7, 8, 4, 5, 6, 7}},
      {"r2-r5", {{0x8000, 2}, {0x8001, 9}, {0x8000, 3}, {0x8001, 10},
                 {0x8000, 4}, {0x8001, 11}, {0x8000, 5}, {0x8001, 12}},
       {0, 1, 2, 3, 9, 10, 11, 12}},
      {"bit 7 waits for $8001", {{0x8000, 2}, {0x8001, 9}, {0x8000, 0x80}}, {0, 1, 2, 3, 9, 5, 6, 7}},
      {"bit 7 swaps back", {{0x8000, 0x85}, {0x8001, 40}, {0x8000, 0x02}, {0x8001, 41}},
       {0, 1, 2, 3, 41, 5, 6, 40}},
  }, ChrSlots);
}

TEST(Mmc3, PatternRamIgnoresChrRegisters) {
  Load(Cart(2, 0, 4));
  for (uint8_t r = 0; r < 6; ++r) {
    Wr6502(0x8000, uint8_t(0x80 | r));
    Wr6502(0x8001, 3);
  }
  EXPECT_TRUE(PatternRam());
  // Claimed CHR ROM without CHR data (a foreign snapshot): still nothing.
  Vnes.chr_is_rom = 1;
  for (uint8_t r = 0; r < 6; ++r) {
    Wr6502(0x8000, r);
    Wr6502(0x8001, 3);
  }
  MMC3_UpdateVROM();
  EXPECT_TRUE(PatternRam());
}

TEST(Mmc3, NametableArrangement) {
  Load(Cart(2, 1, 4));  // horizontal in the header: mode 2
  struct Step { uint8_t value; uint8_t mode; std::vector<long> nt; };
  const Step steps[] = {
      {0x00, 1, NT_VERTICAL},   {0x01, 2, NT_HORIZONTAL}, {0x40, 4, NT_SCREEN_B},
      {0x41, 4, NT_SCREEN_B},   {0xBE, 1, NT_VERTICAL},
  };
  for (const auto& s : steps) {
    Wr6502(0xA000, s.value);
    EXPECT_EQ(Vnes.mirror_mode, s.mode) << int(s.value);
    EXPECT_EQ(Nametables(), s.nt) << int(s.value);
  }
  // Writing the arrangement in force leaves the slots alone: a marker in
  // slot 8 survives.
  Vnes.ppu_page[8] = Vnes.vram + 0x2800;
  Wr6502(0xA000, 0x00);
  EXPECT_EQ(Vnes.ppu_page[8], Vnes.vram + 0x2800);
  Wr6502(0xA000, 0x01);
  EXPECT_EQ(Nametables(), NT_HORIZONTAL);

  Wr6502(0xA001, 0x80);
  EXPECT_EQ(SaveRAM, 0x80);
}

TEST(Mmc3, OutOfRangeBanksOnOddSizes) {
  // 3 PRG pages (6 banks) and 3 CHR pages (24 banks).
  Load(Cart(3, 3, 4));
  for (int v = 0; v < 256; ++v) {
    Wr6502(0x8000, 0x06);
    Wr6502(0x8001, uint8_t(v));
    // The 2P - 1 mask (5) already lands inside: banks 2 and 3 are unreachable.
    EXPECT_EQ(PrgSlots(), (std::vector<int>{v & 5, 1, 4, 5})) << v;
    for (uint8_t r = 0; r < 6; ++r) {
      Wr6502(0x8000, uint8_t((v & 1) ? 0xC0 | r : r));
      Wr6502(0x8001, uint8_t(v));
    }
    ExpectSlotsInside(std::to_string(v).c_str());
  }
  Load(Cart(3, 3, 4));
  Wr6502(0x8000, 0x00);
  Wr6502(0x8001, 23);  // 2 KB window from the last bank: second half wraps
  Wr6502(0x8000, 0x01);
  Wr6502(0x8001, 0xFF);
  Wr6502(0x8000, 0x02);
  Wr6502(0x8001, 30);
  EXPECT_EQ(ChrSlots(), (std::vector<int>{23, 0, 255 % 24, 256 % 24, 30 % 24, 5, 6, 7}));
}

TEST(Mmc3, StaleEntriesFallBackInsideTheImage) {
  // Entries the loader never set for this cartridge (it booted as another
  // mapper) must not put a slot outside the image.
  Load(Cart(2, 1, 1));
  Vnes.mapper = 4;
  MMC3_ROMPage[0] = MMC3_ROMPage[1] = nullptr;
  for (auto& e : MMC3_VROMPage) e = nullptr;
  Wr6502(0x8000, 0x07);
  Wr6502(0x8001, 2);
  Wr6502(0x8000, 0x03);
  Wr6502(0x8001, 6);
  EXPECT_EQ(PrgSlots(), (std::vector<int>{0, 2, 2, 3}));
  EXPECT_EQ(ChrSlots(), (std::vector<int>{0, 1, 2, 3, 4, 6, 6, 7}));
}

// ------------------------------------------------- MMC3 scanline counter

class Mmc3Counter : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loop6502 presents frames at line 243: it needs the (headless) window.
    if (!Vbuffer) Captured([] { InitDisplay(); });
  }
  void SetUp() override {
    Load(Cart(2, 1, 4));
    Vnes.mem[0x2001] = 0x08;  // background shown
  }
  // Runs Loop6502 for lines first..last of the current frame (the machine
  // must be at `first`) and returns the lines answered with an IRQ.
  static std::vector<int> IrqLines(int first, int last) {
    std::vector<int> lines;
    for (int line = first; line <= last; ++line) {
      EXPECT_EQ(Vnes.scanline, line);
      int code = Loop6502();
      if (code == 1) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(Mmc3Counter, ExpiresReloadsAndRaisesIrqWhenEnabled) {
  Wr6502(0xC001, 5);
  Wr6502(0xC000, 3);
  Wr6502(0xE001, 0);
  EXPECT_EQ(IrqLines(0, 1), std::vector<int>{});
  EXPECT_EQ(IRQ_Counter, 1);
  EXPECT_EQ(IrqLines(2, 2), std::vector<int>{2});
  EXPECT_EQ(IRQ_Counter, 5);
  EXPECT_EQ(IrqLines(3, 20), (std::vector<int>{7, 12, 17}));

  Wr6502(0xE000, 0);  // expiry goes on, silently
  EXPECT_EQ(IrqLines(21, 22), std::vector<int>{});
  EXPECT_EQ(IRQ_Counter, 5);
  Wr6502(0xE001, 0);
  std::vector<int> every5;
  for (int line = 27; line <= 242; line += 5) every5.push_back(line);
  EXPECT_EQ(IrqLines(23, 242), every5);
}

TEST_F(Mmc3Counter, EachFrameStartsFromTheReloadValue) {
  Wr6502(0xC001, 100);
  Wr6502(0xE001, 0);
  // Counter 0 after loading: nothing until line 243 reloads it.
  EXPECT_EQ(IrqLines(0, 262), std::vector<int>{});
  EXPECT_EQ(IRQ_Counter, 100);
  // Next frame: the 100th drawn line (line 99) and 100 lines later.
  EXPECT_EQ(IrqLines(0, 262), (std::vector<int>{99, 199}));
}

TEST_F(Mmc3Counter, HoldsWithRenderingOffOrAtZero) {
  Wr6502(0xC001, 7);
  Wr6502(0xC000, 4);
  Wr6502(0xE001, 0);
  Vnes.mem[0x2001] = 0x07;  // neither background nor sprites
  EXPECT_EQ(IrqLines(0, 242), std::vector<int>{});
  EXPECT_EQ(IRQ_Counter, 4);
  IrqLines(243, 243);
  EXPECT_EQ(IRQ_Counter, 7);
  IrqLines(244, 262);

  Vnes.mem[0x2001] = 0x10;  // sprites alone clock it too
  EXPECT_EQ(IrqLines(0, 13), (std::vector<int>{6, 13}));

  Wr6502(0xC000, 0);  // at 0 it stays at 0
  Wr6502(0xC001, 0);
  EXPECT_EQ(IrqLines(14, 262), std::vector<int>{});
  EXPECT_EQ(IRQ_Counter, 0);
}

// A tiny MMC3 cartridge: sets up the counter, optionally clears I, counts
// IRQs at $0010 and frames at $0011 (NMI).
INes IrqCart(bool cli) {
  INes c = Cart(2, 1, 4);
  std::vector<uint8_t> code = {
      0xA9, 0x08, 0x8D, 0x01, 0x20,  // LDA #$08 / STA $2001   background on
      0xA9, 0x0A, 0x8D, 0x01, 0xC0,  // LDA #10 / STA $C001    reload value
      0x8D, 0x00, 0xC0,              // STA $C000              counter
      0x8D, 0x01, 0xE0,              // STA $E001              IRQ on
      0xA9, 0x80, 0x8D, 0x00, 0x20,  // LDA #$80 / STA $2000   NMI on
      uint8_t(cli ? 0x58 : 0x78),    // CLI or SEI
      0x4C, 0x16, 0xE0,              // JMP *
  };
  c.Code(0xE000, code);
  c.Code(0xE100, {0xE6, 0x10, 0x40});  // IRQ: INC $10 / RTI
  c.Code(0xE200, {0xE6, 0x11, 0x40});  // NMI: INC $11 / RTI
  c.Vectors(0xE200, 0xE000, 0xE100);
  return c;
}

uint32_t stop_at_frame;
void StopAtFrame() {
  uint8_t* keys = Headless_Keys();
  keys[KEY_Q] = Vnes.frame_count >= stop_at_frame ? 1 : 0;
}

TEST_F(Mmc3Counter, IrqReachesTheCpuOnlyWithInterruptsEnabled) {
  struct Case { bool cli; int irqs; };
  for (Case c : {Case{true, 48}, Case{false, 0}}) {
    SCOPED_TRACE(c.cli ? "CLI" : "SEI");
    Load(IrqCart(c.cli));
    ASSERT_EQ(Vnes.cpu->pc, 0xE000);
    Vnes.frame_count = 0;
    stop_at_frame = 2;
    Headless_FrameHook = StopAtFrame;
    Run6502(Vnes.cpu);
    Headless_FrameHook = nullptr;
    Headless_Keys()[KEY_Q] = 0;
    EXPECT_EQ(Vnes.frame_count, 2u);
    EXPECT_EQ(Vnes.mem[0x11], 2);  // one NMI per frame either way
    // Counter 10: lines 9, 19, ..., 239 of each frame.
    EXPECT_EQ(Vnes.mem[0x10], c.irqs);
  }
}

// ------------------------------------------------- real cartridges

std::string RunCart(const std::string& rom, const std::string& dump, int frames) {
  std::string cmd = std::string(KORVANE_RUN) + " '" + rom + "' --frames " + std::to_string(frames) +
                    " --dump-mem '" + dump + "' > /dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  EXPECT_EQ(rc, 0) << cmd;
  return ReadText(dump);
}

TEST(MapperCartridges, Mmc1InstructionTestBoots) {
  std::string rom = std::string(SHARED_ROMS_DIR) + "/mappers/instr_test-v5-official_only-mapper1.nes";
  if (!FileExists(rom) || !FileExists(KORVANE_RUN)) GTEST_SKIP() << "cartridge or korvane-run absent";
  std::string mem = RunCart(rom, TempPath("mmc1_instr.mem"), 600);
  ASSERT_EQ(mem.size(), 0x10000u);
  // The cartridge switches its code in through MMC1 and reports at $6000.
  // Our PHP pushes B as held, which its first group rejects, so the sign of
  // life is a finished verdict naming that group, not a pass.
  EXPECT_EQ(mem.substr(0x6001, 3), "\xDE\xB0\x61");
  EXPECT_LT(uint8_t(mem[0x6000]), 0x80);
  EXPECT_NE(mem.find("01-basics", 0x6004), std::string::npos) << "text: " << mem.c_str() + 0x6004;
}

TEST(MapperCartridges, Mmc3ClockingTestRuns) {
  std::string rom = std::string(SHARED_ROMS_DIR) + "/mappers/mmc3_test_2-1-clocking-mapper4.nes";
  if (!FileExists(rom) || !FileExists(KORVANE_RUN)) GTEST_SKIP() << "cartridge or korvane-run absent";
  std::string mem = RunCart(rom, TempPath("mmc3_clock.mem"), 600);
  ASSERT_EQ(mem.size(), 0x10000u);
  // The test clocks the counter through PPU address line 12, which a
  // scanline-paced counter does not follow: it must finish with a verdict,
  // not necessarily a pass.
  EXPECT_EQ(mem.substr(0x6001, 3), "\xDE\xB0\x61");
  EXPECT_LT(uint8_t(mem[0x6000]), 0x80) << "text: " << mem.c_str() + 0x6004;
}

}  // namespace
