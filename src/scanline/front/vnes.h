// The machine record and the cartridge loader. The record Vnes is defined in
// vnes.cpp and filled by the loader (loader.cpp); the option globals and
// the printing helpers belong to start-up (startup.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "scanline/M6502/M6502.h"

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
  // It starts on a 4-byte boundary so that its 16- and 32-bit fields fall
  // where the file has them, with no padding inside (asserted below).
  alignas(4) uint8_t write_toggle;  // 1: next $2005 write is the first of a pair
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

// Where the scan-state block starts in the record; its fields follow at the
// offsets the snapshot file has them.
constexpr size_t SCAN_STATE_AT = offsetof(VnesRecord, write_toggle);
constexpr size_t SCAN_STATE_SIZE = 28;
static_assert(offsetof(VnesRecord, ppu_addr) == SCAN_STATE_AT + 2 &&
                  offsetof(VnesRecord, loaded) == SCAN_STATE_AT + 4 &&
                  offsetof(VnesRecord, fill7) == SCAN_STATE_AT + 7 &&
                  offsetof(VnesRecord, scanline) == SCAN_STATE_AT + 8 &&
                  offsetof(VnesRecord, line_scroll_x) == SCAN_STATE_AT + 10 &&
                  offsetof(VnesRecord, scroll_line) == SCAN_STATE_AT + 12 &&
                  offsetof(VnesRecord, sprite0_hit) == SCAN_STATE_AT + 15 &&
                  offsetof(VnesRecord, chr_is_rom) == SCAN_STATE_AT + 16 &&
                  offsetof(VnesRecord, sprite0_armed) == SCAN_STATE_AT + 18 &&
                  offsetof(VnesRecord, fill19) == SCAN_STATE_AT + 19 &&
                  offsetof(VnesRecord, frame_count) == SCAN_STATE_AT + 20 &&
                  offsetof(VnesRecord, rom_kb) == SCAN_STATE_AT + 24,
              "scan-state field offsets");
static_assert(offsetof(VnesRecord, rom_kb) + sizeof(int32_t) == SCAN_STATE_AT + SCAN_STATE_SIZE,
              "scan-state block is 28 bytes");

extern VnesRecord Vnes;
extern uint8_t* chr_beg;  // first CHR byte of the cartridge image

// Size of the cartridge image in bytes (what rom_image points at).
inline size_t RomImageSize() { return Vnes.rom_image ? size_t(Vnes.rom_size) : 0; }

// Loader. Open_ROM ends the program for a missing file (EndWithUsage,
// startup.h) or a trainer (status 1); every other failure returns its
// code. Each refusal names its reason on standard error too
// (RefuseCartridge), and bytes past those the header declares are named in
// a warning.
int Open_ROM(const char* path);
// Open_ROM without ending the program: ROM_MISSING (after the message,
// `missing` the usage's reason "PATH: the system's reason") or
// ROM_EXIT_STATUS1 where Open_ROM ends it.
constexpr int ROM_EXIT_STATUS1 = -1;
constexpr int ROM_MISSING = -2;
int OpenRomFile(const char* path, std::string& missing);
// The same loader on a file image already in memory (takes ownership of
// image, allocated with malloc); `name` (null: none) names the file in the
// reason lines. Returns the code of Open_ROM, or ROM_EXIT_STATUS1 where
// Open_ROM would end the program.
int Open_ROM_Image(uint8_t* image, long size, const char* name = nullptr);
// The loader's report of a cartridge's iNES header (16 bytes), from
// "[Initialization]" to the 4-screen line, as both machines' start-ups
// print it.
void PrintCartridgeReport(const uint8_t* header);
int Close_ROM(VnesRecord* record);
void InitMirroring();

