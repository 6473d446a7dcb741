// Sound: the register log, the pulse synthesis, the hand-over to the audio
// device (single-threaded and with a real device thread), korvane-run's
// sound recording, and the device's volume and mute.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "scanline/M6502/M6502.h"
#include "scanline/apu/apu.h"
#include "scanline/front/startup.h"
#include "program/sound_out.h"
#include "host/headless.h"
#include "host/volume.h"
#include "ines.h"
#include "process.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t PHASE = 0xA2567000u;
constexpr uint8_t SQUARE = 0x9F;  // $4000: duty 2, constant volume 15
constexpr uint8_t HIGH = 127;     // one channel at 17 * 15, mixed with a silent one

std::vector<uint8_t> tapped;
void TapInto(const uint8_t* s, int n) { tapped.insert(tapped.end(), s, s + n); }
// Ring pass k of the tapped samples (positions 2048k to 2048k + 2047).
std::vector<uint8_t> Pass(size_t k) {
  return std::vector<uint8_t>(tapped.begin() + k * SOUND_RING, tapped.begin() + (k + 1) * SOUND_RING);
}
std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

class Sound : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadQuietly(INes(1, 1, 0).Bytes()), 0);
    enablesound = 1;
    tapped.clear();
    Sound_Tap = TapInto;
  }
  void TearDown() override {
    Sound_Tap = nullptr;
    enablesound = 0;
    Headless_EnableAudio(false);
    Sound_Reset();
  }
  static void Write(int32_t cycle, uint16_t address, uint8_t value) {
    CurrentCycle = cycle;
    APU_Access(address, value);
  }
  // Pulse 1 at `period`, restarted at stamp 0 and enabled.
  static void Note(uint8_t ctrl1, int period, uint8_t length_index = 1) {
    Write(0, 0x4015, 0x01);
    Write(0, 0x4000, ctrl1);
    Write(0, 0x4002, uint8_t(period));
    Write(0, 0x4003, uint8_t((length_index << 3) | (period >> 8)));
  }
  // One frame, as line 262 runs it, with a device that calls back once per
  // frame (so the hand-over never waits).
  static void Frame() {
    uint8_t device[SOUND_RING];
    Sound_CallBack(nullptr, device, SOUND_RING);
    Sound_Update();
    CurrentCycle = 0;
  }
  static std::vector<uint8_t> LastFrame() {
    return std::vector<uint8_t>(tapped.end() - SAMPLES_PER_FRAME, tapped.end());
  }
  // The loudest sample of the last frame: what the channel's volume gives.
  static int Peak() {
    std::vector<uint8_t> s = LastFrame();
    return *std::max_element(s.begin(), s.end());
  }
};

TEST_F(Sound, LogKeepsWritesInOrderOnlyWithSoundAndWithinTheTable) {
  enablesound = 0;
  Write(0, 0x4000, 0x12);
  EXPECT_EQ(apu_event_cnt, 0);

  enablesound = 1;
  Write(113, 0x4015, 0x03);
  Write(113, 0x4013, 0x44);
  Write(226, 0x4003, 0x08);
  ASSERT_EQ(apu_event_cnt, 3);
  EXPECT_EQ(tab_apu_event[0].reg, 0x15);
  EXPECT_EQ(tab_apu_event[0].value, 0x03);
  EXPECT_EQ(tab_apu_event[0].cycle, 113);
  EXPECT_EQ(tab_apu_event[1].reg, 0x13);
  EXPECT_EQ(tab_apu_event[1].cycle, 113);
  EXPECT_EQ(tab_apu_event[2].reg, 0x03);
  EXPECT_EQ(tab_apu_event[2].cycle, 226);

  // Far more than a frame can write: the table keeps the first 30000.
  apu_event_cnt = 0;
  for (int k = 0; k < APU_EVENT_MAX + 5; ++k) Write(0, 0x4008, uint8_t(k));
  EXPECT_EQ(apu_event_cnt, APU_EVENT_MAX);
  EXPECT_EQ(tab_apu_event[APU_EVENT_MAX - 1].value, uint8_t(APU_EVENT_MAX - 1));
  EXPECT_EQ(Captured(Frame), "");
  EXPECT_EQ(apu_event_cnt, 0);
}

TEST_F(Sound, A4003WriteRestartsTheChannel) {
  // Mid-wave, low step, old volume and swept period: all taken afresh.
  Pulse1_samplepos = 0x13000000;
  Pulse1_vol = 3;
  Pulse1_ctrl2 = 0x8F;  // sweep on, growing, shift 7
  Pulse1_fsweep = 500;
  Write(0, 0x4015, 0x01);
  Write(0, 0x4000, 0x80);  // duty 2, decaying volume
  Write(0, 0x4002, 0x20);
  Write(0, 0x4003, (1 << 3) | 0x01);  // length index 1, period $120
  Frame();
  EXPECT_EQ(LastFrame()[0], HIGH);  // wave step 0 at volume 15
  EXPECT_EQ(Pulse1_freq, 0x120);
  EXPECT_EQ(Pulse1_length, nes_psg_atl[1] - 1);
  EXPECT_EQ(Pulse1_vol, 14);
  EXPECT_EQ(Pulse1_fsweep, 0x120 + (0x120 >> 7));
  EXPECT_EQ(Pulse1_samplepos, uint32_t(SAMPLES_PER_FRAME * (PHASE / 0x121)));
}

TEST_F(Sound, AWriteIsHeardFromTheFirstSampleAtOrAfterItsStamp) {
  struct Case {
    int32_t stamp;
    int first;
  };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{82, 1}, Case{83, 2}, Case{29606, 362}}) {
    SCOPED_TRACE(c.stamp);
    Sound_Reset();
    tapped.clear();
    Write(0, 0x4015, 0x01);
    Write(0, 0x4000, SQUARE);
    Write(0, 0x4002, 0xFF);
    Write(c.stamp, 0x4003, 0x0F);  // period $7FF: a long high half-wave
    Frame();
    std::vector<uint8_t> s = LastFrame();
    for (int n = 0; n < c.first; ++n) ASSERT_EQ(s[n], 0) << n;
    EXPECT_EQ(s[c.first], HIGH);
  }
}

TEST_F(Sound, PhaseStepIsTheConstantOverThePeriodPlusOne) {
  for (int period : {0, 0x7FF}) {
    SCOPED_TRACE(period);
    Sound_Reset();
    Note(SQUARE, period);
    Frame();
    EXPECT_EQ(Pulse1_samplepos, uint32_t(SAMPLES_PER_FRAME * (PHASE / uint32_t(period + 1))));
  }
}

TEST_F(Sound, DutyWavesHaveTheirHighStepsFirst) {
  // Period $7FF: one wave step lasts about 12.6 samples, so a frame covers
  // steps 0 to 29 of the first cycle.
  const uint32_t step = PHASE / 0x800;
  struct Case {
    uint8_t duty;
    int high_steps;
  };
  for (Case c : {Case{0, 28}, Case{1, 24}, Case{2, 16}, Case{3, 8}}) {
    SCOPED_TRACE(int(c.duty));
    Sound_Reset();
    tapped.clear();
    Note(uint8_t((c.duty << 6) | 0x30 | 15), 0x7FF);  // hold, constant volume 15
    Frame();
    std::vector<uint8_t> s = LastFrame();
    for (int n = 0; n < SAMPLES_PER_FRAME; ++n) {
      bool high = uint64_t(n) * step < (uint64_t(c.high_steps) << 24);
      ASSERT_EQ(s[n], high ? HIGH : 0) << n;
    }
  }
}

TEST_F(Sound, VolumeDecaysPerFrameAndConstantVolumeOverridesIt) {
  Note(0x80, 0x7FF);  // decaying: 15, 14, 13 in frames 1 to 3
  for (int v : {15, 14, 13}) {
    Frame();
    EXPECT_EQ(Peak(), 17 * v / 2);
  }
  Sound_Reset();
  Note(0x97, 0x7FF);  // constant volume 7
  for (int k = 0; k < 3; ++k) {
    Frame();
    EXPECT_EQ(Peak(), 17 * 7 / 2);
  }
  EXPECT_EQ(Pulse1_vol, 12);  // still decaying, unheard
}

TEST_F(Sound, LengthCounterEndsTheNoteUnlessTheHoldBitIsSet) {
  Note(SQUARE, 0x7FF, 3);  // length 1 frame
  Frame();
  EXPECT_EQ(LastFrame()[0], HIGH);
  EXPECT_EQ(Pulse1_length, 0);
  Frame();
  EXPECT_EQ(LastFrame(), std::vector<uint8_t>(SAMPLES_PER_FRAME, 0));
  EXPECT_EQ(Pulse1_samplepos, uint32_t(SAMPLES_PER_FRAME * (PHASE / 0x800)));  // frozen while silent

  // Hold: the channel goes on, its volume falls to 0 and restarts at 15.
  Sound_Reset();
  Note(0xA0, 0x7FF, 3);  // duty 2, hold, decaying volume
  std::vector<int> peaks;
  for (int k = 0; k < 18; ++k) {
    Frame();
    peaks.push_back(Peak());
  }
  std::vector<int> want;
  for (int v = 15; v >= 0; --v) want.push_back(17 * v / 2);
  want.push_back(127);
  want.push_back(119);
  EXPECT_EQ(peaks, want);
  EXPECT_EQ(Pulse1_length, 0);
}

TEST_F(Sound, SweepMovesThePeriodOncePerFrame) {
  struct Case {
    uint8_t ctrl2;
    std::vector<int32_t> swept;  // after frames 1 to 4
  };
  const Case cases[] = {
      {0x88, {0x200, 0x400, 0x7FF, 0x7FF}},  // growing, shift 0: doubles, then held
      {0x89, {0x180, 0x240, 0x360, 0x510}},  // growing, shift 1
      {0x81, {0x080, 0x040, 0x020, 0x010}},  // shrinking, shift 1
      {0x80, {0, 0, 0, 0}},                  // shrinking, shift 0: gone at every frame end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.ctrl2));
    Sound_Reset();
    Write(0, 0x4001, c.ctrl2);
    Note(SQUARE | 0x20, 0x100);
    int32_t sounding = 0x100;  // the period heard in the frame
    for (int k = 0; k < 4; ++k) {
      uint32_t before = Pulse1_samplepos;
      Frame();
      EXPECT_EQ(Pulse1_samplepos - before, uint32_t(SAMPLES_PER_FRAME * (PHASE / uint32_t(sounding + 1))));
      EXPECT_EQ(Pulse1_fsweep, c.swept[k]);
      // A swept period of 0 is taken again from the channel's period.
      sounding = c.swept[k] ? c.swept[k] : 0x100;
    }
  }
  // A $4001 write clears the swept period.
  Write(0, 0x4001, 0x88);
  Frame();
  EXPECT_EQ(Pulse1_fsweep, 0x200);
}

TEST_F(Sound, EnableBitsGateTheChannelsAndShowAtTheNextFrame) {
  Write(0, 0x4015, 0x03);
  Write(0, 0x4000, 0x3F);  // duty 0: high for samples 0 to 353 at period $7FF
  Write(0, 0x4002, 0xFF);
  Write(0, 0x4003, 0x0F);
  Write(0, 0x4004, 0x3F);
  Write(0, 0x4006, 0xFF);
  Write(0, 0x4007, 0x0F);
  Write(15000, 0x4015, 0x02);  // pulse 1 off from sample 183
  EXPECT_EQ(Rd6502(0x4015), 0x00);
  Frame();
  EXPECT_EQ(Rd6502(0x4015), 0x02);
  std::vector<uint8_t> s = LastFrame();
  EXPECT_EQ(s[182], 255);
  EXPECT_EQ(s[183], HIGH);
  EXPECT_EQ(audio_buffer[183], 0);
  EXPECT_EQ(audio_buffer[SOUND_RING + 183], 255);
  EXPECT_EQ(Pulse1_length, nes_psg_atl[1] - 1);  // untouched by the enable bit

  // Enabled again: pulse 1 resumes with what is left.
  Write(0, 0x4015, 0x01);
  Frame();
  EXPECT_EQ(Peak(), HIGH);  // pulse 1 alone
  EXPECT_EQ(Pulse1_length, nes_psg_atl[1] - 2);
  EXPECT_EQ(Rd6502(0x4015), 0x01);
}

TEST_F(Sound, RecordsLeftAfterTheLastSampleAreReportedAndActAtTheFrameEnd) {
  Write(0, 0x4000, SQUARE | 0x20);
  Write(0, 0x4003, 0x00);
  Write(40000, 0x4015, 0x01);
  EXPECT_EQ(Captured(Frame), "Event : 1\n");
  EXPECT_EQ(apu_event_cnt, 0);
  EXPECT_EQ(LastFrame(), std::vector<uint8_t>(SAMPLES_PER_FRAME, 0));
  EXPECT_EQ(apu_ctrl, 0x01);
  Frame();
  EXPECT_EQ(LastFrame()[0], HIGH);
}

// The device as korvane-run's fake one drives it (a callback at each wait),
// recording at which frame each callback came and what it was handed.
int device_frame;
std::vector<int> device_frames;
std::vector<std::vector<uint8_t>> device_streams;
void RecordingDevice(void* user, uint8_t* stream, int len) {
  memset(stream, 0xFF, size_t(len));
  Sound_CallBack(user, stream, len);
  device_frames.push_back(device_frame);
  device_streams.emplace_back(stream, stream + len);
}

TEST_F(Sound, RingPassesAreHandedOverOncePerCallbackAtTheWrap) {
  device_frames.clear();
  device_streams.clear();
  Headless_EnableAudio(true);
  ASSERT_TRUE(Host_OpenAudio(SOUND_RATE, SOUND_RING, RecordingDevice));
  Host_PauseAudio(0);
  Note(SQUARE | 0x20, 253);
  for (device_frame = 0; device_frame < 17; ++device_frame) {
    Write(0, 0x4002, uint8_t(device_frame * 7));  // a pitch per frame, to tell passes apart
    Sound_Update();
    CurrentCycle = 0;
  }
  // The ring index 0 falls in frames 0, 5, 11 and 16 (positions 0, 2048,
  // 4096, 6144): one wait, one callback each.
  EXPECT_EQ(device_frames, (std::vector<int>{0, 5, 11, 16}));
  EXPECT_EQ(lastbuffpos, 17 * SAMPLES_PER_FRAME % SOUND_RING);
  ASSERT_EQ(device_streams.size(), 4u);
  // The first callback comes before any sample: it gets nothing.
  EXPECT_EQ(device_streams[0], std::vector<uint8_t>(SOUND_RING, 0xFF));
  for (int k = 1; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(device_streams[k], Pass(k - 1));
  }
}

TEST_F(Sound, CallbackHandsOverEachPassOnceAndRefusesOtherLengths) {
  uint8_t stream[4096];
  memset(stream, 0xEE, sizeof stream);
  EXPECT_EQ(Captured([&] { Sound_CallBack(nullptr, stream, 1024); }), "Big merdouille 1024\n");
  EXPECT_EQ(WaitSoundUpdate.load(), 0);
  EXPECT_EQ(stream[0], 0xEE);

  Note(SQUARE | 0x20, 100);
  for (int k = 0; k < 6; ++k) Frame();  // frame 5 completes the first pass
  ASSERT_EQ(tapped.size(), size_t(6 * SAMPLES_PER_FRAME));
  Sound_CallBack(nullptr, stream, SOUND_RING);
  EXPECT_EQ(Bytes(stream, SOUND_RING), Pass(0));
  memset(stream, 0xEE, sizeof stream);
  Sound_CallBack(nullptr, stream, SOUND_RING);  // no pass in between
  EXPECT_EQ(stream[0], 0xEE);
  EXPECT_EQ(stream[SOUND_RING - 1], 0xEE);
  EXPECT_EQ(WaitSoundUpdate.load(), 1);
}

TEST_F(Sound, OpeningTheDeviceReportsAndAFailureTurnsSoundOff) {
  Headless_EnableAudio(true);
  EXPECT_EQ(Captured(InitSoundDevice), "ok\n");
  EXPECT_EQ(enablesound, 1);
  Headless_EnableAudio(false);
  EXPECT_EQ(Captured(InitSoundDevice), "Couldn't open audio: no audio device in the headless host\n");
  EXPECT_EQ(enablesound, 0);
  Write(0, 0x4000, 0x12);
  EXPECT_EQ(apu_event_cnt, 0);
}

TEST_F(Sound, WithoutCallbacksTheMachineGoesOnAndPicksTheDeviceUpAgain) {
  // A pitch per frame, to tell the passes apart.
  auto frame = [](int f) {
    Write(0, 0x4002, uint8_t(f * 7));
    Sound_Update();
    CurrentCycle = 0;
  };
  Note(SQUARE | 0x20, 100);
  auto t0 = Clock::now();
  frame(0);  // waits at ring index 0 for a callback that never comes
  double first = Seconds(t0);
  EXPECT_GE(first, 0.2);
  EXPECT_LT(first, 2.0);
  EXPECT_TRUE(SoundDeviceStalled);
  t0 = Clock::now();
  for (int f = 1; f < 30; ++f) frame(f);  // five more wraps, no waiting
  EXPECT_LT(Seconds(t0), 0.2);

  // Wraps fall in frames 0, 5, 11, 16, 22, 27, 33, 39 and 44. While the
  // device is away each completed pass replaces the one it never took, so
  // when it comes back it first plays the newest pass (ring positions
  // 8192-10239, completed in frame 27), then the following ones, one per
  // callback.
  uint8_t stream[SOUND_RING];
  Sound_CallBack(nullptr, stream, SOUND_RING);
  EXPECT_EQ(Bytes(stream, SOUND_RING), Pass(4));
  device_frames.clear();
  device_streams.clear();
  Headless_EnableAudio(true);
  ASSERT_TRUE(Host_OpenAudio(SOUND_RATE, SOUND_RING, RecordingDevice));
  Host_PauseAudio(0);
  for (device_frame = 30; device_frame < 45; ++device_frame) frame(device_frame);
  EXPECT_FALSE(SoundDeviceStalled);
  EXPECT_EQ(device_frames, (std::vector<int>{39, 44}));
  ASSERT_EQ(device_streams.size(), 2u);
  EXPECT_EQ(device_streams[0], Pass(5));
  EXPECT_EQ(device_streams[1], Pass(6));
}

TEST_F(Sound, ADeviceAskingForAnotherLengthDoesNotHangTheMachine) {
  std::atomic<bool> stop{false};
  double took = 0;
  std::string out = Captured([&] {
    std::thread device([&] {
      uint8_t stream[1024];
      while (!stop.load()) {
        Sound_CallBack(nullptr, stream, sizeof stream);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
      }
    });
    auto t0 = Clock::now();
    for (int k = 0; k < 12; ++k) Sound_Update();
    took = Seconds(t0);
    stop = true;
    device.join();
  });
  EXPECT_LT(took, 2.0);
  EXPECT_NE(out.find("Big merdouille 1024\n"), std::string::npos);
  EXPECT_TRUE(SoundDeviceStalled);
}

// A device thread as the platform runs one, calling back on its own thread
// while the machine computes frames: every 2 ms (a machine faster than its
// device, paced by it), and as fast as it can (callbacks in mid-pass, a
// machine slower than its device).
TEST_F(Sound, ADeviceThreadPlaysEveryPassOnceAndInOrder) {
  for (int interval_us : {2000, 0}) {
    SCOPED_TRACE(interval_us);
    Sound_Reset();
    tapped.clear();
    std::atomic<bool> stop{false};
    std::vector<std::vector<uint8_t>> played;
    std::thread device([&] {
      uint8_t stream[SOUND_RING];
      while (!stop.load()) {
        memset(stream, 0xFF, sizeof stream);  // pulse 1 alone never mixes above 127
        Sound_CallBack(nullptr, stream, SOUND_RING);
        if (stream[0] != 0xFF) played.push_back(Bytes(stream, SOUND_RING));
        if (interval_us) std::this_thread::sleep_for(std::chrono::microseconds(interval_us));
        else std::this_thread::yield();
      }
    });
    Note(SQUARE | 0x20, 253);
    auto t0 = Clock::now();
    for (int k = 0; k < 60; ++k) {
      Write(0, 0x4002, uint8_t(k * 5));
      Sound_Update();
      CurrentCycle = 0;
    }
    double took = Seconds(t0);
    while (SoundPassReady.load() != PASS_FREE && Seconds(t0) < 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    device.join();

    // Ring index 0 comes in frames 0, 5, 11, ..., 55: ten complete passes,
    // each the device's to play once.
    ASSERT_EQ(played.size(), 10u);
    for (size_t k = 0; k < played.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(played[k], Pass(k));
    }
    // Paced: each of those wraps waited for a callback.
    if (interval_us) {
      EXPECT_GE(took, 10 * interval_us * 1e-6 * 0.9);
    }
    EXPECT_LT(took, 5.0);
    EXPECT_FALSE(SoundDeviceStalled);
  }
}

// Rising edges per second over samples [from, to).
double Pitch(const std::vector<uint8_t>& s, size_t from, size_t to) {
  std::vector<size_t> edges;
  for (size_t i = from + 1; i < to; ++i)
    if (s[i - 1] == 0 && s[i] != 0) edges.push_back(i);
  if (edges.size() < 2) return 0;
  return double(SOUND_RATE) * double(edges.size() - 1) / double(edges.back() - edges.front());
}

uint32_t Le(const std::vector<uint8_t>& d, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + i];
  return v;
}

TEST(SoundRun, KorvaneRunRecordsTheTestCartridgesNotes) {
  std::string raw_path = TempPath("sound_note.raw");
  std::string wav_path = TempPath("sound_note.wav");
  ProcessResult r = RunProcess(std::string(KORVANE_RUN) + " " + TEST_CARTS_DIR + "/note.nes -sound --sound-out " +
                                   raw_path + " --wav " + wav_path + " --frames 300",
                               60);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("...Opening sound device ...ok\n"), std::string::npos);
  std::vector<uint8_t> raw = ReadFile(raw_path);
  ASSERT_EQ(raw.size(), size_t(300 * SAMPLES_PER_FRAME));
  for (uint8_t v : raw) ASSERT_TRUE(v == 0 || v == HIGH) << int(v);

  // Pulse 1 at period 253 for frames 0-119, pulse 2 at 380 for 120-239,
  // then silence.
  auto frame = [](int f) { return size_t(f * SAMPLES_PER_FRAME); };
  EXPECT_NEAR(Pitch(raw, frame(2), frame(118)), 111734.0 / 254, 0.5);
  EXPECT_NEAR(Pitch(raw, frame(122), frame(238)), 111734.0 / 381, 0.5);
  EXPECT_EQ(std::count(raw.begin() + frame(241), raw.end(), 0), long(raw.size() - frame(241)));

  std::vector<uint8_t> wav = ReadFile(wav_path);
  ASSERT_EQ(wav.size(), 44 + raw.size());  // even length: no pad byte
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(Le(wav, 4, 4), 36 + raw.size());
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le(wav, 16, 4), 16u);
  EXPECT_EQ(Le(wav, 20, 2), 1u);   // PCM
  EXPECT_EQ(Le(wav, 22, 2), 1u);   // mono
  EXPECT_EQ(Le(wav, 24, 4), uint32_t(SOUND_RATE));
  EXPECT_EQ(Le(wav, 28, 4), uint32_t(SOUND_RATE));
  EXPECT_EQ(Le(wav, 32, 2), 1u);
  EXPECT_EQ(Le(wav, 34, 2), 8u);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(Le(wav, 40, 4), raw.size());
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), wav.begin() + 44));
}

TEST(SoundRun, WithoutAnAudioDeviceTheRunGoesOnSilently) {
  std::string cmd = std::string(KORVANE_RUN) + " " + TEST_CARTS_DIR + "/note.nes -sound --frames 30";
  ProcessResult r = RunProcess(cmd, 60);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("...Opening sound device ...Couldn't open audio: no audio device in the headless host\n"
                       "\n*+-\n* Trying to emulate"),
            std::string::npos)
      << r.out;
}

// --- The device's volume and mute (both machines) ---

// Both machines rest at 0: the scanline machine's silence (unsigned 8-bit,
// but its mixing rests at 0) stays 0 at every volume, muted (volume 0)
// included, and louder samples scale toward it.
TEST(SoundVolume, SamplesScaleTowardTheLevelTheMachineRestsAt) {
  struct U8Case { uint8_t in; int volume; uint8_t out; };
  for (const U8Case c : {U8Case{0, 100, 0}, {127, 100, 127}, {255, 100, 255},  // 100: as played
                         {0, 50, 0}, {255, 50, 127}, {127, 50, 63}, {1, 50, 0},  // halfway to 0
                         {0, 0, 0}, {255, 0, 0}, {127, 0, 0}, {0, 37, 0}})       // muted, and silence: 0
    EXPECT_EQ(ScaleU8(c.in, c.volume), c.out) << int(c.in) << " at " << c.volume;
  struct S16Case { int16_t in; int volume; int16_t out; };
  for (const S16Case c : {S16Case{32767, 100, 32767}, {-32768, 100, -32768}, {32767, 50, 16383},
                          {-32768, 50, -16384}, {-3, 50, -1}, {3, 50, 1}, {-32768, 0, 0}, {12345, 0, 0}})
    EXPECT_EQ(ScaleS16(c.in, c.volume), c.out) << c.in << " at " << c.volume;
}

TEST(SoundVolume, TheOptionTakesWholeNumbersFrom0To100AndMuteGivesTheDevice0) {
  for (const char* ok : {"0", "7", "100", "050"}) {
    SetSoundVolume(1);
    EXPECT_TRUE(ParseVolume(ok)) << ok;
    EXPECT_EQ(SoundVolume(), atoi(ok)) << ok;
    EXPECT_EQ(Headless_Volume(), atoi(ok)) << ok;
  }
  SetSoundVolume(60);
  for (const char* bad : {"", "101", "-1", "+5", "5.5", "1e2", " 5", "5 ", "x", "1000", "0x10"}) {
    EXPECT_FALSE(ParseVolume(bad)) << bad;
    EXPECT_EQ(SoundVolume(), 60) << bad;
  }
  ASSERT_FALSE(SoundMuted());
  ToggleMute();
  EXPECT_TRUE(SoundMuted());
  EXPECT_EQ(Headless_Volume(), 0);
  SetSoundVolume(80);  // a new volume waits for the unmute
  EXPECT_EQ(Headless_Volume(), 0);
  ToggleMute();
  EXPECT_FALSE(SoundMuted());
  EXPECT_EQ(Headless_Volume(), 80);
  SetSoundVolume(100);
}

TEST(SoundVolume, TheWindowProgramRefusesAnotherVolumeWithStatus1) {
  for (const char* bad : {"101", "-3", "loud", "50%"}) {
    // Its error line alone, on standard error.
    const ProcessResult r = RunProcess(
        std::string(KORVANE_BIN) + " " + TEST_CARTS_DIR + "/note.nes -volume " + bad + " 2>&1 >/dev/null", 30);
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_EQ(r.out, "korvane: -volume takes a whole number from 0 to 100\n") << bad;
    EXPECT_EQ(r.out.find("Trying to emulate"), std::string::npos) << bad;
  }
}

}  // namespace
