// Presentation of either machine's frames (see present.h).
#include "program/present.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "program/frame_start.h"
#include "program/ntsc_palette.h"
#include "scanline/front/startup.h"
#include "scanline/front/video.h"
#include "host/host.h"
#include "program/image_out.h"

namespace {

constexpr uint16_t CODE_MASK = PICTURE_CODES - 1;
constexpr uint16_t COLOUR_MASK = 0x3F;

// The picture last shown, copied: its format and size, its rows packed.
// On the heap, sized at the first copy.
std::vector<uint8_t> Shown;
PictureFormat ShownFormat;
int ShownW, ShownH;
bool ShownAny;
std::vector<uint32_t> Colours;
bool ColoursMade;
// The host's image does not show the picture last presented yet.
bool ImageStale;
// A host that does not show its frames: the picture last presented, where
// the machine keeps it.
MachinePicture Held;
bool Holding;

size_t PixelBytes(PictureFormat f) { return f == PictureFormat::Code9 ? sizeof(uint16_t) : 1; }

void CopyPicture(const MachinePicture& p) {
  const size_t row = size_t(p.width) * PixelBytes(p.format);
  Shown.resize(row * size_t(p.height));
  for (int r = 0; r < p.height; ++r)
    memcpy(&Shown[size_t(r) * row], static_cast<const uint8_t*>(p.pixels) + size_t(r) * size_t(p.pitch), row);
  ShownFormat = p.format;
  ShownW = p.width;
  ShownH = p.height;
  ShownAny = true;
}

uint32_t Pack(const uint8_t* rgb) { return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]; }

void MakeColours() {
  uint8_t rgb[PAL_FILE_512];
  NtscPalette(rgb);
  Colours.resize(PICTURE_CODES);
  for (int code = 0; code < PICTURE_CODES; ++code) Colours[code] = Pack(rgb + 3 * code);
  ColoursMade = true;
}

// Code9 rows into the host's RGB image, doubled both ways with -dres.
void DrawCodes(const uint16_t* codes, int w, int h) {
  uint32_t* px = Host_PixelsRGB();
  if (!px) return;
  if (!ColoursMade) MakeColours();
  const int pitch = Host_PitchRGB();
  const int scale = doubleres ? 2 : 1;
  for (int r = 0; r < h; ++r) {
    const uint16_t* src = codes + size_t(r) * w;
    uint32_t* dst = px + size_t(scale * r) * pitch;
    if (scale == 1) {
      for (int c = 0; c < w; ++c) dst[c] = Colours[src[c] & CODE_MASK];
    } else {
      for (int c = 0; c < w; ++c) dst[2 * c] = dst[2 * c + 1] = Colours[src[c] & CODE_MASK];
      memcpy(dst + pitch, dst, 2 * size_t(w) * sizeof *dst);
    }
  }
}

// Indexed8 rows into the host's 8-bit image, as they are.
void DrawIndexed(const uint8_t* codes, int w, int h) {
  uint8_t* px = Host_Pixels();
  if (!px) return;
  const int pitch = Host_Pitch();
  for (int r = 0; r < h; ++r) memcpy(px + size_t(r) * pitch, codes + size_t(r) * w, size_t(w));
}

}  // namespace

void UseGeneratedColours() { MakeColours(); }

bool LoadPaletteFile(const char* path, std::string& why) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    why = std::string(path) + ": " + strerror(errno);
    return false;
  }
  // One byte more than the largest size tells a longer file.
  uint8_t bytes[PAL_FILE_512 + 1];
  const size_t n = fread(bytes, 1, sizeof bytes, f);
  const bool failed = ferror(f) != 0;
  fclose(f);
  if (failed) {
    why = std::string(path) + ": read error";
    return false;
  }
  if (n != PAL_FILE_64 && n != PAL_FILE_512) {
    why = std::string(path) + ": a .pal file holds 192 bytes (64 colours) or 1536 (512, with emphasis); this one " +
          (n > PAL_FILE_512 ? "holds more" : "holds " + std::to_string(n));
    return false;
  }
  uint8_t rgb[PAL_FILE_512];
  if (n == PAL_FILE_512) {
    memcpy(rgb, bytes, n);
  } else {
    // The emphasis of the console's own colours, channel by channel.
    uint8_t gen[PAL_FILE_512];
    NtscPalette(gen);
    for (int code = 0; code < PICTURE_CODES; ++code)
      for (int ch = 0; ch < 3; ++ch) {
        const int plain = gen[3 * (code & COLOUR_MASK) + ch], lit = gen[3 * code + ch];
        const int v = bytes[3 * (code & COLOUR_MASK) + ch];
        rgb[3 * code + ch] = uint8_t(plain ? std::min(255L, lround(double(v) * lit / plain)) : v);
      }
  }
  Colours.resize(PICTURE_CODES);
  for (int code = 0; code < PICTURE_CODES; ++code) Colours[code] = Pack(rgb + 3 * code);
  ColoursMade = true;
  return true;
}

uint32_t PictureColour(uint16_t code) {
  if (!ColoursMade) MakeColours();
  return Colours[code & CODE_MASK];
}

void WindowImageSize(const MachineInfo& info, int& w, int& h) {
  const int scale = info.picture_format == PictureFormat::Code9 && doubleres ? 2 : 1;
  w = scale * info.picture_width;
  h = scale * info.picture_height;
}

bool OpenWindowImage(const MachineInfo& info) {
  int w, h;
  WindowImageSize(info, w, h);
  // 9-bit codes need the host's RGB image; 8-bit codes its palette.
  if (info.picture_format == PictureFormat::Code9) return Host_OpenWindowRGB(w, h, WindowScale);
  if (!Host_OpenWindow(w, h, WindowScale)) return false;
  uint8_t rgb[256 * 3];
  WindowPalette(rgb);
  Host_SetColors(rgb + 3 * PICTURE_PALETTE_FIRST, PICTURE_PALETTE_FIRST, 64);
  return true;
}

void PresentPicture(const MachinePicture& p) {
  if (!p.pixels || p.width <= 0 || p.height <= 0) return;
  ImageStale = true;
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
  if (!ImageStale || !ShownAny) return;
  ImageStale = false;
  if (ShownFormat == PictureFormat::Code9)
    DrawCodes(reinterpret_cast<const uint16_t*>(Shown.data()), ShownW, ShownH);
  else
    DrawIndexed(Shown.data(), ShownW, ShownH);
}

MachinePicture ShownPicture() {
  if (Holding) return Held;
  if (!ShownAny) {
    const MachineInfo info = ActiveMachine().Info();
    ShownFormat = info.picture_format;
    ShownW = info.picture_width;
    ShownH = info.picture_height;
    Shown.assign(size_t(ShownW) * ShownH * PixelBytes(ShownFormat), 0);
  }
  return {ShownFormat, ShownW, ShownH, Shown.data(), int(size_t(ShownW) * PixelBytes(ShownFormat))};
}

uint32_t ShownHash() {
  const MachinePicture p = ShownPicture();
  if (p.format == PictureFormat::Code9) {
    PresentKeep();  // 16-bit values packed
    const MachinePicture kept = ShownPicture();
    return FrameHash16(static_cast<const uint16_t*>(kept.pixels), size_t(kept.width) * kept.height);
  }
  if (p.pitch == p.width) return FrameHash(static_cast<const uint8_t*>(p.pixels), p.width, p.height);
  PresentKeep();
  const MachinePicture kept = ShownPicture();
  return FrameHash(static_cast<const uint8_t*>(kept.pixels), kept.width, kept.height);
}

bool WriteShownPng(FILE* f) {
  const MachinePicture p = ShownPicture();
  if (p.format == PictureFormat::Code9) {
    DrawShownPicture();
    const uint32_t* rgb = Host_PixelsRGB();
    if (!rgb) return false;
    int w, h;
    WindowImageSize(ActiveMachine().Info(), w, h);
    return WritePngRGBTo(f, rgb, w, h, Host_PitchRGB());
  }
  PresentKeep();
  const MachinePicture kept = ShownPicture();
  uint8_t colours[256 * 3];
  WindowPalette(colours);
  return WritePngTo(f, static_cast<const uint8_t*>(kept.pixels), kept.width, kept.height, colours);
}
