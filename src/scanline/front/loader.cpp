// Cartridge loader: reads an iNES file, reports it, builds the machine and
// lays out the initial banks for mappers 0, 1, 2 and 4.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scanline/apu/apu.h"
#include "scanline/front/loop.h"
#include "interface/machine.h"
#include "scanline/front/startup.h"
#include "scanline/front/vnes.h"
#include "scanline/mapper/cart.h"
#include "scanline/mapper/mapper.h"
#include "scanline/ppu/ppu.h"

namespace {

void ChrRomSlots() {
  for (int k = 0; k < 8; ++k) Vnes.ppu_page[k] = CartChrBank(k);
  Vnes.chr_is_rom = 1;
}

void PatternRamSlots() {
  for (int k = 0; k < 8; ++k) Vnes.ppu_page[k] = Vnes.vram + k * CHR_BANK_SIZE;
}

// Slots 4-7: banks 0, 1 at $8000 and the last 16 KB page at $C000.
void FirstAndLastPage() {
  int p = Vnes.var.rom;
  Vnes.prg_page[4] = CartPrgBank(0);
  Vnes.prg_page[5] = CartPrgBank(1);
  Vnes.prg_page[6] = CartPrgBank(2 * p - 2);
  Vnes.prg_page[7] = CartPrgBank(2 * p - 1);
}

// The cartridge file's name for the reason lines while a load runs (null:
// a file image from elsewhere).
const char* LoadName;

bool IsINes(const uint8_t* h) { return memcmp(h, "NES\x1A", 4) == 0; }

// The bytes of the file that the header, PRG and CHR ROM take.
long DeclaredSize() { return INES_HEADER + long(Vnes.var.rom) * PRG_PAGE_SIZE + long(Vnes.var.vrom) * CHR_PAGE_SIZE; }

// Points slots 4-7 and the pattern slots at the banks the mapper starts
// with: 0 on success, else the refusal code (message printed).
int LayOutBanks() {
  int p = Vnes.var.rom;
  // The header is trusted for page counts only once the file is known to
  // hold them, so no slot can ever point past the image.
  const long need = DeclaredSize();
  bool known = Vnes.mapper == 0 || Vnes.mapper == 1 || Vnes.mapper == 2 || Vnes.mapper == 4;
  if (known && Vnes.rom_size < need) {
    SendErrorMsg("Rom file truncated: shorter than its header declares");
    RefuseCartridge(LoadName, std::to_string(Vnes.rom_size) + " bytes, shorter than the " + std::to_string(need) +
                                  " its header declares (" + std::to_string(p * 16) + " KB PRG and " +
                                  std::to_string(Vnes.var.vrom * 8) + " KB CHR ROM)");
    Close_ROM(&Vnes);
    return 4;
  }
  switch (Vnes.mapper) {
    case 0:
      if (p != 1 && p != 2) {
        printf("no MMC and 0 or >2 pages!  //aborting");
        RefuseCartridge(LoadName, "mapper 0 with " + std::to_string(p) + " PRG pages of 16 KB (it takes 1 or 2)");
        Close_ROM(&Vnes);
        return 6;
      }
      Vnes.prg_page[4] = CartPrgBank(0);
      Vnes.prg_page[5] = CartPrgBank(1);
      Vnes.prg_page[6] = CartPrgBank(p == 1 ? 0 : 2);
      Vnes.prg_page[7] = CartPrgBank(p == 1 ? 1 : 3);
      if (Vnes.var.vrom == 1) ChrRomSlots(); else PatternRamSlots();
      return 0;
    case 1:
    case 2:
    case 4:
      if (p == 0) {
        SendErrorMsg("Rom file has no PRG pages");
        RefuseCartridge(LoadName, "no PRG ROM (header byte 4 is 0)");
        Close_ROM(&Vnes);
        return 6;
      }
      break;
    default:
      printf("not supported yet/aborting");
      RefuseCartridge(LoadName, "mapper " + std::to_string(Vnes.mapper) +
                                    ", which the scanline machine does not have (it has 0, 1, 2 and 4)");
      Close_ROM(&Vnes);
      return 6;
  }
  if (Vnes.mapper == 1) {
    printf(" MMC1 ");
    FirstAndLastPage();
    if (Vnes.var.vrom != 0) ChrRomSlots(); else PatternRamSlots();
    MMC1_Reg[0] = 0x1F;
    MMC1_Reg[1] = 0;
    MMC1_Reg[2] = 0;
    MMC1_Reg[3] = 0;
    MMC1_PageSelect = 0;
    MMC1_RegValue = 0;
    MMC1_Cnt = 0;
  } else if (Vnes.mapper == 2) {
    FirstAndLastPage();
    PatternRamSlots();
  } else {
    FirstAndLastPage();
    MMC3_ROMPage[0] = CartPrgBank(0);
    MMC3_ROMPage[1] = CartPrgBank(1);
    if (Vnes.var.vrom != 0) {
      ChrRomSlots();
      for (int k = 0; k < 8; ++k) MMC3_VROMPage[k] = CartChrBank(k);
    } else {
      PatternRamSlots();
    }
  }
  return 0;
}

}  // namespace

int Close_ROM(VnesRecord* record) {
  free(record->rom_image);
  record->rom_image = nullptr;
  free(record->mem);
  record->mem = nullptr;
  free(record->vram);
  record->vram = nullptr;
  return 0;
}

void InitMirroring() {
  uint8_t* v = Vnes.vram;
  uint8_t** nt = &Vnes.ppu_page[8];
  switch (Vnes.mirror_mode) {
    case 1: nt[0] = v + 0x2000; nt[1] = v + 0x2400; nt[2] = v + 0x2000; nt[3] = v + 0x2400; break;
    case 2: nt[0] = v + 0x2000; nt[1] = v + 0x2000; nt[2] = v + 0x2400; nt[3] = v + 0x2400; break;
    case 3: nt[0] = nt[1] = nt[2] = nt[3] = v + 0x2000; break;
    case 4: nt[0] = nt[1] = nt[2] = nt[3] = v + 0x2400; break;
    case 5: nt[0] = v + 0x2000; nt[1] = v + 0x2400; nt[2] = v + 0x2800; nt[3] = v + 0x2C00; break;
    default: break;
  }
}

void PrintCartridgeReport(const uint8_t* h) {
  const uint8_t flags = h[6] & 0x0F;
  printf("\n[Initialization]\n\n");
  printf("  * Reading ROM property :\n");
  printf("     + Mapper used         : %d\n", (h[7] & 0xF0) + (h[6] >> 4));
  printf("     + ROM 16K pages       : %d\n", h[4]);
  printf("     + Vnes.var.vrom 8K pages       : %d\n", h[5]);
  printf("     + Vnes.var.mirroring           : %s\n", (flags & HDR_VERTICAL) ? "Vertical" : "Horizontal");
  printf("     + SRAM                : %s\n", (flags & HDR_SRAM) ? "Enabled" : "Disabled");
  printf("     + Trainer             : %s\n", (flags & HDR_TRAINER) ? "Present" : "Not available");
  printf("     + 4-screen VRAM layout: %s\n", (flags & HDR_FOURSCREEN) ? "Enabled" : "Disabled");
}

int Open_ROM(const char* path) {
  std::string why;
  const int code = OpenRomFile(path, why);
  if (code == ROM_MISSING) EndWithUsage(why.c_str());
  if (code == ROM_EXIT_STATUS1) exit(1);
  return code;
}

int OpenRomFile(const char* path, std::string& missing) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    const int err = errno;
    SendErrorMsg("Could not find romfile\n\n");
    missing = std::string(path) + ": " + strerror(err);
    return ROM_MISSING;
  }
  ClearLoaderReason();
  // A directory is not seeked (it would seek to LONG_MAX), and a file
  // larger than any cartridge is refused from its size, unread.
  struct stat st;
  const bool stated = fstat(fileno(f), &st) == 0;
  const bool dir = stated && S_ISDIR(st.st_mode);
  long size = -1;
  if (!dir && fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  fseek(f, 0, SEEK_SET);
  const long long real_size = size;
  // Not seekable, or larger than rom_size can count: the read below then
  // fails.
  if (size < 0 || size > INT32_MAX) size = 0;
  printf("Rom name : %s\n", path);
  printf("romsize %d\n", int(size));
  // Nor is one whose header declares more ROM than a cartridge holds.
  uint8_t header[INES_HEADER];
  std::string why;
  if (real_size > 0 && uint64_t(real_size) > CARTRIDGE_FILE_MAX)
    why = TooLargeReason(uint64_t(real_size));
  else if (pread(fileno(f), header, INES_HEADER, 0) == INES_HEADER && IsINes(header))
    why = HeaderRomRefusal(header);
  if (!why.empty()) {
    fclose(f);
    SendErrorMsg("Error while reading, file corrupted");
    RefuseCartridge(path, why);
    return 3;
  }
  uint8_t* image = static_cast<uint8_t*>(malloc(size > 0 ? size_t(size) : 1));
  if (!image) {
    SendErrorMsg("Could not allocate memory for the rom");
    fclose(f);
    return 2;
  }
  errno = 0;
  size_t got = fread(image, 1, size_t(size), f);
  const int err = errno;
  fclose(f);
  if (size == 0 || got != size_t(size)) {
    SendErrorMsg("Error while reading, file corrupted");
    free(image);
    std::string reason = "shorter than its size when read";
    if (dir) reason = "a directory";
    else if (!stated || !S_ISREG(st.st_mode))
      reason = "not a regular file (the scanline machine's loader takes its size first)";
    else if (size == 0) reason = "an empty file";
    else if (err) reason = strerror(err);
    RefuseCartridge(path, reason);
    return 3;
  }
  return Open_ROM_Image(image, size, path);
}

int Open_ROM_Image(uint8_t* image, long size, const char* name) {
  ClearLoaderReason();
  LoadName = name;
  if (size <= 0) {
    SendErrorMsg("Error while reading, file corrupted");
    RefuseCartridge(name, "an empty file");
    free(image);
    return 3;
  }
  // A file image from elsewhere (the libretro core's front end read it)
  // gets the verdicts Open_ROM gives before it reads.
  std::string unread;
  if (uint64_t(size) > CARTRIDGE_FILE_MAX)
    unread = TooLargeReason(uint64_t(size));
  else if (size >= INES_HEADER && IsINes(image))
    unread = HeaderRomRefusal(image);
  if (!unread.empty()) {
    SendErrorMsg("Error while reading, file corrupted");
    RefuseCartridge(name, unread);
    free(image);
    return 3;
  }
  // The magic: byte 3 must be $1A and is then cleared, so that the image
  // starts with the string "NES". A file shorter than the header cannot be
  // read further.
  if (size < INES_HEADER || image[3] != 0x1A || (image[3] = 0, strcmp(reinterpret_cast<char*>(image), "NES") != 0)) {
    SendErrorMsg("Rom file corrupted");
    RefuseCartridge(name, NotINesReason(uint64_t(size)));
    free(image);
    return 4;
  }
  Vnes.rom_image = image;
  memcpy(&Vnes.var, image, sizeof Vnes.var);
  Vnes.rom_size = int32_t(size);

  Vnes.mapper = uint8_t((image[7] & 0xF0) + (image[6] >> 4));
  Vnes.var.mapper = Vnes.mapper;
  const uint8_t flags = Vnes.var.mirroring;
  PrintCartridgeReport(image);
  if (flags & HDR_TRAINER) {
    printf("\n Trainer not supported yet\n");
    RefuseCartridge(name, "a trainer (header byte 6 bit 2), which the scanline machine does not take");
    return ROM_EXIT_STATUS1;
  }
  Vnes.rom_kb = int32_t((size - INES_HEADER) / 1024);
  printf("\n  * Rom size : %dKB\n", Vnes.rom_kb);
  printf("\n  * Allocating memory...");

  // The sprite memory lives for the whole run; a second load reuses it.
  Vnes.mem = static_cast<uint8_t*>(malloc(0x10000));
  Vnes.vram = static_cast<uint8_t*>(malloc(0x4000));
  if (!Vnes.spr_ram) Vnes.spr_ram = static_cast<uint8_t*>(malloc(0x100));
  if (!Vnes.mem || !Vnes.vram || !Vnes.spr_ram) {
    SendErrorMsg("Could not allocate memory for Virtual Nes");
    return 5;
  }
  memset(Vnes.mem, 0, 0x10000);
  memset(Vnes.vram, 0, 0x4000);
  memset(Vnes.spr_ram, 0, 0x100);
  PPU_PatternsChanged();  // new pattern memory behind the same slots, maybe
  chr_beg = image + INES_HEADER + long(Vnes.var.rom) * PRG_PAGE_SIZE;
  printf("ok\n");

  Vnes.mirror_mode = (flags & HDR_VERTICAL) ? 1 : 2;
  Vnes.chr_is_rom = 0;
  for (int k = 0; k < 4; ++k) Vnes.prg_page[k] = Vnes.mem + k * PRG_BANK_SIZE;
  for (int k = 12; k < 16; ++k) Vnes.ppu_page[k] = Vnes.vram + k * CHR_BANK_SIZE;

  printf("  * MMC Init...");
  if (forcemapper != -1) {
    printf(" forcing to : %d", forcemapper);
    Vnes.mapper = uint8_t(forcemapper);
    Vnes.var.mapper = Vnes.mapper;
  }
  if (int code = LayOutBanks(); code != 0) return code;
  InitMirroring();
  printf("ok\n");
  printf("  * Init the CPU...");

  // The record is cleared so that its padding has a defined value in files.
  if (!Vnes.cpu) Vnes.cpu = static_cast<Cpu6502*>(calloc(1, sizeof(Cpu6502)));
  if (!Vnes.cpu) {
    SendErrorMsg("Could not initialize the CPU");
    Close_ROM(&Vnes);
    return 7;
  }
  Vnes.cpu->period = CYCLES_PER_LINE;
  Vnes.cpu->warn_unknown = 0;
  Reset6502(Vnes.cpu);

  Vnes.write_toggle = 1;
  Vnes.ppu_addr = 0;
  Vnes.loaded = 1;
  Vnes.scroll_x = 0;
  Vnes.scroll_y = 0;
  Vnes.scanline = 0;
  Vnes.scroll_line = 0;
  Vnes.pad1_bit = 0;
  Vnes.pad2_bit = 0;
  Vnes.sprite0_hit = 0;

  IRQ_Counter = 0;
  IRQ_Counter_Initvalue = 0;
  IRQ_Enable = 0;
  SaveRAM = 0;
  refreshaddress2000tmp = 0;
  refreshaddress2000 = 0;
  Sound_Reset();

  printf("ok\n");
  if (Vnes.chr_is_rom) Vnes.mem[SHADOW_STATUS] |= STAT_CHR_ROM;
  WarnTrailingData(name, image, uint64_t(size), uint64_t(DeclaredSize()));
  return 0;
}
