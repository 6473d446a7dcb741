// korvane-run's sound captures of the accurate machine (--wav, --sound-out):
// the raw file is the WAV's data, both are the same bytes run after run,
// with -sound or without it, a run that loads a slot captures from there
// what the saving run captured, and -sound changes nothing the machine
// computes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "process.h"

namespace {

namespace fs = std::filesystem;

const std::string Runner = KORVANE_RUN;
// Pulse 1 for 120 frames, then pulse 2 for 120: sound from the first frames.
const std::string Note = std::string(TEST_CARTS_DIR) + "/note.nes";

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

uint32_t Le(const std::vector<uint8_t>& d, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | d[at + size_t(i)];
  return v;
}

// A fresh directory per run: slot files land in the current one.
class Scratch {
 public:
  Scratch() {
    std::string t = (fs::temp_directory_path() / "korvane-capture-XXXXXX").string();
    if (mkdtemp(t.data())) dir_ = t;
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }
  // The runner on note.nes with -accurate, inside this directory.
  ProcessResult Run(const std::string& args) const {
    return RunProcess("env -C '" + dir_.string() + "' " + Runner + " '" + Note + "' -accurate -q " + args, 60);
  }
  std::vector<uint8_t> File(const char* name) const { return ReadAll(dir_ / name); }

 private:
  fs::path dir_;
};

bool HaveNote() { return fs::exists(Note); }

TEST(AccurateCapture, TheRawFileIsTheWavsDataAndBothRepeatByteForByte) {
  if (!HaveNote()) GTEST_SKIP() << "no " << Note;
  // The second run without -sound: the sound chip runs all the same, and
  // the captures need no device.
  Scratch a, b;
  ASSERT_EQ(a.Run("-sound --frames 120 --wav s.wav --sound-out s.raw").status, 0);
  ASSERT_EQ(b.Run("--frames 120 --wav s.wav --sound-out s.raw").status, 0);
  const std::vector<uint8_t> wav = a.File("s.wav"), raw = a.File("s.raw");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(Le(wav, 20, 2), 1u);       // PCM
  EXPECT_EQ(Le(wav, 22, 2), 1u);       // mono
  EXPECT_EQ(Le(wav, 24, 4), 48000u);   // samples per second
  EXPECT_EQ(Le(wav, 34, 2), 16u);      // bits per sample
  EXPECT_EQ(Le(wav, 40, 4), raw.size());
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), wav.begin() + 44, wav.end()));
  // 120 frames of 48000 / 60.0988 samples, give or take the frame that
  // holds a part of one.
  EXPECT_NEAR(double(raw.size()) / 2, 120 * 48000 / 60.0988, 800);
  int peak = 0;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) peak = std::max(peak, std::abs(int(int16_t(Le(raw, i, 2)))));
  EXPECT_GT(peak, 1000) << "the note is not in the capture";
  EXPECT_EQ(b.File("s.wav"), wav);
  EXPECT_EQ(b.File("s.raw"), raw);
}

TEST(AccurateCapture, ARunThatLoadsASlotCapturesWhatTheSavingRunCapturedFromThere) {
  if (!HaveNote()) GTEST_SKIP() << "no " << Note;
  // The saving run passes frame 60 with its sound chip mid-note; the
  // loading run plays 20 frames of its own, loads, and goes on from 60.
  Scratch s;
  ASSERT_EQ(s.Run("-sound --save 1@60 --frames 200 --sound-out saved.raw").status, 0);
  ASSERT_EQ(s.Run("-sound --load 1@20 --frames 200 --sound-out loaded.raw").status, 0);
  ASSERT_EQ(s.Run("-sound --frames 20 --sound-out first20.raw").status, 0);
  ASSERT_EQ(s.Run("-sound --frames 60 --sound-out first60.raw").status, 0);
  const std::vector<uint8_t> saved = s.File("saved.raw"), loaded = s.File("loaded.raw");
  const size_t before_load = s.File("first20.raw").size(), before_save = s.File("first60.raw").size();
  ASSERT_GT(before_save, before_load);
  ASSERT_GT(saved.size(), before_save);
  ASSERT_GT(loaded.size(), before_load);
  EXPECT_TRUE(std::equal(loaded.begin(), loaded.begin() + long(before_load), saved.begin()))
      << "the runs differ before the load";
  const std::vector<uint8_t> after_save(saved.begin() + long(before_save), saved.end());
  const std::vector<uint8_t> after_load(loaded.begin() + long(before_load), loaded.end());
  EXPECT_EQ(after_load.size(), after_save.size());
  EXPECT_TRUE(after_load == after_save) << "the capture after the load is not the saving run's";
}

TEST(AccurateCapture, SoundChangesNoHashDumpOrSnapshot) {
  if (!HaveNote()) GTEST_SKIP() << "no " << Note;
  Scratch quiet, loud;
  const std::string args = "--save 1@90 --frames 150 --hash --dump-mem m.bin";
  const ProcessResult q = quiet.Run(args), l = loud.Run("-sound --wav s.wav " + args);
  ASSERT_EQ(q.status, 0) << q.out;
  ASSERT_EQ(l.status, 0) << l.out;
  EXPECT_NE(q.out.find("frame-hash="), std::string::npos);
  EXPECT_EQ(l.out, q.out);
  EXPECT_EQ(loud.File("m.bin"), quiet.File("m.bin"));
  EXPECT_EQ(loud.File("note1.accurate.sav"), quiet.File("note1.accurate.sav"));
  EXPECT_FALSE(quiet.File("note1.accurate.sav").empty());
}

}  // namespace
