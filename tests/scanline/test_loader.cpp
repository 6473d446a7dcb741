// Cartridge loader: report, refusals, initial layout, nametable arrangement.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "scanline/apu/apu.h"
#include "scanline/front/startup.h"
#include "scanline/front/vnes.h"
#include "ines.h"
#include "scanline/mapper/mapper.h"
#include "scanline/ppu/ppu.h"
#include "support.h"

namespace {

std::string LoadCaptured(const std::vector<uint8_t>& bytes, int* code) {
  return Captured([&] { *code = LoadBytes(bytes); });
}

bool InImage(const uint8_t* p, size_t len) {
  return p >= Vnes.rom_image && p + len <= Vnes.rom_image + Vnes.rom_size;
}

}  // namespace

TEST(Loader, PrintsThePropertyReport) {
  INes cart(2, 1, 0);
  cart.flags6_low = HDR_VERTICAL | HDR_SRAM;
  int code;
  std::string out = LoadCaptured(cart.Bytes(), &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out,
            "\n[Initialization]\n\n"
            "  * Reading ROM property :\n"
            "     + Mapper used         : 0\n"
            "     + ROM 16K pages       : 2\n"
            "     + Vnes.var.vrom 8K pages       : 1\n"
            "     + Vnes.var.mirroring           : Vertical\n"
            "     + SRAM                : Enabled\n"
            "     + Trainer             : Not available\n"
            "     + 4-screen VRAM layout: Disabled\n"
            "\n  * Rom size : 40KB\n"
            "\n  * Allocating memory...ok\n"
            "  * MMC Init...ok\n"
            "  * Init the CPU...ok\n");
  EXPECT_EQ(Vnes.mirror_mode, 1);
  EXPECT_EQ(Vnes.chr_is_rom, 1);
  EXPECT_EQ(Vnes.mem[0x2002] & 0x10, 0x10);
  EXPECT_EQ(Vnes.write_toggle, 1);
  EXPECT_EQ(Vnes.loaded, 1);
  EXPECT_EQ(Vnes.cpu->period, 113);
}

TEST(Loader, OpenRomReadsTheFileAndNamesIt) {
  std::string path = TempPath("loader_open.nes");
  INes(1, 0, 0).Vectors(0x8000, 0x8123, 0x8000).Write(path);
  ResetMachine();
  int code = -1;
  std::string out = Captured([&] { code = Open_ROM(path.c_str()); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out.rfind("Rom name : " + path + "\nromsize 16400\n", 0), 0u) << out;
  // One page: the same 16 KB at $8000 and $C000, reset vector from its end.
  EXPECT_EQ(Vnes.prg_page[4], Vnes.prg_page[6]);
  EXPECT_EQ(Vnes.cpu ? Vnes.cpu->status : 0, 0x22);
}

struct Refusal {
  const char* name;
  std::vector<uint8_t> bytes;
  int code;
  const char* message;  // the loader's own, on standard output
  const char* reason;   // the error line on standard error
};

TEST(Loader, RefusesBadFilesWithTheirCodes) {
  auto hdr = [](INes c) { return c.Bytes(); };
  auto with = [](std::vector<uint8_t> b, size_t i, uint8_t v) { b[i] = v; return b; };
  auto cut = [](std::vector<uint8_t> b, size_t n) { b.resize(n); return b; };
  // NES 2.0 (byte 7 bits 2-3 = 2) in exponent form (byte 9 nibble $F):
  // 2^27 bytes of PRG ROM, more than a cartridge holds.
  auto nes2_prg = with(with(with(hdr(INes(1, 0, 0)), 7, 0x08), 9, 0x0F), 4, 27 << 2);
  const std::vector<Refusal> cases = {
      {"empty", {}, 3, "\nError while reading, file corrupted\n", "an empty file"},
      {"short header", {'N', 'E', 'S', 0x1A, 1}, 4, "\nRom file corrupted\n",
       "5 bytes, too short for an iNES header (16 bytes)"},
      {"no 1A", with(hdr(INes(1, 0, 0)), 3, 0x1B), 4, "\nRom file corrupted\n",
       "not an iNES file (it does not begin with \"NES\" and $1A)"},
      {"not NES", with(hdr(INes(1, 0, 0)), 0, 'M'), 4, "\nRom file corrupted\n",
       "not an iNES file (it does not begin with \"NES\" and $1A)"},
      {"PRG past 64 MB", nes2_prg, 3, "\nError while reading, file corrupted\n",
       "the header declares 128 MB of PRG ROM (at most 64 MB)"},
      {"mapper 3", hdr(INes(1, 0, 3)), 6, "not supported yet/aborting",
       "mapper 3, which the scanline machine does not have (it has 0, 1, 2 and 4)"},
      {"mapper 200", hdr(INes(1, 0, 200)), 6, "not supported yet/aborting",
       "mapper 200, which the scanline machine does not have (it has 0, 1, 2 and 4)"},
      {"nrom 3 pages", hdr(INes(3, 0, 0)), 6, "no MMC and 0 or >2 pages!  //aborting",
       "mapper 0 with 3 PRG pages of 16 KB (it takes 1 or 2)"},
      {"nrom 0 pages", hdr(INes(0, 0, 0)), 6, "no MMC and 0 or >2 pages!  //aborting",
       "mapper 0 with 0 PRG pages of 16 KB (it takes 1 or 2)"},
      {"mmc1 0 pages", hdr(INes(0, 0, 1)), 6, "\nRom file has no PRG pages\n", "no PRG ROM (header byte 4 is 0)"},
      {"truncated PRG", cut(hdr(INes(2, 0, 0)), 16 + 0x4000), 4,
       "\nRom file truncated: shorter than its header declares\n",
       "16400 bytes, shorter than the 32784 its header declares (32 KB PRG and 0 KB CHR ROM)"},
      {"truncated CHR", cut(hdr(INes(8, 4, 4)), 16 + 8 * 0x4000 + 0x2000), 4,
       "\nRom file truncated: shorter than its header declares\n",
       "139280 bytes, shorter than the 163856 its header declares (128 KB PRG and 32 KB CHR ROM)"},
  };
  for (const auto& c : cases) {
    int code;
    std::string out;
    const std::string err = CapturedStderr([&] { out = LoadCaptured(c.bytes, &code); });
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
    EXPECT_EQ(err, std::string(c.reason) + "\n") << c.name;
    EXPECT_EQ(LoaderReason(), c.reason) << c.name;
    EXPECT_EQ(Vnes.rom_image, nullptr) << c.name;
  }
}

// Bytes past the ROMs the header declares: a warning on standard error,
// unless the header names them (NES 2.0 miscellaneous ROMs, PlayChoice-10
// data); the cartridge loads either way.
TEST(Loader, TrailingDataIsNamedUnlessTheHeaderDeclaresIt) {
  auto set = [](std::vector<uint8_t> b, size_t i, uint8_t v) { b[i] = v; return b; };
  auto grow = [](std::vector<uint8_t> b, size_t n) { b.resize(b.size() + n, 0x55); return b; };
  const std::vector<uint8_t> plain = INes(1, 1, 0).Bytes();
  const std::vector<uint8_t> nes2 = set(plain, 7, 0x08);
  const std::string warning =
      "warning: 1000 bytes past the 24592 that its header declares (header, PRG and CHR ROM), ignored\n";
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string err;
  } cases[] = {
      {"exact", plain, ""},
      {"trailing", grow(plain, 1000), warning},
      {"NES 2.0 trailing", grow(nes2, 1000), warning},
      {"NES 2.0 miscellaneous ROM", grow(set(nes2, 14, 0x01), 1000), ""},
      {"iNES byte 14 means nothing", grow(set(plain, 14, 0x01), 1000), warning},
      {"PlayChoice-10", grow(set(plain, 7, 0x02), 8192), ""},
      {"NES 2.0 PlayChoice-10", grow(set(nes2, 7, 0x0A), 8192), ""},
      {"NES 2.0 Vs. System", grow(set(nes2, 7, 0x09), 1000), warning},
  };
  for (const auto& c : cases) {
    int code;
    const std::string err = CapturedStderr([&] { LoadCaptured(c.bytes, &code); });
    EXPECT_EQ(code, 0) << c.name;
    EXPECT_EQ(err, c.err) << c.name;
  }
}

TEST(Loader, TrainerEndsTheProgramAfterTheReport) {
  std::string path = TempPath("trainer.nes");
  INes cart(1, 0, 0);
  cart.flags6_low = HDR_TRAINER;
  cart.Write(path);
  EXPECT_EXIT(
      {
        ResetMachine();
        Open_ROM(path.c_str());
      },
      testing::ExitedWithCode(1), "");
}

TEST(Loader, ForcedMapperUsesItsLowByte) {
  forcemapper = 257;
  int code;
  std::string out = LoadCaptured(INes(2, 0, 0).Bytes(), &code);
  forcemapper = -1;
  EXPECT_EQ(code, 0);
  EXPECT_NE(out.find("  * MMC Init... forcing to : 257 MMC1 ok\n"), std::string::npos) << out;
  EXPECT_EQ(Vnes.mapper, 1);
  EXPECT_EQ(MMC1_Reg[0], 0x1F);
}

TEST(Loader, InitialLayoutByMapper) {
  struct Case {
    int prg, chr, mapper;
    int slots[4];  // 8 KB PRG bank in CPU slots 4-7
    bool chr_rom;
  };
  const Case cases[] = {
      {1, 1, 0, {0, 1, 0, 1}, true},   {2, 1, 0, {0, 1, 2, 3}, true},
      {2, 2, 0, {0, 1, 2, 3}, false},  {8, 2, 1, {0, 1, 14, 15}, true},
      {4, 0, 1, {0, 1, 6, 7}, false},  {8, 1, 2, {0, 1, 14, 15}, false},
      {16, 8, 4, {0, 1, 30, 31}, true}, {2, 0, 4, {0, 1, 2, 3}, false},
  };
  for (const auto& c : cases) {
    INes cart(c.prg, c.chr, c.mapper);
    cart.FillBanks();
    ASSERT_EQ(LoadBytes(cart.Bytes()), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Vnes.prg_page[4 + k][0], c.slots[k]) << c.mapper << " slot " << 4 + k;
    EXPECT_EQ(Vnes.chr_is_rom, c.chr_rom) << c.mapper;
    for (int k = 0; k < 8; ++k) {
      if (c.chr_rom) {
        EXPECT_EQ(Vnes.ppu_page[k][0], 0x80 | k);
        EXPECT_TRUE(InImage(Vnes.ppu_page[k], 0x400));
      } else {
        EXPECT_EQ(Vnes.ppu_page[k], Vnes.vram + k * 0x400);
      }
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Vnes.prg_page[k], Vnes.mem + k * 0x2000);
    for (int k = 12; k < 16; ++k) EXPECT_EQ(Vnes.ppu_page[k], Vnes.vram + k * 0x400);
    if (c.mapper == 4 && c.chr_rom) {
      for (int k = 0; k < 8; ++k) EXPECT_EQ(MMC3_VROMPage[k], chr_beg + k * 0x400);
    }
  }
}

TEST(Loader, RomSizeInKilobytesRoundsDown) {
  auto bytes = INes(8, 0, 1).Bytes();  // 131088 bytes
  bytes.resize(bytes.size() + 1000);
  ASSERT_EQ(LoadBytes(bytes), 0);
  EXPECT_EQ(Vnes.rom_kb, 128);
}

// The tests load on a machine already reset; the loader itself must clear
// what a previous run of the machine left in the devices.
TEST(Loader, ClearsTheDeviceStateItOwns) {
  ResetMachine();
  Vnes.write_toggle = 0;
  Vnes.ppu_addr = 0x2345;
  Vnes.scroll_x = Vnes.scroll_y = 9;
  Vnes.scanline = 100;
  Vnes.scroll_line = 7;
  Vnes.pad1_bit = Vnes.pad2_bit = 3;
  Vnes.sprite0_hit = 1;
  for (int32_t& r : MMC1_Reg) r = 0x0A;
  MMC1_RegValue = MMC1_Cnt = 3;
  MMC1_PageSelect = 0x10;
  IRQ_Counter = IRQ_Counter_Initvalue = IRQ_Enable = SaveRAM = 5;
  refreshaddress2000 = refreshaddress2000tmp = 0x2400;
  Pulse1_freq = Pulse2_freq = 300;
  Pulse1_length = Pulse2_length = 10;
  Pulse1_ctrl1 = Pulse2_ctrl2 = 0x3F;
  Pulse1_samplepos = Pulse2_samplepos = 77;
  apu_ctrl = 3;
  apu_event_cnt = 12;
  lastbuffpos = 734;
  WaitSoundUpdate = 1;

  const std::vector<uint8_t> bytes = INes(2, 1, 1).Bytes();
  uint8_t* image = static_cast<uint8_t*>(malloc(bytes.size()));
  memcpy(image, bytes.data(), bytes.size());
  int code = -1;
  Captured([&] { code = Open_ROM_Image(image, long(bytes.size())); });
  ASSERT_EQ(code, 0);

  EXPECT_EQ(Vnes.write_toggle, 1);
  EXPECT_EQ(Vnes.ppu_addr, 0);
  EXPECT_EQ(Vnes.scroll_x | Vnes.scroll_y | Vnes.scroll_line, 0);
  EXPECT_EQ(Vnes.scanline, 0);
  EXPECT_EQ(Vnes.pad1_bit | Vnes.pad2_bit | Vnes.sprite0_hit, 0);
  EXPECT_EQ(MMC1_Reg[0], 0x1F);
  EXPECT_EQ(MMC1_Reg[1] | MMC1_Reg[2] | MMC1_Reg[3], 0);
  EXPECT_EQ(MMC1_RegValue | MMC1_Cnt | MMC1_PageSelect, 0);
  EXPECT_EQ(IRQ_Counter | IRQ_Counter_Initvalue | IRQ_Enable | SaveRAM, 0);
  EXPECT_EQ(refreshaddress2000 | refreshaddress2000tmp, 0);
  EXPECT_EQ(Pulse1_freq | Pulse2_freq | Pulse1_length | Pulse2_length, 0);
  EXPECT_EQ(Pulse1_ctrl1 | Pulse2_ctrl2, 0);
  EXPECT_EQ(Pulse1_samplepos | Pulse2_samplepos, 0u);
  EXPECT_EQ(apu_ctrl, 0);
  EXPECT_EQ(apu_event_cnt, 0);
  EXPECT_EQ(lastbuffpos, 0);
  EXPECT_EQ(WaitSoundUpdate.load(), 0);
}

TEST(InitMirroring, ArrangesTheFourNametables) {
  ASSERT_EQ(LoadBytes(INes(1, 0, 0).Bytes()), 0);
  uint8_t* v = Vnes.vram;
  const struct {
    int mode;
    int pages[4];
  } cases[] = {{1, {0x2000, 0x2400, 0x2000, 0x2400}}, {2, {0x2000, 0x2000, 0x2400, 0x2400}},
               {3, {0x2000, 0x2000, 0x2000, 0x2000}}, {4, {0x2400, 0x2400, 0x2400, 0x2400}},
               {5, {0x2000, 0x2400, 0x2800, 0x2C00}}};
  for (const auto& c : cases) {
    Vnes.mirror_mode = uint8_t(c.mode);
    InitMirroring();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Vnes.ppu_page[8 + k], v + c.pages[k]) << c.mode;
  }
  for (int bad : {0, 6}) {
    Vnes.mirror_mode = uint8_t(bad);
    InitMirroring();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Vnes.ppu_page[8 + k], v + 0x2000 + k * 0x400) << bad;
  }
}
