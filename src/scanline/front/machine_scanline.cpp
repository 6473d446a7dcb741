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
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "scanline/apu/apu.h"
#include "scanline/front/upcalls.h"
#include "scanline/front/keyboard.h"
#include "scanline/front/loop.h"
#include "interface/machine.h"
#include "scanline/front/scanline_state.h"
#include "scanline/front/startup.h"
#include "scanline/front/video.h"
#include "scanline/front/vnes.h"
#include "scanline/io/cheats.h"
#include "scanline/ppu/ppu.h"
#include "scanline/mapper/mapper.h"

namespace {

FILE* TraceFile;

void TraceLine(const Cpu6502* cpu) {
  fprintf(TraceFile, "%04X  A:%02X X:%02X Y:%02X P:%02X SP:%02X CL:%d\n", cpu->pc, cpu->acc, cpu->x, cpu->y,
          cpu->status, cpu->sp, cpu->cycles_left);
}

// The pace is the audio device's: 367 samples a frame at 22025 samples a
// second, so 22025 frames take exactly 367 s.
constexpr MachinePace SCANLINE_PACE = {SOUND_RATE, int64_t(SAMPLES_PER_FRAME) * 1'000'000'000};

MachineInfo ScanlineInfo() {
  return {"scanline",
          "",
          SCANLINE_PACE,
          uint32_t(SOUND_RATE),
          false,
          false,
          SoundPath::Ring,
          PictureFormat::Indexed8,
          ScanlinePictureWidth(),
          ScanlinePictureHeight(),
          ".SAV",
          SlotFormat::SlotState,
          ""};
}

// The -mapper number the running cartridge was loaded with.
int LoadedMapper = -1;

// The cartridge file as read: the loader clears the magic's $1A in its
// image.
std::vector<uint8_t> FileImage() {
  std::vector<uint8_t> file(Vnes.rom_image, Vnes.rom_image + RomImageSize());
  if (file.size() > 3) file[3] = 0x1A;
  return file;
}

// The image loaded over the globals, the option global -mapper set for the
// loader as it reads it; false with the reason, nothing loaded.
bool LoadImage(const uint8_t* data, size_t size, int forced_mapper, const char* name, std::string& why) {
  uint8_t* image = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (!image) {
    why = "out of memory";
    return false;
  }
  if (size) memcpy(image, data, size);
  Close_ROM(&Vnes);
  const int32_t option = forcemapper;
  forcemapper = forced_mapper;
  const int code = Open_ROM_Image(image, long(size), name);
  forcemapper = option;
  if (code == 0) {
    LoadedMapper = forced_mapper;
    Vnes.frame_count = 0;
    return true;
  }
  why = !LoaderReason().empty() ? LoaderReason() : !LastErrorMsg().empty() ? LastErrorMsg() : "the loader refused it";
  Close_ROM(&Vnes);
  return false;
}

class Scanline final : public Machine {
 public:
  MachineInfo Info() const override { return ScanlineInfo(); }

  void ToFrameStart() override {
    if (at_frame_start_ || !Vnes.cpu) return;
    StopAtFrameStart = true;
    Run6502(Vnes.cpu);  // the first line's budget, up to the line-0 call
    at_frame_start_ = true;
  }

  void PowerOn() override {
    if (!Vnes.rom_image) return;
    const std::vector<uint8_t> file = FileImage();
    std::string why;
    at_frame_start_ = false;
    if (!LoadImage(file.data(), file.size(), LoadedMapper, nullptr, why)) {
      // It loaded before: only memory running out gets here. The machine
      // is left without a cartridge and runs no frame.
      PrintError("Cannot power on again: " + why);
      free(Vnes.cpu);
      Vnes.cpu = nullptr;
    }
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

  // The picture PresentFrame took at line 243 of the last frame shown.
  MachinePicture Picture() const override {
    return {PictureFormat::Indexed8, ScanlinePictureWidth(), ScanlinePictureHeight(), ScanlinePicture,
            ScanlinePictureWidth()};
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

  void SetCheats(const CheatList& cheats) override {
    const size_t n = std::min(cheats.size(), CHEATS_MAX);
    std::copy_n(cheats.begin(), n, ReadCheats.entry);
    ReadCheats.count = uint8_t(n);
    CodeWindow6502.size = 0;  // it may lie over a cheat now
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

std::unique_ptr<Machine> MakeScanlineMachine(const uint8_t* image, size_t size, int forced_mapper,
                                             std::string& why, const char* name) {
  // The running cartridge and its state, put back when the new one does
  // not load (the globals hold one cartridge).
  std::vector<uint8_t> old, snapshot;
  const int old_mapper = LoadedMapper;
  std::string ignored;
  if (Vnes.rom_image && Vnes.cpu) {
    old = FileImage();
    if (!ScanlineState_Save(StateScope::Whole, snapshot, ignored)) snapshot.clear();
  }
  if (LoadImage(image, size, forced_mapper, name, why)) {
    ReadCheats.count = 0;  // a new machine starts without the old one's cheats
    return std::make_unique<Scanline>();
  }
  if (old.empty()) return nullptr;
  Scanline back;
  if (!LoadImage(old.data(), old.size(), old_mapper, nullptr, ignored)) {
    why += "; the running cartridge does not load again: " + ignored;
    free(Vnes.cpu);  // the machine before runs no frame
    Vnes.cpu = nullptr;
    return nullptr;
  }
  back.ToFrameStart();
  if (!snapshot.empty() && !ScanlineState_Load(StateScope::Whole, snapshot.data(), snapshot.size(), ignored))
    why += "; the running cartridge's state does not load again: " + ignored;
  return nullptr;
}

namespace {

std::unique_ptr<Machine> LoadScanline(const uint8_t* image, size_t size, int forced_mapper, const char* name,
                                      std::string& why) {
  return MakeScanlineMachine(image, size, forced_mapper, why, name);
}

std::string ScanlineHeaderRefusal(const uint8_t* header, int, uint64_t& declared) {
  declared = 0;
  return HeaderRomRefusal(header);
}

// The text's Open_ROM, which reads the file itself (its size first), the
// program's ending left to the program.
LoadStatus OpenScanline(const char* path, int forced_mapper, std::unique_ptr<Machine>& out, std::string& why) {
  const int32_t option = forcemapper;
  forcemapper = forced_mapper;
  const int code = OpenRomFile(path, why);
  forcemapper = option;
  if (code == ROM_MISSING) return LoadStatus::Missing;
  if (code != 0) return LoadStatus::Refused;
  LoadedMapper = forced_mapper;
  out = std::make_unique<Scanline>();
  return LoadStatus::Loaded;
}

}  // namespace

const MachineType SCANLINE_MACHINE = {ScanlineInfo, ScanlineHeaderRefusal, LoadScanline, OpenScanline};

void ScanlineMachine_Clear() {
  ReadCheats.count = 0;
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
  memset(ScanlinePicture, 0, sizeof ScanlinePicture);
  LoadedMapper = -1;
  BgndColor = 0;
  CommandKeysHeld = 0;
  QuitRequested = 0;
  StopAtFrameStart = false;  // line 0 calls FrameStart itself again
  Paused = FastForward = false;
  memset(JoyPadMask, 0, sizeof JoyPadMask);
}

Machine& ActiveMachine() { return Active ? *Active : TheScanline; }
void SetActiveMachine(Machine* m) { Active = m; }
