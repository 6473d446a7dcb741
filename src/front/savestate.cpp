// Save states: SaveState/LoadState, called from the line-0 step of Loop6502.
//
// Snapshot file, field after field, multi-byte values most significant
// byte first:
//
//   size    content
//   1       N, length of the identification text with its zero byte (19)
//   N       "Pyxo Save State V1\0"
//   36      Cpu6502, field by field, padding included
//   65536   Vnes.mem
//   16384   Vnes.vram
//   256     Vnes.spr_ram
//   8 x 4   CPU slots 0-7 as bank references
//   16 x 4  PPU slots 0-15 as bank references
//   1       Vnes.mapper
//   28      scan-state block, Vnes.write_toggle .. Vnes.rom_kb
//   8       mapper 1 only: MMC1_PageSelect, MMC1_Cnt, MMC1_Reg[0] (4 bytes),
//           a zero byte, MMC1_RegValue
//   11      mapper 4 only: MMC3_R8000, the two 8 KB PRG bank numbers of
//           MMC3_ROMPage, the eight 1 KB CHR bank numbers of MMC3_VROMPage
//
// A bank reference is byte 0: the memory (REF_MEM Vnes.mem, REF_VRAM
// Vnes.vram, REF_ROM the cartridge image), bytes 1-3: the offset of the
// slot's first byte in it. CHR bank numbers are 0 on a cartridge without
// CHR ROM.
//
// StateFields lists the format once; a Writer or a Reader walks it. A load
// reads the file whole, walks it into a staging copy of the machine, checks
// that copy, and only then walks the same bytes over the machine: a refused
// file changes nothing.
#include "front/savestate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "front/battery.h"
#include "front/loop.h"
#include "front/machine.h"
#include "front/startup.h"
#include "front/vnes.h"
#include "mapper/cart.h"
#include "mapper/mapper.h"
#include "ppu/ppu.h"

namespace {

constexpr char STATE_ID[] = "Pyxo Save State V1";
constexpr uint8_t STATE_ID_LEN = sizeof STATE_ID;  // zero byte included
constexpr size_t ID_MAX = 255;

constexpr size_t MEM_SIZE = 0x10000;
constexpr size_t VRAM_SIZE = 0x4000;
constexpr size_t SPR_SIZE = 0x100;
constexpr int CPU_SLOTS = 8;
constexpr int PPU_SLOTS = 16;

constexpr size_t FIXED_SIZE = sizeof(Cpu6502) + MEM_SIZE + VRAM_SIZE + SPR_SIZE +
                              4 * CPU_SLOTS + 4 * PPU_SLOTS + 1 + SCAN_STATE_SIZE;
static_assert(FIXED_SIZE == 82337);
constexpr size_t MAX_FILE = 1 + ID_MAX + FIXED_SIZE + 11;

constexpr uint8_t REF_MEM = 1;
constexpr uint8_t REF_VRAM = 2;
constexpr uint8_t REF_ROM = 3;
constexpr uint32_t REF_OFFSET_MASK = 0xFFFFFF;

// VRAM windows the slots may name: pattern RAM, the four nametables, and
// $3000-$3FFF where the loader fixes slots 12-15.
constexpr size_t VRAM_NAMETABLES = 0x2000;
constexpr int32_t PATTERN_SLOTS = 8;
constexpr int32_t NAMETABLE_SLOTS = 4;
constexpr int FIRST_FIXED_PPU_SLOT = 12;
constexpr int FIRST_CART_CPU_SLOT = 4;

// Limits of a snapshot the run loop can live with: a positive budget of at
// most one frame's cycles (the loader's is one line's; a huge one would keep
// Loop6502 from running for minutes), a deferred budget within a frame
// either way, and no held "stop" code (a deferred delivery of 3 would end
// Run6502).
constexpr uint8_t PAD_BITS = 8;

// Where the saved state of a machine lives: the machine itself, or the
// staging copy a load is checked in.
struct StateVars {
  Cpu6502* cpu;
  VnesRecord* rec;  // memory images, slots, mapper, scan-state block
  int32_t* mmc1_pageselect;
  int32_t* mmc1_cnt;
  int32_t* mmc1_reg0;
  int32_t* mmc1_regvalue;
  uint8_t* mmc3_r8000;
  uint8_t** mmc3_rompage;   // 2 entries
  uint8_t** mmc3_vrompage;  // 8 entries
};

// The identification text as read or to be written.
uint8_t IdLen;
uint8_t IdText[ID_MAX];

// The staging copy of a load.
Cpu6502 StageCpu;
VnesRecord StageRec;
uint8_t StageMem[MEM_SIZE];
uint8_t StageVram[VRAM_SIZE];
uint8_t StageSpr[SPR_SIZE];
int32_t StageMmc1PageSelect, StageMmc1Cnt, StageMmc1Reg0, StageMmc1RegValue;
uint8_t StageMmc3R8000;
uint8_t* StageMmc3RomPage[2];
uint8_t* StageMmc3VromPage[8];

// The file's bytes; one more than the largest file, to see a longer one.
uint8_t FileBuf[MAX_FILE + 1];

StateVars LiveVars() {
  return {Vnes.cpu,       &Vnes,         &MMC1_PageSelect, &MMC1_Cnt,    &MMC1_Reg[0],
          &MMC1_RegValue, &MMC3_R8000,   MMC3_ROMPage,     MMC3_VROMPage};
}

StateVars StageVars() {
  StageRec.mem = StageMem;
  StageRec.vram = StageVram;
  StageRec.spr_ram = StageSpr;
  return {&StageCpu,          &StageRec,       &StageMmc1PageSelect, &StageMmc1Cnt,    &StageMmc1Reg0,
          &StageMmc1RegValue, &StageMmc3R8000, StageMmc3RomPage,     StageMmc3VromPage};
}

// ---------------------------------------------------------------------------
// Banks and bank references
// ---------------------------------------------------------------------------

// The memory a reference code names, or false.
bool RefMemory(uint8_t code, uint8_t*& base, size_t& size) {
  switch (code) {
    case REF_MEM: base = Vnes.mem; size = Vnes.mem ? MEM_SIZE : 0; break;
    case REF_VRAM: base = Vnes.vram; size = Vnes.vram ? VRAM_SIZE : 0; break;
    case REF_ROM: base = Vnes.rom_image; size = RomImageSize(); break;
    default: return false;
  }
  return base != nullptr;
}

// Reference of a slot whose `window` bytes from p lie inside one memory.
bool EncodeRef(const uint8_t* p, size_t window, uint32_t& ref) {
  constexpr uint8_t CODES[] = {REF_MEM, REF_VRAM, REF_ROM};
  for (uint8_t code : CODES) {
    uint8_t* base;
    size_t size;
    if (!p || !RefMemory(code, base, size)) continue;
    const uintptr_t a = uintptr_t(p), b = uintptr_t(base);
    if (a < b || a - b > size || size - (a - b) < window) continue;
    const uintptr_t off = a - b;
    if (off > REF_OFFSET_MASK) return false;
    ref = uint32_t(code) << 24 | uint32_t(off);
    return true;
  }
  return false;
}

// The slot a reference names, if its window lies inside the memory.
bool DecodeRef(uint32_t ref, size_t window, uint8_t*& p) {
  uint8_t* base;
  size_t size;
  if (!RefMemory(uint8_t(ref >> 24), base, size)) return false;
  const size_t off = ref & REF_OFFSET_MASK;
  if (off > size || size - off < window) return false;
  p = base + off;
  return true;
}

// ---------------------------------------------------------------------------
// The format
// ---------------------------------------------------------------------------

template <class IO>
void StateFields(IO& io, const StateVars& s) {
  io.Field(IdLen);
  io.Bytes(IdText, IdLen);

  Cpu6502& c = *s.cpu;
  io.Field(c.acc);
  io.Field(c.status);
  io.Field(c.x);
  io.Field(c.y);
  io.Field(c.sp);
  io.Field(c.pad5);
  io.Field(c.pc);
  io.Field(c.period);
  io.Field(c.cycles_left);
  io.Field(c.pending_int);
  io.Field(c.int_deferred);
  io.Field(c.pad18);
  io.Field(c.saved_cycles);
  io.Field(c.tag);
  io.Field(c.warn_unknown);
  io.Field(c.pad29);
  io.Field(c.reserved);

  VnesRecord& v = *s.rec;
  io.Bytes(v.mem, MEM_SIZE);
  io.Bytes(v.vram, VRAM_SIZE);
  io.Bytes(v.spr_ram, SPR_SIZE);
  for (uint8_t*& slot : v.prg_page) io.SlotRef(slot, PRG_BANK_SIZE);
  for (uint8_t*& slot : v.ppu_page) io.SlotRef(slot, CHR_BANK_SIZE);
  io.Field(v.mapper);

  io.Field(v.write_toggle);
  io.Field(v.fill1);
  io.Field(v.ppu_addr);
  io.Field(v.loaded);
  io.Field(v.scroll_x);
  io.Field(v.scroll_y);
  io.Field(v.fill7);
  io.Field(v.scanline);
  io.Field(v.line_scroll_x);
  io.Field(v.line_scroll_y);
  io.Field(v.scroll_line);
  io.Field(v.pad1_bit);
  io.Field(v.pad2_bit);
  io.Field(v.sprite0_hit);
  io.Field(v.chr_is_rom);
  io.Field(v.mirror_mode);
  io.Field(v.sprite0_armed);
  io.Field(v.fill19);
  io.Field(v.frame_count);
  io.Field(v.rom_kb);

  if (v.mapper == 1) {
    io.Byte(*s.mmc1_pageselect);
    io.Byte(*s.mmc1_cnt);
    io.Field(*s.mmc1_reg0);
    io.Zero();
    io.Byte(*s.mmc1_regvalue);
  } else if (v.mapper == 4) {
    io.Field(*s.mmc3_r8000);
    for (int i = 0; i < 2; ++i) io.PrgBank(s.mmc3_rompage[i]);
    for (int k = 0; k < 8; ++k) io.ChrBank(s.mmc3_vrompage[k]);
  }
}

// Serialises into a buffer; ok turns false when a slot or bank selection
// cannot be expressed (it names no memory or bank of this cartridge).
class Writer {
 public:
  Writer(uint8_t* out, size_t cap) : out_(out), cap_(cap) {}
  bool ok() const { return ok_; }
  size_t size() const { return pos_; }

  void Field(uint8_t& v) { Put(v); }
  void Field(uint16_t& v) { PutBE(v, 2); }
  void Field(uint32_t& v) { PutBE(v, 4); }
  void Field(int32_t& v) { PutBE(uint32_t(v), 4); }
  template <size_t N>
  void Field(uint8_t (&a)[N]) { Bytes(a, N); }
  void Bytes(const uint8_t* p, size_t n) {
    if (!p || pos_ > cap_ || n > cap_ - pos_) { ok_ = false; return; }
    memcpy(out_ + pos_, p, n);
    pos_ += n;
  }
  // A 32-bit variable that the file keeps in one byte.
  void Byte(int32_t& v) {
    if (v < 0 || v > 0xFF) ok_ = false;
    Put(uint8_t(v));
  }
  void Zero() { Put(0); }
  void SlotRef(uint8_t*& slot, size_t window) {
    uint32_t ref = 0;
    if (!EncodeRef(slot, window, ref)) ok_ = false;
    PutBE(ref, 4);
  }
  void PrgBank(uint8_t*& p) { PutBank(MMC3_SavedPRG(p)); }
  void ChrBank(uint8_t*& p) { PutBank(MMC3_SavedCHR(p)); }

 private:
  void Put(uint8_t b) {
    if (pos_ < cap_) out_[pos_++] = b; else ok_ = false;
  }
  void PutBE(uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) Put(uint8_t(v >> (8 * i)));
  }
  void PutBank(int32_t bank) {
    if (bank < 0 || bank > 0xFF) ok_ = false;
    Put(uint8_t(bank));
  }
  uint8_t* out_;
  size_t cap_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Deserialises from a buffer. Once anything is missing or names no bank of
// the running cartridge, ok stays false and nothing more is stored.
class Reader {
 public:
  Reader(const uint8_t* in, size_t size) : in_(in), size_(size) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }

  void Field(uint8_t& v) {
    if (const uint8_t* p = Take(1)) v = p[0];
  }
  void Field(uint16_t& v) {
    if (const uint8_t* p = Take(2)) v = uint16_t(p[0] << 8 | p[1]);
  }
  void Field(uint32_t& v) {
    if (const uint8_t* p = Take(4)) v = BE32(p);
  }
  void Field(int32_t& v) {
    if (const uint8_t* p = Take(4)) v = int32_t(BE32(p));
  }
  template <size_t N>
  void Field(uint8_t (&a)[N]) { Bytes(a, N); }
  void Bytes(uint8_t* dst, size_t n) {
    if (const uint8_t* p = Take(n)) memcpy(dst, p, n);
  }
  void Byte(int32_t& v) {
    if (const uint8_t* p = Take(1)) v = p[0];
  }
  void Zero() { Take(1); }
  void SlotRef(uint8_t*& slot, size_t window) {
    const uint8_t* p = Take(4);
    uint8_t* target = nullptr;
    if (!p) return;
    if (!DecodeRef(BE32(p), window, target)) { ok_ = false; return; }
    slot = target;
  }
  void PrgBank(uint8_t*& entry) {
    const uint8_t* p = Take(1);
    if (p && !MMC3_LoadPRG(p[0], entry)) ok_ = false;
  }
  void ChrBank(uint8_t*& entry) {
    const uint8_t* p = Take(1);
    if (p && !MMC3_LoadCHR(p[0], entry)) ok_ = false;
  }

 private:
  static uint32_t BE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  const uint8_t* Take(size_t n) {
    if (!ok_ || n > size_ - pos_) { ok_ = false; return nullptr; }
    const uint8_t* p = in_ + pos_;
    pos_ += n;
    return p;
  }
  const uint8_t* in_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// ---------------------------------------------------------------------------
// Checks of a staged load against the running cartridge
// ---------------------------------------------------------------------------

bool CpuAcceptable(const Cpu6502& c) {
  if (c.period <= 0 || c.period > CYCLES_PER_FRAME) return false;
  if (c.pending_int == INT_QUIT) return false;
  if (c.int_deferred && (c.saved_cycles < -CYCLES_PER_FRAME || c.saved_cycles > CYCLES_PER_FRAME)) return false;
  return true;
}

// Slots the loader fixes and nothing re-points must be exactly those; the
// cartridge slots must name whole banks of this cartridge's PRG data, the
// pattern slots CHR ROM banks or pattern RAM as the cartridge has it, the
// nametable slots one of the four nametables.
bool SlotsAcceptable(const VnesRecord& r) {
  for (int k = 0; k < FIRST_CART_CPU_SLOT; ++k)
    if (r.prg_page[k] != Vnes.mem + k * PRG_BANK_SIZE) return false;
  for (int k = FIRST_CART_CPU_SLOT; k < CPU_SLOTS; ++k)
    if (CartPrgBankOf(r.prg_page[k]) < 0) return false;
  for (int k = 0; k < PATTERN_SLOTS; ++k) {
    const int32_t bank = r.chr_is_rom ? CartChrBankOf(r.ppu_page[k])
                                      : CartBankOf(r.ppu_page[k], Vnes.vram, CHR_BANK_SIZE, PATTERN_SLOTS);
    if (bank < 0) return false;
  }
  for (int k = PATTERN_SLOTS; k < PATTERN_SLOTS + NAMETABLE_SLOTS; ++k)
    if (CartBankOf(r.ppu_page[k], Vnes.vram + VRAM_NAMETABLES, CHR_BANK_SIZE, NAMETABLE_SLOTS) < 0) return false;
  for (int k = FIRST_FIXED_PPU_SLOT; k < PPU_SLOTS; ++k)
    if (r.ppu_page[k] != Vnes.vram + k * CHR_BANK_SIZE) return false;
  return true;
}

// The scan-state fields that index something: the line number drives
// Loop6502, the joypad bit positions are shift counts. chr_is_rom and
// rom_kb describe the cartridge and never change while it runs (a CHR ROM
// claim without CHR pages would also never end the MMC1 halving loops).
bool ScanAcceptable(const VnesRecord& r) {
  if (r.scanline > LINE_LAST) return false;
  if (r.pad1_bit >= PAD_BITS || r.pad2_bit >= PAD_BITS) return false;
  if (r.chr_is_rom != Vnes.chr_is_rom || r.rom_kb != Vnes.rom_kb) return false;
  return true;
}

// Walks the file into the staging copy and checks it: null when it may be
// taken, else the reason.
const char* Stage(size_t size) {
  if (IsAccurateSnapshot(FileBuf, size)) return "a snapshot of the accurate machine (-accurate loads it)";
  Reader r(FileBuf, size);
  StateFields(r, StageVars());
  if (!r.ok()) return "the file ends early or names a bank this cartridge does not have";
  if (r.pos() != size) return "bytes left over after the snapshot";
  if (StageRec.mapper != Vnes.mapper) return "a snapshot of a cartridge with another mapper";
  if (!CpuAcceptable(StageCpu)) return "CPU record out of range";
  if (!ScanAcceptable(StageRec)) return "scan state out of range or of another cartridge";
  if (!SlotsAcceptable(StageRec)) return "bank slots this cartridge does not have";
  if (StageRec.mapper == 1 &&
      !MMC1_StateAcceptable(StageMmc1PageSelect, StageMmc1Cnt, StageMmc1Reg0, StageMmc1RegValue))
    return "MMC1 registers out of range";
  return nullptr;
}

bool MachinePresent() { return Vnes.cpu && Vnes.mem && Vnes.vram && Vnes.spr_ram; }

// The checked copy walked over the machine: it cannot fail now.
void Commit(size_t size) {
  Reader commit(FileBuf, size);
  StateFields(commit, LiveVars());
  PPU_PatternsChanged();  // pattern RAM was replaced
}

// The file image of the running machine in FileBuf; its size, 0 when a
// slot cannot be expressed.
size_t Serialise() {
  IdLen = STATE_ID_LEN;
  memcpy(IdText, STATE_ID, STATE_ID_LEN);
  Writer w(FileBuf, sizeof FileBuf);
  StateFields(w, LiveVars());
  return w.ok() ? w.size() : 0;
}

// "Id string : " with the text up to its first zero byte, never past the N
// bytes the length byte announces nor the end of the file.
void PrintId(size_t size) {
  if (size == 0) return;
  size_t avail = size - 1 < FileBuf[0] ? size - 1 : FileBuf[0];
  const void* zero = memchr(FileBuf + 1, 0, avail);
  size_t len = zero ? size_t(static_cast<const uint8_t*>(zero) - (FileBuf + 1)) : avail;
  printf("Id string : %.*s", int(len), reinterpret_cast<const char*>(FileBuf + 1));
}

// A save or load refused: the original front end's line on standard
// output, as it prints it, and the reason Korvane adds on standard error.
void Refused(const char* line, const std::string& why) {
  printf("%s\n", line);
  PrintError(why);
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// Writes a temporary file in the snapshot's directory and renames it over `name` only once it is complete: a failed save
// leaves the previous snapshot as it was.
bool ReplaceFile(const char* name, const uint8_t* data, size_t size) {
  // Beside the snapshot, so that the rename stays in its directory.
  const char* slash = strrchr(name, '/');
  const std::string dir = slash ? std::string(name, size_t(slash - name) + 1) : std::string();
  char tmp[PATH_MAX];
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    snprintf(tmp, sizeof tmp, "%s.korvane-state-%ld-%d.tmp", dir.c_str(), long(getpid()), attempt);
    fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(tmp, name) == 0) return true;
  unlink(tmp);
  return false;
}

// The load once the file's bytes (size of them) are in FileBuf.
bool LoadFileBuf(size_t size, bool read_ok) {
  if (read_ok && IsAccurateSnapshot(FileBuf, size)) {
    // Its identification would print as a garbled "Id string".
    Refused("Cannot load state", Stage(size));
    return false;
  }
  PrintId(size);
  if (!read_ok || !MachinePresent() || Stage(size)) {
    printf("Cannot load state\n");
    return false;
  }
  Commit(size);
  printf("Load ok\n");
  return true;
}

}  // namespace

const char* RomBaseName(const char* rom_path, size_t& len) {
  const char* base = strrchr(rom_path, '/');
  if (!base) base = strrchr(rom_path, '\\');
  base = base ? base + 1 : rom_path;
  const char* dot = strrchr(rom_path, '.');
  len = (dot && dot >= base) ? size_t(dot - base) : strlen(base);
  return base;
}

namespace {

std::string StateDir;  // --state-dir / -state-dir; "" the current directory

}  // namespace

void SetStateDir(const char* dir) { StateDir = dir; }

std::string InStateDir(const char* name) {
  if (StateDir.empty()) return name;
  return StateDir + (StateDir.back() == '/' ? "" : "/") + name;
}

std::string SlotFilePath(const char* rom_path, int slot, bool accurate) {
  char base[STATE_NAME_SIZE];
  if (!StateFileName(rom_path, slot, base, accurate ? ".accurate.sav" : ".SAV")) return "";
  return InStateDir(base);
}

bool StateFileName(const char* rom_path, int slot, char out[STATE_NAME_SIZE], const char* suffix) {
  size_t len;
  const char* base = RomBaseName(rom_path, len);
  if (len + 1 + strlen(suffix) + 1 > STATE_NAME_SIZE) return false;
  int digit = slot % 10;
  if (digit < 0) digit += 10;
  memcpy(out, base, len);
  snprintf(out + len, STATE_NAME_SIZE - len, "%d%s", digit, suffix);
  return true;
}

bool SaveState(int slot) {
  char base[STATE_NAME_SIZE];
  if (!StateFileName(CurrentROMFile, slot, base)) {
    printf("Cannot save state\n");
    return false;
  }
  const std::string path = InStateDir(base);
  const char* name = path.c_str();
  printf("Saving state into file : %s\n", name);
  if (!MachinePresent()) {
    printf("Cannot save state\n");
    return false;
  }
  const size_t size = Serialise();
  if (size == 0 || !ReplaceFile(name, FileBuf, size)) {
    printf("Cannot save state\n");
    return false;
  }
  printf("Save ok\n");
  return true;
}

bool LoadState(int slot) {
  char base[STATE_NAME_SIZE];
  if (!StateFileName(CurrentROMFile, slot, base)) {
    printf("Cannot load state\n");
    return false;
  }
  const std::string path = InStateDir(base);
  const char* name = path.c_str();
  printf("Loading state from file : %s\n", name);
  FILE* f = fopen(name, "rb");
  if (!f) {
    printf("Cannot load state\n");
    return false;
  }
  const size_t size = fread(FileBuf, 1, sizeof FileBuf, f);
  const bool read_ok = !ferror(f);
  fclose(f);
  return LoadFileBuf(size, read_ok);
}

bool LoadStateImage(const uint8_t* data, size_t size) {
  // A longer image is cut where a file read would stop, and refused alike.
  if (size > sizeof FileBuf) size = sizeof FileBuf;
  if (size) memcpy(FileBuf, data, size);
  return LoadFileBuf(size, true);
}

bool SaveStateBytes(std::vector<uint8_t>& out, std::string& why) {
  const size_t size = MachinePresent() ? Serialise() : 0;
  if (size == 0) {
    why = "the machine holds a slot no snapshot can name";
    return false;
  }
  out.assign(FileBuf, FileBuf + size);
  return true;
}

bool LoadStateBytes(const uint8_t* data, size_t size, std::string& why) {
  if (!MachinePresent()) {
    why = "no cartridge loaded";
    return false;
  }
  if (size > sizeof FileBuf) {
    why = "longer than any snapshot";
    return false;
  }
  if (size) memcpy(FileBuf, data, size);
  if (const char* refused = Stage(size)) {
    why = refused;
    return false;
  }
  Commit(size);
  return true;
}

bool ReplaceStateFile(const char* name, const uint8_t* data, size_t size) { return ReplaceFile(name, data, size); }

// ---------------------------------------------------------------------------
// Slots of the active machine
// ---------------------------------------------------------------------------

namespace {

// Larger than any snapshot of the accurate machine (its memories are a few
// tens of KB): a longer file is not one.
constexpr size_t ACCURATE_FILE_MAX = 1 << 22;

bool SaveAccurate(Machine& m, int slot) {
  const std::string path = SlotFilePath(CurrentROMFile, slot, true);
  if (path.empty()) {
    printf("Cannot save state\n");
    return false;
  }
  const char* name = path.c_str();
  printf("Saving state into file : %s\n", name);
  std::vector<uint8_t> bytes;
  std::string why;
  if (!m.Save(bytes, why)) {
    Refused("Cannot save state", why);
    return false;
  }
  if (!ReplaceFile(name, bytes.data(), bytes.size())) {
    Refused("Cannot save state", path + ": " + strerror(errno));
    return false;
  }
  printf("Save ok\n");
  return true;
}

bool LoadAccurate(Machine& m, int slot) {
  const std::string path = SlotFilePath(CurrentROMFile, slot, true);
  if (path.empty()) {
    printf("Cannot load state\n");
    return false;
  }
  const char* name = path.c_str();
  printf("Loading state from file : %s\n", name);
  FILE* f = fopen(name, "rb");
  if (!f) {
    Refused("Cannot load state", path + ": " + strerror(errno));
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  for (size_t n; bytes.size() <= ACCURATE_FILE_MAX && (n = fread(buf, 1, sizeof buf, f)) > 0;)
    bytes.insert(bytes.end(), buf, buf + n);
  const bool read_ok = !ferror(f);
  fclose(f);
  std::string why;
  if (!read_ok) why = "read error";
  else if (bytes.size() > ACCURATE_FILE_MAX) why = "longer than any snapshot";
  else if (IsScanlineSnapshot(bytes.data(), bytes.size()))
    why = std::string(name) + " is a snapshot of the scanline machine (loaded without -accurate)";
  if (why.empty() && m.Load(bytes.data(), bytes.size(), why)) {
    printf("Load ok\n");
    return true;
  }
  Refused("Cannot load state", why);
  return false;
}

}  // namespace

bool SaveSlot(int slot) {
  Machine& m = ActiveMachine();
  const bool saved = m.Kind() == MachineKind::Scanline ? SaveState(slot) : SaveAccurate(m, slot);
  // The player who saves a slot expects the game's own save kept as well.
  if (saved) Battery_Flush();
  return saved;
}

bool LoadSlot(int slot) {
  Machine& m = ActiveMachine();
  return m.Kind() == MachineKind::Scanline ? LoadState(slot) : LoadAccurate(m, slot);
}
