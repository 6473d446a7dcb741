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

// Size of the window image: 256x240, or with -dres 640x480 (the accurate
// machine: 512x480).
int WindowImageWidth();
int WindowImageHeight();

// Opens SDL video and the window; ends the program with status 1 on failure.
void InitDisplay();
// Line 243 of a shown frame: copy Vbuffer to the window, update it, refill
// Vbuffer with the backdrop code.
void PresentFrame();
