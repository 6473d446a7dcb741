// Cartridge boards of the accurate machine: one file per board, each
// written to the interface below. A board's bank selections are offsets
// (into PRG ROM, CHR ROM/RAM, the nametable RAM) kept in BoardBanks, which
// the console and the PPU read directly; a board changes them only from
// its own register writes (and A12 watch for the MMC3).
#pragma once
#include <cstdint>

#include "accurate/cartridge.h"
#include "accurate/state_io.h"

namespace acc {

struct Console;

// What the CPU and PPU read through. Offsets are in bytes.
struct BoardBanks {
  uint32_t prg[4] = {};       // $8000, $A000, $C000, $E000: offsets into Rom::prg (8 KB each)
  uint32_t chr[8] = {};       // $0000-$1FFF in 1 KB: offsets into CHR ROM or CHR RAM
  uint16_t nt[4] = {};        // $2000-$2FFF in 1 KB: offsets into Console::State::ciram
  bool wram_readable = true;  // $6000-$7FFF
  bool wram_writable = true;
  uint32_t wram = 0;          // offset of $6000 into State::prg_ram
};

// MMC1 (board 1): a 5-bit serial port feeding four registers.
struct Mmc1 {
  uint8_t shift = 0x10;        // the serial port; bit 4 set marks it empty
  uint8_t control = 0x0C;      // $8000: mirroring 0-1, PRG mode 2-3, CHR mode 4
  uint8_t chr0 = 0, chr1 = 0;  // $A000, $C000
  uint8_t prg = 0;             // $E000: bank 0-3, bit 4 = PRG RAM disabled
  uint64_t ignore_at = ~uint64_t(0);  // the CPU cycle whose write is dropped
};

// UxROM (board 2): one register.
struct Uxrom {
  uint8_t bank = 0;
};

// MMC3 (board 4): eight bank registers and the scanline counter.
struct Mmc3 {
  uint8_t select = 0;      // $8000: register 0-2, PRG mode bit 6, CHR A12 inversion bit 7
  uint8_t r[8] = {0, 2, 4, 5, 6, 7, 0, 1};
  uint8_t mirroring = 0;   // $A000 bit 0: 1 horizontal
  uint8_t ram_ctl = 0x80;  // $A001: bit 7 enable, bit 6 write protect
  uint8_t latch = 0;       // $C000
  uint8_t counter = 0;
  bool reload = false;     // $C001 written: reload at the next clock
  bool irq_enabled = false;
};

struct Board {
  BoardBanks banks;
  bool irq = false;  // the board's IRQ output (true = asserted)
  // Bus conflicts: a write to ROM space is ANDed with the ROM byte there.
  // A cartridge fact (from the board table), set at power-on and on load.
  bool bus_conflicts = false;
  Mmc1 mmc1;
  Uxrom uxrom;
  Mmc3 mmc3;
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
  // CPU reads of $4020-$5FFF for boards with ROM there (48 KB NROM:
  // $4800-$5FFF); null when the range is open bus. No side effects.
  uint8_t (*cpu_read_low)(const Console& c, uint16_t addr, uint8_t open_bus) = nullptr;
};

// The ops for a board number and submapper, or null when not supported.
const BoardOps* FindBoard(uint16_t mapper, uint8_t submapper);
// Whether the cartridge's board has bus conflicts (by board and submapper).
bool BoardBusConflicts(const Rom& rom);

// --- Shared by the boards (board.cpp) ---
// Bytes of CHR the banks index: CHR ROM, else CHR RAM.
uint32_t ChrSize(const Rom& rom);
// Offsets of bank n of a size, wrapped to what the cartridge has.
uint32_t PrgBank8(const Rom& rom, uint32_t n);   // 8 KB PRG ROM
uint32_t PrgBank16(const Rom& rom, uint32_t n);  // 16 KB PRG ROM (two slots)
uint32_t ChrBank1(const Rom& rom, uint32_t n);   // 1 KB CHR
// Sets the four 8 KB PRG slots from a 16 KB bank at $8000 and $C000, or a
// 32 KB bank.
void MapPrg16(Board& b, const Rom& rom, uint32_t lo, uint32_t hi);
void MapPrg32(Board& b, const Rom& rom, uint32_t n);
// Sets eight 1 KB CHR slots from 8 KB / two 4 KB banks.
void MapChr8(Board& b, const Rom& rom, uint32_t n);
void MapChr4(Board& b, const Rom& rom, uint32_t lo, uint32_t hi);
// Points the four nametable slots at CIRAM for a mirroring.
void MapMirroring(Board& b, Mirroring m);
// The ROM byte the CPU reads at $8000-$FFFF (for bus conflicts).
uint8_t PrgByte(const Console& c, uint16_t addr);
// The power-on layout every board starts from: the header's mirroring,
// PRG RAM at $6000 when the cartridge has any, bus conflicts, IRQ off.
void BoardPowerOnCommon(Console& c);
// The shared part of a board's snapshot (banks, IRQ); the load checks
// every offset against the cartridge's sizes.
void BanksSave(const Board& b, StateWriter& w);
void BanksLoad(Board& b, const Rom& rom, StateReader& r);

}  // namespace acc
