// The scanline machine's state, listed once (scanline_state.h).
//
// A snapshot, field after field, multi-byte values most significant byte
// first. The slot file (NAMEn.SAV) is its first part:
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
// The whole machine goes on, each section after a four-letter tag:
//
//   4 + 12  mapper 1 only: "MMC1", MMC1_Reg[1..3]
//   4 + 4   mapper 4 only: "MMC3", IRQ_Counter, IRQ_Counter_Initvalue,
//           IRQ_Enable, SaveRAM
//   4 + 9   "PPU ", refreshaddress2000, refreshaddress2000tmp (4 bytes
//           each), lastPPUread
//   4       "APU "
//   2 x 16  pulse channel 1, 2: ctrl1, ctrl2, length, vol, freq, fsweep,
//           samplepos
//   13      apu_ctrl, lastbuffpos, CurrentCycle, apu_event_cnt (4 bytes
//           each but the first)
//   64 x 6  the register log: reg, value, cycle; zeros past the count
//   2048    audio_buffer_final, the ring the device is handed pass by pass
//   4 + 61440  "PICT", Vbuffer (zeros without a display): the rows the
//           renderer never draws, and after a skipped frame all of it,
//           show through in the next frame presented
//
// A bank reference is byte 0: the memory (REF_MEM Vnes.mem, REF_VRAM
// Vnes.vram, REF_ROM the cartridge image), bytes 1-3: the offset of the
// slot's first byte in it. CHR bank numbers are 0 on a cartridge without
// CHR ROM.
//
// Not in it, as the next frames do not depend on them: the pads' masks
// (RunFrame hands them in), the renderer's caches (checked against what
// they were made from, or PPU_PatternsChanged), the CPU core's loop watch
// and code window (they end with each budget), the audio device's
// hand-over, the last frame's samples and the trace hook.
//
// StateFields lists the format once; a Writer, a Reader and a Zeroer walk
// it. A load walks the bytes into a staging copy of the machine, checks
// that copy, and only then walks the same bytes over the machine: a
// refused snapshot changes nothing.
#include "scanline/front/scanline_state.h"

#include <cstring>
#include <type_traits>

#include "scanline/apu/apu.h"
#include "scanline/front/loop.h"
#include "interface/machine.h"
#include "scanline/front/video.h"
#include "scanline/front/vnes.h"
#include "scanline/mapper/cart.h"
#include "scanline/mapper/mapper.h"
#include "scanline/ppu/ppu.h"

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

// The device parts: DeviceFields walks the running mapper's, a clear walks
// every mapper's.
constexpr int ALL_MAPPERS = -1;
constexpr int MAPPER_MMC1 = 1;
constexpr int MAPPER_MMC3 = 4;

// Values the machine indexes or divides by.
constexpr uint32_t MMC1_REG_LIMIT = 0x20;        // five bits shifted in
constexpr uint32_t PORT_2000_LIMIT = 0x100;      // the $2000 shadows are bytes
constexpr uint32_t PULSE_PERIOD_LIMIT = 0x800;   // 11-bit periods, sweeps too
constexpr uint32_t CYCLE_LIMIT = CYCLES_PER_FRAME + 1;
// The register log at a frame start holds the writes since line 262, i.e.
// those of line 0's first 113 cycles: a few tens at most.
constexpr int LOG_KEPT = 64;
constexpr size_t LOG_ENTRY_SIZE = 6;
constexpr size_t PICTURE_SIZE = size_t(VBUFFER_W) * VBUFFER_H;

// Where the state of a machine lives: the machine itself, or the staging
// copy a load is checked in.
struct PulseVars {
  uint8_t *ctrl1, *ctrl2, *length, *vol;
  int32_t *freq, *fsweep;
  uint32_t* samplepos;
};
struct DeviceVars {
  int32_t* mmc1_reg;  // MMC1_Reg[0..3]
  int32_t *mmc1_regvalue, *mmc1_cnt, *mmc1_pageselect;
  uint8_t* mmc3_r8000;
  uint8_t** mmc3_rompage;   // 2 entries
  uint8_t** mmc3_vrompage;  // 8 entries
  uint8_t *irq_counter, *irq_init, *irq_enable, *save_ram;
  int32_t *refresh2000, *refresh2000_tmp;
  uint8_t* last_ppu_read;
  PulseVars pulse[2];
  uint8_t* apu_ctrl;
  int32_t *ring_pos, *cycle;
  int* event_count;
  ApuEvent* events;  // LOG_KEPT entries
  uint8_t* ring;     // SOUND_RING samples
  uint8_t* picture;  // PICTURE_SIZE codes; null without a display
};
struct StateVars {
  Cpu6502* cpu;
  VnesRecord* rec;  // memory images, slots, mapper, scan-state block
  DeviceVars dev;
};

// The identification text as read or to be written.
uint8_t IdLen;
uint8_t IdText[ID_MAX];

// The staging copy of a load.
struct StagedPulse {
  uint8_t ctrl1, ctrl2, length, vol;
  int32_t freq, fsweep;
  uint32_t samplepos;
};
struct Staged {
  Cpu6502 cpu;
  VnesRecord rec;
  uint8_t mem[MEM_SIZE], vram[VRAM_SIZE], spr[SPR_SIZE];
  int32_t mmc1_reg[4], mmc1_regvalue, mmc1_cnt, mmc1_pageselect;
  uint8_t mmc3_r8000;
  uint8_t* mmc3_rompage[2];
  uint8_t* mmc3_vrompage[8];
  uint8_t irq_counter, irq_init, irq_enable, save_ram;
  int32_t refresh2000, refresh2000_tmp;
  uint8_t last_ppu_read;
  StagedPulse pulse[2];
  uint8_t apu_ctrl;
  int32_t ring_pos, cycle;
  int event_count;
  ApuEvent events[LOG_KEPT];
  uint8_t ring[SOUND_RING];
  uint8_t picture[PICTURE_SIZE];
};
Staged Stage;

DeviceVars LiveDevices() {
  return {MMC1_Reg,
          &MMC1_RegValue,
          &MMC1_Cnt,
          &MMC1_PageSelect,
          &MMC3_R8000,
          MMC3_ROMPage,
          MMC3_VROMPage,
          &IRQ_Counter,
          &IRQ_Counter_Initvalue,
          &IRQ_Enable,
          &SaveRAM,
          &refreshaddress2000,
          &refreshaddress2000tmp,
          &lastPPUread,
          {{&Pulse1_ctrl1, &Pulse1_ctrl2, &Pulse1_length, &Pulse1_vol, &Pulse1_freq, &Pulse1_fsweep,
            &Pulse1_samplepos},
           {&Pulse2_ctrl1, &Pulse2_ctrl2, &Pulse2_length, &Pulse2_vol, &Pulse2_freq, &Pulse2_fsweep,
            &Pulse2_samplepos}},
          &apu_ctrl,
          &lastbuffpos,
          &CurrentCycle,
          &apu_event_cnt,
          tab_apu_event,
          audio_buffer_final,
          Vbuffer};
}

StateVars LiveVars() { return {Vnes.cpu, &Vnes, LiveDevices()}; }

StateVars StageVars() {
  Staged& s = Stage;
  s.rec.mem = s.mem;
  s.rec.vram = s.vram;
  s.rec.spr_ram = s.spr;
  PulseVars pulse[2];
  for (int i = 0; i < 2; ++i) {
    StagedPulse& p = s.pulse[i];
    pulse[i] = {&p.ctrl1, &p.ctrl2, &p.length, &p.vol, &p.freq, &p.fsweep, &p.samplepos};
  }
  return {&s.cpu,
          &s.rec,
          {s.mmc1_reg,
           &s.mmc1_regvalue,
           &s.mmc1_cnt,
           &s.mmc1_pageselect,
           &s.mmc3_r8000,
           s.mmc3_rompage,
           s.mmc3_vrompage,
           &s.irq_counter,
           &s.irq_init,
           &s.irq_enable,
           &s.save_ram,
           &s.refresh2000,
           &s.refresh2000_tmp,
           &s.last_ppu_read,
           {pulse[0], pulse[1]},
           &s.apu_ctrl,
           &s.ring_pos,
           &s.cycle,
           &s.event_count,
           s.events,
           s.ring,
           s.picture}};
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

// A value below limit (and not negative).
template <class T>
bool Below(T v, uint32_t limit) {
  if constexpr (std::is_signed_v<T>) {
    if (v < 0) return false;
  }
  return uint64_t(v) < limit;
}

// ---------------------------------------------------------------------------
// The format
// ---------------------------------------------------------------------------

template <class IO>
void CpuFields(IO& io, Cpu6502& c) {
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
}

// The memory images, the slots, the mapper number and the scan-state block.
template <class IO>
void RecordFields(IO& io, VnesRecord& v) {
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
}

template <class IO>
void PulseFields(IO& io, const PulseVars& p) {
  io.Field(*p.ctrl1);
  io.Field(*p.ctrl2);
  io.Field(*p.length);
  io.Field(*p.vol);
  io.Field(*p.freq, PULSE_PERIOD_LIMIT, "a pulse period out of range");
  io.Field(*p.fsweep, PULSE_PERIOD_LIMIT, "a pulse period out of range");
  io.Field(*p.samplepos);
}

// The chips' globals beyond the record: the slot file's part of `mapper`'s
// registers, then for the whole machine the rest.
template <class IO>
void DeviceFields(IO& io, const DeviceVars& d, int mapper, StateScope scope) {
  const bool mmc1 = mapper == MAPPER_MMC1 || mapper == ALL_MAPPERS;
  const bool mmc3 = mapper == MAPPER_MMC3 || mapper == ALL_MAPPERS;
  if (mmc1) {
    io.Byte(*d.mmc1_pageselect);
    io.Byte(*d.mmc1_cnt);
    io.Field(d.mmc1_reg[0]);
    io.Zero();
    io.Byte(*d.mmc1_regvalue);
  }
  if (mmc3) {
    io.Field(*d.mmc3_r8000);
    for (int i = 0; i < 2; ++i) io.PrgBank(d.mmc3_rompage[i]);
    for (int k = 0; k < 8; ++k) io.ChrBank(d.mmc3_vrompage[k]);
  }
  if (scope == StateScope::Slot) return;

  if (mmc1) {
    io.Tag("MMC1");
    for (int i = 1; i < 4; ++i) io.Field(d.mmc1_reg[i], MMC1_REG_LIMIT, "an MMC1 register out of range");
  }
  if (mmc3) {
    io.Tag("MMC3");
    io.Field(*d.irq_counter);
    io.Field(*d.irq_init);
    io.Field(*d.irq_enable);
    io.Field(*d.save_ram);
  }

  io.Tag("PPU ");
  io.Field(*d.refresh2000, PORT_2000_LIMIT, "a $2000 shadow out of range");
  io.Field(*d.refresh2000_tmp, PORT_2000_LIMIT, "a $2000 shadow out of range");
  io.Field(*d.last_ppu_read);

  io.Tag("APU ");
  for (const PulseVars& p : d.pulse) PulseFields(io, p);
  io.Field(*d.apu_ctrl);
  io.Field(*d.ring_pos, SOUND_RING, "the sound ring position out of range");
  io.Field(*d.cycle, CYCLE_LIMIT, "the sound cycle out of range");
  io.Field(*d.event_count, LOG_KEPT + 1, "the sound-register log at a frame start too long for a snapshot");
  for (int i = 0; i < LOG_KEPT; ++i) {
    if (i >= *d.event_count) {
      io.Zero(LOG_ENTRY_SIZE);
      continue;
    }
    ApuEvent& e = d.events[i];
    io.Field(e.reg);
    io.Field(e.value);
    io.Field(e.cycle);
  }
  io.Bytes(d.ring, SOUND_RING);

  io.Tag("PICT");
  io.Picture(d.picture, PICTURE_SIZE);
}

template <class IO>
void StateFields(IO& io, const StateVars& s, StateScope scope) {
  io.Field(IdLen);
  io.Bytes(IdText, IdLen);
  CpuFields(io, *s.cpu);
  RecordFields(io, *s.rec);
  DeviceFields(io, s.dev, s.rec->mapper, scope);
}

// Serialises; fails with the first reason when a slot, a bank selection or
// a value cannot be expressed (or would be refused on its way back).
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
  const char* why() const { return why_; }

  void Field(uint8_t& v) { out_.push_back(v); }
  void Field(uint16_t& v) { PutBE(v, 2); }
  void Field(uint32_t& v) { PutBE(v, 4); }
  void Field(int32_t& v) { PutBE(uint32_t(v), 4); }
  template <size_t N>
  void Field(uint8_t (&a)[N]) { Bytes(a, N); }
  template <class T>
  void Field(T& v, uint32_t limit, const char* what) {
    if (!Below(v, limit)) Fail(what);
    Field(v);
  }
  void Bytes(const uint8_t* p, size_t n) {
    if (p) out_.insert(out_.end(), p, p + n);
    else Fail("no memory image");
  }
  void Picture(const uint8_t* p, size_t n) {
    if (p) out_.insert(out_.end(), p, p + n);
    else out_.resize(out_.size() + n, 0);
  }
  // A 32-bit variable that the file keeps in one byte.
  void Byte(int32_t& v) {
    if (v < 0 || v > 0xFF) Fail("an MMC1 value beyond a byte");
    out_.push_back(uint8_t(v));
  }
  void Zero(size_t n = 1) { out_.resize(out_.size() + n, 0); }
  void SlotRef(uint8_t*& slot, size_t window) {
    uint32_t ref = 0;
    if (!EncodeRef(slot, window, ref)) Fail("the machine holds a slot no snapshot can name");
    PutBE(ref, 4);
  }
  void PrgBank(uint8_t*& p) { PutBank(MMC3_SavedPRG(p)); }
  void ChrBank(uint8_t*& p) { PutBank(MMC3_SavedCHR(p)); }
  void Tag(const char (&t)[5]) { out_.insert(out_.end(), t, t + 4); }

 private:
  void Fail(const char* why) {
    if (!why_) why_ = why;
  }
  void PutBE(uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out_.push_back(uint8_t(v >> (8 * i)));
  }
  void PutBank(int32_t bank) {
    if (bank < 0 || bank > 0xFF) Fail("an MMC3 bank no snapshot can name");
    out_.push_back(uint8_t(bank));
  }
  std::vector<uint8_t>& out_;
  const char* why_ = nullptr;
};

// Deserialises. Once anything is missing, out of range or names no bank of
// the running cartridge, it keeps the first reason and stores nothing more.
class Reader {
 public:
  Reader(const uint8_t* in, size_t size) : in_(in), size_(size) {}
  bool ok() const { return why_ == nullptr; }
  const char* why() const { return why_; }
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
  template <class T>
  void Field(T& v, uint32_t limit, const char* what) {
    Field(v);
    if (ok() && !Below(v, limit)) Fail(what);
  }
  void Bytes(uint8_t* dst, size_t n) {
    if (const uint8_t* p = Take(n)) memcpy(dst, p, n);
  }
  void Picture(uint8_t* dst, size_t n) {
    const uint8_t* p = Take(n);
    if (p && dst) memcpy(dst, p, n);
  }
  void Byte(int32_t& v) {
    if (const uint8_t* p = Take(1)) v = p[0];
  }
  void Zero(size_t n = 1) { Take(n); }
  void SlotRef(uint8_t*& slot, size_t window) {
    const uint8_t* p = Take(4);
    uint8_t* target = nullptr;
    if (!p) return;
    if (DecodeRef(BE32(p), window, target)) slot = target;
    else Fail("a bank slot this cartridge does not have");
  }
  void PrgBank(uint8_t*& entry) {
    const uint8_t* p = Take(1);
    if (p && !MMC3_LoadPRG(p[0], entry)) Fail("an MMC3 bank this cartridge does not have");
  }
  void ChrBank(uint8_t*& entry) {
    const uint8_t* p = Take(1);
    if (p && !MMC3_LoadCHR(p[0], entry)) Fail("an MMC3 bank this cartridge does not have");
  }
  void Tag(const char (&t)[5]) {
    const uint8_t* p = Take(4);
    if (p && memcmp(p, t, 4) != 0) Fail("a section of the machine missing");
  }

 private:
  static uint32_t BE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  void Fail(const char* why) {
    if (!why_) why_ = why;
  }
  const uint8_t* Take(size_t n) {
    if (!ok()) return nullptr;
    if (n > size_ - pos_) {
      Fail("the snapshot ends early");
      return nullptr;
    }
    const uint8_t* p = in_ + pos_;
    pos_ += n;
    return p;
  }
  const uint8_t* in_;
  size_t size_;
  size_t pos_ = 0;
  const char* why_ = nullptr;
};

// Sets every field it walks to zero (slots and bank entries to null).
struct Zeroer {
  template <class T>
  void Field(T& v) { v = T(); }
  template <class T>
  void Field(T& v, uint32_t, const char*) { v = T(); }
  void Bytes(uint8_t* p, size_t n) {
    if (p) memset(p, 0, n);
  }
  void Picture(uint8_t* p, size_t n) { Bytes(p, n); }
  void Byte(int32_t& v) { v = 0; }
  void Zero(size_t = 1) {}
  void SlotRef(uint8_t*& slot, size_t) { slot = nullptr; }
  void PrgBank(uint8_t*& entry) { entry = nullptr; }
  void ChrBank(uint8_t*& entry) { entry = nullptr; }
  void Tag(const char (&)[5]) {}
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

}  // namespace

static_assert(SLOT_FILE_MAX == 1 + ID_MAX + FIXED_SIZE + 1 + 2 + 8);

bool ScanlineState_Present() { return Vnes.cpu && Vnes.mem && Vnes.vram && Vnes.spr_ram; }

bool ScanlineState_Save(StateScope scope, std::vector<uint8_t>& out, std::string& why) {
  out.clear();
  if (!ScanlineState_Present()) {
    why = "no cartridge loaded";
    return false;
  }
  IdLen = STATE_ID_LEN;
  memcpy(IdText, STATE_ID, STATE_ID_LEN);
  Writer w(out);
  StateFields(w, LiveVars(), scope);
  if (w.why()) {
    why = w.why();
    out.clear();
    return false;
  }
  return true;
}

bool ScanlineState_Check(StateScope scope, const uint8_t* data, size_t size, std::string& why) {
  const char* refused = nullptr;
  Reader r(data, size);
  if (IsAccurateSnapshot(data, size)) {
    refused = "a snapshot of the accurate machine (-accurate loads it)";
  } else if (!ScanlineState_Present()) {
    refused = "no cartridge loaded";
  } else {
    StateFields(r, StageVars(), scope);
    const Staged& s = Stage;
    if (!r.ok()) refused = r.why();
    else if (r.pos() != size) refused = "bytes left over after the snapshot";
    else if (s.rec.mapper != Vnes.mapper) refused = "a snapshot of a cartridge with another mapper";
    else if (!CpuAcceptable(s.cpu)) refused = "CPU record out of range";
    else if (!ScanAcceptable(s.rec)) refused = "scan state out of range or of another cartridge";
    else if (!SlotsAcceptable(s.rec)) refused = "bank slots this cartridge does not have";
    else if (s.rec.mapper == MAPPER_MMC1 &&
             !MMC1_StateAcceptable(s.mmc1_pageselect, s.mmc1_cnt, s.mmc1_reg[0], s.mmc1_regvalue))
      refused = "MMC1 registers out of range";
  }
  if (!refused) return true;
  why = refused;
  return false;
}

void ScanlineState_Commit(StateScope scope, const uint8_t* data, size_t size) {
  Reader commit(data, size);
  StateFields(commit, LiveVars(), scope);
  PPU_PatternsChanged();  // pattern RAM was replaced
}

bool ScanlineState_Load(StateScope scope, const uint8_t* data, size_t size, std::string& why) {
  if (!ScanlineState_Check(scope, data, size, why)) return false;
  ScanlineState_Commit(scope, data, size);
  return true;
}

void ScanlineState_ClearDevices() {
  Zeroer z;
  DeviceFields(z, LiveDevices(), ALL_MAPPERS, StateScope::Whole);
}
