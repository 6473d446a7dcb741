// The accurate machine: the console as one plain value. State holds every
// chip's record and every writable memory, so copying it is a snapshot;
// the cartridge's ROM (Rom) and the finished picture sit beside it.
//
// Time: State::cycle counts CPU cycles since power-on. The CPU runs ahead;
// the PPU (3 dots per CPU cycle) and the APU are run up to the CPU's time
// only when the CPU touches them or when their next_event falls due (an
// NMI, an IRQ, a frame's end), so they are never seen out of date.
//
// CPU memory map ($0000-$FFFF), one decode chain in Read / Write:
//   $0000-$1FFF  2 KB RAM, mirrored every $800
//   $2000-$3FFF  PPU registers, mirrored every 8
//   $4000-$4013, $4015, $4017 (write)  APU; $4014 OAM DMA; $4016 pad strobe
//   $4015 (read) APU status; $4016/$4017 (read) pads 1/2
//   $4018-$401F  open bus (test registers, disabled)
//   $4020-$5FFF  board (open bus on the boards here)
//   $6000-$7FFF  PRG RAM through BoardBanks::wram
//   $8000-$FFFF  PRG ROM through BoardBanks::prg
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "accurate/apu.h"
#include "accurate/board.h"
#include "accurate/cartridge.h"
#include "accurate/cpu.h"
#include "accurate/ppu.h"

namespace acc {

constexpr int PICTURE_W = 256;
constexpr int PICTURE_H = 240;
constexpr uint32_t PRG_RAM_MAX = 0x8000;
constexpr uint32_t CHR_RAM_MAX = 0x8000;

struct Pads {
  uint8_t held[2] = {};   // masks for this frame: bit 0 A .. bit 7 Right
  uint8_t shift[2] = {};  // the pads' shift registers
  bool strobe = false;    // $4016 bit 0
};

struct State {
  uint64_t cycle = 0;       // CPU cycles since power-on
  uint64_t next_event = 0;  // earliest cycle at which a chip must be caught up
  uint32_t frame_count = 0; // frames completed (vblank starts seen)
  uint8_t open_bus = 0;     // the CPU data bus's last value
  Cpu cpu;
  Ppu ppu;
  Apu apu;
  Board board;
  Pads pads;
  uint8_t ram[0x800] = {};
  uint8_t ciram[0x1000] = {};          // nametable RAM (4 KB: four-screen boards use all)
  uint8_t prg_ram[PRG_RAM_MAX] = {};
  uint8_t chr_ram[CHR_RAM_MAX] = {};
};

// Called before each instruction when set (--trace); the console is at an
// instruction boundary.
using TraceFn = void (*)(void* user, const struct Console& c);

struct Console {
  State s;
  const Rom* rom = nullptr;
  const BoardOps* board = nullptr;
  // The picture being drawn: per pixel the 6-bit colour | emphasis << 6.
  uint16_t picture[PICTURE_W * PICTURE_H] = {};
  // The sound of the frames run since the front end last took it: 48000 Hz
  // signed 16-bit mono, written by the APU (not part of the state).
  static constexpr uint32_t SOUND_MAX = 4096;
  int16_t sound[SOUND_MAX] = {};
  uint32_t sound_len = 0;
  TraceFn trace = nullptr;
  void* trace_user = nullptr;
};

// One CPU cycle each: the bus access of that cycle.
uint8_t Read(Console& c, uint16_t addr);
void Write(Console& c, uint16_t addr, uint8_t v);
// The CPU's view without side effects (dump, peek, trace).
uint8_t Peek(const Console& c, uint16_t addr);
// Catches the PPU and APU up to the CPU's time and recomputes next_event.
void Sync(Console& c);
// The IRQ line: any of the APU's and the board's sources asserted.
bool IrqLine(const Console& c);

// --- The machine as the front end uses it (machine_accurate.cpp) ---
// Takes the cartridge (kept by the caller for the console's life) and
// powers on. False with a reason for a board the machine does not have.
bool ConsoleLoad(Console& c, const Rom& rom, std::string& why);
void ConsolePowerOn(Console& c);
void ConsoleReset(Console& c);  // the reset button: CPU, PPU, APU; RAM kept
// Runs to the first instruction boundary after the next vblank start, with
// these pad masks.
void ConsoleRunFrame(Console& c, uint8_t pad1, uint8_t pad2);
// Snapshot of the whole state (identification, version and the cartridge's
// CRC-32 first); a load is staged and checked, and changes nothing when
// refused.
void ConsoleSave(const Console& c, std::vector<uint8_t>& out);
bool ConsoleLoadState(Console& c, const uint8_t* data, size_t size, std::string& why);

}  // namespace acc
