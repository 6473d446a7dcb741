// Video output: the frame buffer, the window and the frame presentation.
#pragma once
#include <cstdint>

constexpr int VBUFFER_W = 256;
constexpr int VBUFFER_H = 240;
// The window image with -dres.
constexpr int DRES_W = 640;
constexpr int DRES_H = 480;

extern uint8_t* Vbuffer;            // 256x240 pixel codes ($80 | colour)
extern const int palette[64][3];    // the 64 console colours, RGB
extern int WindowScale;             // the window opens this many times the image's size

// The scanline machine's picture (Machine::Picture): 256x240, or with -dres
// 640x480 (the 256x224 lines 8-231 drawn doubled at 64,16; the rest never
// written), its rows ScanlinePictureWidth() apart.
extern uint8_t ScanlinePicture[DRES_W * DRES_H];
int ScanlinePictureWidth();
int ScanlinePictureHeight();

// The host's palette entries 128-191 (the 64 console colours) as RGB
// triplets into `rgb` (256 x 3; the others black), as the window shows the
// scanline machine's codes.
void WindowPalette(uint8_t rgb[256 * 3]);

// Opens SDL video and the window for the active machine's picture; ends
// the program with status 1 on failure.
void InitDisplay();
// Line 243 of a shown frame: copy Vbuffer into the machine's picture,
// refill Vbuffer with the backdrop code.
void PresentFrame();
