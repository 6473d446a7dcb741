// Picture processor: the eight CPU ports, the 16 KB video address space and
// the scanline renderer.
#pragma once
#include <cstdint>

// Register shadows: bytes of Vnes.mem at the ports' own CPU addresses.
constexpr uint16_t SHADOW_CTRL = 0x2000;
constexpr uint16_t SHADOW_MASK = 0x2001;
constexpr uint16_t SHADOW_STATUS = 0x2002;
constexpr uint16_t SHADOW_SPR_ADDR = 0x2003;

// $2000 control bits.
constexpr uint8_t CTRL_NAMETABLE = 0x03;
constexpr uint8_t CTRL_STEP32 = 0x04;
constexpr uint8_t CTRL_SPR_1000 = 0x08;
constexpr uint8_t CTRL_BG_1000 = 0x10;
constexpr uint8_t CTRL_SPR_8X16 = 0x20;
constexpr uint8_t CTRL_NMI = 0x80;
// $2001 mask bits.
constexpr uint8_t MASK_BG = 0x08;
constexpr uint8_t MASK_SPR = 0x10;
constexpr int MASK_COLOR_SHIFT = 5;  // bits 5-7: the colour the frame start reports
// $2002 status bits.
constexpr uint8_t STAT_VBLANK = 0x80;
constexpr uint8_t STAT_SPR0 = 0x40;
constexpr uint8_t STAT_OVERFLOW = 0x20;
constexpr uint8_t STAT_CHR_ROM = 0x10;

// Palette in Vnes.vram: $3F00 backdrop and background groups, $3F10 sprite
// groups; 32 bytes repeated up to $3FFF.
constexpr uint16_t PALETTE = 0x3F00;
constexpr uint16_t PALETTE_SPR = 0x3F10;
constexpr uint16_t PALETTE_MIRROR = 0x3F1F;
// A frame-buffer byte: $80 | console colour, so that window palette entries
// 128-191 carry the 64 colours.
constexpr uint8_t PixelCode(uint8_t palette_value) { return uint8_t(0x80 | (palette_value & 0x3F)); }

extern int32_t refreshaddress2000;
extern int32_t refreshaddress2000tmp;
extern uint8_t lastPPUread;
extern uint8_t PixelTrans[256];
extern uint8_t SpriteDrawn[64];

// The renderer keeps decoded pattern rows while this stays the same. Pattern
// memory changes other than by re-pointing slots ($2007 writes below $2000,
// a cartridge load, a snapshot restore, a test writing it directly) must call
// PPU_PatternsChanged.
extern uint32_t PPU_PatternEpoch;
inline void PPU_PatternsChanged() { ++PPU_PatternEpoch; }

// Port access for CPU addresses $2000-$3FFF (port = address AND 7).
void PPU_WritePort(uint16_t address, uint8_t value);
uint8_t PPU_StatusRead();
uint8_t PPU_DataRead();

uint8_t ReadPPU(uint16_t address);
void WritePPU(uint8_t value);

// Draws scanline `line` (0..242) into Vbuffer; only lines 8..231 are drawn.
void refresh(int line);
