// korvane-run's sound recording: every mixed sample of every frame, in order,
// raw and/or as a WAV file: the scanline machine's unsigned 8-bit mono at
// 22025 Hz (the headless fake device is enabled so that the machine runs its
// sound path unpaced), the accurate machine's signed 16-bit little-endian
// mono at 48000 Hz.
#include "sound_capture.h"

#include <cstdint>
#include <cstdio>

#include "apu/apu.h"
#include "front/machine.h"
#include "host/headless.h"

namespace {

FILE* raw_file;
FILE* wav_file;
uint32_t wav_samples;
bool wide;  // 16-bit samples at 48000 Hz

constexpr int WAV_HEADER = 44;
constexpr uint32_t WIDE_RATE = 48000;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// RIFF header of an 8-bit (or with `wide` 16-bit) mono PCM file holding
// `samples` samples.
void WavHeader(uint8_t* h, uint32_t samples) {
  const uint32_t bytes = wide ? 2 : 1;
  const uint32_t rate = wide ? WIDE_RATE : uint32_t(SOUND_RATE);
  uint32_t data = samples * bytes;
  uint32_t pad = data & 1;
  const char* tags = "RIFF----WAVEfmt ";
  for (int i = 0; i < 16; ++i) h[i] = uint8_t(tags[i]);
  Put32(h + 4, 36 + data + pad);
  Put32(h + 16, 16);          // fmt chunk size
  Put16(h + 20, 1);           // PCM
  Put16(h + 22, 1);           // mono
  Put32(h + 24, rate);          // samples per second
  Put32(h + 28, rate * bytes);  // bytes per second
  Put16(h + 32, uint16_t(bytes));       // block align
  Put16(h + 34, uint16_t(8 * bytes));   // bits per sample
  h[36] = 'd'; h[37] = 'a'; h[38] = 't'; h[39] = 'a';
  Put32(h + 40, data);
}

void Tap(const uint8_t* samples, int count) {
  if (raw_file) fwrite(samples, 1, size_t(count), raw_file);
  if (wav_file) {
    fwrite(samples, 1, size_t(count), wav_file);
    wav_samples += uint32_t(count);
  }
}

}  // namespace

bool SoundCapture_Open(const char* raw_path, const char* wav_path, bool s16) {
  wide = s16;
  if (raw_path && !(raw_file = fopen(raw_path, "wb"))) return false;
  if (wav_path && !(wav_file = fopen(wav_path, "wb"))) {
    if (raw_file) fclose(raw_file);
    raw_file = nullptr;
    return false;
  }
  if (wav_file) {
    uint8_t h[WAV_HEADER];
    WavHeader(h, 0);
    fwrite(h, 1, sizeof h, wav_file);
  }
  wav_samples = 0;
  if (!wide) {
    Headless_EnableAudio(true);
    Sound_Tap = Tap;
  }
  return true;
}

void SoundCapture_Frame(Machine& m) {
  if (!wide || (!raw_file && !wav_file)) return;
  const MachineSound s = m.Sound();
  if (!s.s16) return;
  const int16_t* v = static_cast<const int16_t*>(s.samples);
  uint8_t bytes[2 * 4096];
  for (uint32_t i = 0; i < s.count;) {
    uint32_t n = 0;
    for (; n < sizeof bytes && i < s.count; n += 2, ++i) {
      bytes[n] = uint8_t(v[i]);
      bytes[n + 1] = uint8_t(uint16_t(v[i]) >> 8);
    }
    if (raw_file) fwrite(bytes, 1, n, raw_file);
    if (wav_file) fwrite(bytes, 1, n, wav_file);
  }
  if (wav_file) wav_samples += s.count;
}

void SoundCapture_Close() {
  Sound_Tap = nullptr;
  bool ok = true;
  if (raw_file) {
    ok = !ferror(raw_file) && ok;
    ok = fclose(raw_file) == 0 && ok;
    raw_file = nullptr;
  }
  if (wav_file) {
    // The data chunk is padded to an even length.
    if (!wide && (wav_samples & 1)) fputc(0, wav_file);
    uint8_t h[WAV_HEADER];
    WavHeader(h, wav_samples);
    ok = !ferror(wav_file) && ok;
    ok = fseek(wav_file, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof h, wav_file) == sizeof h && ok;
    ok = fclose(wav_file) == 0 && ok;
    wav_file = nullptr;
  }
  if (!ok) fprintf(stderr, "korvane-run: cannot write the sound output\n");
}
