// On-screen messages: one line of text in the picture's top-left corner
// ("Saved slot 3", "Rewinding"), over a darkened box, drawn into the XRGB8888
// window image before it is shown.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// An XRGB8888 image (0x00RRGGBB), `pitch` pixels from one row to the next.
struct OsdImage {
  uint32_t* pixels;
  int width, height, pitch;
};

// The font: 5x7 glyphs of printable ASCII in 6x8 cells (a column and a row
// of spacing). Other bytes draw as '?'.
constexpr int OSD_GLYPH_W = 5;
constexpr int OSD_GLYPH_H = 7;
constexpr int OSD_CELL_W = 6;
// Box layout in font pixels: the box stands OSD_MARGIN from the image's
// left, top and right edges, with OSD_PADDING around the text.
constexpr int OSD_MARGIN = 2;
constexpr int OSD_PADDING = 2;
constexpr uint32_t OSD_TEXT_RGB = 0xFFFFFF;

// The glyph of a byte: 7 rows, bit 4 the leftmost column.
const uint8_t* OsdGlyph(unsigned char c);
// How many characters fit across an image `width` pixels wide at `scale`.
int OsdFitChars(int width, int scale);
// Draws `text` at `scale` (1 or more; each font pixel a scale x scale
// square) over a box that quarters the brightness beneath it. A text wider
// than the image ends in "..." at the last character that fits; whatever
// does not fit the image is clipped.
void OsdDrawText(const OsdImage& image, std::string_view text, int scale);

// The latest message, kept for OSD_MESSAGE_MS. Times are milliseconds of a
// clock the caller reads (a monotonic one), so that the queue holds none.
constexpr uint64_t OSD_MESSAGE_MS = 2000;
class OsdMessages {
 public:
  // The message replaces whatever was shown.
  void Show(std::string text, uint64_t now_ms);
  // The message on screen at `now_ms` (null when none).
  const std::string* Current(uint64_t now_ms) const;
  // Draws the current message, if any; true when one was drawn.
  bool Draw(const OsdImage& image, int scale, uint64_t now_ms) const;
  void Clear() { text_.clear(); }

 private:
  std::string text_;
  uint64_t shown_ms_ = 0;
};

// The window program's messages: the one queue, shown by the SDL host over
// the scaled picture (Osd_Draw as its overlay), never into the image that
// screenshots and korvane-run save.
void Osd_Show(std::string text);
// The host's overlay: the shown area of the window (0x00RRGGBB, `pitch`
// pixels a row) and the picture's scale there.
void Osd_Draw(uint32_t* pixels, int width, int height, int pitch, int scale);
// True once when a message appeared or went out since the last draw, so
// that a paused window is drawn again.
bool Osd_NeedsRedraw();
