// korvane-run -accurate --plain against the default run, on the cartridges
// `make bench` runs (scripts/bench.sh: the demo, the test cartridges, the
// public ones when present): with every speed shortcut off, and with each
// one off alone, the frame hash, the sound and the memory dump are the
// default run's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

struct BenchCart {
  std::string name;  // for the test's name
  std::string path;
};

std::string TestName(std::string s) {
  for (char& ch : s)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
}

// The bench's set, in its order.
std::vector<BenchCart> BenchCarts() {
  std::vector<BenchCart> v = {{"demo", DEMO_NES}};
  std::error_code ec;
  auto add_dir = [&](const fs::path& dir, const std::string& prefix, bool recursive) {
    std::vector<fs::path> found;
    if (recursive) {
      for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec))
        if (it->path().extension() == ".nes") found.push_back(it->path());
    } else {
      for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".nes") found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    for (const fs::path& p : found)
      v.push_back({TestName(prefix + fs::relative(p, dir, ec).string()), p.string()});
  };
  add_dir(TEST_CARTS_DIR, "carts_", false);
  add_dir(SHARED_ROMS_DIR, "roms_", true);
  return v;
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// What a run left: its status, its result lines, its dump and its sound.
struct Outputs {
  int status;
  std::string out;
  std::vector<uint8_t> dump, sound;
};

class Scratch {
 public:
  Scratch() {
    std::string t = (fs::temp_directory_path() / "korvane-plain-XXXXXX").string();
    if (mkdtemp(t.data())) dir_ = t;
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  Outputs Run(const std::string& cart, const std::string& extra) const {
    fs::remove(dir_ / "m.bin");
    fs::remove(dir_ / "s.raw");
    ProcessResult r = RunProcess("env -C '" + dir_.string() + "' " + Runner + " '" + cart +
                                     "' -accurate -sound -q --frames 300 --hash --dump-mem m.bin --sound-out s.raw " +
                                     extra,
                                 120);
    return {r.status, r.out, ReadAll(dir_ / "m.bin"), ReadAll(dir_ / "s.raw")};
  }
  bool ok() const { return !dir_.empty(); }

 private:
  fs::path dir_;
};

class AccPlain : public ::testing::TestWithParam<BenchCart> {};

TEST_P(AccPlain, AgreesWithTheShortcuts) {
  const BenchCart& cart = GetParam();
  if (!fs::exists(cart.path)) GTEST_SKIP() << "no " << cart.path;
  Scratch dir;
  ASSERT_TRUE(dir.ok());
  const Outputs base = dir.Run(cart.path, "");
  if (base.status == 2) GTEST_SKIP() << "the accurate machine refuses it";
  ASSERT_EQ(base.status, 0) << base.out;
  ASSERT_NE(base.out.find("frame-hash="), std::string::npos);
  ASSERT_EQ(base.dump.size(), 0x10000u);
  for (const char* plain : {"--plain", "--plain=loop", "--plain=ppu", "--plain=apu"}) {
    SCOPED_TRACE(plain);
    const Outputs o = dir.Run(cart.path, plain);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, base.out) << "the frame hash";
    EXPECT_TRUE(o.dump == base.dump) << "the memory dump";
    EXPECT_TRUE(o.sound == base.sound) << "the sound (" << o.sound.size() << " bytes, " << base.sound.size()
                                       << " by default)";
  }
}

INSTANTIATE_TEST_SUITE_P(Bench, AccPlain, ::testing::ValuesIn(BenchCarts()),
                         [](const ::testing::TestParamInfo<BenchCart>& i) { return i.param.name; });

}  // namespace
