// The sound on its way to the audio device, for both machines: the volume
// and the mute, which only the device hears (captures and snapshots never
// see them), and the accurate machine's sample queue, whose device paces
// the window program.
#pragma once
#include <cstdint>

#include "interface/machine.h"
#include "scanline/front/upcalls.h"

// The device's volume (set by ParseVolume and SetSoundVolume, scanline/front/upcalls.h).
int SoundVolume();
// M: the device plays its rest level until the next toggle, whatever the
// volume and independently of pause; the machine and its pace go on.
void ToggleMute();
bool SoundMuted();

// A frame's samples into the queue, after a frame of silence when it has
// run dry (the start, a resume). The queue never holds more than
// SOUND_QUEUE_MAX: a frame that would go past it (fast-forward, a device
// that stopped) is dropped.
void QueueSound(const MachineSound& sound);

// The device paces the machine: before each frame the frame start sleeps
// until the queue holds less than SOUND_QUEUE_MARK, so that with the
// frame's samples it holds between one and three frames. 800 samples are
// one frame (48000 / 60.0988 = 798.7).
constexpr uint32_t SOUND_QUEUE_MARK = 1500;
constexpr uint32_t SOUND_QUEUE_MAX = 2396;
// A queue that does not drop below the mark for this long is a stalled
// device: the clock paces until the queue drains again.
constexpr int SOUND_QUEUE_STALL_MS = 250;
// True while the queue is open and its device consumes.
bool SoundQueuePaces();
// The wait before a frame; false when it gave up (a stalled device).
bool WaitForSoundQueue();
// A frame the clock paced in place of the open queue's device.
void CountClockPacedFrame();
