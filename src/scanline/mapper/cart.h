// Bank arithmetic of the cartridge image, shared by the loader, the mapper
// chips and the save states: how many banks the image really holds, where
// each one starts, and which bank a pointer names. The header counts are
// capped by the image size so that no bank pointer can leave the image even
// if the header over-states its pages.
#pragma once
#include <cstddef>
#include <cstdint>

#include "scanline/front/vnes.h"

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

// Start of 16 KB PRG page q, two 8 KB banks (caller keeps 2q + 1 below
// CartPrgBanks()).
inline uint8_t* CartPrgPage(int32_t q) { return CartPrgBank(2 * q); }

// Start of 1 KB CHR bank c (caller keeps c below CartChrBanks()).
inline uint8_t* CartChrBank(int32_t c) { return chr_beg + c * CHR_BANK_SIZE; }

// Number of the bank p starts among `count` banks of `size` bytes from base,
// or -1 when p is not the start of one of them. Compared as integers: p may
// point anywhere (a snapshot of another cartridge, an entry never set).
inline int32_t CartBankOf(const uint8_t* p, const uint8_t* base, size_t size, int32_t count) {
  if (!p || !base || count <= 0) return -1;
  const uintptr_t a = uintptr_t(p), b = uintptr_t(base);
  if (a < b) return -1;
  const uintptr_t off = a - b;
  if (off % size != 0 || off / size >= uintptr_t(count)) return -1;
  return int32_t(off / size);
}

// The 8 KB PRG bank or 1 KB CHR bank of the image that p starts, or -1.
inline int32_t CartPrgBankOf(const uint8_t* p) {
  if (!Vnes.rom_image) return -1;
  return CartBankOf(p, Vnes.rom_image + INES_HEADER, PRG_BANK_SIZE, CartPrgBanks());
}
inline int32_t CartChrBankOf(const uint8_t* p) {
  return CartBankOf(p, chr_beg, CHR_BANK_SIZE, CartChrBanks());
}

// A bank number that names no bank wraps around the banks present; numbers
// that are already inside are left as they are.
// count must be at least 1.
inline int32_t CartWrap(int32_t bank, int32_t count) {
  if (bank >= 0 && bank < count) return bank;
  int32_t r = bank % count;
  return r < 0 ? r + count : r;
}
