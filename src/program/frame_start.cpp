// The frame start: what happens between two frames of the machine.
//
//   1. pacing: sleep until the frame is due (window program only), with
//      -sound -accurate until the device's queue drops below its mark;
//      by the clock on either machine while the rewind steps back
//   2. drain the host's events; window keys: P pause, M mute, Tab
//      fast-forward, F11 / Alt+Enter fullscreen, F12 screenshot
//   3. decide the frame's input (ReadFrameInput, then FrameInput_Hook),
//      end a rewind whose key is up, and carry it out: quit, saves and
//      loads, joypad masks
//   4. while paused: drain again a few tens of times per second and go back
//      to 3; nothing of the machine advances
//
// Pause, mute, fast-forward, fullscreen and screenshots change nothing the
// machine sees: it gets the same decisions at the same frame starts.
#include "program/frame_start.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "scanline/apu/apu.h"
#include "program/drop.h"
#include "scanline/front/keyboard.h"
#include "scanline/front/loop.h"
#include "interface/machine.h"
#include "program/osd.h"
#include "program/present.h"
#include "program/rewind_play.h"
#include "scanline/front/savestate.h"
#include "program/sound_out.h"
#include "scanline/front/startup.h"
#include "scanline/front/video.h"
#include "scanline/front/vnes.h"
#include "program/image_out.h"

void (*FrameInput_Hook)(FrameInput& in);
bool PaceFrames;
bool Paused;
bool FastForward;
int FastForwardMax = FAST_FORWARD_DEFAULT;
void (*Mapper2Wait)();

namespace {

using Clock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;

// The round of frames the pace counts in: the machine's own, so that the
// deadline of frame k of a round, PaceBase + k * ns / frames, is exact in
// integers (MachineInfo::pace).
using PaceRound = MachinePace;
// A frame later than this many frames (a stall, a suspended process, a
// slow frame) starts a new round from now instead of running frames back
// to back to catch up; a wake-up delayed by the scheduler is made up.
constexpr int64_t PACE_MAX_LATE_FRAMES = 2;
// Between two drains while paused or waiting for standard input (about 33
// a second): a window that answers at once, a process that stays off the CPU.
constexpr int IDLE_DRAIN_MS = 30;

Clock::time_point PaceBase;
int64_t PaceFrame;
bool PaceRunning;
int64_t PaceSpeed = 1;  // the multiple of the pace the round runs at
// While fast-forwarding, the window shows at most this many frames a second.
constexpr Nanos FF_SHOW_NS{1'000'000'000 / 60};
Clock::time_point LastShown;

constexpr const char* TITLE = "Korvane, the nes emulator";
constexpr const char* TITLE_PAUSED = "Korvane, the nes emulator (paused)";

constexpr uint64_t Pressed(const HostEvents& ev, HostKey k) { return (ev.pressed >> k) & 1; }

void Pace(const MachineInfo& info) {
  // A ring's device paces the machine as it takes the passes
  // (audio_out.cpp); a queue's device through the queue's length. A rewind
  // step queues nothing for the device to play: the clock paces it.
  const bool rewinding = Rewind_Stepping();
  const bool queued = info.sound_path == SoundPath::Queue;
  const bool device_paces = enablesound && !SoundDeviceStalled && !queued && !rewinding;
  // Tab runs at most -ff times the pace (0: as fast as it goes), by the
  // clock; the round restarts when Tab goes down or up.
  const int64_t speed = FastForward ? FastForwardMax : 1;
  if (speed != PaceSpeed) {
    PaceSpeed = speed;
    PaceRunning = false;
  }
  if (!PaceFrames || speed == 0 || (!FastForward && device_paces)) {
    PaceRunning = false;
    return;
  }
  // The sound queue paces only the console's own speed.
  const bool queue_due = !FastForward && !rewinding && queued;
  if (queue_due && SoundQueuePaces()) {
    PaceRunning = false;
    if (WaitForSoundQueue()) return;
  }
  if (queue_due && enablesound) CountClockPacedFrame();
  const Clock::time_point now = Clock::now();
  if (!PaceRunning) {
    PaceRunning = true;
    PaceBase = now;
    PaceFrame = 0;
    return;
  }
  const PaceRound round = info.pace;
  if (++PaceFrame == round.frames * speed) {
    PaceBase += Nanos(round.ns);
    PaceFrame = 0;
  }
  const Clock::time_point due = PaceBase + Nanos(PaceFrame * round.ns / (round.frames * speed));
  if (now > due + Nanos(PACE_MAX_LATE_FRAMES * round.ns / round.frames)) {
    PaceBase = now;
    PaceFrame = 0;
  } else if (now < due) {
    std::this_thread::sleep_until(due);
  }
}

void SetPaused(bool on) {
  if (on == Paused) return;
  Paused = on;
  // The device keeps running but plays the rest level; the pace restarts
  // from the moment of the resume.
  Host_MuteAudio(on);
  Host_SetCaption(on ? TITLE_PAUSED : TITLE, "Korva");
  if (on) Osd_Show("Paused");
  PaceRunning = false;
}

// Keys of the window program that the machine never sees.
void WindowKeys(const HostEvents& ev) {
  if (Pressed(ev, KEY_P)) SetPaused(!Paused);
  if (Pressed(ev, KEY_M)) {
    ToggleMute();
    if (SoundMuted()) Osd_Show("Muted");
  }
  const bool was_fast = FastForward;
  FastForward = Host_KeyState()[KEY_TAB] == 1;
  if (FastForward && !was_fast) Osd_Show("Fast forward");
  // While fast-forwarding with sound the machine does not wait for the
  // device: it publishes its newest pass as for a stalled device, and waits
  // again from the first ring pass after Tab is released.
  if (FastForward && enablesound) SoundDeviceStalled = true;
  if (Pressed(ev, KEY_F11) || Pressed(ev, KEY_ALT_RETURN)) Host_ToggleFullscreen();
  if (Pressed(ev, KEY_F12)) Screenshot();
}

void Apply(const FrameInput& in) {
  if (in.reset) ResetWithMessage();
  for (int i = 0; i < in.action_count && i < 9; ++i) SlotWithMessage(in.actions[i].save, in.actions[i].slot);
  JoyPadMask[0] = in.pads[0];
  JoyPadMask[1] = in.pads[1];
}

}  // namespace

bool WindowUpdatesHeld;

bool WindowUpdateDue() {
  if (WindowUpdatesHeld) return false;
  if (!FastForward) return true;
  const Clock::time_point now = Clock::now();
  if (now - LastShown < FF_SHOW_NS) return false;
  LastShown = now;
  return true;
}

bool SlotWithMessage(bool save, int slot) {
  const bool done = save ? SaveSlot(slot) : LoadSlot(slot);
  // The frames before a load cannot be run again from it.
  if (done && !save) Rewind_Clear();
  const std::string n = std::to_string(slot);
  Osd_Show(done ? (save ? "Saved slot " : "Loaded slot ") + n : (save ? "Cannot save slot " : "Cannot load slot ") + n);
  return done;
}

void ResetWithMessage() {
  ActiveMachine().Reset();
  printf("Reset\n");
  Osd_Show("Reset");
  Rewind_Clear();
}

FrameInput ReadFrameInput(const HostEvents& ev) {
  FrameInput in = {};
  const uint8_t* keys = Host_KeyState();
  if (keys[KEY_Q] == 1 || Pressed(ev, KEY_Q) || ev.closed || QuitRequested) {
    in.quit = true;
    return in;
  }
  in.reset = Pressed(ev, KEY_CTRL_R);
  in.advance = Paused && Pressed(ev, KEY_PERIOD);
  // An F key acts once per press: when it goes down between two decisions,
  // or went down and up again within one drain (Shift as it was then).
  uint16_t down = 0, tapped = 0;
  bool shift = keys[KEY_RSHIFT] == 1 || keys[KEY_LSHIFT] == 1;
  for (int n = 1; n <= 9; ++n) {
    const HostKey f = HostKey(KEY_F1 + n - 1);
    if (keys[f] == 1) down |= uint16_t(1u << n);
    if (Pressed(ev, f)) tapped |= uint16_t(1u << n);
    if ((ev.shifted >> f) & 1) shift = true;
  }
  const uint16_t pressed = uint16_t((down & ~CommandKeysHeld) | tapped);
  CommandKeysHeld = down;
  for (int n = 1; n <= 9; ++n)
    if (pressed & (1u << n)) in.actions[in.action_count++] = {uint8_t(n), shift};
  in.pads[0] = HostPadMask(0);
  in.pads[1] = HostPadMask(1);
  return in;
}

bool FrameStart() {
  Pace(ActiveMachine().Info());
  HostEvents ev = Host_PumpEvents();
  WindowKeys(ev);
  for (;;) {
    FrameInput in = ReadFrameInput(ev);
    if (FrameInput_Hook) FrameInput_Hook(in);
    Rewind_AfterDrain(in.quit);
    if (in.quit) return true;
    Apply(in);
    // A frame advance runs the one frame still paused: the sound stays
    // muted, the title keeps "(paused)".
    if (!Paused || in.advance) return false;
    fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(IDLE_DRAIN_MS));
    ev = Host_PumpEvents();
    WindowKeys(ev);
    // The machine stands still: a message that comes or goes is drawn.
    if (Osd_NeedsRedraw()) Host_UpdateWindow();
  }
}

void WaitStdinOrQuit() {
  fflush(stdout);
  while (!QuitRequested) {
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&p, 1, IDLE_DRAIN_MS);
    if (ready > 0) {
      // A byte, the end of input or an error: each ends the wait.
      char c;
      while (read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {}
      return;
    }
    if (ready < 0 && errno != EINTR) return;
    const HostEvents ev = Host_PumpEvents();
    WindowKeys(ev);
    if (ev.closed || Pressed(ev, KEY_Q) || Host_KeyState()[KEY_Q] == 1) QuitRequested = 1;
    fflush(stdout);
  }
}

bool Screenshot() {
  size_t len;
  const char* base = RomBaseName(CurrentROMFile, len);
  char name[256];
  // Claiming the name with O_EXCL: a file that exists, or appears
  // meanwhile, is never written over.
  for (int n = 1;; ++n) {
    snprintf(name, sizeof name, "%.*s-shot%d.png", int(len < 200 ? len : 199), base, n);
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      close(fd);
      break;
    }
    if (errno != EEXIST) {
      PrintError(std::string("Cannot write screenshot ") + name + ": " + strerror(errno));
      return false;
    }
  }
  FILE* f = fopen(name, "wb");
  bool written = f && WriteShownPng(f);
  if (f && fclose(f) != 0) written = false;
  if (!written) {
    PrintError(std::string("Cannot write screenshot ") + name);
    unlink(name);
    return false;
  }
  printf("Screenshot saved into file : %s\n", name);
  Osd_Show(std::string("Screenshot ") + name);
  return true;
}

void RunMachine(Machine& machine, void (*after_frame)(Machine& m)) {
  Machine* mp = &machine;
  mp->ToFrameStart();
  while (!FrameStart()) {
    // A cartridge dropped on the window: the new machine from its first
    // frame start, where it takes its first decision.
    if (ServeDrop()) {
      mp = &ActiveMachine();
      mp->ToFrameStart();
      continue;
    }
    Machine& m = *mp;
    // Backspace held: the machine went a frame back instead.
    if (Rewind_FrameStart(m)) continue;
    // Standard output is written out once a frame (the scanline machine's
    // loop also does it at line 0).
    fflush(stdout);
    const uint32_t frame = m.FrameCount();
    const bool shown = FrameNumberShown(frame);
    if (!shown) PresentKeep();
    m.RunFrame(JoyPadMask[0], JoyPadMask[1]);
    if (shown) PresentPicture(m.Picture());
    // The queue takes each frame's samples (a ring's device takes them
    // itself); a frame advanced while paused stays silent.
    if (m.Info().sound_path == SoundPath::Queue && !Paused) QueueSound(m.Sound());
    if (after_frame) after_frame(m);
  }
}
