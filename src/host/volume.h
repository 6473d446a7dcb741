// The output volume, applied by the hosts on the way to the audio device
// only (captures and the machines never see it): each sample scaled toward
// its format's rest level, 128 for unsigned 8-bit, 0 for signed 16-bit.
// 100 leaves a sample as it is, 0 gives the rest level.
#pragma once
#include <cstdint>

constexpr int VOLUME_MAX = 100;
constexpr int U8_REST = 128;

// Truncates toward the rest level, so that scaling never adds loudness.
constexpr uint8_t ScaleU8(uint8_t s, int volume) {
  return uint8_t(U8_REST + (int(s) - U8_REST) * volume / VOLUME_MAX);
}
constexpr int16_t ScaleS16(int16_t s, int volume) { return int16_t(int(s) * volume / VOLUME_MAX); }
