// The window program's rewind: Backspace held runs the game backwards at
// its pace, one frame per frame start, from the history of the running
// machine (front/rewind.h), silently; released, play goes on from there.
#pragma once
#include <cstddef>
#include <cstdint>

class Machine;

// -rewind SECONDS: the history's length (0, korvane-run's: no rewind;
// the window program's default a minute). 64 MB of history at the
// default, in proportion for other lengths.
constexpr int REWIND_DEFAULT_SECONDS = 60;
constexpr int REWIND_MAX_SECONDS = 600;
extern int RewindSeconds;

// At each frame start, after the decision: with Backspace held (not paused,
// not playing a recording) the machine goes one frame back and true is
// answered (the frame must not run); otherwise the frame is recorded into
// the history and false answered.
bool Rewind_FrameStart(Machine& m);
// The history is forgotten at the next frame start (a slot load, a reset,
// another cartridge: frames before it cannot be run again).
void Rewind_Clear();
// Memory the history holds, for the tests.
size_t Rewind_MemoryBytes();
