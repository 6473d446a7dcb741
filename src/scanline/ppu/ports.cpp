// PPU ports $2000-$2007 and the 16 KB video address space.
#include <cstdio>

#include "scanline/front/vnes.h"
#include "scanline/ppu/ppu.h"

int32_t refreshaddress2000 = 0;
int32_t refreshaddress2000tmp = 0;
uint8_t lastPPUread = 0;

namespace {

constexpr uint16_t PPU_ADDR_MASK = 0x3FFF;   // 14-bit video address space
constexpr uint16_t PATTERN_END = 0x1FFF;
constexpr uint16_t NAMETABLE_END = 0x2FFF;
constexpr uint16_t SLOT_END = 0x3EFF;        // last address reached through a slot
constexpr uint8_t CTRL_ROM_MSG_BIT = 0x40;   // only reported in the ROM-write message
constexpr int MAX_SCROLL_Y = 239;

uint8_t* Slot(uint16_t a) { return Vnes.ppu_page[a >> 10] + (a & 0x3FF); }

uint16_t Step() { return (Vnes.mem[SHADOW_CTRL] & CTRL_STEP32) ? 32 : 1; }

// $2006: each write shifts the previous low byte up, so two writes give the
// address; the same write also re-aims the renderer at the row and column
// that address points into (nametable, coarse X, coarse Y plus fine Y).
void WriteAddress(uint8_t value) {
  const uint16_t a = uint16_t((Vnes.ppu_addr << 8) | value);
  Vnes.ppu_addr = a;
  const int32_t nt = (a >> 10) & CTRL_NAMETABLE;
  refreshaddress2000tmp = (refreshaddress2000tmp & 0xFC) | nt;
  refreshaddress2000 = refreshaddress2000tmp;
  Vnes.scroll_x = uint8_t((value & 0x1F) * 8);
  const int y = 8 * ((a >> 5) & 0x1F) + ((a >> 12) & 0x03);
  Vnes.line_scroll_y = uint8_t(y > MAX_SCROLL_Y ? 0 : y);
  Vnes.scroll_line = uint8_t(Vnes.scanline);
}

}  // namespace

// ---------------------------------------------------------------------------
// PPU address space (14 bits, higher bits ignored)
//   $0000-$1FFF  pattern tables, slots 0-7 (CHR ROM or pattern RAM)
//   $2000-$2FFF  nametables, slots 8-11 as InitMirroring arranged them
//   $3000-$3EFF  plain memory, slots 12-15 (vram + $3000..)
//   $3F00-$3FFF  palette, 32 bytes repeated; $3F00/$3F10 shared only when
//                written at exactly those two addresses
// ---------------------------------------------------------------------------
uint8_t ReadPPU(uint16_t address) {
  const uint16_t a = address & PPU_ADDR_MASK;
  if (a <= SLOT_END) return *Slot(a);
  return Vnes.vram[a & PALETTE_MIRROR];
}

void WritePPU(uint8_t value) {
  const uint16_t a = Vnes.ppu_addr & PPU_ADDR_MASK;
  if (a <= PATTERN_END) {
    if (Vnes.mem[SHADOW_STATUS] & STAT_CHR_ROM) return;
    if (Vnes.chr_is_rom) {
      printf("Try to write ROM with value %d at address is %04X %d\n", value, Vnes.ppu_addr,
             Vnes.mem[SHADOW_CTRL] & CTRL_ROM_MSG_BIT);
      return;
    }
    *Slot(a) = value;
    PPU_PatternsChanged();
  } else if (a <= NAMETABLE_END) {
    *Slot(a) = value;
  } else if (a <= SLOT_END) {
    Vnes.vram[a] = value;
  } else if ((a & 0xEF) == 0) {
    Vnes.vram[PALETTE] = value;
    Vnes.vram[PALETTE_SPR] = value;
  } else {
    Vnes.vram[a & PALETTE_MIRROR] = value;
  }
}

// ---------------------------------------------------------------------------
// CPU ports, port = address & 7 (every mirror up to $3FFF)
//   0 $2000 control      write: shadow, refreshaddress2000tmp
//   1 $2001 mask         write: shadow
//   2 $2002 status       write ignored; reads of ports 0-6 are status reads
//   3 $2003 sprite addr  write: shadow
//   4 $2004 sprite data  write: spr_ram[$2003++]
//   5 $2005 scroll       write pair: X, then Y (>239 becomes 0)
//   6 $2006 address      write: see WriteAddress
//   7 $2007 data         read/write at ppu_addr, then step 1 or 32
// ---------------------------------------------------------------------------
void PPU_WritePort(uint16_t address, uint8_t value) {
  switch (address & 7) {
    case 0:
      Vnes.mem[address & 0x2007] = value;
      refreshaddress2000tmp = value;
      break;
    case 1:
    case 3:
      Vnes.mem[address & 0x2007] = value;
      break;
    case 2:
      break;
    case 4:
      Vnes.spr_ram[Vnes.mem[SHADOW_SPR_ADDR]] = value;
      Vnes.mem[SHADOW_SPR_ADDR] = uint8_t(Vnes.mem[SHADOW_SPR_ADDR] + 1);
      printf("tam\n");
      break;
    case 5:
      if (Vnes.write_toggle == 1) {
        Vnes.scroll_x = value;
        Vnes.write_toggle = 0;
      } else {
        Vnes.scroll_y = value > MAX_SCROLL_Y ? 0 : value;
        Vnes.write_toggle = 1;
      }
      break;
    case 6:
      WriteAddress(value);
      break;
    case 7:
      WritePPU(value);
      Vnes.ppu_addr = uint16_t(Vnes.ppu_addr + Step());
      break;
  }
}

uint8_t PPU_StatusRead() {
  const uint8_t v = Vnes.mem[SHADOW_STATUS];
  Vnes.mem[SHADOW_STATUS] = v & uint8_t(~STAT_VBLANK);
  Vnes.write_toggle = 1;
  return v;
}

// Below $3F00 reads go through a one-byte buffer; the palette (and, as all 16
// address bits are compared, every address above $3EFF) answers at once
// without stepping the address.
uint8_t PPU_DataRead() {
  const uint16_t a = Vnes.ppu_addr;
  if (a > SLOT_END) {
    lastPPUread = ReadPPU(a);
    return lastPPUread;
  }
  const uint8_t r = lastPPUread;
  lastPPUread = ReadPPU(a);
  Vnes.ppu_addr = uint16_t(a + Step());
  return r;
}
