// Video output: the window with the 64 console colours at palette entries
// 128-191, the frame buffer, and the copy of each shown frame.
#include "scanline/front/video.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interface/machine.h"
#include "scanline/front/upcalls.h"
#include "scanline/front/startup.h"
#include "scanline/front/vnes.h"
#include "host/host.h"
#include "scanline/ppu/ppu.h"

uint8_t* Vbuffer;
int WindowScale = 1;
uint8_t ScanlinePicture[DRES_W * DRES_H];

// Console colour i is palette[i]: red, green, blue.
const int palette[64][3] = {
    {128, 128, 128}, {0, 0, 187},     {55, 0, 191},    {132, 0, 166},
    {187, 0, 106},   {183, 0, 30},    {179, 0, 0},     {145, 38, 0},
    {123, 43, 0},    {0, 62, 0},      {0, 72, 13},     {0, 60, 34},
    {0, 47, 102},    {0, 0, 0},       {5, 5, 5},       {5, 5, 5},
    {200, 200, 200}, {0, 89, 255},    {68, 60, 255},   {183, 51, 204},
    {255, 51, 170},  {255, 55, 94},   {255, 55, 26},   {213, 75, 0},
    {196, 98, 0},    {60, 123, 0},    {30, 132, 21},   {0, 149, 102},
    {0, 132, 196},   {17, 17, 17},    {9, 9, 9},       {9, 9, 9},
    {255, 255, 255}, {0, 149, 255},   {111, 132, 255}, {213, 111, 255},
    {255, 119, 204}, {255, 111, 153}, {255, 123, 89},  {255, 145, 95},
    {255, 162, 51},  {166, 191, 0},   {81, 217, 106},  {77, 213, 174},
    {0, 217, 255},   {102, 102, 102}, {13, 13, 13},    {13, 13, 13},
    {255, 255, 255}, {132, 191, 255}, {187, 187, 255}, {208, 187, 255},
    {255, 191, 234}, {255, 191, 204}, {255, 196, 183}, {255, 204, 174},
    {255, 217, 162}, {204, 225, 153}, {174, 238, 183}, {170, 247, 238},
    {179, 238, 255}, {221, 221, 221}, {17, 17, 17},    {17, 17, 17},
};

namespace {
constexpr int DRES_LEFT = 64;     // picture columns 64-575
constexpr int DRAWN_FIRST = 8;    // Vbuffer rows shown in double resolution
constexpr int DRAWN_LAST = 231;
}  // namespace

int ScanlinePictureWidth() { return doubleres ? DRES_W : VBUFFER_W; }
int ScanlinePictureHeight() { return doubleres ? DRES_H : VBUFFER_H; }

void WindowPalette(uint8_t rgb[256 * 3]) {
  memset(rgb, 0, 256 * 3);
  for (int i = 0; i < 64; ++i)
    for (int c = 0; c < 3; ++c) rgb[3 * (PICTURE_PALETTE_FIRST + i) + c] = uint8_t(palette[i][c]);
}

void InitDisplay() {
  if (!Host_VideoInit()) {
    printf("Couldn't initialize SDL: %s\n", Host_Error());
    exit(1);
  }
  printf("ok\n");
  atexit(Host_Quit);
  // A -scale larger than the display opens at the largest whole factor
  // that fits its usable area.
  int usable_w, usable_h, image_w, image_h;
  WindowImageSize(ActiveMachine().Info(), image_w, image_h);
  if (WindowScale > 1 && Host_UsableDisplay(usable_w, usable_h)) {
    int fit = std::min(usable_w / image_w, usable_h / image_h);
    if (fit < 1) fit = 1;
    if (WindowScale > fit) {
      printf("-scale %d does not fit the display's %dx%d: the window opens at %d\n", WindowScale, usable_w, usable_h,
             fit);
      WindowScale = fit;
    }
  }
  if (!OpenWindowImage(ActiveMachine().Info())) {
    printf("Couldn't set video mode: %s\n", Host_Error());
    exit(1);
  }

  if (!Vbuffer) Vbuffer = static_cast<uint8_t*>(malloc(VBUFFER_W * VBUFFER_H));
  if (!Vbuffer) {
    PrintError("Couldn't allocate the frame buffer");
    exit(1);
  }
  memset(Vbuffer, 0, VBUFFER_W * VBUFFER_H);
  memset(ScanlinePicture, 0, sizeof ScanlinePicture);  // as a new window image
  Host_WarpAndHideMouse(128, 128);
  Host_SetCaption("Korvane, the nes emulator", "Korva");
  Vnes.frame_count = 0;
}

void PresentFrame() {
  uint8_t* px = ScanlinePicture;
  const int pitch = ScanlinePictureWidth();
  if (!doubleres) {
    for (int r = 0; r < VBUFFER_H; ++r) memcpy(px + r * pitch, Vbuffer + r * VBUFFER_W, VBUFFER_W);
  } else {
    for (int r = DRAWN_FIRST; r <= DRAWN_LAST; ++r) {
      const uint8_t* src = Vbuffer + r * VBUFFER_W;
      uint8_t* dst = px + 2 * r * pitch + DRES_LEFT;
      for (int c = 0; c < VBUFFER_W; ++c) dst[2 * c] = dst[2 * c + 1] = src[c];
    }
  }
  memset(Vbuffer, PixelCode(Vnes.vram[PALETTE]), VBUFFER_W * VBUFFER_H);
}
