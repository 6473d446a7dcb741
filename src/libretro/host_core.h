// The host behind host.h inside the core: no window, no keys, no device.
// The machine draws into its images and the core reads them from there;
// the scanline machine's audio device is a stand-in that takes every ring
// pass at once, so its sound never waits on a clock.
#pragma once
#include <cstdint>

// The 8-bit image of Host_OpenWindow (null before).
const uint8_t* CoreHost_Image();
// Frees the images and closes the stand-in device (retro_deinit).
void CoreHost_Release();
