// Extras of the headless host, for korvane-run and the tests.
#pragma once
#include <cstdint>

#include "host/host.h"

// Called at every event drain (frame start), before the machine reads keys;
// the runner holds keys there.
extern void (*Headless_FrameHook)();
// The key-state array the machine reads (writable here).
uint8_t* Headless_Keys();
// The buttons of the two gamepads (HOST_PAD_* bits, writable here).
uint8_t* Headless_Pads();

// The window image: pixel codes, its size, and the palette (256 RGB triplets).
const uint8_t* Headless_Image();
int Headless_Width();
int Headless_Height();
const uint8_t* Headless_Palette();
// The RGB image (Host_OpenWindowRGB; null otherwise), Headless_Width()
// pixels a row.
const uint32_t* Headless_ImageRGB();
// Samples queued through Host_QueueAudio so far (the fake device plays
// them at once).
uint64_t Headless_QueuedSamples();
// The volume last given to Host_SetVolume (100 at start).
int Headless_Volume();
// Number of window updates so far.
uint64_t Headless_Presented();

// The fake audio device: when enabled, Host_OpenAudio succeeds and the
// device takes each ring pass at once through the callback.
void Headless_EnableAudio(bool on);
