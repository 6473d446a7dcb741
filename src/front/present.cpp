// Presentation of the accurate machine's frames (see present.h).
#include "front/present.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "front/frame_start.h"
#include "front/startup.h"
#include "front/video.h"
#include "host/host.h"
#include "image_out.h"

namespace {

constexpr int CODES_W = 256;
constexpr int CODES_H = 240;
constexpr uint16_t CODE_MASK = PICTURE_CODES - 1;
constexpr int COLOUR_BITS = 6;
constexpr uint16_t COLOUR_MASK = 0x3F;

// On the heap, made at the first use: the scanline machine's programs
// never pay for them.
std::vector<uint16_t> Shown;
std::vector<uint32_t> Colours;
bool ColoursMade;
// Shown holds codes the host's RGB image does not show yet.
bool ImageStale;
// On a host that does not show its frames, the last picture presented is
// kept where the machine drew it until someone asks for it or the machine
// is about to draw over it (PresentKeep): copying it every frame would cost
// a headless run dearly, and most runs look only at their last frame.
MachinePicture Held;
bool Holding;

void CopyPicture(const MachinePicture& p) {
  Shown.resize(CODES_W * CODES_H);
  for (int r = 0; r < CODES_H; ++r)
    memcpy(&Shown[r * CODES_W], static_cast<const uint8_t*>(p.pixels) + size_t(r) * p.pitch,
           CODES_W * sizeof Shown[0]);
}

void MakeColours() {
  Colours.resize(PICTURE_CODES);
  for (int code = 0; code < PICTURE_CODES; ++code) {
    const int colour = code & COLOUR_MASK, emphasis = code >> COLOUR_BITS;
    uint32_t rgb = 0;
    for (int ch = 0; ch < 3; ++ch) {
      int dims = 0;
      for (int e = 0; e < 3; ++e)
        if (e != ch && (emphasis >> e & 1)) ++dims;
      const long v = lround(palette[colour][ch] * std::pow(EMPHASIS_DIM, dims));
      rgb = rgb << 8 | uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    Colours[code] = rgb;
  }
  ColoursMade = true;
}

}  // namespace

uint32_t PictureColour(uint16_t code) {
  if (!ColoursMade) MakeColours();
  return Colours[code & CODE_MASK];
}

void PresentPicture(const MachinePicture& p) {
  if (p.format != PictureFormat::Code9 || p.width != CODES_W || p.height != CODES_H) return;
  if (!ColoursMade) MakeColours();
  ImageStale = true;
  // A host whose frames nobody sees gets the image only when it is written
  // out (DrawShownPicture): converting every frame costs a headless run dearly.
  if (Host_ShowsFrames()) {
    Holding = false;
    CopyPicture(p);
    DrawShownPicture();
  } else {
    Held = p;
    Holding = true;
  }
  if (WindowUpdateDue()) Host_UpdateWindow();
}

void PresentKeep() {
  if (!Holding) return;
  Holding = false;
  CopyPicture(Held);
}

void DrawShownPicture() {
  PresentKeep();
  if (!ImageStale) return;
  uint32_t* px = Host_PixelsRGB();
  if (!px) return;
  ImageStale = false;
  const int pitch = Host_PitchRGB();
  const int scale = doubleres ? 2 : 1;
  for (int r = 0; r < CODES_H; ++r) {
    const uint16_t* src = &Shown[r * CODES_W];
    uint32_t* dst = px + size_t(scale * r) * pitch;
    if (scale == 1) {
      for (int c = 0; c < CODES_W; ++c) dst[c] = Colours[src[c] & CODE_MASK];
    } else {
      for (int c = 0; c < CODES_W; ++c) dst[2 * c] = dst[2 * c + 1] = Colours[src[c] & CODE_MASK];
      memcpy(dst + pitch, dst, 2 * CODES_W * sizeof *dst);
    }
  }
}

const uint16_t* ShownCodes() {
  PresentKeep();
  Shown.resize(CODES_W * CODES_H);
  return Shown.data();
}
uint32_t ShownHash() { return FrameHash16(ShownCodes(), CODES_W * CODES_H); }
