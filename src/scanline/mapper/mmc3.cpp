// MMC3 (mapper 4): 8 KB PRG banks, 2 KB + 1 KB CHR banks, a nametable
// register and a scanline counter (clocked by Loop6502). Registers decode
// on address AND $E001:
//
//   $8000  bank select: bits 0-2 register loaded by $8001, bit 6 PRG
//          arrangement, bit 7 CHR arrangement (both take effect at the next
//          $8001 write)
//   $8001  bank data: r0, r1 2 KB CHR; r2-r5 1 KB CHR; r6, r7 8 KB PRG
//   $A000  nametables: bit 6 one screen (second page), else bit 0
//          horizontal / vertical
//   $A001  save RAM control: kept, no effect
//   $C000  counter value
//   $C001  counter reload value
//   $E000  IRQ off
//   $E001  IRQ on
#include <cstdint>

#include "scanline/mapper/cart.h"
#include "scanline/mapper/mapper.h"

uint8_t MMC3_R8000;
uint8_t* MMC3_ROMPage[2];
uint8_t* MMC3_VROMPage[8];
uint8_t IRQ_Counter;
uint8_t IRQ_Counter_Initvalue;
uint8_t IRQ_Enable;
uint8_t SaveRAM;

namespace {

constexpr uint16_t REG_DECODE = 0xE001;
constexpr uint16_t REG_BANK_SELECT = 0x8000;
constexpr uint16_t REG_BANK_DATA = 0x8001;
constexpr uint16_t REG_MIRROR = 0xA000;
constexpr uint16_t REG_SRAM = 0xA001;
constexpr uint16_t REG_COUNTER = 0xC000;
constexpr uint16_t REG_RELOAD = 0xC001;
constexpr uint16_t REG_IRQ_OFF = 0xE000;
constexpr uint16_t REG_IRQ_ON = 0xE001;

constexpr uint8_t SEL_REGISTER = 0x07;
constexpr uint8_t SEL_PRG_SWAP = 0x40;  // $8000 fixed, switchable bank at $C000
constexpr uint8_t SEL_CHR_SWAP = 0x80;  // 2 KB banks at $1000, 1 KB at $0000

constexpr uint8_t NT_ONE_SCREEN = 0x40;
constexpr uint8_t NT_HORIZONTAL = 0x01;
constexpr uint8_t MODE_VERTICAL = 1;
constexpr uint8_t MODE_HORIZONTAL = 2;
constexpr uint8_t MODE_ONE_SCREEN_HIGH = 4;

bool HasChrRom() { return Vnes.chr_is_rom && CartChrBanks() > 0; }

void BankData(uint8_t value) {
  const int r = MMC3_R8000 & SEL_REGISTER;
  if (r >= 6) {
    const int32_t banks = CartPrgBanks();
    if (banks == 0) return;
    // The chip masks with 2P - 1 (an AND, not a remainder), which always
    // lands inside; the wrap only matters when the image holds fewer banks
    // than its header claims.
    MMC3_ROMPage[r - 6] = CartPrgBank(CartWrap(value & (2 * Vnes.var.rom - 1), banks));
    MMC3_UpdateROM();
    return;
  }
  if (!Vnes.chr_is_rom) return;  // pattern RAM: CHR registers ignored
  const int32_t banks = CartChrBanks();
  if (banks == 0) return;
  if (r < 2) {
    // 2 KB window: v and v + 1, v odd allowed.
    MMC3_VROMPage[2 * r] = CartChrBank(CartWrap(value, banks));
    MMC3_VROMPage[2 * r + 1] = CartChrBank(CartWrap(value + 1, banks));
  } else {
    MMC3_VROMPage[r + 2] = CartChrBank(CartWrap(value, banks));
  }
  MMC3_UpdateVROM();
}

}  // namespace

void MMC3_Access(uint16_t address, uint8_t value) {
  switch (address & REG_DECODE) {
    case REG_BANK_SELECT:
      MMC3_R8000 = value;
      break;
    case REG_BANK_DATA:
      BankData(value);
      break;
    case REG_MIRROR: {
      uint8_t m = (value & NT_ONE_SCREEN) ? MODE_ONE_SCREEN_HIGH
                  : (value & NT_HORIZONTAL) ? MODE_HORIZONTAL
                                            : MODE_VERTICAL;
      if (m != Vnes.mirror_mode) {
        Vnes.mirror_mode = m;
        InitMirroring();
      }
      break;
    }
    case REG_SRAM:
      SaveRAM = value;
      break;
    case REG_COUNTER:
      IRQ_Counter = value;
      break;
    case REG_RELOAD:
      IRQ_Counter_Initvalue = value;
      break;
    case REG_IRQ_OFF:
      IRQ_Enable = 0;
      break;
    case REG_IRQ_ON:
      IRQ_Enable = 1;
      break;
    default:
      break;
  }
}

void MMC3_UpdateROM() {
  const int32_t banks = CartPrgBanks();
  if (banks == 0) return;
  // Entries that name no bank of this cartridge (never set for it, or put
  // there by a snapshot of another one) fall back to the power-on banks.
  for (int i = 0; i < 2; ++i)
    if (CartPrgBankOf(MMC3_ROMPage[i]) < 0) MMC3_ROMPage[i] = CartPrgBank(CartWrap(i, banks));

  uint8_t* second_last = CartPrgBank(banks >= 2 ? banks - 2 : 0);
  if (MMC3_R8000 & SEL_PRG_SWAP) {
    Vnes.prg_page[4] = second_last;
    Vnes.prg_page[6] = MMC3_ROMPage[0];
  } else {
    Vnes.prg_page[4] = MMC3_ROMPage[0];
    Vnes.prg_page[6] = second_last;
  }
  Vnes.prg_page[5] = MMC3_ROMPage[1];
}

void MMC3_UpdateVROM() {
  if (!Vnes.chr_is_rom) return;
  const int32_t banks = CartChrBanks();
  if (banks == 0) return;
  for (int k = 0; k < 8; ++k)
    if (CartChrBankOf(MMC3_VROMPage[k]) < 0) MMC3_VROMPage[k] = CartChrBank(CartWrap(k, banks));

  // Bit 7 exchanges the two halves: slot k shows entry k XOR 4.
  const int swap = (MMC3_R8000 & SEL_CHR_SWAP) ? 4 : 0;
  for (int k = 0; k < 8; ++k) Vnes.ppu_page[k] = MMC3_VROMPage[k ^ swap];
}

int32_t MMC3_SavedPRG(const uint8_t* entry) { return CartPrgBankOf(entry); }

int32_t MMC3_SavedCHR(const uint8_t* entry) { return HasChrRom() ? CartChrBankOf(entry) : 0; }

bool MMC3_LoadPRG(uint8_t bank, uint8_t*& entry) {
  if (bank >= CartPrgBanks()) return false;
  entry = CartPrgBank(bank);
  return true;
}

bool MMC3_LoadCHR(uint8_t bank, uint8_t*& entry) {
  if (!HasChrRom()) return true;
  if (bank >= CartChrBanks()) return false;
  entry = CartChrBank(bank);
  return true;
}
