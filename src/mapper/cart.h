// Bank arithmetic shared by the mapper chips: how many banks the cartridge
// image really holds, and where each one starts. The header counts are
// capped by the image size so that no bank pointer can leave the image even
// if the header over-states its pages.
#pragma once
#include <cstdint>

#include "front/vnes.h"

constexpr int32_t INES_HEADER = 16;
constexpr int32_t PRG_BANK_SIZE = 0x2000;   // 8 KB CPU slot
constexpr int32_t PRG_PAGE_SIZE = 0x4000;   // 16 KB header page
constexpr int32_t CHR_BANK_SIZE = 0x400;    // 1 KB PPU slot
constexpr int32_t CHR_PAGE_SIZE = 0x2000;   // 8 KB header page

// Number of 8 KB PRG banks present in the image.
inline int32_t CartPrgBanks() {
  if (!Vnes.rom_image || Vnes.rom_size <= INES_HEADER) return 0;
  int32_t in_image = (Vnes.rom_size - INES_HEADER) / PRG_BANK_SIZE;
  int32_t declared = 2 * int32_t(Vnes.var.rom);
  return declared < in_image ? declared : in_image;
}

// Number of 1 KB CHR banks present in the image after the declared PRG data.
inline int32_t CartChrBanks() {
  if (!Vnes.rom_image) return 0;
  int32_t chr_off = INES_HEADER + int32_t(Vnes.var.rom) * PRG_PAGE_SIZE;
  if (Vnes.rom_size <= chr_off) return 0;
  int32_t in_image = (Vnes.rom_size - chr_off) / CHR_BANK_SIZE;
  int32_t declared = int32_t(Vnes.var.vrom) * (CHR_PAGE_SIZE / CHR_BANK_SIZE);
  return declared < in_image ? declared : in_image;
}

// Start of 8 KB PRG bank b (caller keeps b below CartPrgBanks()).
inline uint8_t* CartPrgBank(int32_t b) {
  return Vnes.rom_image + INES_HEADER + b * PRG_BANK_SIZE;
}

// Start of 1 KB CHR bank c (caller keeps c below CartChrBanks()).
inline uint8_t* CartChrBank(int32_t c) { return chr_beg + c * CHR_BANK_SIZE; }

// A bank number that names no bank wraps around the banks present; numbers
// that are already inside are left as they are.
// count must be at least 1.
inline int32_t CartWrap(int32_t bank, int32_t count) {
  if (bank >= 0 && bank < count) return bank;
  int32_t r = bank % count;
  return r < 0 ? r + count : r;
}
