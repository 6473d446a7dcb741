// The scanline machine's globals around a game, and its device block
// (scanline_extra.h).
#include "libretro/scanline_extra.h"

#include <cstdlib>
#include <cstring>

#include "apu/apu.h"
#include "front/frame_start.h"
#include "front/keyboard.h"
#include "front/loop.h"
#include "front/machine.h"
#include "front/startup.h"
#include "front/video.h"
#include "front/vnes.h"
#include "mapper/mapper.h"
#include "ppu/ppu.h"

namespace {

constexpr size_t VBUFFER_SIZE = size_t(VBUFFER_W) * VBUFFER_H;
constexpr int32_t MMC1_REG_MAX = 0x1F;     // five bits shifted in
constexpr int32_t PORT_2000_MAX = 0xFF;    // the $2000 shadows are bytes
constexpr int32_t PULSE_PERIOD_MAX = 0x7FF;  // 11-bit periods (and sweeps)

struct Channel {
  uint8_t ctrl1, ctrl2, length, vol;
  int32_t freq, fsweep;
  uint32_t samplepos;
};

// Everything the device block holds, in its order.
struct Devices {
  int32_t mmc1_reg[3];
  uint8_t irq_counter, irq_init, irq_enable, save_ram;
  int32_t refresh2000, refresh2000_tmp;
  uint8_t last_ppu_read;
  Channel pulse[2];
  uint8_t apu_ctrl;
  int32_t lastbuffpos, current_cycle, event_count;
  ApuEvent events[DEVICE_EVENTS_MAX];
  uint8_t vbuffer[VBUFFER_SIZE];
};

// The block being written, and the one a load checks before it commits.
Devices Saving, Staged;

template <class IO, class D>
void Fields(IO& io, D& d) {
  for (auto& r : d.mmc1_reg) io.i32(r);
  io.u8(d.irq_counter);
  io.u8(d.irq_init);
  io.u8(d.irq_enable);
  io.u8(d.save_ram);
  io.i32(d.refresh2000);
  io.i32(d.refresh2000_tmp);
  io.u8(d.last_ppu_read);
  for (auto& c : d.pulse) {
    io.u8(c.ctrl1);
    io.u8(c.ctrl2);
    io.u8(c.length);
    io.u8(c.vol);
    io.i32(c.freq);
    io.i32(c.fsweep);
    io.u32(c.samplepos);
  }
  io.u8(d.apu_ctrl);
  io.i32(d.lastbuffpos);
  io.i32(d.current_cycle);
  io.i32(d.event_count);
  for (auto& e : d.events) {
    io.u8(e.reg);
    io.u8(e.value);
    io.i32(e.cycle);
  }
  io.bytes(d.vbuffer, VBUFFER_SIZE);
}

struct Writer {
  std::vector<uint8_t>& out;
  void u8(const uint8_t& v) { out.push_back(v); }
  void u32(const uint32_t& v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  }
  void i32(const int32_t& v) { u32(uint32_t(v)); }
  void bytes(const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }
};

struct Reader {
  const uint8_t* p;
  void u8(uint8_t& v) { v = *p++; }
  void u32(uint32_t& v) {
    v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4;
  }
  void i32(int32_t& v) {
    uint32_t u;
    u32(u);
    v = int32_t(u);
  }
  void bytes(uint8_t* dst, size_t n) {
    memcpy(dst, p, n);
    p += n;
  }
};

// The live globals as a Devices record (from the machine, or into it).
void Capture(Devices& d) {
  for (int i = 0; i < 3; ++i) d.mmc1_reg[i] = MMC1_Reg[i + 1];
  d.irq_counter = IRQ_Counter;
  d.irq_init = IRQ_Counter_Initvalue;
  d.irq_enable = IRQ_Enable;
  d.save_ram = SaveRAM;
  d.refresh2000 = refreshaddress2000;
  d.refresh2000_tmp = refreshaddress2000tmp;
  d.last_ppu_read = lastPPUread;
  d.pulse[0] = {Pulse1_ctrl1, Pulse1_ctrl2, Pulse1_length, Pulse1_vol, Pulse1_freq, Pulse1_fsweep, Pulse1_samplepos};
  d.pulse[1] = {Pulse2_ctrl1, Pulse2_ctrl2, Pulse2_length, Pulse2_vol, Pulse2_freq, Pulse2_fsweep, Pulse2_samplepos};
  d.apu_ctrl = apu_ctrl;
  d.lastbuffpos = lastbuffpos;
  d.current_cycle = CurrentCycle;
  d.event_count = apu_event_cnt;
  memset(d.events, 0, sizeof d.events);
  const int n = apu_event_cnt < 0 ? 0 : apu_event_cnt > DEVICE_EVENTS_MAX ? DEVICE_EVENTS_MAX : apu_event_cnt;
  memcpy(d.events, tab_apu_event, sizeof d.events[0] * size_t(n));
  if (Vbuffer) memcpy(d.vbuffer, Vbuffer, VBUFFER_SIZE);
  else memset(d.vbuffer, 0, VBUFFER_SIZE);
}

void Restore(const Devices& d) {
  for (int i = 0; i < 3; ++i) MMC1_Reg[i + 1] = d.mmc1_reg[i];
  IRQ_Counter = d.irq_counter;
  IRQ_Counter_Initvalue = d.irq_init;
  IRQ_Enable = d.irq_enable;
  SaveRAM = d.save_ram;
  refreshaddress2000 = d.refresh2000;
  refreshaddress2000tmp = d.refresh2000_tmp;
  lastPPUread = d.last_ppu_read;
  const Channel& a = d.pulse[0];
  Pulse1_ctrl1 = a.ctrl1, Pulse1_ctrl2 = a.ctrl2, Pulse1_length = a.length, Pulse1_vol = a.vol;
  Pulse1_freq = a.freq, Pulse1_fsweep = a.fsweep, Pulse1_samplepos = a.samplepos;
  const Channel& b = d.pulse[1];
  Pulse2_ctrl1 = b.ctrl1, Pulse2_ctrl2 = b.ctrl2, Pulse2_length = b.length, Pulse2_vol = b.vol;
  Pulse2_freq = b.freq, Pulse2_fsweep = b.fsweep, Pulse2_samplepos = b.samplepos;
  apu_ctrl = d.apu_ctrl;
  lastbuffpos = d.lastbuffpos;
  CurrentCycle = d.current_cycle;
  apu_event_cnt = d.event_count;
  memcpy(tab_apu_event, d.events, sizeof d.events[0] * size_t(d.event_count));
  if (Vbuffer) memcpy(Vbuffer, d.vbuffer, VBUFFER_SIZE);
}

// Values the machine indexes or divides by.
const char* Refusal(const Devices& d) {
  for (int32_t r : d.mmc1_reg)
    if (r < 0 || r > MMC1_REG_MAX) return "an MMC1 register out of range";
  if (d.refresh2000 < 0 || d.refresh2000 > PORT_2000_MAX || d.refresh2000_tmp < 0 ||
      d.refresh2000_tmp > PORT_2000_MAX)
    return "a $2000 shadow out of range";
  for (const Channel& c : d.pulse)
    if (c.freq < 0 || c.freq > PULSE_PERIOD_MAX || c.fsweep < 0 || c.fsweep > PULSE_PERIOD_MAX)
      return "a pulse period out of range";
  if (d.lastbuffpos < 0 || d.lastbuffpos >= SOUND_RING) return "the sound ring position out of range";
  if (d.current_cycle < 0 || d.current_cycle > CYCLES_PER_FRAME) return "the sound cycle out of range";
  if (d.event_count < 0 || d.event_count > DEVICE_EVENTS_MAX) return "the sound-register log out of range";
  return nullptr;
}

}  // namespace

void ScanlineRelease() {
  ScanlineMachine_Clear();
  free(Vbuffer);
  Vbuffer = nullptr;
  Sound_Tap = nullptr;
  PaceFrames = false;
  FrameInput_Hook = nullptr;
  Mapper2Wait = nullptr;  // the mapper-2 switch goes on at once
  Trace6502 = nullptr;
  memset(CurrentROMFile, 0, sizeof CurrentROMFile);
  SetOptionDefaults();
  FixOptions();
  SetActiveMachine(nullptr);
}

bool ScanlineSaveDevices(std::vector<uint8_t>& out, std::string& why) {
  if (apu_event_cnt < 0 || apu_event_cnt > DEVICE_EVENTS_MAX) {
    why = "the sound-register log holds " + std::to_string(apu_event_cnt) + " writes at a frame start";
    return false;
  }
  Capture(Saving);
  const size_t start = out.size();
  Writer w{out};
  Fields(w, Saving);
  if (out.size() - start != SCANLINE_DEVICE_SIZE) {
    why = "the device block's layout does not match its size";
    out.resize(start);
    return false;
  }
  return true;
}

bool ScanlineStageDevices(const uint8_t* data, size_t size, std::string& why) {
  if (size != SCANLINE_DEVICE_SIZE) {
    why = "the device block has " + std::to_string(size) + " bytes, not " + std::to_string(SCANLINE_DEVICE_SIZE);
    return false;
  }
  Reader r{data};
  Fields(r, Staged);
  if (const char* refusal = Refusal(Staged)) {
    why = refusal;
    return false;
  }
  return true;
}

void ScanlineCommitDevices() { Restore(Staged); }
