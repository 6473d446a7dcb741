// Cartridge boards of the accurate machine: one file per board, each
// written to the interface below. A board's bank selections are offsets
// (into PRG ROM, CHR ROM/RAM, the nametable RAM) kept in BoardBanks, which
// the console and the PPU read directly; a board changes them only from
// its own register writes (and A12 watch for the MMC3).
#pragma once
#include <cstdint>

#include "accurate/state_io.h"

namespace acc {

struct Console;
struct Rom;

// What the CPU and PPU read through. Offsets are in bytes.
struct BoardBanks {
  uint32_t prg[4] = {};       // $8000, $A000, $C000, $E000: offsets into Rom::prg (8 KB each)
  uint32_t chr[8] = {};       // $0000-$1FFF in 1 KB: offsets into CHR ROM or CHR RAM
  uint16_t nt[4] = {};        // $2000-$2FFF in 1 KB: offsets into Console::State::ciram
  bool wram_readable = true;  // $6000-$7FFF
  bool wram_writable = true;
  uint32_t wram = 0;          // offset of $6000 into State::prg_ram
};

struct Board {
  BoardBanks banks;
  bool irq = false;  // the board's IRQ output (true = asserted)
  // The owner adds one record per board (MMC1 shift register, MMC3
  // registers and counter, ...), each listed once in its Save/Load.
};

// Chosen at load from Rom::mapper; not part of the state.
struct BoardOps {
  void (*power_on)(Console& c);
  void (*reset)(Console& c);
  void (*cpu_write)(Console& c, uint16_t addr, uint8_t v);  // $4020-$FFFF
  // PPU address line A12 went high at PPU clock `clock`, after being low
  // since `low_since`; null when the board does not watch the PPU bus.
  void (*a12_rise)(Console& c, uint64_t clock, uint64_t low_since);
  // Every PPU pattern fetch address ($0000-$1FFF) as the PPU reads it, for
  // boards with tile-fetch latches (MMC2/MMC4); null for the others.
  void (*chr_fetch)(Console& c, uint16_t addr);
  void (*save)(const Board& b, StateWriter& w);
  // Reads and checks the board's record against the cartridge.
  void (*load)(Board& b, const Rom& rom, StateReader& r);
};

// The ops for a board number and submapper, or null when not supported.
const BoardOps* FindBoard(uint16_t mapper, uint8_t submapper);

}  // namespace acc
