// The machine record, the option globals and the cartridge loader.
#pragma once
#include <cstddef>
#include <cstdint>

#include "M6502/M6502.h"

// iNES header bytes 0..11 as kept by the loader (byte 3 is overwritten with 0).
struct VnesHeader {
  uint8_t magic[4];   // "NES\0"
  uint8_t rom;        // 16 KB PRG pages
  uint8_t vrom;       // 8 KB CHR pages; 0 = pattern RAM
  uint8_t mirroring;  // flags: bit 0 vertical, 1 SRAM, 2 trainer, 3 four-screen
  uint8_t flags7;
  uint8_t flags8;
  uint8_t mapper;     // replaced by the mapper actually used
  uint8_t flags10;
  uint8_t flags11;
};
static_assert(sizeof(VnesHeader) == 12);

// Header flag bits (Vnes.var.mirroring).
constexpr uint8_t HDR_VERTICAL = 0x01;
constexpr uint8_t HDR_SRAM = 0x02;
constexpr uint8_t HDR_TRAINER = 0x04;
constexpr uint8_t HDR_FOURSCREEN = 0x08;

struct VnesRecord {
  VnesHeader var;
  uint8_t* mem;              // 64 KB CPU memory image
  uint8_t* prg_page[8];      // CPU bank slots of 8 KB
  uint8_t* vram;             // 16 KB PPU memory image
  uint8_t* ppu_page[16];     // PPU bank slots of 1 KB
  uint8_t* spr_ram;          // 256 bytes of sprite memory
  uint8_t* rom_image;        // the cartridge file as read
  Cpu6502* cpu;
  int32_t rom_size;          // file size in bytes
  uint8_t mapper;            // mapper in use (also in var.mapper)

  // Scan-state block: saved and loaded as these 28 bytes, in this order.
  uint8_t write_toggle;      // 1: next $2005 write is the first of a pair
  uint8_t fill1;
  uint16_t ppu_addr;         // $2007 address
  uint8_t loaded;
  uint8_t scroll_x;
  uint8_t scroll_y;
  uint8_t fill7;
  uint16_t scanline;         // line Loop6502 handles next, 0..262
  uint8_t line_scroll_x;
  uint8_t line_scroll_y;
  uint8_t scroll_line;       // scanline of the last $2006 write
  uint8_t pad1_bit;
  uint8_t pad2_bit;
  uint8_t sprite0_hit;
  uint8_t chr_is_rom;
  uint8_t mirror_mode;       // 1..5, see InitMirroring
  uint8_t sprite0_armed;
  uint8_t fill19;
  uint32_t frame_count;
  int32_t rom_kb;            // (file size - 16) / 1024
};

extern VnesRecord Vnes;
extern uint8_t* chr_beg;  // first CHR byte of the cartridge image

// Size of the cartridge image in bytes (what rom_image points at).
inline size_t RomImageSize() { return Vnes.rom_image ? size_t(Vnes.rom_size) : 0; }

// Option globals.
extern char CurrentROMFile[255];
extern int32_t forcemapper;
extern int32_t doubleres;
extern int32_t enablesound;
extern int32_t fskiprate;

// Loader. Open_ROM ends the program (status 1) for a missing file or a
// trainer; every other failure returns its code.
int Open_ROM(const char* path);
// The same loader on a file image already in memory (takes ownership of
// image, allocated with malloc). Returns the code of Open_ROM, or
// ROM_EXIT_STATUS1 where Open_ROM would end the program.
constexpr int ROM_EXIT_STATUS1 = -1;
int Open_ROM_Image(uint8_t* image, long size);
int Close_ROM(VnesRecord* record);
void InitMirroring();

// Printing helpers of the front end.
void helper();                     // usage text, exit status 1
void PrintUsage();                 // usage text only
void SendErrorMsg(const char* text);  // "\n%s\n"

// Set by SIGINT/SIGTERM; the scanline loop stops at the next frame start.
extern volatile int QuitRequested;
