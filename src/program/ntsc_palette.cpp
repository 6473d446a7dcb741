// The console's 512 colours computed from its video signal, as the NESdev
// wiki's "NTSC video" page describes the PPU's composite output: per luma
// row the two voltages a colour's square wave swings between, the twelve
// phases of the colour generator, and the emphasis bits of $2001 attenuating
// the signal while their phase's wave is high. Each colour's signal is
// sampled at the generator's twelve phases over one subcarrier cycle and
// decoded as an ideal television would: luma the mean, chroma measured
// against the colour burst (its phase the hue's zero, its strength the
// set's colour control), then YUV to RGB.
#include "program/ntsc_palette.h"

#include <cmath>
#include <complex>

namespace {

// Voltages relative to sync, as measured at the PPU's output: the low and
// the high level of each luma row (bits 4-5 of the colour).
constexpr double LEVEL_LOW[4] = {0.350, 0.518, 0.962, 1.550};   // $0D $1D $2D $3D
constexpr double LEVEL_HIGH[4] = {1.090, 1.500, 1.960, 1.960};  // $00 $10 $20 $30
constexpr double BLACK = 0.518;   // blanking; $1D and the $xE/$xF columns
constexpr double WHITE = 1.960;   // $20, $30
constexpr double BURST_LOW = 0.218, BURST_HIGH = 0.931;
// A set's colour control scales chroma so that the burst has the standard's
// amplitude, 20 IRE of the 100 from black to white.
constexpr double BURST_STANDARD = 0.20;
// An emphasis bit's attenuator scales the signal while it is active.
constexpr double ATTENUATION = 0.746;

constexpr int PHASES = 12;        // colour generator steps per subcarrier cycle
constexpr int HUE_BURST = 8;      // the colour burst is sent on colour 8's wave
constexpr int COLUMN_GREY = 0x0;  // high level only
constexpr int COLUMN_DARK = 0xD;  // low level only; $xE and $xF: black
// The wave each emphasis bit (red, green, blue: $2001 bits 5, 6, 7) attenuates
// in: the hue opposite its own colour ($x6 red, $xA green, $x2 blue), so
// that its colour stands out.
constexpr int EMPHASIS_WAVE[3] = {0xC, 0x4, 0x8};

// Colour $xY's wave is high for six of the twelve phases, one phase
// earlier for each step of Y: wave 1 at phases 0-5, wave 2 at 11 and 0-4,
// ..., wave C (and wave 0, as phase 12) at 1-6.
bool WaveHigh(int wave, int phase) { return (phase + wave - 1 + PHASES) % PHASES < PHASES / 2; }

// The signal of colour `code` (colour | emphasis << 6) at `phase`, in volts.
double Signal(int code, int phase) {
  const int hue = code & 0x0F, emphasis = code >> 6 & 7;
  int row = code >> 4 & 3;
  if (hue > COLUMN_DARK) row = 1;  // $xE, $xF: the black level
  double low = LEVEL_LOW[row], high = LEVEL_HIGH[row];
  if (hue == COLUMN_GREY) low = high;
  if (hue >= COLUMN_DARK) high = low;
  double v = WaveHigh(hue, phase) ? high : low;
  // Emphasis leaves the $xE/$xF blacks alone and darkens everything else.
  if (hue <= COLUMN_DARK)
    for (int b = 0; b < 3; ++b)
      if ((emphasis >> b & 1) && WaveHigh(EMPHASIS_WAVE[b], phase)) {
        v *= ATTENUATION;
        break;  // one attenuator, shared by the three bits
      }
  return v;
}

// The fundamental of a signal over one cycle of the subcarrier.
std::complex<double> Fundamental(const double (&s)[PHASES]) {
  std::complex<double> f = 0;
  for (int p = 0; p < PHASES; ++p) f += s[p] * std::polar(1.0, -2 * M_PI * p / PHASES);
  return f * (2.0 / PHASES);
}

uint8_t ToByte(double x) {
  const double c = x < 0 ? 0 : x > 1 ? 1 : x;
  return uint8_t(std::lround(c * 255));
}

}  // namespace

void NtscPalette(uint8_t rgb[NTSC_COLOURS * 3]) {
  double burst[PHASES];
  for (int p = 0; p < PHASES; ++p) burst[p] = (WaveHigh(HUE_BURST, p) ? BURST_HIGH : BURST_LOW) / (WHITE - BLACK);
  const std::complex<double> ref = Fundamental(burst);
  // Chroma over this is turned to the burst's phase and scaled as the
  // burst is to its standard strength.
  const std::complex<double> unit = ref / BURST_STANDARD;
  for (int code = 0; code < NTSC_COLOURS; ++code) {
    double s[PHASES], y = 0;
    for (int p = 0; p < PHASES; ++p) {
      s[p] = (Signal(code, p) - BLACK) / (WHITE - BLACK);
      y += s[p] / PHASES;
    }
    // The burst is -U: chroma against it, turned half a cycle, is U + iV.
    const std::complex<double> uv = -Fundamental(s) / unit;
    const double u = uv.real(), v = uv.imag();
    rgb[3 * code + 0] = ToByte(y + 1.13983 * v);
    rgb[3 * code + 1] = ToByte(y - 0.39465 * u - 0.58060 * v);
    rgb[3 * code + 2] = ToByte(y + 2.03211 * u);
  }
}
