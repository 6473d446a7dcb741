// MMC1 (mapper 1): a serial port that takes a 5-bit value one bit per write
// and loads it into one of four registers, from which CPU slots 4-7, pattern
// slots 0-7 and the nametable arrangement are re-pointed on every commit.
//
//   $8000-$9FFF  register 0, control: bits 0-1 nametables, bit 2 16 KB page
//                side, bit 3 PRG 16 KB mode, bit 4 CHR 4 KB mode
//   $A000-$BFFF  register 1, CHR bank 0 (bit 4 also the outer PRG offset of
//                512 KB and 1024 KB boards)
//   $C000-$DFFF  register 2, CHR bank 1 (bit 4 the second outer bit, 1024 KB)
//   $E000-$FFFF  register 3, PRG bank
//
// Bit 0 of each write is shifted in, first bit lowest; the address of the
// fifth write picks the register. A write with bit 7 set restarts the port.
#include <cstdio>

#include "scanline/mapper/cart.h"
#include "scanline/mapper/mapper.h"

int32_t MMC1_Reg[4];
int32_t MMC1_RegValue;
int32_t MMC1_Cnt;
int32_t MMC1_PageSelect;

namespace {

constexpr uint8_t WRITE_RESET = 0x80;
constexpr uint8_t WRITE_BIT = 0x01;
constexpr int32_t VALUE_BITS = 5;
constexpr int32_t REG_MASK = 0x1F;

constexpr int32_t CTRL_MIRROR = 0x03;
constexpr int32_t CTRL_PRG_AT_8000 = 0x04;  // 16 KB mode: switchable page at $8000
constexpr int32_t CTRL_PRG_16K = 0x08;
constexpr int32_t CTRL_CHR_4K = 0x10;
constexpr int32_t CTRL_ON_RESET = CTRL_PRG_AT_8000 | CTRL_PRG_16K;

constexpr int32_t PRG_BANK_MASK = 0x0F;
constexpr int32_t OUTER_BIT = 0x10;  // in registers 1 and 2
constexpr int32_t OUTER_ALL = 0x30;

constexpr int32_t BANKS_PER_4K = 4;  // 1 KB CHR banks in one MMC1 CHR bank

// Nametable arrangement by control bits 0-1: one screen (first page, second
// page), vertical, horizontal.
constexpr uint8_t MIRROR_OF_CTRL[4] = {3, 4, 1, 2};

// 16 KB page `page` into CPU slots `slot` and `slot` + 1.
void MapPage(int slot, int32_t page) {
  Vnes.prg_page[slot] = CartPrgBank(2 * page);
  Vnes.prg_page[slot + 1] = CartPrgBank(2 * page + 1);
}

// 4 KB CHR bank `bank` into pattern slots `slot` .. `slot` + 3.
void MapChr4k(int slot, int32_t bank) {
  for (int k = 0; k < BANKS_PER_4K; ++k)
    Vnes.ppu_page[slot + k] = CartChrBank(bank * BANKS_PER_4K + k);
}

// Outer PRG offset in 16 KB pages, chosen by the file size.
int32_t OuterOffset(int32_t ctrl, int32_t r1, int32_t r2) {
  if (Vnes.rom_kb == 512) return r1 & OUTER_BIT;
  if (Vnes.rom_kb == 1024) {
    if (ctrl & CTRL_CHR_4K) return (r1 & OUTER_BIT) | ((r2 & OUTER_BIT) * 2);
    return (r1 & OUTER_BIT) ? OUTER_ALL : 0;
  }
  return 0;
}

// A file of 512 or 1024 KB whose tail is CHR ROM has fewer PRG pages than
// the offset assumes: the offset wraps into the PRG data it really has.
int32_t WrappedOuterOffset(int32_t ctrl, int32_t r1, int32_t r2, int32_t pages) {
  return CartWrap(OuterOffset(ctrl, r1, r2), pages);
}

// Whether some register values give outer offset s on the running
// cartridge (0, the loader's, always can).
bool OuterPossible(int32_t s) {
  if (s == 0) return true;
  const int32_t pages = CartPrgBanks() / 2;
  if (pages == 0) return false;
  // Only bit 4 of the control register and of registers 1 and 2 count.
  for (int bits = 0; bits < 8; ++bits) {
    const int32_t ctrl = (bits & 1) ? CTRL_CHR_4K : 0;
    const int32_t r1 = (bits & 2) ? OUTER_BIT : 0;
    const int32_t r2 = (bits & 4) ? OUTER_BIT : 0;
    if (WrappedOuterOffset(ctrl, r1, r2, pages) == s) return true;
  }
  return false;
}

void ApplyPrg() {
  const int32_t ctrl = MMC1_Reg[0];
  const int32_t r = MMC1_Reg[3];
  const bool mode32 = !(ctrl & CTRL_PRG_16K);
  if (mode32) printf("switching 32k\n");

  const int32_t pages = CartPrgBanks() / 2;
  if (pages == 0) return;
  MMC1_PageSelect = WrappedOuterOffset(ctrl, MMC1_Reg[1], MMC1_Reg[2], pages);
  const int32_t s = MMC1_PageSelect;

  if (mode32) {
    const int32_t pairs = pages / 2;
    if (pairs == 0) {
      // One 16 KB page cannot fill a 32 KB bank: show it at both halves.
      MapPage(4, 0);
      MapPage(6, 0);
      return;
    }
    int32_t first = ((r >> 1) & PRG_BANK_MASK) * 2 + s;
    if (first + 1 >= pages) first = 2 * CartWrap(first / 2, pairs);
    MapPage(4, first);
    MapPage(6, first + 1);
  } else if (ctrl & CTRL_PRG_AT_8000) {
    MapPage(4, CartWrap((r & PRG_BANK_MASK) + s, pages));
    MapPage(6, pages - 1);  // the cartridge's last page, whatever the offset
  } else {
    MapPage(4, 0);
    MapPage(6, CartWrap((r & PRG_BANK_MASK) + s, pages));
  }
}

// Halves a CHR register until it names one of `banks` 4 KB banks; the
// register keeps the halved value. banks >= 1, so the value reaches 0 at
// the latest.
int32_t HalveIntoRange(int32_t reg, int32_t banks) {
  int32_t b = reg & REG_MASK;
  while (b >= banks) b >>= 1;
  return b;
}

void ApplyChr() {
  // Pattern RAM stays where the loader put it.
  if (!Vnes.chr_is_rom) return;
  const int32_t banks = CartChrBanks() / BANKS_PER_4K;
  // CHR ROM claimed by a snapshot of another cartridge: nothing to map.
  if (banks == 0) return;

  MMC1_Reg[1] = HalveIntoRange(MMC1_Reg[1], banks);
  if (MMC1_Reg[0] & CTRL_CHR_4K) {
    MMC1_Reg[2] = HalveIntoRange(MMC1_Reg[2], banks);
    MapChr4k(0, MMC1_Reg[1]);
    MapChr4k(4, MMC1_Reg[2]);
  } else {
    // 8 KB window from an odd bank is allowed; one that would run past the
    // last bank takes its second half from the start of the CHR data.
    MapChr4k(0, MMC1_Reg[1]);
    MapChr4k(4, CartWrap(MMC1_Reg[1] + 1, banks));
  }
}

}  // namespace

void MMC1_Access(uint16_t address, uint8_t value) {
  const int reg = (address >> 13) & 3;

  // Only a foreign snapshot can leave the port outside 0..4 bits received.
  if (MMC1_Cnt < 0 || MMC1_Cnt >= VALUE_BITS) {
    MMC1_Cnt = 0;
    MMC1_RegValue = 0;
  }

  if (value & WRITE_RESET) {
    printf("Reset mapper\n");
    MMC1_Reg[0] |= CTRL_ON_RESET;
    MMC1_RegValue = MMC1_Reg[reg];
    MMC1_Cnt = VALUE_BITS;
  } else {
    MMC1_RegValue |= int32_t(value & WRITE_BIT) << MMC1_Cnt;
    MMC1_Cnt += 1;
  }
  if (MMC1_Cnt != VALUE_BITS) return;

  MMC1_Cnt = 0;
  MMC1_Reg[reg] = MMC1_RegValue & REG_MASK;
  MMC1_RegValue = 0;

  Vnes.mirror_mode = MIRROR_OF_CTRL[MMC1_Reg[0] & CTRL_MIRROR];
  InitMirroring();
  ApplyPrg();
  ApplyChr();
}

bool MMC1_StateAcceptable(int32_t page_select, int32_t cnt, int32_t reg0, int32_t reg_value) {
  if (cnt < 0 || cnt >= VALUE_BITS) return false;
  if (reg_value < 0 || reg_value > REG_MASK) return false;
  if (reg0 < 0 || reg0 > REG_MASK) return false;
  return OuterPossible(page_select);
}
