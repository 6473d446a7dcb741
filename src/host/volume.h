// The output volume, applied by the hosts on the way to the audio device
// only (captures and the machines never see it): each sample scaled toward
// the level its machine rests at, 0 on both. The scanline machine's samples
// are unsigned 8-bit, but its mixing leaves silence at 0, not at the
// format's midpoint 128: scaling toward 128 would add a step the size of
// half the range, heard as a click, whenever the volume changed or the
// sound was muted. The accurate machine's signed 16-bit samples rest at 0.
// 100 leaves a sample as it is, 0 gives the rest level.
#pragma once
#include <cstdint>

constexpr int VOLUME_MAX = 100;

// Truncates toward the rest level, so that scaling never adds loudness.
constexpr uint8_t ScaleU8(uint8_t s, int volume) { return uint8_t(int(s) * volume / VOLUME_MAX); }
constexpr int16_t ScaleS16(int16_t s, int volume) { return int16_t(int(s) * volume / VOLUME_MAX); }
