// Rewind history over a deterministic fake machine: every step back lands
// on exactly the state of the frame before, across snapshot boundaries and
// after play resumes; the limits in frames and in memory hold. Over the
// machines themselves: the accurate one stays within the bound, the
// scanline one steps back to exactly the machine it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include "interface/machine.h"
#include "program/rewind.h"
#include "host/host.h"
#include "program/image_out.h"
#include "ines.h"
#include "state_carts.h"
#include "support.h"

namespace {

constexpr size_t STATE_SIZE = 90 * 1024;

// A frame counter and 90 KB of memory. Each frame writes a few bytes that
// depend on the pads and the counter (like a game's RAM and video memory);
// `noisy` rewrites a whole 16 KB area with fresh bytes every frame, which
// no compressor can pack.
struct FakeMachine final : RewindTarget {
  uint32_t frame = 0;
  std::vector<uint8_t> mem = std::vector<uint8_t>(STATE_SIZE);
  bool noisy = false;
  bool refuse_loads = false;
  int frames_run = 0;

  bool Save(std::vector<uint8_t>& out) override {
    out.resize(4 + mem.size());
    memcpy(out.data(), &frame, 4);
    memcpy(out.data() + 4, mem.data(), mem.size());
    return true;
  }
  bool Load(const uint8_t* data, size_t size) override {
    if (refuse_loads || size != 4 + mem.size()) return false;
    memcpy(&frame, data, 4);
    memcpy(mem.data(), data + 4, mem.size());
    return true;
  }
  void RunFrame(uint8_t pad1, uint8_t pad2) override {
    ++frames_run;
    uint32_t x = frame * 2654435761u ^ pad1 * 40503u ^ pad2;
    for (int i = 0; i < 64; ++i) {
      x = x * 1103515245u + 12345u;
      mem[(x >> 8) % 2048] += uint8_t(x);  // "RAM"
    }
    mem[2048 + frame % 4096] = pad1;  // "video memory", a slow sweep
    mem[STATE_SIZE - 1 - pad2] ^= 1;
    if (noisy)
      for (size_t i = 0; i < 16384; ++i) {
        x = x * 1103515245u + 12345u;
        mem[8192 + i] = uint8_t(x >> 16);
      }
    ++frame;
  }
  std::vector<uint8_t> State() {
    std::vector<uint8_t> s;
    Save(s);
    return s;
  }
};

// Plays `frames` frames with pseudo-random pads through the history,
// keeping the state at each frame start.
void Play(FakeMachine& m, RewindHistory& h, int frames, std::map<uint32_t, std::vector<uint8_t>>& states,
          std::mt19937& rng) {
  for (int i = 0; i < frames; ++i) {
    states[m.frame] = m.State();
    const uint8_t p1 = uint8_t(rng()), p2 = uint8_t(rng() & 0x0F);
    ASSERT_TRUE(h.Record(m.frame, p1, p2));
    m.RunFrame(p1, p2);
  }
}

TEST(Rewind, EachStepBackGivesThePreviousFrameExactly) {
  for (uint32_t interval : {1u, 4u, 7u}) {
    SCOPED_TRACE(interval);
    FakeMachine m;
    RewindHistory h(m, {.frames = 3600, .bytes = size_t(64) << 20, .interval = interval});
    std::map<uint32_t, std::vector<uint8_t>> states;
    std::mt19937 rng(interval);
    Play(m, h, 300, states, rng);
    // Back 100 frames one at a time: each call one frame earlier.
    for (uint32_t want = 299; want >= 200; --want) {
      uint32_t got = 0;
      ASSERT_TRUE(h.StepBack(got));
      ASSERT_EQ(got, want);
      ASSERT_EQ(m.frame, want);
      ASSERT_TRUE(m.State() == states[want]) << "frame " << want;
    }
    // Play on from there with other pads, and rewind into the new branch and
    // beyond it into the old history.
    Play(m, h, 50, states, rng);
    ASSERT_EQ(m.frame, 250u);
    for (uint32_t want = 249; want >= 150; --want) {
      uint32_t got = 0;
      ASSERT_TRUE(h.StepBack(got));
      ASSERT_EQ(got, want);
      ASSERT_TRUE(m.State() == states[want]) << "frame " << want;
    }
  }
}

TEST(Rewind, StopsAtTheStartOfHistory) {
  FakeMachine m;
  m.frame = 1000;  // the counter need not start at 0
  RewindHistory h(m);
  std::map<uint32_t, std::vector<uint8_t>> states;
  std::mt19937 rng(1);
  Play(m, h, 10, states, rng);
  EXPECT_EQ(h.OldestFrame(), 1000u);
  uint32_t got = 0;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(h.StepBack(got));
  EXPECT_EQ(got, 1000u);
  EXPECT_FALSE(h.StepBack(got));
  EXPECT_TRUE(m.State() == states[1000]);
  // Play resumes from the start as from anywhere.
  Play(m, h, 3, states, rng);
  ASSERT_TRUE(h.StepBack(got));
  EXPECT_EQ(got, 1002u);
  EXPECT_TRUE(m.State() == states[1002]);
}

TEST(Rewind, ClearAndJumpsStartAFreshHistory) {
  FakeMachine m;
  RewindHistory h(m);
  std::map<uint32_t, std::vector<uint8_t>> states;
  std::mt19937 rng(2);
  uint32_t got;
  EXPECT_FALSE(h.StepBack(got));
  Play(m, h, 20, states, rng);
  h.Clear();
  EXPECT_TRUE(h.Empty());
  EXPECT_EQ(h.MemoryBytes(), 0u);
  EXPECT_FALSE(h.StepBack(got));

  // A frame that does not follow the last recorded (a slot load moved the
  // counter): the history restarts there.
  Play(m, h, 20, states, rng);
  m.frame = 500;
  Play(m, h, 5, states, rng);
  EXPECT_EQ(h.OldestFrame(), 500u);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(h.StepBack(got));
  EXPECT_EQ(got, 500u);
  EXPECT_FALSE(h.StepBack(got));
}

TEST(Rewind, RefusedSnapshotEmptiesTheHistory) {
  FakeMachine m;
  RewindHistory h(m);
  std::map<uint32_t, std::vector<uint8_t>> states;
  std::mt19937 rng(3);
  Play(m, h, 20, states, rng);
  m.refuse_loads = true;
  uint32_t got;
  EXPECT_FALSE(h.StepBack(got));
  EXPECT_TRUE(h.Empty());
}

TEST(Rewind, KeepsAtMostItsFrames) {
  FakeMachine m;
  RewindHistory h(m, {.frames = 100, .bytes = size_t(64) << 20, .interval = 4});
  std::map<uint32_t, std::vector<uint8_t>> states;
  std::mt19937 rng(4);
  Play(m, h, 1000, states, rng);
  // Whole snapshots are dropped: between frames - interval and frames stay.
  EXPECT_GE(h.OldestFrame(), 900u);
  EXPECT_LE(h.OldestFrame(), 904u);
  uint32_t got = 0;
  int steps = 0;
  while (h.StepBack(got)) ++steps;
  EXPECT_EQ(got, h.OldestFrame());
  EXPECT_EQ(uint32_t(steps), 1000 - h.OldestFrame());
  EXPECT_TRUE(m.State() == states[got]);
}

TEST(Rewind, MemoryStaysWithinItsBound) {
  // 16 KB of fresh noise a frame: deltas cannot be packed below that, so
  // the byte limit, not the frame limit, decides.
  FakeMachine m;
  m.noisy = true;
  constexpr size_t LIMIT = 2 << 20;
  RewindHistory h(m, {.frames = 3600, .bytes = LIMIT, .interval = 4});
  std::map<uint32_t, std::vector<uint8_t>> states;
  std::mt19937 rng(5);
  for (int i = 0; i < 600; ++i) {
    Play(m, h, 1, states, rng);
    ASSERT_LE(h.MemoryBytes(), LIMIT);
  }
  EXPECT_GT(h.OldestFrame(), 0u);
  EXPECT_GT(h.Snapshots(), 50u);  // what fits is kept
  uint32_t got = 0;
  while (h.StepBack(got)) {
  }
  EXPECT_EQ(got, h.OldestFrame());
  EXPECT_TRUE(m.State() == states[got]);
}

TEST(Rewind, AMinuteOfPlayFitsWellWithinTheDefaultBound) {
  // A 90 KB state of which a frame changes some tens of bytes: a minute at
  // the default limits is kept whole, in a small part of the 64 MB.
  FakeMachine m;
  RewindHistory h(m);
  std::mt19937 rng(6);
  for (int i = 0; i < 3600; ++i) {
    const uint8_t p1 = uint8_t(rng()), p2 = uint8_t(rng() & 0x0F);
    ASSERT_TRUE(h.Record(m.frame, p1, p2));
    m.RunFrame(p1, p2);
  }
  EXPECT_EQ(h.OldestFrame(), 0u);
  EXPECT_LT(h.MemoryBytes(), size_t(8) << 20);
  RecordProperty("rewind_bytes", std::to_string(h.MemoryBytes()));
}

// A machine through its interface, as the window's rewind drives it.
class InterfaceTarget final : public RewindTarget {
 public:
  explicit InterfaceTarget(Machine& m) : m_(m) {}
  bool Save(std::vector<uint8_t>& out) override {
    std::string why;
    return m_.Save(out, why);
  }
  bool Load(const uint8_t* data, size_t size) override {
    std::string why;
    return m_.Load(data, size, why);
  }
  void RunFrame(uint8_t pad1, uint8_t pad2) override { m_.RunFrame(pad1, pad2); }

 private:
  Machine& m_;
};

// The accurate machine itself, ten minutes of frames unpaced with the
// window's default history (a minute, 64 MB): the bound holds throughout,
// and a step back still lands on the frame before.
TEST(Rewind, TenMinutesOfTheAccurateMachineStayWithinTheBound) {
  // ldx #0; loop: inc $0200,x; inx; jmp loop: RAM changes all the time.
  INes cart;
  cart.Code(0xC000, {0xA2, 0x00, 0xFE, 0x00, 0x02, 0xE8, 0x4C, 0x02, 0xC0}).Vectors(0xC000, 0xC000, 0xC000);
  const std::vector<uint8_t> image = cart.Bytes();
  std::string why;
  std::unique_ptr<Machine> m = MakeAccurateMachine(image.data(), image.size(), -1, why);
  ASSERT_TRUE(m) << why;
  InterfaceTarget target(*m);
  RewindHistory h(target);
  constexpr uint32_t TEN_MINUTES = 60 * 60 * 10;
  size_t most = 0;
  for (uint32_t i = 0; i < TEN_MINUTES; ++i) {
    ASSERT_TRUE(h.Record(m->FrameCount(), uint8_t(i), 0));
    m->RunFrame(uint8_t(i), 0);
    most = std::max(most, h.MemoryBytes());
  }
  EXPECT_LE(most, h.Limits().bytes);
  EXPECT_LE(m->FrameCount() - h.OldestFrame(), h.Limits().frames);
  std::vector<uint8_t> before, after;
  uint32_t frame;
  ASSERT_TRUE(h.StepBack(frame));
  ASSERT_TRUE(h.StepBack(frame));
  ASSERT_TRUE(target.Save(before));
  ASSERT_TRUE(h.Record(frame, uint8_t(frame), 0));
  m->RunFrame(uint8_t(frame), 0);
  ASSERT_TRUE(h.StepBack(frame));
  ASSERT_TRUE(target.Save(after));
  EXPECT_EQ(before, after);
}

// The scanline machine on MMC1 and MMC3 programs with sound (state_carts.h):
// stepped back a hundred frames, one at a time, it is at each frame start
// the machine it was there, and the frame it runs next has the picture it
// had the first time.
TEST(Rewind, TheScanlineMachineStepsBackToExactlyTheMachineItWas) {
  constexpr uint32_t FROM = 300, TO = 420;
  enablesound = 1;
  for (int mapper : {1, 4}) {
    SCOPED_TRACE("mapper " + std::to_string(mapper));
    ASSERT_EQ(LoadQuietly(DeviceCart(mapper).Bytes()), 0);
    Captured([] { InitDisplay(); });
    Headless_EnableAudio(true);  // a device that calls back at each pass
    ASSERT_TRUE(Host_OpenAudio(SOUND_RATE, SOUND_RING, Sound_CallBack));
    Host_PauseAudio(0);
    Machine& m = ScanlineMachine();
    m.ToFrameStart();
    InterfaceTarget target(m);
    RewindHistory h(target);
    std::map<uint32_t, std::vector<uint8_t>> states;
    std::map<uint32_t, uint32_t> pictures;  // of the frame run from that start
    auto picture = [&] {
      const MachinePicture p = m.Picture();
      return FrameHash(static_cast<const uint8_t*>(p.pixels), p.width, p.height);
    };
    while (m.FrameCount() < TO) {
      const uint32_t f = m.FrameCount();
      if (f >= FROM) {
        ASSERT_TRUE(h.Record(f, 0, 0));
        ASSERT_TRUE(target.Save(states[f]));
      }
      m.RunFrame(0, 0);
      if (f >= FROM) pictures[f] = picture();
    }
    for (uint32_t back = TO - 1; back >= TO - 100; --back) {
      uint32_t frame;
      ASSERT_TRUE(h.StepBack(frame));
      ASSERT_EQ(frame, back);
      std::vector<uint8_t> now;
      ASSERT_TRUE(target.Save(now));
      ASSERT_TRUE(now == states[back]) << "frame " << back;
    }
    m.RunFrame(0, 0);
    EXPECT_EQ(picture(), pictures[TO - 100]);
  }
  Headless_EnableAudio(false);
  enablesound = 0;
  ResetMachine();
}

}  // namespace
