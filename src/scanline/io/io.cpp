// CPU address space: the three bus functions of the CPU core.
//
//   $0000-$07FF  work RAM, mirrored up to $1FFF
//   $2000-$3FFF  PPU ports (address AND 7); shadows of $2000-$2003 in mem
//   $4000-$4013  sound registers (logged, not shadowed), $4015 sound enable
//   $4014        sprite DMA
//   $4016/$4017  joypad ports; the strobe shadows live in mem
//   $4018-$7FFF  plain memory ($6000-$7FFF: cartridge save RAM)
//   $8000-$FFFF  cartridge ROM through CPU slots 4-7; writes go to the mapper
#include <cstdio>

#include "scanline/apu/apu.h"
#include "scanline/front/upcalls.h"
#include "scanline/front/keyboard.h"
#include "scanline/io/cheats.h"
#include "scanline/front/vnes.h"
#include "scanline/mapper/cart.h"
#include "scanline/mapper/mapper.h"
#include "scanline/ppu/ppu.h"

namespace {

inline uint8_t SlotByte(uint16_t a) { return Vnes.prg_page[a >> 13][a & 0x1FFF]; }

// Joypad port read: next bit of the mask with bit 6 set, kept in the shadow.
uint8_t ReadPad(uint16_t port, uint8_t& bit, int mask) {
  uint8_t v = uint8_t(((mask >> bit) & 1) | 0x40);
  Vnes.mem[port] = v;
  bit = uint8_t((bit + 1) & 7);
  return v;
}

// Joypad strobe: the bit position restarts only on 1 followed by 0.
void StrobePad(uint16_t port, uint8_t& bit, uint8_t value) {
  if (Vnes.mem[port] == 1 && value == 0) bit = 0;
  Vnes.mem[port] = value;
}

void SpriteDma(uint8_t page) {
  for (int i = 0; i < 256; ++i) Vnes.spr_ram[i] = Rd6502(uint16_t(page * 0x100 + i));
}

// Mapper 2: the 16 KB page at $8000. A page past the cartridge is halved
// until it fits and reported; the window program then waits for a key on
// stdin (Mapper2Wait), korvane-run goes on at once.
void Mapper2Switch(uint16_t address, uint8_t value) {
  int pages = Vnes.var.rom;
  if (pages == 0) return;  // refused at load; a loaded state cannot change it
  int bank = value;
  if (bank >= pages) {
    while (bank >= pages) bank >>= 1;
    printf("\n ************************* %d at address %d\n", bank, address);
    fflush(stdout);
    if (Mapper2Wait) Mapper2Wait();
  }
  Vnes.prg_page[4] = CartPrgPage(bank);
  Vnes.prg_page[5] = Vnes.prg_page[4] + 0x2000;
}

// The bus functions below decode RAM and ROM themselves, in a few
// instructions, and leave everything else to these out-of-line helpers, so
// that they stay small enough to be inlined into the CPU core.

[[gnu::cold, gnu::noinline]] uint8_t FetchOutsideMemory(uint16_t address) {
  printf("ghfdkhguksdhgkjsdghsk %04X\n", address);
  return SlotByte(address);
}

// $2000-$7FFF
[[gnu::noinline]] uint8_t ReadDevice(uint16_t address) {
  if (address <= 0x3FFF) return (address & 7) == 7 ? PPU_DataRead() : PPU_StatusRead();
  switch (address) {
    case 0x4015: return apu_ctrl;
    case 0x4016: return ReadPad(0x4016, Vnes.pad1_bit, JoyPad1_State());
    case 0x4017: return ReadPad(0x4017, Vnes.pad2_bit, JoyPad2_State());
    default: return Vnes.mem[address];
  }
}

// $2000-$FFFF
[[gnu::noinline]] void WriteDevice(uint16_t address, uint8_t value) {
  if (address <= 0x3FFF) {
    PPU_WritePort(address, value);
  } else if (address <= 0x4013 || address == 0x4015) {
    APU_Access(address, value);
  } else if (address == 0x4014) {
    SpriteDma(value);
  } else if (address == 0x4016) {
    StrobePad(0x4016, Vnes.pad1_bit, value);
  } else if (address == 0x4017) {
    StrobePad(0x4017, Vnes.pad2_bit, value);
  } else if (address <= 0x7FFF) {
    Vnes.mem[address] = value;
  } else {
    CodeWindow6502.size = 0;  // the mapper may switch the slot under it
    switch (Vnes.mapper) {
      case 1: MMC1_Access(address, value); break;
      case 2: Mapper2Switch(address, value); break;
      case 4: MMC3_Access(address, value); break;
      default: break;
    }
  }
}

// The read functions without cheats.
inline uint8_t PlainOp(uint16_t address) {
  if (address >= 0x8000) return SlotByte(address);
  if (address <= 0x1FFF) return Vnes.mem[address & 0x7FF];
  return FetchOutsideMemory(address);
}

inline uint8_t PlainRd(uint16_t address) {
  if (address >= 0x8000) return SlotByte(address);
  if (address <= 0x1FFF) return Vnes.mem[address & 0x7FF];
  return ReadDevice(address);
}

// A read of `address` that gave `v`, as the cheats change it: the first
// cheat on that address whose compare (if any) is `v` gives its value.
uint8_t Cheated(uint16_t address, uint8_t v) {
  for (int i = 0; i < ReadCheats.count; ++i) {
    const MachineCheat& c = ReadCheats.entry[i];
    if (c.address == address && (!c.compared || c.compare == v)) return c.value;
  }
  return v;
}

// Out of line, so that the bus functions carry one test of the count.
[[gnu::noinline]] uint8_t CheatedOp(uint16_t address) { return Cheated(address, PlainOp(address)); }
[[gnu::noinline]] uint8_t CheatedRd(uint16_t address) { return Cheated(address, PlainRd(address)); }

// Whether a cheat lies in first .. last.
bool CheatIn(uint16_t first, uint16_t last) {
  for (int i = 0; i < ReadCheats.count; ++i)
    if (ReadCheats.entry[i].address >= first && ReadCheats.entry[i].address <= last) return true;
  return false;
}

}  // namespace

ScanlineCheats ReadCheats;

uint8_t Op6502(uint16_t address) {
  if (ReadCheats.count) [[unlikely]] return CheatedOp(address);
  return PlainOp(address);
}

// The instruction window: one CPU slot of cartridge ROM, or one 2 KB mirror
// of work RAM, less its last 3 bytes; none in $2000-$7FFF, where each fetch
// prints, and none over a cheat, whose fetches must go through Op6502. A
// mapper write closes it (WriteDevice).
void OpenWindow6502(uint16_t address, Window6502& window) {
  if (address >= 0x8000) {
    window.first = uint16_t(address & 0xE000);
    window.size = 0x2000 - 3;
    window.bytes = Vnes.prg_page[address >> 13];
  } else if (address <= 0x1FFF) {
    window.first = uint16_t(address & 0x1800);
    window.size = 0x800 - 3;
    window.bytes = Vnes.mem;
  } else {
    window.size = 0;
  }
  // The window's bytes and the 3 after them.
  if (ReadCheats.count && window.size && CheatIn(window.first, uint16_t(window.first + window.size + 2)))
    window.size = 0;
}

// RAM and cartridge ROM; fetches from $2000-$7FFF print their diagnostic.
bool Plain6502(uint16_t address) { return address <= 0x1FFF || address >= 0x8000; }

// Every read but those of the $2007 data port and the joypads, which step
// an address or a bit position each time. Status reads ($2000-$2006 and
// mirrors) clear the vertical-blank bit and set the write toggle: once done,
// both stay so until a write or the next scanline.
bool Steady6502(uint16_t address) {
  if (address <= 0x1FFF || address >= 0x4018) return true;
  if (address <= 0x3FFF) return (address & 7) != 7;
  return address != 0x4016 && address != 0x4017;
}

uint8_t Rd6502(uint16_t address) {
  if (ReadCheats.count) [[unlikely]] return CheatedRd(address);
  return PlainRd(address);
}

void Wr6502(uint16_t address, uint8_t value) {
  if (address <= 0x1FFF) {
    Vnes.mem[address & 0x7FF] = value;
    return;
  }
  WriteDevice(address, value);
}
