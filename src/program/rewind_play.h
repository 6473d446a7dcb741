// The window program's rewind: Backspace held runs the game backwards at
// its pace, one frame per frame start, from the history of the running
// machine (program/rewind.h), silently; released, play goes on from there.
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
// After each drain of the host's events (the frame start's, and each one
// while paused), with whether the machine stops there: a rewind in
// progress ends as soon as Backspace is up, the window paused or the
// program quitting, and "Rewound to frame N" is written out then.
void Rewind_AfterDrain(bool quitting);
// A rewind is in progress: the last frame start stepped back (or found no
// history left to step to) and ran no frame forward, so nothing was queued
// to the audio device and the clock paces the next one.
bool Rewind_Stepping();
// The history is forgotten at the next frame start (a slot load, a reset,
// another cartridge: frames before it cannot be run again).
void Rewind_Clear();
// Memory the history holds, for the tests.
size_t Rewind_MemoryBytes();
