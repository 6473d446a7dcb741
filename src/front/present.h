// The finished frames of a machine that does not show its own (the
// accurate machine: its picture is 9-bit codes, its sound signed 16-bit):
// the 512-colour palette, the window's RGB image, the codes last shown,
// and the sound on its way to the audio device.
#pragma once
#include <cstdint>

#include "front/machine.h"
#include "front/sound_out.h"  // the sound on its way to the device

// A picture code is the colour (bits 0-5) | the emphasis bits of $2001
// (bits 5-7) << 6. Codes 0-63 are the 64 console colours of video.cpp's
// palette; each emphasis bit (bit 6 red, 7 green, 8 blue of the code) dims
// the two other channels by EMPHASIS_DIM, so a channel with two dimming
// bits gets the factor twice (all three bits set dim every channel).
constexpr double EMPHASIS_DIM = 0.816;
constexpr int PICTURE_CODES = 512;
// The code as 0x00RRGGBB (XRGB8888).
uint32_t PictureColour(uint16_t code);

// A frame the window shows: the picture through the palette into the host's
// RGB image (each pixel doubled both ways with -dres), then on screen; its
// codes are kept as the last shown. On a host that does not show its frames
// (Host_ShowsFrames false) the RGB image is left as it was.
void PresentPicture(const MachinePicture& picture);
// The machine is about to draw over (or drop) the picture last presented:
// a host that does not show its frames keeps its codes now.
void PresentKeep();
// The codes last presented into the host's RGB image, if it does not hold
// them yet: before a picture of a host that does not show frames is written.
void DrawShownPicture();
// The codes of the last picture shown (256 x 240; all 0 before the first),
// and their CRC-32 (zlib's) taken as 16-bit little-endian values: --hash.
const uint16_t* ShownCodes();
uint32_t ShownHash();
