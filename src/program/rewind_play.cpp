// The window's rewind over the active machine: a RewindHistory fed at
// every frame start and walked back while Backspace is held.
#include "program/rewind_play.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "scanline/apu/apu.h"
#include "program/frame_start.h"
#include "scanline/front/keyboard.h"
#include "interface/machine.h"
#include "program/osd.h"
#include "program/present.h"
#include "program/recording.h"
#include "program/rewind.h"
#include "scanline/front/startup.h"
#include "host/host.h"

int RewindSeconds;  // korvane-run keeps none; the window program sets it

namespace {

constexpr size_t DEFAULT_BYTES = size_t(64) << 20;
constexpr uint32_t FRAMES_PER_SECOND = 60;

class MachineTarget final : public RewindTarget {
 public:
  explicit MachineTarget(Machine& m) : m_(&m) {}
  bool Save(std::vector<uint8_t>& out) override {
    std::string why;
    return m_->Save(out, why);
  }
  bool Load(const uint8_t* data, size_t size) override {
    std::string why;
    return m_->Load(data, size, why);
  }
  void RunFrame(uint8_t pad1, uint8_t pad2) override { m_->RunFrame(pad1, pad2); }
  // Compared only: after a dropped cartridge it may name a machine gone.
  const Machine* machine() const { return m_; }

 private:
  Machine* m_;
};

std::unique_ptr<MachineTarget> Target;
std::unique_ptr<RewindHistory> History;
bool ClearPending;
bool Rewinding;

void Begin(Machine& m) {
  RewindLimits limits;
  limits.frames = uint32_t(RewindSeconds) * FRAMES_PER_SECOND;
  limits.bytes = DEFAULT_BYTES / REWIND_DEFAULT_SECONDS * size_t(RewindSeconds);
  History.reset();
  Target = std::make_unique<MachineTarget>(m);
  History = std::make_unique<RewindHistory>(*Target, limits);
}

// One frame back, with the picture of the frame before it: two steps back
// and that frame run again, so that the window shows what the player saw
// at that frame start. The frames re-run show nothing on the way.
bool StepBack(Machine& m, uint32_t& frame) {
  if (!History->StepBack(frame)) return false;
  uint8_t p1, p2;
  if (!History->LastPads(p1, p2)) return true;
  uint32_t before;
  if (!History->StepBack(before)) return true;
  History->Record(before, p1, p2);
  m.RunFrame(p1, p2);
  return true;
}

// Backspace steps back while it is down, the window runs and no recording
// plays.
bool Held() { return Host_KeyState()[KEY_BACKSPACE] == 1 && !Paused && !Recording_Playing(); }

// The rewind ends where the machine stands: its line is written out at
// once, not with the next frame's output.
void End() {
  Rewinding = false;
  Host_MuteAudio(Paused);
  printf("Rewound to frame %u\n", ActiveMachine().FrameCount());
  fflush(stdout);
}

}  // namespace

bool Rewind_FrameStart(Machine& m) {
  if (RewindSeconds <= 0) return false;
  if (!History || Target->machine() != &m) Begin(m);
  if (ClearPending) {
    History->Clear();
    ClearPending = false;
  }
  if (!Held()) {
    History->Record(m.FrameCount(), JoyPadMask[0], JoyPadMask[1]);
    return false;
  }
  if (!Rewinding) {
    Rewinding = true;
    Host_MuteAudio(true);
    Osd_Show("Rewind");
    printf("Rewind from frame %u\n", m.FrameCount());
    fflush(stdout);
  }
  // The sound of the frames re-run is never heard: the machine does not
  // wait for the device meanwhile (the clock paces the steps instead).
  if (enablesound) SoundDeviceStalled = true;
  WindowUpdatesHeld = true;
  uint32_t frame;
  const bool stepped = StepBack(m, frame);
  WindowUpdatesHeld = false;
  if (stepped) {
    Recording_CutBack(frame);
    PresentPicture(m.Picture());
  }
  return true;
}

void Rewind_AfterDrain(bool quitting) {
  if (Rewinding && (quitting || !Held())) End();
}

bool Rewind_Stepping() { return Rewinding; }

void Rewind_Clear() { ClearPending = true; }

size_t Rewind_MemoryBytes() { return History ? History->MemoryBytes() : 0; }
