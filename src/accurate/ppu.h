// The 2C02 picture processor, dot by dot: 341 dots x 262 lines. It runs
// behind the CPU and is caught up by the console (PpuRunTo) before any
// access that can see it and at the dots it names in next_event.
#pragma once
#include <cstdint>

#include "accurate/state_io.h"

namespace acc {

struct Console;

struct Ppu {
  uint64_t clock = 0;       // PPU dots run since power-on
  uint16_t line = 0;        // 0-239 visible, 240 post, 241-260 vblank, 261 pre-render
  uint16_t dot = 0;         // 0..340
  uint64_t frame = 0;       // frames begun; odd ones skip a dot with rendering on
  uint64_t next_event = 0;  // clock at which the console must catch the PPU up next
  bool nmi_output = false;  // the /NMI line as the PPU drives it (true = asserted)
  bool frame_done = false;  // set when vblank begins (line 241 dot 1); the console clears it
  uint8_t oam[256] = {};
  uint8_t palette[32] = {};
  // The owner adds v, t, x, w, the read buffer, the latch, the pipeline ...
};

void PpuPowerOn(Console& c);
void PpuReset(Console& c);
// Runs the PPU until its clock reaches `clock`.
void PpuRunTo(Console& c, uint64_t clock);
// $2000-$2007 (reg 0-7); the console has caught the PPU up first.
uint8_t PpuReadReg(Console& c, int reg);
void PpuWriteReg(Console& c, int reg, uint8_t v);
// The same read without side effects (dump, peek, trace).
uint8_t PpuPeekReg(const Console& c, int reg);
void PpuSave(const Ppu& p, StateWriter& w);
void PpuLoad(Ppu& p, StateReader& r);

}  // namespace acc
