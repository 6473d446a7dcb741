// korvane-run's sound recording: every mixed sample of every frame, in order,
// raw and/or as a WAV file: the scanline machine's unsigned 8-bit mono at
// 22025 Hz (the headless fake device is enabled so that the machine runs its
// sound path unpaced), the accurate machine's signed 16-bit little-endian
// mono at 48000 Hz.
#include "sound_capture.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "scanline/apu/apu.h"
#include "interface/machine.h"
#include "program/outfile.h"
#include "host/headless.h"

namespace {

OutFile raw_out, wav_out;
FILE* raw_file;  // raw_out.file, wav_out.file while open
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

// A failed write's reason, kept for the message at the end.
void Put(OutFile& o, const void* p, size_t n) {
  if (fwrite(p, 1, n, o.file) != n && !o.error) o.error = errno;
}

void Tap(const uint8_t* samples, int count) {
  if (raw_file) Put(raw_out, samples, size_t(count));
  if (wav_file) {
    Put(wav_out, samples, size_t(count));
    wav_samples += uint32_t(count);
  }
}

}  // namespace

bool SoundCapture_Open(const char* raw_path, const char* wav_path, const MachineInfo& machine, std::string& why) {
  wide = machine.sound_path == SoundPath::Queue;
  if (raw_path) {
    if (!OutFile_Open(raw_out, raw_path, why)) return false;
    raw_file = raw_out.file;
  }
  if (wav_path) {
    if (!OutFile_Open(wav_out, wav_path, why)) {
      OutFile_Drop(raw_out);
      raw_file = nullptr;
      return false;
    }
    wav_file = wav_out.file;
  }
  if (wav_file) {
    uint8_t h[WAV_HEADER];
    WavHeader(h, 0);
    Put(wav_out, h, sizeof h);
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
    if (raw_file) Put(raw_out, bytes, n);
    if (wav_file) Put(wav_out, bytes, n);
  }
  if (wav_file) wav_samples += s.count;
}

bool SoundCapture_Close(bool keep, std::string& why) {
  Sound_Tap = nullptr;
  bool ok = true;
  std::string reason;
  if (raw_file) {
    raw_file = nullptr;
    if (!keep) OutFile_Drop(raw_out);
    else if (!OutFile_Close(raw_out, reason)) ok = false, why = reason;
  }
  if (wav_file) {
    // The data chunk is padded to an even length.
    if (!wide && (wav_samples & 1)) fputc(0, wav_file);
    uint8_t h[WAV_HEADER];
    WavHeader(h, wav_samples);
    // A device or a pipe cannot seek back: its header stays the first one.
    if (fseek(wav_file, 0, SEEK_SET) == 0) Put(wav_out, h, sizeof h);
    else if (ferror(wav_file) && !wav_out.error) wav_out.error = errno;
    wav_file = nullptr;
    if (!keep) OutFile_Drop(wav_out);
    else if (!OutFile_Close(wav_out, reason)) why = ok ? reason : why + "; " + reason, ok = false;
  }
  return ok;
}
