// Save states: file names, the byte layout, round trips through korvane-run
// for every mapper, hostile files that must leave the machine untouched,
// saves that fail without harming the previous snapshot, and the scanline
// machine's whole snapshot, which replays the frames and the sound after it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "scanline/apu/apu.h"
#include "interface/machine.h"
#include "scanline/front/savestate.h"
#include "scanline/front/startup.h"
#include "scanline/front/vnes.h"
#include "host/headless.h"
#include "host/host.h"
#include "program/image_out.h"
#include "ines.h"
#include "scanline/mapper/cart.h"
#include "scanline/mapper/mapper.h"
#include "process.h"
#include "state_carts.h"
#include "support.h"

namespace {

// ---------------------------------------------------------------------------
// Test cartridges: a program that changes memory, the picture and the
// mapper's banks every frame, and mixes joypad 1's A button into RAM.
// ---------------------------------------------------------------------------

INes TickerCart(int mapper, int prg_pages, int chr_pages) {
  INes cart(prg_pages, chr_pages, mapper);
  cart.FillBanks();

  Asm reset(RESET_AT);
  StartUp(reset);
  // 256 bytes of pattern RAM (dropped quietly on CHR ROM).
  reset.LdaI(0).Sta(0x2006).Sta(0x2006).B({0xA2, 0x00});
  const uint16_t fill = reset.Here();
  reset.B({0x8A}).Sta(0x2007).B({0xE8}).Bne(fill);  // TXA; STA; INX; BNE
  reset.LdaI(0x80).Sta(0x2000).LdaI(0x1E).Sta(0x2001);
  reset.Jmp(reset.Here());

  Asm nmi(NMI_AT);
  nmi.IncZ(ZP_FRAMES).Lda(0x2002);
  nmi.LdaI(0x21).Sta(0x2006).LdaZ(ZP_FRAMES).Sta(0x2006).LdaZ(ZP_FRAMES).AndI(0x0F).Sta(0x2007);
  nmi.LdaI(0).Sta(0x2005).Sta(0x2005);
  nmi.LdaI(1).Sta(0x4016).LdaI(0).Sta(0x4016).Lda(0x4016).AdcZ(ZP_PAD).StaZ(ZP_PAD);
  Asm irq(IRQ_AT);
  switch (mapper) {
    case 1:
      nmi.LdaZ(ZP_FRAMES).AndI(3).Mmc1Write(0xE000);
      nmi.LdaZ(ZP_FRAMES).AndI(3).Mmc1Write(0xA000);
      nmi.LdaZ(ZP_FRAMES).Lsr().AndI(3).Mmc1Write(0xC000);
      nmi.Lda(0x8000).StaZ(ZP_BANK);
      break;
    case 2:
      nmi.LdaZ(ZP_FRAMES).AndI(3).Sta(0x8000).Lda(0x8000).StaZ(ZP_BANK);
      break;
    case 4:
      nmi.LdaI(6).Sta(0x8000).LdaZ(ZP_FRAMES).AndI(3).Sta(0x8001);
      nmi.LdaI(0).Sta(0x8000).LdaZ(ZP_FRAMES).AndI(0x0E).Sta(0x8001);
      nmi.LdaI(3).Sta(0x8000).LdaZ(ZP_FRAMES).AndI(0x0F).Sta(0x8001);
      nmi.Lda(0x8000).StaZ(ZP_BANK);
      nmi.LdaI(64).Sta(0xC000).Sta(0xC001).Sta(0xE001);
      // Two IRQs a frame; each flips the nametable arrangement.
      irq.IncZ(ZP_IRQS).LdaZ(ZP_IRQS).AndI(1).Sta(0xA000);
      break;
    default:
      break;
  }
  nmi.LdaI(0x80).Sta(0x2000).Rti();
  irq.Rti();
  cart.Code(RESET_AT, reset.b).Code(NMI_AT, nmi.b).Code(IRQ_AT, irq.b);
  cart.Vectors(NMI_AT, RESET_AT, IRQ_AT);
  return cart;
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

// Names in the current directory that a save may have left behind.
std::vector<std::string> StrayFiles() {
  std::vector<std::string> found;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d))
      if (strstr(e->d_name, ".tmp")) found.push_back(e->d_name);
    closedir(d);
  }
  return found;
}

void PutBE(std::vector<uint8_t>& f, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) f[at + i] = uint8_t(v >> (8 * (bytes - 1 - i)));
}

uint32_t GetBE(const std::vector<uint8_t>& f, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | f[at + i];
  return v;
}

// Offsets in a file with the standard 19-byte identification.
constexpr size_t OFF_CPU = 20, OFF_MEM = 56, OFF_VRAM = 65592, OFF_SPR = 81976;
constexpr size_t OFF_CPU_SLOTS = 82232, OFF_PPU_SLOTS = 82264, OFF_MAPPER = 82328;
constexpr size_t OFF_SCAN = 82329, OFF_PART = 82357;

// Everything a load may change, to compare before and after.
struct MachineCopy {
  VnesRecord rec;
  Cpu6502 cpu;
  std::vector<uint8_t> mem, vram, spr;
  int32_t mmc1[7];
  uint8_t r8000;
  uint8_t* rom_page[2];
  uint8_t* vrom_page[8];

  static MachineCopy Take() {
    MachineCopy m;
    memcpy(&m.rec, &Vnes, sizeof Vnes);
    m.cpu = *Vnes.cpu;
    m.mem.assign(Vnes.mem, Vnes.mem + 0x10000);
    m.vram.assign(Vnes.vram, Vnes.vram + 0x4000);
    m.spr.assign(Vnes.spr_ram, Vnes.spr_ram + 0x100);
    const int32_t mmc1[7] = {MMC1_Reg[0], MMC1_Reg[1], MMC1_Reg[2], MMC1_Reg[3],
                             MMC1_RegValue, MMC1_Cnt, MMC1_PageSelect};
    memcpy(m.mmc1, mmc1, sizeof mmc1);
    m.r8000 = MMC3_R8000;
    memcpy(m.rom_page, MMC3_ROMPage, sizeof m.rom_page);
    memcpy(m.vrom_page, MMC3_VROMPage, sizeof m.vrom_page);
    return m;
  }
  // First difference, or "" when equal.
  std::string Diff(const MachineCopy& o) const {
    if (memcmp(&rec, &o.rec, sizeof rec)) return "Vnes record (slots, scan state)";
    if (memcmp(&cpu, &o.cpu, sizeof cpu)) return "CPU record";
    if (mem != o.mem) return "mem";
    if (vram != o.vram) return "vram";
    if (spr != o.spr) return "spr_ram";
    if (memcmp(mmc1, o.mmc1, sizeof mmc1)) return "MMC1 state";
    if (r8000 != o.r8000 || memcmp(rom_page, o.rom_page, sizeof rom_page) ||
        memcmp(vrom_page, o.vrom_page, sizeof vrom_page))
      return "MMC3 state";
    return "";
  }
};

std::string Save(int slot) {
  return Captured([&] { SaveState(slot); });
}
std::string Load(int slot) {
  return Captured([&] { LoadState(slot); });
}

// Runs each test in a fresh temporary directory as the working directory,
// with the cartridge path "cart.nes" (snapshots cart1.SAV ... cart9.SAV).
class SaveStateTest : public testing::Test {
 protected:
  void TearDown() override { ResetMachine(); }

  void Boot(const INes& cart) { ASSERT_EQ(LoadQuietly(cart.Bytes()), 0); }

  // Moves every part of the machine a load restores away from its state.
  void Disturb() {
    Vnes.cpu->acc ^= 0x5A;
    Vnes.cpu->pc ^= 0x1234;
    Vnes.mem[0x0042] ^= 0xFF;
    Vnes.mem[0x6000] ^= 0xFF;
    Vnes.vram[0x2345] ^= 0xFF;
    Vnes.spr_ram[7] ^= 0xFF;
    Vnes.scroll_x ^= 0x33;
    Vnes.frame_count += 1000;
    Vnes.ppu_page[8] = Vnes.vram + 0x2C00;
    if (Vnes.mapper == 4) {
      MMC3_Access(0x8000, 0x86);
      MMC3_Access(0x8001, 3);
      MMC3_Access(0x8000, 0x02);
      MMC3_Access(0x8001, 9);
    }
    if (Vnes.mapper == 1) {
      for (int i = 0; i < 3; ++i) MMC1_Access(0xE000, 1);  // three bits into the port
      MMC1_Reg[0] ^= 0x01;
    }
  }

  // Saves slot 5 and moves the machine on; answers the saved file.
  std::vector<uint8_t> SaveThenDisturb() {
    Save(5);
    std::vector<uint8_t> file = ReadFile("cart5.SAV");
    Disturb();
    return file;
  }

  ScratchDir scratch_{"cart.nes"};
};

// ---------------------------------------------------------------------------
// File names
// ---------------------------------------------------------------------------

TEST(StateFileName, BaseNameWithoutExtensionThenDigitAndSav) {
  struct Case {
    const char* path;
    int slot;
    const char* name;
  };
  const Case cases[] = {
      {"roms/Game.nes", 3, "Game3.SAV"},
      {"C:\\nes\\Game.nes", 3, "Game3.SAV"},
      {"Game", 3, "Game3.SAV"},
      {"old.dir/Game", 3, "Game3.SAV"},
      {"/abs/dir/Game.nes", 1, "Game1.SAV"},
      {"Game.tar.nes", 9, "Game.tar9.SAV"},
      {".nes", 3, "3.SAV"},
      {"dir/.hidden", 2, "2.SAV"},
      {"dir/.cfg.nes", 2, ".cfg2.SAV"},
      {"a\\b/c.d\\e.nes", 4, "c.d\\e4.SAV"},  // '/' wins over a later '\\'
      {"dir.x\\Game", 5, "Game5.SAV"},
      {"dir/", 6, "6.SAV"},
      {"Game.nes", 10, "Game0.SAV"},
      {"Game.nes", 12, "Game2.SAV"},
  };
  for (const Case& c : cases) {
    char out[STATE_NAME_SIZE];
    ASSERT_TRUE(StateFileName(c.path, c.slot, out)) << c.path;
    EXPECT_STREQ(out, c.name) << c.path << " slot " << c.slot;
  }
}

TEST(StateFileName, LongestPathsFitOrAreRefused) {
  char out[STATE_NAME_SIZE];
  // 250 characters of base name + digit + ".SAV" + zero byte = 256.
  std::string fits = std::string(250, 'g') + ".nes";
  ASSERT_EQ(fits.size(), 254u);
  ASSERT_TRUE(StateFileName(fits.c_str(), 1, out));
  EXPECT_EQ(std::string(out), std::string(250, 'g') + "1.SAV");

  std::string too_long(254, 'g');
  EXPECT_FALSE(StateFileName(too_long.c_str(), 1, out));
  std::string in_dir = "dir/" + std::string(250, 'g');
  EXPECT_TRUE(StateFileName(in_dir.c_str(), 1, out));
}

TEST_F(SaveStateTest, NameThatDoesNotFitIsRefusedBothWays) {
  Boot(INes(1, 0, 0));
  memset(CurrentROMFile, 'g', 254);
  CurrentROMFile[254] = 0;
  EXPECT_EQ(Save(1), "Cannot save state\n");
  EXPECT_EQ(Load(1), "Cannot load state\n");
}

// ---------------------------------------------------------------------------
// Byte layout
// ---------------------------------------------------------------------------

TEST_F(SaveStateTest, FileLayoutIsBigEndianFieldByField) {
  Boot(INes(2, 2, 4).FillBanks());
  Cpu6502& c = *Vnes.cpu;
  c.acc = 0x11; c.status = 0xA5; c.x = 0x22; c.y = 0x33; c.sp = 0xFD; c.pad5 = 0x5F;
  c.pc = 0xABCD; c.cycles_left = -3; c.pending_int = 1; c.int_deferred = 0;
  c.pad18[0] = 0x18; c.pad18[1] = 0x19; c.saved_cycles = 0x12345678; c.tag = 0xCAFEF00D;
  c.warn_unknown = 1; c.pad29[2] = 0x1F; c.reserved[0] = 0x20; c.reserved[3] = 0x23;
  Vnes.mem[0x0123] = 0x77; Vnes.mem[0xFFFF] = 0x78;
  Vnes.vram[0x3F00] = 0x0F; Vnes.spr_ram[255] = 0x99;
  Vnes.ppu_addr = 0x2345; Vnes.scroll_x = 0x44; Vnes.scanline = 0x0102;
  Vnes.mirror_mode = 4; Vnes.frame_count = 0x0A0B0C0D;
  MMC3_Access(0x8000, 0x07);
  MMC3_Access(0x8001, 2);   // R7: PRG bank 2
  MMC3_Access(0x8000, 0x05);
  MMC3_Access(0x8001, 13);  // R5: CHR bank 13 for entry 7
  Save(1);

  std::vector<uint8_t> f = ReadFile("cart1.SAV");
  ASSERT_EQ(f.size(), 82368u);
  EXPECT_EQ(f[0], 19);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&f[1]), 19), std::string("Pyxo Save State V1", 19));

  const std::vector<uint8_t> cpu_bytes = {0x11, 0xA5, 0x22, 0x33, 0xFD, 0x5F, 0xAB, 0xCD, 0, 0, 0, 113,
                                          0xFF, 0xFF, 0xFF, 0xFD, 1, 0, 0x18, 0x19, 0x12, 0x34, 0x56, 0x78,
                                          0xCA, 0xFE, 0xF0, 0x0D, 1, 0, 0, 0x1F, 0x20, 0, 0, 0x23};
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + OFF_CPU, f.begin() + OFF_MEM), cpu_bytes);

  EXPECT_EQ(f[OFF_MEM + 0x0123], 0x77);
  EXPECT_EQ(f[OFF_MEM + 0xFFFF], 0x78);
  EXPECT_EQ(f[OFF_VRAM + 0x3F00], 0x0F);
  EXPECT_EQ(f[OFF_SPR + 255], 0x99);

  // Bank references: 1 = CPU memory image, 2 = PPU memory image, 3 = cartridge image.
  EXPECT_EQ(GetBE(f, OFF_CPU_SLOTS + 4 * 0, 4), 0x01000000u);
  EXPECT_EQ(GetBE(f, OFF_CPU_SLOTS + 4 * 3, 4), 0x01006000u);
  EXPECT_EQ(GetBE(f, OFF_CPU_SLOTS + 4 * 4, 4), 0x03000010u);           // bank 0
  EXPECT_EQ(GetBE(f, OFF_CPU_SLOTS + 4 * 5, 4), 0x03000010u + 0x4000);  // bank 2 (R7)
  EXPECT_EQ(GetBE(f, OFF_CPU_SLOTS + 4 * 7, 4), 0x03000010u + 0x6000);  // bank 3
  const uint32_t chr = 0x03000010u + 0x8000;
  EXPECT_EQ(GetBE(f, OFF_PPU_SLOTS + 4 * 0, 4), chr);
  EXPECT_EQ(GetBE(f, OFF_PPU_SLOTS + 4 * 6, 4), chr + 6 * 0x400);
  EXPECT_EQ(GetBE(f, OFF_PPU_SLOTS + 4 * 8, 4), 0x02002000u);
  EXPECT_EQ(GetBE(f, OFF_PPU_SLOTS + 4 * 15, 4), 0x02003C00u);

  EXPECT_EQ(f[OFF_MAPPER], 4);
  const std::vector<uint8_t> scan = {1, 0, 0x23, 0x45, 1, 0x44, 0, 0, 0x01, 0x02, 0, 0, 0, 0,
                                     0, 0, 1, 4, 0, 0, 0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 0, 48};
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + OFF_SCAN, f.begin() + OFF_PART), scan);
  const std::vector<uint8_t> part = {0x05, 0, 2, 0, 1, 2, 3, 4, 5, 6, 13};
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + OFF_PART, f.end()), part);
}

TEST_F(SaveStateTest, Mmc1PartAndFileSizesPerMapper) {
  Boot(INes(4, 2, 1).FillBanks());
  MMC1_PageSelect = 0x10;  // as a larger board would leave it
  MMC1_Access(0x8000, 1);
  MMC1_Access(0x8000, 0);   // two bits received: RegValue = 1, Cnt = 2
  MMC1_Reg[0] = 0x1E;
  Save(1);
  std::vector<uint8_t> f = ReadFile("cart1.SAV");
  ASSERT_EQ(f.size(), 82365u);
  EXPECT_EQ(f[OFF_MAPPER], 1);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + OFF_PART, f.end()),
            (std::vector<uint8_t>{0x10, 2, 0, 0, 0, 0x1E, 0, 1}));

  for (int mapper : {0, 2}) {
    Boot(INes(2, 0, mapper));
    Save(2);
    std::vector<uint8_t> g = ReadFile("cart2.SAV");
    EXPECT_EQ(g.size(), 82357u) << "mapper " << mapper;
    EXPECT_EQ(g[OFF_MAPPER], mapper);
  }
}

// ---------------------------------------------------------------------------
// Round trips in process: save, disturb, load
// ---------------------------------------------------------------------------

TEST_F(SaveStateTest, LoadRestoresWhatWasSaved) {
  struct Case {
    const char* name;
    INes cart;
  };
  const Case cases[] = {
      {"mapper 0", INes(1, 1, 0).FillBanks()},
      {"mapper 1", INes(4, 2, 1).FillBanks()},
      {"mapper 2", INes(4, 0, 2).FillBanks()},
      {"mapper 4 CHR ROM", INes(2, 2, 4).FillBanks()},
      {"mapper 4 pattern RAM", INes(2, 0, 4).FillBanks()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boot(c.cart);
    if (Vnes.mapper == 4) {
      MMC3_Access(0x8000, 0xC6);
      MMC3_Access(0x8001, 1);
      if (Vnes.chr_is_rom) {
        MMC3_Access(0x8000, 0x81);
        MMC3_Access(0x8001, 7);
      }
    }
    if (Vnes.mapper == 1) {
      const int bits[5] = {1, 1, 0, 0, 0};  // register 3 = 3
      for (int b : bits) MMC1_Access(0xE000, uint8_t(b));
      MMC1_Access(0x8000, 1);  // one bit pending
    }
    Vnes.mem[0x0300] = 0xAB;
    Vnes.vram[0x2001] = 0xCD;
    Vnes.cpu->x = 0x42;
    MachineCopy saved = MachineCopy::Take();
    ASSERT_EQ(Save(4), "Saving state into file : cart4.SAV\nSave ok\n");

    Disturb();
    ASSERT_NE(MachineCopy::Take().Diff(saved), "");
    EXPECT_EQ(Load(4), "Loading state from file : cart4.SAV\nId string : Pyxo Save State V1Load ok\n");
    EXPECT_EQ(MachineCopy::Take().Diff(saved), "");
  }
}

TEST_F(SaveStateTest, SavingTwiceReplacesTheFile) {
  Boot(INes(1, 0, 0));
  Vnes.mem[0x10] = 1;
  Save(3);
  Vnes.mem[0x10] = 2;
  Save(3);
  EXPECT_EQ(ReadFile("cart3.SAV")[OFF_MEM + 0x10], 2);
  EXPECT_TRUE(StrayFiles().empty());
}

// ---------------------------------------------------------------------------
// Hostile files
// ---------------------------------------------------------------------------

// Each file is offered to a machine that moved on since the save; the load
// must refuse it and change nothing.
void ExpectRefused(const std::vector<uint8_t>& file, const std::string& what) {
  SCOPED_TRACE(what);
  WriteFile("cart5.SAV", file);
  MachineCopy before = MachineCopy::Take();
  std::string out = Load(5);
  EXPECT_EQ(out.rfind("Loading state from file : cart5.SAV\n", 0), 0u) << out;
  EXPECT_EQ(out.size() >= 18 ? out.substr(out.size() - 18) : out, "Cannot load state\n") << out;
  EXPECT_EQ(out.find("Load ok"), std::string::npos) << out;
  EXPECT_EQ(MachineCopy::Take().Diff(before), "");
}

std::vector<uint8_t> Patched(std::vector<uint8_t> f, size_t at, uint32_t v, int bytes) {
  PutBE(f, at, v, bytes);
  return f;
}

// A field of the file set to a value it must not hold.
struct Patch {
  const char* what;
  size_t at;
  uint32_t value;
  int bytes;
};

void ExpectEachRefused(const std::vector<uint8_t>& good, const std::vector<Patch>& patches) {
  for (const Patch& p : patches) ExpectRefused(Patched(good, p.at, p.value, p.bytes), p.what);
}

TEST_F(SaveStateTest, MissingSlotIsRefused) {
  Boot(INes(1, 0, 0));
  EXPECT_EQ(Load(7), "Loading state from file : cart7.SAV\nCannot load state\n");
  ASSERT_EQ(mkdir("cart6.SAV", 0755), 0);
  EXPECT_EQ(Load(6), "Loading state from file : cart6.SAV\nCannot load state\n");
}

TEST_F(SaveStateTest, TruncatedOrOverlongFilesAreRefused) {
  Boot(INes(2, 2, 4).FillBanks());
  const std::vector<uint8_t> good = SaveThenDisturb();
  ASSERT_EQ(good.size(), 82368u);

  std::vector<size_t> cuts = {0, 1, 10, OFF_CPU, OFF_MEM, OFF_MEM + 1, OFF_VRAM, OFF_SPR,
                              OFF_MAPPER, OFF_SCAN, OFF_PART, good.size() - 1};
  for (size_t f : {0, 1, 2, 3, 4, 5, 6, 8, 12, 16, 17, 18, 20, 24, 28, 29, 32, 35}) cuts.push_back(OFF_CPU + f);
  for (size_t k = 0; k < 24; ++k) cuts.push_back(OFF_CPU_SLOTS + 4 * k + (k % 2 ? 2 : 0));
  for (size_t f : {1, 2, 4, 5, 8, 10, 16, 17, 20, 24, 27}) cuts.push_back(OFF_SCAN + f);
  for (size_t f : {1, 2, 3, 5, 10}) cuts.push_back(OFF_PART + f);
  for (size_t n : cuts)
    ExpectRefused(std::vector<uint8_t>(good.begin(), good.begin() + long(n)), "cut at " + std::to_string(n));

  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  ExpectRefused(longer, "one byte too many");
}

TEST_F(SaveStateTest, BadReferencesSelectionsAndValuesAreRefused) {
  Boot(INes(2, 2, 4).FillBanks());
  const std::vector<uint8_t> good = SaveThenDisturb();
  const uint32_t rom = uint32_t(Vnes.rom_size);
  auto cpu_slot = [](int k) { return OFF_CPU_SLOTS + 4 * size_t(k); };
  auto ppu_slot = [](int k) { return OFF_PPU_SLOTS + 4 * size_t(k); };
  ExpectEachRefused(good, {
      {"memory code 0", cpu_slot(4), 0x00000010, 4},
      {"memory code 4", cpu_slot(4), 0x04000010, 4},
      {"memory code 255", ppu_slot(9), 0xFF002000, 4},
      {"offset past the image", cpu_slot(4), 0x03000000 | rom, 4},
      {"8 KB window overrunning the image", cpu_slot(7), 0x03000000 | (rom - 0x1000), 4},
      {"misaligned PRG window", cpu_slot(5), 0x03000011, 4},
      {"PRG slot into the CHR data", cpu_slot(6), 0x03008010, 4},
      {"PRG slot into CPU memory", cpu_slot(4), 0x01008000, 4},
      {"work RAM slot moved", cpu_slot(0), 0x01002000, 4},
      {"CHR slot into the PRG data", ppu_slot(0), 0x03000010, 4},
      {"CHR slot past the CHR data", ppu_slot(3), 0x03000000 | (rom - 0x200), 4},
      {"pattern RAM on a CHR ROM cartridge", ppu_slot(1), 0x02000400, 4},
      {"misaligned nametable", ppu_slot(8), 0x02002100, 4},
      {"nametable window overrunning VRAM", ppu_slot(11), 0x02003FF0, 4},
      {"nametable in the pattern area", ppu_slot(10), 0x02000000, 4},
      {"fixed slot 12 moved", ppu_slot(12), 0x02003400, 4},
      {"PPU slot in CPU memory", ppu_slot(15), 0x01003C00, 4},
      {"MMC3 PRG bank past the cartridge", OFF_PART + 1, 4, 1},
      {"MMC3 CHR bank past the cartridge", OFF_PART + 10, 16, 1},
      {"mapper of another cartridge", OFF_MAPPER, 0, 1},
      {"scanline 263", OFF_SCAN + 8, 263, 2},
      {"scanline 65535", OFF_SCAN + 8, 0xFFFF, 2},
      {"pattern memory claimed RAM", OFF_SCAN + 16, 0, 1},
      {"joypad 1 bit 8", OFF_SCAN + 13, 8, 1},
      {"joypad 2 bit 255", OFF_SCAN + 14, 255, 1},
      {"rom_kb of another cartridge", OFF_SCAN + 24, 49, 4},
      {"period 0", OFF_CPU + 8, 0, 4},
      {"period negative", OFF_CPU + 8, 0xFFFFFF00, 4},
      {"period huge", OFF_CPU + 8, 0x7FFFFFFF, 4},
      {"held stop code", OFF_CPU + 16, 3, 1},
  });

  std::vector<uint8_t> deferred = Patched(good, OFF_CPU + 17, 1, 1);
  ExpectRefused(Patched(deferred, OFF_CPU + 20, 0x7FFFFFFF, 4), "deferred budget huge");
  ExpectRefused(Patched(deferred, OFF_CPU + 20, 0x80000000, 4), "deferred budget most negative");

  // Only the file of a running cartridge's own shape, with every check
  // passed, is taken: the unpatched file still loads.
  WriteFile("cart5.SAV", good);
  EXPECT_NE(Load(5).find("Load ok\n"), std::string::npos);
}

TEST_F(SaveStateTest, BadMmc1PartIsRefused) {
  Boot(INes(4, 2, 1).FillBanks());  // 4 PRG pages: outer offset must stay 0
  ExpectEachRefused(SaveThenDisturb(), {
      {"PageSelect $08, never held by the chip", OFF_PART + 0, 0x08, 1},
      {"PageSelect past the cartridge", OFF_PART + 0, 0x10, 1},
      {"PageSelect $40", OFF_PART + 0, 0x40, 1},
      {"Cnt 5", OFF_PART + 1, 5, 1},
      {"Reg[0] 32", OFF_PART + 2, 32, 4},
      {"Reg[0] high byte set", OFF_PART + 2, 0x01000000, 4},
      {"RegValue 32", OFF_PART + 7, 32, 1},
      {"CHR ROM claimed RAM", OFF_SCAN + 16, 0, 1},
  });
}

// The outer offsets a snapshot may hold are those the registers can give on
// the running board, wrapped into the PRG pages the file really has.
TEST_F(SaveStateTest, Mmc1OuterOffsetFollowsTheBoard) {
  struct Case {
    const char* board;
    int prg, chr;
    std::vector<int32_t> held;  // of $00, $08, $10, $20, $30
  };
  const Case cases[] = {
      {"512 KB of PRG", 32, 0, {0x00, 0x10}},
      {"1024 KB of PRG", 64, 0, {0x00, 0x10, 0x20, 0x30}},
      {"512 KB, half CHR: $10 wraps to 0", 16, 32, {0x00}},
      {"1024 KB, 768 KB PRG: $30 wraps to 0", 48, 32, {0x00, 0x10, 0x20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    Boot(INes(c.prg, c.chr, 1));
    Save(5);
    const std::vector<uint8_t> good = ReadFile("cart5.SAV");
    for (int32_t s : {0x00, 0x08, 0x10, 0x20, 0x30}) {
      const bool held = std::find(c.held.begin(), c.held.end(), s) != c.held.end();
      WriteFile("cart5.SAV", Patched(good, OFF_PART + 0, uint32_t(s), 1));
      const bool loaded = Load(5).find("Load ok\n") != std::string::npos;
      EXPECT_EQ(loaded, held) << "PageSelect " << s;
      if (held) {
        EXPECT_EQ(MMC1_PageSelect, s);
      }
    }
  }
}

// The MMC3 part keeps the ten bank entries as bank numbers; a load puts
// them back as entries that the next re-pointing shows.
TEST_F(SaveStateTest, Mmc3PartKeepsBankNumbers) {
  Boot(INes(4, 2, 4).FillBanks());  // 8 PRG banks, 16 CHR banks
  MMC3_Access(0x8000, 0x07);
  MMC3_Access(0x8001, 5);
  MMC3_Access(0x8000, 0x02);
  MMC3_Access(0x8001, 13);
  Save(1);
  const std::vector<uint8_t> f = ReadFile("cart1.SAV");
  ASSERT_EQ(f.size(), 82368u);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + OFF_PART, f.end()),
            (std::vector<uint8_t>{0x02, 0, 5, 0, 1, 2, 3, 13, 5, 6, 7}));

  std::vector<uint8_t> g = f;
  const uint8_t part[11] = {0xC0, 6, 2, 15, 14, 13, 12, 11, 10, 9, 8};
  std::copy(std::begin(part), std::end(part), g.begin() + OFF_PART);
  WriteFile("cart2.SAV", g);
  EXPECT_NE(Load(2).find("Load ok\n"), std::string::npos);
  MMC3_UpdateROM();
  MMC3_UpdateVROM();
  std::vector<int> prg, chr;
  for (int k = 4; k < 8; ++k) prg.push_back(CartPrgBankOf(Vnes.prg_page[k]));
  for (int k = 0; k < 8; ++k) chr.push_back(CartChrBankOf(Vnes.ppu_page[k]));
  EXPECT_EQ(prg, (std::vector<int>{6, 2, 6, 7}));
  EXPECT_EQ(chr, (std::vector<int>{11, 10, 9, 8, 15, 14, 13, 12}));

  // Numbers that name no bank are refused and change nothing.
  ExpectRefused(Patched(f, OFF_PART + 1, 8, 1), "PRG bank 8 of 8");
  ExpectRefused(Patched(f, OFF_PART + 10, 16, 1), "CHR bank 16 of 16");

  // Without CHR ROM the CHR numbers are written as 0 and not read back.
  Boot(INes(4, 0, 4).FillBanks());
  Save(3);
  std::vector<uint8_t> h = ReadFile("cart3.SAV");
  EXPECT_EQ(std::vector<uint8_t>(h.begin() + OFF_PART + 3, h.end()), std::vector<uint8_t>(8, 0));
  std::fill(h.begin() + OFF_PART + 3, h.end(), 0xFF);
  WriteFile("cart3.SAV", h);
  EXPECT_NE(Load(3).find("Load ok\n"), std::string::npos);
}

TEST_F(SaveStateTest, SnapshotOfAnotherMapperIsRefused) {
  Boot(INes(2, 0, 0));
  Save(5);
  Boot(INes(2, 2, 4).FillBanks());  // same cartridge name, another mapper
  Disturb();
  ExpectRefused(ReadFile("cart5.SAV"), "mapper 0 snapshot on mapper 4");
}

TEST_F(SaveStateTest, IdentificationLengthShiftsEverything) {
  Boot(INes(2, 2, 4).FillBanks());
  MachineCopy saved = MachineCopy::Take();
  const std::vector<uint8_t> good = SaveThenDisturb();

  ExpectRefused(Patched(good, 0, 0, 1), "N = 0 over the standard text");
  ExpectRefused(Patched(good, 0, 255, 1), "N = 255 over the standard text");
  ExpectRefused(Patched(good, 0, 18, 1), "N = 18 over the standard text");

  // Files whose text really has the length N announces load, with every
  // field shifted; the text is shown up to its first zero byte only.
  std::vector<uint8_t> empty_id = {0};
  empty_id.insert(empty_id.end(), good.begin() + 20, good.end());
  WriteFile("cart5.SAV", empty_id);
  EXPECT_EQ(Load(5), "Loading state from file : cart5.SAV\nId string : Load ok\n");
  EXPECT_EQ(MachineCopy::Take().Diff(saved), "");

  Disturb();
  std::vector<uint8_t> long_id = {255};
  std::string text = "Mine" + std::string(1, '\0') + std::string(250, 'x');
  long_id.insert(long_id.end(), text.begin(), text.end());
  long_id.insert(long_id.end(), good.begin() + 20, good.end());
  WriteFile("cart5.SAV", long_id);
  EXPECT_EQ(Load(5), "Loading state from file : cart5.SAV\nId string : MineLoad ok\n");
  EXPECT_EQ(MachineCopy::Take().Diff(saved), "");

  // A text without a zero byte is shown up to N bytes, not beyond.
  Disturb();
  long_id[5] = 'y';
  WriteFile("cart5.SAV", long_id);
  EXPECT_EQ(Load(5), "Loading state from file : cart5.SAV\nId string : Mineyxxx" + std::string(247, 'x') +
                         "Load ok\n");
  // And a file that ends inside its text shows what is there.
  Disturb();
  ExpectRefused(std::vector<uint8_t>(good.begin(), good.begin() + 6), "ends inside the text");
  EXPECT_NE(Load(5).find("Id string : Pyxo Cannot load state\n"), std::string::npos);
}

TEST_F(SaveStateTest, RandomFilesAreRefused) {
  Boot(INes(2, 2, 4).FillBanks());
  Disturb();
  std::mt19937 rng(1234);
  for (int i = 0; i < 8; ++i) {
    size_t size = i < 4 ? 82368 : rng() % 90000;
    std::vector<uint8_t> f(size);
    for (auto& b : f) b = uint8_t(rng());
    if (i % 2 && size > 20) {
      f[0] = 19;
      memcpy(&f[1], "Pyxo Save State V1", 19);
    }
    ExpectRefused(f, "random " + std::to_string(i) + " of " + std::to_string(size) + " bytes");
  }
}

// ---------------------------------------------------------------------------
// Failed saves
// ---------------------------------------------------------------------------

TEST_F(SaveStateTest, SaveOverADirectoryFailsAndLeavesNoTemporaryFile) {
  Boot(INes(1, 0, 0));
  ASSERT_EQ(mkdir("cart1.SAV", 0755), 0);
  EXPECT_EQ(Save(1), "Saving state into file : cart1.SAV\nCannot save state\n");
  struct stat st;
  ASSERT_EQ(stat("cart1.SAV", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(SaveStateTest, FailedWriteKeepsThePreviousSnapshot) {
  Boot(INes(1, 0, 0));
  Vnes.mem[0x10] = 1;
  ASSERT_EQ(Save(2), "Saving state into file : cart2.SAV\nSave ok\n");
  const std::vector<uint8_t> before = ReadFile("cart2.SAV");

  // Files may grow to 4 KB only: every write past that fails (also for root).
  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Vnes.mem[0x10] = 2;
  std::string out = Save(2);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(out, "Saving state into file : cart2.SAV\nCannot save state\n");
  EXPECT_EQ(ReadFile("cart2.SAV"), before);
  EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(SaveStateTest, UnwritableDirectoryFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  Boot(INes(1, 0, 0));
  ASSERT_EQ(Save(2), "Saving state into file : cart2.SAV\nSave ok\n");
  const std::vector<uint8_t> before = ReadFile("cart2.SAV");
  ASSERT_EQ(chmod(".", 0555), 0);
  std::string out = Save(2);
  chmod(".", 0755);
  EXPECT_EQ(out, "Saving state into file : cart2.SAV\nCannot save state\n");
  EXPECT_EQ(ReadFile("cart2.SAV"), before);
}

// ---------------------------------------------------------------------------
// Round trips through korvane-run, one process saving and another loading
// ---------------------------------------------------------------------------

std::string HashOf(const std::string& out) {
  size_t at = out.find("frame-hash=");
  return at == std::string::npos ? "" : out.substr(at, 19);
}

TEST_F(SaveStateTest, RunnerRoundTripPerMapper) {
  struct Case {
    const char* name;
    INes cart;
    size_t file_size;
  };
  const Case cases[] = {
      {"mapper 0", TickerCart(0, 1, 0), 82357},
      {"mapper 1", TickerCart(1, 4, 2), 82365},
      {"mapper 2", TickerCart(2, 4, 0), 82357},
      {"mapper 4 CHR ROM", TickerCart(4, 2, 2), 82368},
      {"mapper 4 pattern RAM", TickerCart(4, 2, 0), 82368},
  };
  // Run B holds A for its first frames, so that without a working load its
  // memory would differ from run A's.
  WriteFile("pad.txt", "0 01 00\n4 00 00\n");
  const std::string run = std::string(KORVANE_RUN) + " cart.nes --frames 60 --hash ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.cart.Write("cart.nes");
    remove("cart1.SAV");

    ProcessResult a = RunProcess(run + "--save 1@30 --dump-mem a.bin", 60);
    ASSERT_EQ(a.status, 0) << a.out;
    EXPECT_NE(a.out.find("Saving state into file : cart1.SAV\nSave ok\n"), std::string::npos) << a.out;
    EXPECT_EQ(ReadFile("cart1.SAV").size(), c.file_size);

    ProcessResult b = RunProcess(run + "--input pad.txt --load 1@8 --dump-mem b.bin", 60);
    ASSERT_EQ(b.status, 0) << b.out;
    EXPECT_NE(b.out.find("Loading state from file : cart1.SAV\nId string : Pyxo Save State V1Load ok\n"),
              std::string::npos)
        << b.out;
    ASSERT_NE(HashOf(a.out), "");
    EXPECT_EQ(HashOf(b.out), HashOf(a.out));
    const std::vector<uint8_t> mem_a = ReadFile("a.bin");
    ASSERT_EQ(mem_a.size(), 0x10000u);
    EXPECT_TRUE(ReadFile("b.bin") == mem_a) << "memory differs after the load";
    EXPECT_NE(mem_a[ZP_FRAMES], 0) << "the program did not run";

    // The same input without the load ends elsewhere.
    ProcessResult plain = RunProcess(run + "--input pad.txt --dump-mem c.bin", 60);
    ASSERT_EQ(plain.status, 0);
    EXPECT_FALSE(ReadFile("c.bin") == mem_a) << "test cartridge does not depend on the input";
  }
}

// Values no program produces but that harm nothing are taken, and the
// machine runs on from them (under the sanitizers this is a memory check).
TEST_F(SaveStateTest, OddButHarmlessValuesLoadAndRun) {
  struct Patch {
    size_t at;
    uint32_t value;
    int bytes;
  };
  const std::vector<Patch> odd = {
      {OFF_CPU + 8, 1, 4},             // period 1: a scanline after every instruction
      {OFF_CPU + 12, 0x80000000, 4},   // cycles_left: replaced by the next budget
      {OFF_CPU + 16, 1, 1},            // an IRQ held for CLI/PLP
      {OFF_CPU + 17, 1, 1},            // ... and its grace running
      {OFF_CPU + 20, 0xFFFF8CE9, 4},   // with a budget of minus one frame
      {OFF_SCAN + 0, 7, 1},            // write_toggle
      {OFF_SCAN + 2, 0xFFFF, 2},       // ppu_addr
      {OFF_SCAN + 5, 0xFF, 1},         // scroll_x
      {OFF_SCAN + 6, 0xFF, 1},         // scroll_y above 239
      {OFF_SCAN + 8, 200, 2},          // resume on line 200
      {OFF_SCAN + 11, 0xFF, 1},        // line_scroll_y
      {OFF_SCAN + 12, 0xFF, 1},        // scroll_line after the current line
      {OFF_SCAN + 17, 9, 1},           // mirror_mode outside 1..5
  };
  for (int mapper : {1, 4}) {
    SCOPED_TRACE("mapper " + std::to_string(mapper));
    TickerCart(mapper, mapper == 1 ? 4 : 2, 2).Write("cart.nes");
    remove("cart1.SAV");
    ProcessResult a = RunProcess(std::string(KORVANE_RUN) + " cart.nes --frames 10 --save 1@5", 60);
    ASSERT_EQ(a.status, 0) << a.out;
    std::vector<uint8_t> f = ReadFile("cart1.SAV");
    ASSERT_GT(f.size(), OFF_PART);
    for (const Patch& p : odd) PutBE(f, p.at, p.value, p.bytes);
    if (mapper == 1) PutBE(f, OFF_PART + 1, 4, 1);  // four bits received
    WriteFile("cart1.SAV", f);
    ProcessResult b = RunProcess(std::string(KORVANE_RUN) + " cart.nes --frames 40 --load 1@2", 120);
    EXPECT_EQ(b.status, 0) << b.out;
    EXPECT_NE(b.out.find("Load ok\n"), std::string::npos) << b.out;
  }
}

// ---------------------------------------------------------------------------
// Snapshots through the machine interface, on both machines
// ---------------------------------------------------------------------------

// The picture a frame left, whatever its format.
uint32_t PictureHash(const Machine& m) {
  const MachinePicture p = m.Picture();
  if (p.format == PictureFormat::Code9)
    return FrameHash16(static_cast<const uint16_t*>(p.pixels), size_t(p.width) * p.height);
  return FrameHash(static_cast<const uint8_t*>(p.pixels), p.width, p.height);
}

// Button A in some stretches of frames, so that the pads' input is part of
// what a snapshot must carry over.
uint8_t PadsAt(uint32_t frame) { return (frame / 7) % 3 == 1 ? BTN_A : 0; }

// The picture of every frame run until the counter reaches `to`.
std::vector<uint32_t> RunTo(Machine& m, uint32_t to) {
  std::vector<uint32_t> hashes;
  while (m.FrameCount() < to && hashes.size() <= to) {
    m.RunFrame(PadsAt(m.FrameCount()), 0);
    hashes.push_back(PictureHash(m));
  }
  return hashes;
}

// One machine of either kind on a cartridge, at its first frame start.
enum class MachineKind { Scanline, Accurate };
class Booted {
 public:
  Booted(MachineKind kind, const INes& cart) {
    const std::vector<uint8_t> bytes = cart.Bytes();
    if (kind == MachineKind::Scanline) {
      EXPECT_EQ(LoadQuietly(bytes), 0);
      Captured([] { InitDisplay(); });
      m_ = &ScanlineMachine();
    } else {
      std::string why;
      own_ = MakeAccurateMachine(bytes.data(), bytes.size(), -1, why);
      EXPECT_TRUE(own_) << why;
      m_ = own_.get();
    }
    if (m_) m_->ToFrameStart();
  }
  Machine* operator->() { return m_; }
  Machine& operator*() { return *m_; }
  explicit operator bool() const { return m_ != nullptr; }

 private:
  std::unique_ptr<Machine> own_;
  Machine* m_ = nullptr;
};

const char* KindName(MachineKind k) { return k == MachineKind::Scanline ? "scanline" : "accurate"; }

TEST_F(SaveStateTest, InterfaceSnapshotRunsOnAsTheUninterruptedRun) {
  constexpr uint32_t SAVE_AT = 237, DETOUR_TO = 400, END = 600;
  for (MachineKind kind : {MachineKind::Scanline, MachineKind::Accurate}) {
    // The picture moves through pattern RAM, or through the CHR ROM banks
    // that MMC1 and MMC3 switch.
    for (int mapper : {0, 1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << KindName(kind) << ", mapper " << mapper);
      const INes cart = TickerCart(mapper, mapper == 0 ? 2 : 4, mapper == 1 || mapper == 4 ? 2 : 0);
      std::vector<uint32_t> straight;
      {
        Booted m(kind, cart);
        ASSERT_TRUE(m);
        straight = RunTo(*m, END);
        ASSERT_EQ(straight.size(), END);
        ASSERT_NE(straight[SAVE_AT + 3], straight[SAVE_AT + 30]) << "the picture stands still";
      }
      Booted m(kind, cart);
      RunTo(*m, SAVE_AT);
      std::vector<uint8_t> snapshot;
      std::string why;
      ASSERT_TRUE(m->Save(snapshot, why)) << why;
      RunTo(*m, DETOUR_TO);
      ASSERT_TRUE(m->Load(snapshot.data(), snapshot.size(), why)) << why;
      EXPECT_EQ(m->FrameCount(), SAVE_AT);
      const std::vector<uint32_t> resumed = RunTo(*m, END);
      EXPECT_TRUE(std::equal(resumed.begin(), resumed.end(), straight.begin() + SAVE_AT, straight.end()))
          << "the frames after the load differ from the uninterrupted run's";
      // The same bytes make the same machine: saved again, nothing differs.
      std::vector<uint8_t> again;
      ASSERT_TRUE(m->Load(snapshot.data(), snapshot.size(), why)) << why;
      ASSERT_TRUE(m->Save(again, why)) << why;
      EXPECT_EQ(again, snapshot);
    }
  }
}

// Hostile snapshots through the interface, and files of the other machine:
// refused with a reason, the machine as it was (its own snapshot unchanged).
TEST_F(SaveStateTest, InterfaceRefusesHostileAndOtherMachinesSnapshots) {
  const INes cart = TickerCart(4, 2, 2);
  Booted scanline(MachineKind::Scanline, cart);
  ASSERT_TRUE(scanline);
  RunTo(*scanline, 20);
  std::vector<uint8_t> scanline_file;
  std::string why;
  ASSERT_TRUE(scanline->Save(scanline_file, why)) << why;
  ASSERT_TRUE(IsScanlineSnapshot(scanline_file.data(), scanline_file.size()));

  Booted accurate(MachineKind::Accurate, cart);
  ASSERT_TRUE(accurate);
  RunTo(*accurate, 20);
  std::vector<uint8_t> good;
  ASSERT_TRUE(accurate->Save(good, why)) << why;
  ASSERT_TRUE(IsAccurateSnapshot(good.data(), good.size()));
  RunTo(*accurate, 25);  // moved on from the snapshot

  std::vector<uint8_t> other_cart;  // the same program on another board
  {
    Booted other(MachineKind::Accurate, TickerCart(1, 4, 2));
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->Save(other_cart, why)) << why;
  }
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
  auto patched = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> f = good;
    f[at] = v;
    return f;
  };
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  constexpr size_t ID = 17, VERSION = 17, CRC = 19;
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } accurate_rows[] = {
      {"empty", {}},
      {"identification only", cut(ID)},
      {"cut in the header", cut(CRC + 2)},
      {"cut half-way", cut(good.size() / 2)},
      {"one byte short", cut(good.size() - 1)},
      {"one byte too many", longer},
      {"identification changed", patched(3, 'X')},
      {"version changed", patched(VERSION, uint8_t(good[VERSION] + 1))},
      {"CRC of another file", patched(CRC, uint8_t(good[CRC] ^ 0x01))},
      {"snapshot of another cartridge", other_cart},
      {"the scanline machine's file", scanline_file},
  };
  std::vector<uint8_t> moved;
  ASSERT_TRUE(accurate->Save(moved, why));
  ASSERT_NE(moved, good);
  for (const auto& row : accurate_rows) {
    SCOPED_TRACE(row.what);
    std::string reason;
    EXPECT_FALSE(accurate->Load(row.file.data(), row.file.size(), reason));
    EXPECT_FALSE(reason.empty());
    std::vector<uint8_t> now;
    ASSERT_TRUE(accurate->Save(now, why));
    EXPECT_EQ(now, moved) << "a refused load changed the machine";
  }
  std::string reason;
  EXPECT_FALSE(accurate->Load(scanline_file.data(), scanline_file.size(), reason));
  EXPECT_NE(reason.find("scanline machine"), std::string::npos) << reason;

  // The other way: the scanline machine is handed the accurate file, in
  // memory and as a slot renamed into place.
  const MachineCopy before = MachineCopy::Take();
  EXPECT_FALSE(scanline->Load(good.data(), good.size(), reason));
  EXPECT_NE(reason.find("accurate machine"), std::string::npos) << reason;
  // The original line as the original front end prints it, the reason
  // apart on standard error.
  WriteFile("cart5.SAV", good);
  std::string out;
  const std::string err = CapturedStderr([&] { out = Load(5); });
  EXPECT_EQ(out, "Loading state from file : cart5.SAV\nCannot load state\n");
  EXPECT_EQ(err, "a snapshot of the accurate machine (-accurate loads it)\n");
  EXPECT_EQ(MachineCopy::Take().Diff(before), "");
}

// ---------------------------------------------------------------------------
// The scanline machine's whole snapshot, with sound
// ---------------------------------------------------------------------------

// What a stretch of frames gave: each frame's picture and samples, the
// passes the audio device was handed, and the machine's snapshot after.
struct Played {
  std::vector<uint32_t> pictures;
  std::vector<uint8_t> samples, device;
  std::vector<uint8_t> end;
};
std::vector<uint8_t>* DeviceInto;
void RecordingDevice(void* user, uint8_t* stream, int len) {
  Sound_CallBack(user, stream, len);
  if (DeviceInto) DeviceInto->insert(DeviceInto->end(), stream, stream + len);
}

Played Play(Machine& m, uint32_t frames) {
  Played p;
  DeviceInto = &p.device;
  for (uint32_t k = 0; k < frames; ++k) {
    m.RunFrame(PadsAt(m.FrameCount()), 0);
    p.pictures.push_back(PictureHash(m));
    const MachineSound s = m.Sound();
    const uint8_t* samples = static_cast<const uint8_t*>(s.samples);
    p.samples.insert(p.samples.end(), samples, samples + s.count);
  }
  DeviceInto = nullptr;
  std::string why;
  EXPECT_TRUE(m.Save(p.end, why)) << why;
  return p;
}

// The scanline machine with sound on and the headless host's device
// calling back at each pass of the ring, for the test's length.
class WithSound {
 public:
  WithSound() { enablesound = 1; }
  void OpenDevice() {
    Headless_EnableAudio(true);
    EXPECT_TRUE(Host_OpenAudio(SOUND_RATE, SOUND_RING, RecordingDevice));
    Host_PauseAudio(0);
  }
  ~WithSound() {
    Headless_EnableAudio(false);
    enablesound = 0;
  }
};

TEST_F(SaveStateTest, WholeSnapshotReplaysTheNext600FramesAndTheirSound) {
  constexpr uint32_t SAVE_AT = 354, DETOUR = 211, NEXT = 600;
  WithSound sound;
  for (int mapper : {1, 4}) {
    SCOPED_TRACE(testing::Message() << "mapper " << mapper);
    const INes cart = DeviceCart(mapper);
    Played straight;
    {
      Booted m(MachineKind::Scanline, cart);
      ASSERT_TRUE(m);
      sound.OpenDevice();
      RunTo(*m, SAVE_AT);
      straight = Play(*m, NEXT);
    }
    ASSERT_NE(straight.pictures[3], straight.pictures[100]) << "the picture stands still";
    ASSERT_NE(std::count(straight.samples.begin(), straight.samples.end(), straight.samples[0]),
              ptrdiff_t(straight.samples.size()))
        << "the cartridge plays nothing";
    ASSERT_GE(straight.device.size(), size_t(100 * SOUND_RING)) << "the device was not handed the ring";

    Booted m(MachineKind::Scanline, cart);
    sound.OpenDevice();
    RunTo(*m, SAVE_AT);
    EXPECT_GT(apu_event_cnt, 0) << "the register log is empty at the frame start";
    std::vector<uint8_t> whole, slot;
    std::string why;
    ASSERT_TRUE(m->Save(whole, why)) << why;
    ASSERT_TRUE(SaveStateBytes(slot, why)) << why;
    EXPECT_TRUE(std::equal(slot.begin(), slot.end(), whole.begin())) << "the slot file is not the snapshot's start";
    RunTo(*m, SAVE_AT + DETOUR);
    ASSERT_TRUE(m->Load(whole.data(), whole.size(), why)) << why;
    EXPECT_EQ(m->FrameCount(), SAVE_AT);
    const Played resumed = Play(*m, NEXT);
    EXPECT_TRUE(resumed.pictures == straight.pictures) << "the frames after the load differ";
    EXPECT_TRUE(resumed.samples == straight.samples) << "the sound after the load differs";
    EXPECT_TRUE(resumed.device == straight.device) << "the device was handed other passes";
    EXPECT_TRUE(resumed.end == straight.end) << "the machine ends elsewhere";

    // The slot file's part alone leaves the devices as they were: the same
    // frames come out otherwise, in the picture and in the sound.
    ASSERT_TRUE(LoadStateBytes(slot.data(), slot.size(), why)) << why;
    const Played slot_only = Play(*m, NEXT);
    EXPECT_FALSE(slot_only.pictures == straight.pictures) << "the cartridge needs no more than the slot file";
    EXPECT_FALSE(slot_only.samples == straight.samples) << "the cartridge's sound needs no more than the slot file";
  }
}

// Hostile whole snapshots, in the slot file's part and in the rest: each
// refused with its reason, and the machine as it was.
TEST_F(SaveStateTest, RefusedWholeSnapshotsChangeNothing) {
  WithSound sound;
  std::vector<uint8_t> other_cart, accurate_file;
  std::string why;
  {
    Booted other(MachineKind::Scanline, DeviceCart(4));
    ASSERT_TRUE(other);
    sound.OpenDevice();
    RunTo(*other, 30);
    ASSERT_TRUE(other->Save(other_cart, why)) << why;
    Booted accurate(MachineKind::Accurate, DeviceCart(1));
    ASSERT_TRUE(accurate);
    ASSERT_TRUE(accurate->Save(accurate_file, why)) << why;
  }
  Booted m(MachineKind::Scanline, DeviceCart(1));
  ASSERT_TRUE(m);
  RunTo(*m, 40);
  std::vector<uint8_t> good, slot, moved;
  ASSERT_TRUE(m->Save(good, why)) << why;
  ASSERT_TRUE(SaveStateBytes(slot, why)) << why;
  RunTo(*m, 45);
  ASSERT_TRUE(m->Save(moved, why)) << why;
  ASSERT_NE(moved, good);

  auto section = [&](const char* tag) {
    const auto at = std::search(good.begin() + long(slot.size()), good.end(), tag, tag + 4);
    EXPECT_NE(at, good.end()) << tag;
    return size_t(at - good.begin());
  };
  const size_t mmc1 = section("MMC1"), ppu = section("PPU "), apu = section("APU ");
  auto patched = [&](size_t at, uint32_t v, int bytes) {
    std::vector<uint8_t> f = good;
    PutBE(f, at, v, bytes);
    return f;
  };
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    const char* reason;
  } rows[] = {
      {"empty", {}, "ends early"},
      {"the slot file's part alone", slot, "ends early"},
      {"cut in the sound section", std::vector<uint8_t>(good.begin(), good.begin() + long(apu + 20)), "ends early"},
      {"one byte too many", longer, "left over"},
      {"a section's tag changed", patched(ppu + 3, 'X', 1), "section"},
      {"a CPU budget of 0", patched(OFF_CPU + 8, 0, 4), "CPU record"},
      {"an MMC1 register beyond five bits", patched(mmc1 + 4, 0x20, 4), "MMC1 register"},
      {"a $2000 shadow beyond a byte", patched(ppu + 4, 0x100, 4), "$2000 shadow"},
      {"a period beyond 11 bits", patched(apu + 8, 0x800, 4), "pulse period"},
      {"a negative swept period", patched(apu + 28, 0xFFFFFFFF, 4), "pulse period"},
      {"the ring position past the ring", patched(apu + 37, SOUND_RING, 4), "ring position"},
      {"the sound cycle past a frame", patched(apu + 41, CYCLES_PER_FRAME + 1, 4), "sound cycle"},
      {"a register log longer than a snapshot keeps", patched(apu + 45, 65, 4), "register log"},
      {"another cartridge's", other_cart, "another mapper"},
      {"the accurate machine's", accurate_file, "accurate machine"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string reason;
    EXPECT_FALSE(m->Load(row.file.data(), row.file.size(), reason));
    EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
    std::vector<uint8_t> now;
    ASSERT_TRUE(m->Save(now, why)) << why;
    EXPECT_TRUE(now == moved) << "a refused load changed the machine";
  }
  ASSERT_TRUE(m->Load(good.data(), good.size(), why)) << why;
  std::vector<uint8_t> again;
  ASSERT_TRUE(m->Save(again, why)) << why;
  EXPECT_TRUE(again == good);
}

}  // namespace
