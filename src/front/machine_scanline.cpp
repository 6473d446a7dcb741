// The scanline machine behind the frame-by-frame interface. Its state is
// the globals of the front end and the chips (Vnes, the mapper, sound and
// renderer globals); this adapter only drives them.
//
// A frame start is the moment the line-0 call of Loop6502 used to make its
// frame-start decision: with StopAtFrameStart set that call answers
// INT_FRAME and Run6502 returns with the record stored (the spent budget
// still in it, as snapshots have always held it). RunFrame then does the
// rest of that call (ResumeFrameStart) and re-enters the core with its
// answer (Resume6502), which runs the whole frame up to the next line-0
// call. Nothing the machine computes moves: the same instructions, lines
// and budgets as when FrameStart was called from inside Loop6502.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apu/apu.h"
#include "front/frame_start.h"
#include "front/keyboard.h"
#include "front/loop.h"
#include "front/machine.h"
#include "front/scanline_state.h"
#include "front/startup.h"
#include "front/video.h"
#include "front/vnes.h"
#include "host/host.h"
#include "ppu/ppu.h"
#include "mapper/mapper.h"

namespace {

FILE* TraceFile;

void TraceLine(const Cpu6502* cpu) {
  fprintf(TraceFile, "%04X  A:%02X X:%02X Y:%02X P:%02X SP:%02X CL:%d\n", cpu->pc, cpu->acc, cpu->x, cpu->y,
          cpu->status, cpu->sp, cpu->cycles_left);
}

class Scanline final : public Machine {
 public:
  MachineKind Kind() const override { return MachineKind::Scanline; }

  void ToFrameStart() override {
    if (at_frame_start_ || !Vnes.cpu) return;
    StopAtFrameStart = true;
    Run6502(Vnes.cpu);  // the first line's budget, up to the line-0 call
    at_frame_start_ = true;
  }

  void PowerOn() override {
    if (!Vnes.rom_image) return;
    // The loader clears the magic's $1A in its image; a copy with it back
    // is the file as read.
    const size_t size = RomImageSize();
    uint8_t* image = static_cast<uint8_t*>(malloc(size));
    if (!image) return;
    memcpy(image, Vnes.rom_image, size);
    image[3] = 0x1A;
    Close_ROM(&Vnes);
    if (Open_ROM_Image(image, long(size)) != 0) {
      PrintError("Cannot power on again: the cartridge does not load");
      exit(1);
    }
    Vnes.frame_count = 0;
    at_frame_start_ = false;
  }

  void Reset() override {
    if (Vnes.cpu) Reset6502(Vnes.cpu);
  }

  void RunFrame(uint8_t pad1, uint8_t pad2) override {
    ToFrameStart();
    if (!Vnes.cpu) return;
    JoyPadMask[0] = pad1;
    JoyPadMask[1] = pad2;
    Resume6502(Vnes.cpu, ResumeFrameStart());
  }

  uint32_t FrameCount() const override { return Vnes.frame_count; }

  MachinePicture Picture() const override {
    return {PictureFormat::Indexed8, WindowImageWidth(), WindowImageHeight(), Host_Pixels(), Host_Pitch()};
  }

  MachineSound Sound() const override {
    return {audio_frame, enablesound ? uint32_t(SAMPLES_PER_FRAME) : 0u, uint32_t(SOUND_RATE), false};
  }

  // The whole machine (scanline_state.h), not the slot file's part of it:
  // rewind, drag and drop and the libretro core replay frames from it.
  bool Save(std::vector<uint8_t>& out, std::string& why) const override {
    return ScanlineState_Save(StateScope::Whole, out, why);
  }
  bool Load(const uint8_t* data, size_t size, std::string& why) override {
    return ScanlineState_Load(StateScope::Whole, data, size, why);
  }

  void Dump(uint8_t out[MACHINE_MEMORY]) const override {
    if (Vnes.mem) memcpy(out, Vnes.mem, MACHINE_MEMORY);
    else memset(out, 0, MACHINE_MEMORY);
  }

  // RAM through its mirror, $6000-$FFFF through the bank slots, the rest
  // ($2000-$5FFF) from the memory image's shadows: what reads see there
  // without stepping an address or a joypad bit.
  uint8_t Peek(uint16_t addr) const override {
    if (!Vnes.mem) return 0;
    if (addr <= 0x1FFF) return Vnes.mem[addr & 0x7FF];
    if (addr >= 0x6000) return Vnes.prg_page[addr >> 13][addr & 0x1FFF];
    return Vnes.mem[addr];
  }

  // Both live in the memory image: RAM at $0000, the cartridge RAM at
  // $6000 (8 KB).
  MachineMemory Memory(MachineRegion r) override {
    if (!Vnes.mem) return {nullptr, 0};
    if (r == MachineRegion::Battery && !(Vnes.var.mirroring & HDR_SRAM)) return {nullptr, 0};
    return r == MachineRegion::Ram ? MachineMemory{Vnes.mem, 0x800} : MachineMemory{Vnes.mem + 0x6000, 0x2000};
  }

  void SetPc(uint16_t pc) override {
    if (Vnes.cpu) Vnes.cpu->pc = pc;
  }
  uint16_t Pc() const override { return Vnes.cpu ? Vnes.cpu->pc : 0; }

  void SetTrace(FILE* trace) override {
    TraceFile = trace;
    Trace6502 = trace ? TraceLine : nullptr;
  }

 private:
  bool at_frame_start_ = false;
};

Scanline TheScanline;
Machine* Active;

}  // namespace

Machine& ScanlineMachine() {
  TheScanline = Scanline();
  return TheScanline;
}

void ScanlineMachine_Clear() {
  Close_ROM(&Vnes);
  free(Vnes.spr_ram);
  free(Vnes.cpu);
  memset(&Vnes, 0, sizeof Vnes);
  chr_beg = nullptr;
  ScanlineState_ClearDevices();

  // What no snapshot holds: the audio device's hand-over, the last frame's
  // samples, the loop's last backdrop report, keys, pause and pads.
  Sound_ResetHandOver();
  memset(audio_frame, 0, sizeof audio_frame);
  memset(audio_buffer, 0, sizeof audio_buffer);
  BgndColor = 0;
  CommandKeysHeld = 0;
  QuitRequested = 0;
  StopAtFrameStart = false;  // line 0 calls FrameStart itself again
  Paused = FastForward = false;
  memset(JoyPadMask, 0, sizeof JoyPadMask);
}

Machine& ActiveMachine() { return Active ? *Active : TheScanline; }
void SetActiveMachine(Machine* m) { Active = m; }
