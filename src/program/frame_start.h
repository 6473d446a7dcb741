// The frame start (line 0 of the scanline loop): host events, pacing,
// pause, fast-forward, fullscreen, screenshots, and the one decision of
// what the machine sees in the frame.
#pragma once
#include <cstdint>

#include "host/host.h"
#include "scanline/front/upcalls.h"

// A save (Shift+Fn) or load (Fn) of slot 1..9.
struct SlotAction {
  uint8_t slot;
  bool save;
};

// Everything the machine takes from the user at one frame start.
struct FrameInput {
  bool quit;              // q, the window closed, SIGINT or SIGTERM
  bool reset;             // Ctrl+R: the reset button, before the slot actions
  bool advance;           // '.' while paused: run one frame, then pause again
  uint8_t action_count;
  SlotAction actions[9];  // in the order they are carried out
  uint8_t pads[2];        // joypad masks of players 1 and 2: keys ORed with gamepads
};

// The decision from the host's state after a drain: quit if q is down or was
// pressed, or the window was closed; each F key pressed since the last
// decision once (Shift held: save), slot 1 first; the two masks. On quit no
// action is taken and the masks are left 0.
FrameInput ReadFrameInput(const HostEvents& events);

// Sees every decision before it takes effect and may replace it. It is
// called once per frame start and, while paused, once per drain of events
// (the machine then stands at the same frame start; its saves and loads
// happen at once, and the masks of the last call are those of the frame).
extern void (*FrameInput_Hook)(FrameInput& in);

// A slot save or load, or the reset button, with its on-screen message
// (and the terminal's lines). True when the slot action took place.
bool SlotWithMessage(bool save, int slot);
void ResetWithMessage();


// The programs' run of the machine: from its first frame start, frame after
// frame (the masks JoyPadMask holds), until a frame start decides to quit.
// After each frame the accurate machine's picture is shown (frames kept by
// -fskip) and its sound queued, then after_frame (may be null) is called.
class Machine;
void RunMachine(Machine& m, void (*after_frame)(Machine& m));

// Clock pacing at 22025/367 frames per second (the accurate machine: the
// console's 60.0988) when the audio device does not pace the machine (the
// window program without -fast; korvane-run and the tests never pace).
extern bool PaceFrames;
// -ff n: Tab runs at most n times the pace (0: unlimited).
constexpr int FAST_FORWARD_DEFAULT = 8;
constexpr int FAST_FORWARD_MAX = 100;
extern int FastForwardMax;
// Set while the rewind re-runs frames: none of them is shown.
extern bool WindowUpdatesHeld;

// The window program's wait: until a byte or the end of standard input,
// draining the window's events; q, the close button, SIGINT and SIGTERM end
// it early and stop the machine at the next frame start.
void WaitStdinOrQuit();

// F12: the window image as NAME-shotN.png in the current directory, N the
// first number not taken. False (message printed) when it cannot be written.
bool Screenshot();
