// The finished frames of either machine, shown by the front end after the
// frame: the window image that suits the machine's picture format, the
// 512-colour palette of the 9-bit codes, the picture last shown (which F12,
// --png and --hash take), and the sound on its way to the audio device.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "interface/machine.h"
#include "program/sound_out.h"  // the sound on its way to the device
#include "scanline/front/upcalls.h"  // the window image (declared for video.cpp)

// A picture code is the colour (bits 0-5) | the emphasis bits of $2001
// (bits 5-7) << 6. Its colour on screen: by default the console's own,
// computed from its video signal (program/ntsc_palette.h), or a player's .pal
// file's.
constexpr int PICTURE_CODES = 512;
// The code as 0x00RRGGBB (XRGB8888).
uint32_t PictureColour(uint16_t code);
// The sizes of a .pal file LoadPaletteFile (scanline/front/upcalls.h)
// takes: 64 colours, or all 512.
constexpr size_t PAL_FILE_64 = 64 * 3;
constexpr size_t PAL_FILE_512 = PICTURE_CODES * 3;

// A frame the window shows: the picture into the host's image (Code9
// through the palette), then on screen; it is kept as the last shown. On a
// host that does not show its frames (Host_ShowsFrames false) the picture
// is held where the machine keeps it, neither copied nor drawn, until
// someone asks for it or the machine draws over it (PresentKeep): copying
// every frame would cost a headless run dearly, and most runs look only at
// their last frame.
void PresentPicture(const MachinePicture& picture);
// The machine is about to draw over (or drop) the picture last presented
// without presenting the next one: a held picture is copied now.
void PresentKeep();
// The picture last presented into the host's image, if it does not hold it
// yet: before the image of a host that does not show frames is read.
void DrawShownPicture();
// The picture last presented (before any: the active machine's picture
// format and size, all 0), valid until the next presentation.
MachinePicture ShownPicture();
// Its CRC-32 (zlib's): of the Indexed8 codes as bytes, of the Code9 codes
// as 16-bit little-endian values (--hash, the suite's verdicts).
uint32_t ShownHash();
// It as PNG: the host's window image (Code9: the RGB image, -dres doubled;
// Indexed8: the codes through WindowPalette). False on a write error.
bool WriteShownPng(FILE* f);
