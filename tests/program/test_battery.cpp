// Battery memory files: names beside the slot files, the round trip, files
// of another size left alone, writes that fail without harming the old
// file, and the 30-second write-back.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "program/battery.h"
#include "support.h"

namespace {

constexpr size_t RAM = 8192;

std::vector<uint8_t> Pattern(uint8_t seed) {
  std::vector<uint8_t> v(RAM);
  for (size_t i = 0; i < RAM; ++i) v[i] = uint8_t(i * 7 + seed);
  return v;
}

// Names in the directory other than `keep` (a temporary file left behind).
std::vector<std::string> Others(const std::string& dir, const std::string& keep) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && n != keep) names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

TEST(Battery, FileNameBesideTheSlots) {
  const struct {
    const char* rom;
    const char* dir;
    const char* name;
  } cases[] = {
      {"games/Quest.nes", nullptr, "Quest.srm"},
      {"Quest.nes", "", "Quest.srm"},
      {"/x/y/Quest.nes", "saves", "saves/Quest.srm"},
      {"a.b/game", "saves/", "saves/game.srm"},
      {"my.game.nes", "/var/st", "/var/st/my.game.srm"},
  };
  for (const auto& c : cases) EXPECT_EQ(BatteryFileName(c.rom, c.dir), c.name) << c.rom;
}

TEST(Battery, RoundTrip) {
  ScratchDir dir;
  const std::vector<uint8_t> ram = Pattern(1);
  std::string message;
  ASSERT_TRUE(WriteBatteryFile("game.srm", ram.data(), ram.size(), message)) << message;
  EXPECT_EQ(ReadFile("game.srm"), ram);
  struct stat st;
  ASSERT_EQ(stat("game.srm", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_TRUE(Others(".", "game.srm").empty());

  std::vector<uint8_t> back(RAM, 0xFF);
  EXPECT_EQ(ReadBatteryFile("game.srm", back.data(), back.size(), message), BatteryStatus::Loaded);
  EXPECT_EQ(back, ram);
  EXPECT_EQ(message, "Battery memory from game.srm");

  // Written again over the old one.
  const std::vector<uint8_t> ram2 = Pattern(2);
  ASSERT_TRUE(WriteBatteryFile("game.srm", ram2.data(), ram2.size(), message)) << message;
  EXPECT_EQ(ReadFile("game.srm"), ram2);
}

TEST(Battery, AbsentOrForeignFilesLeaveTheRamAlone) {
  ScratchDir dir;
  std::vector<uint8_t> ram = Pattern(3);
  const std::vector<uint8_t> before = ram;
  std::string message;
  EXPECT_EQ(ReadBatteryFile("none.srm", ram.data(), ram.size(), message), BatteryStatus::Absent);
  EXPECT_EQ(message, "");
  EXPECT_EQ(ram, before);

  const std::vector<uint8_t> small(4096, 0xAA);
  ASSERT_TRUE(WriteFile("small.srm", small));
  EXPECT_EQ(ReadBatteryFile("small.srm", ram.data(), ram.size(), message), BatteryStatus::WrongSize);
  EXPECT_EQ(message, "small.srm: 4096 bytes, not the cartridge's 8192: left as it is, not loaded");
  EXPECT_EQ(ram, before);

  ASSERT_EQ(mkdir("dir.srm", 0755), 0);
  EXPECT_EQ(ReadBatteryFile("dir.srm", ram.data(), ram.size(), message), BatteryStatus::Unreadable);
  EXPECT_EQ(message, "dir.srm: not a regular file: left as it is, not loaded");
  ASSERT_EQ(mkfifo("fifo.srm", 0644), 0);  // must not block
  EXPECT_EQ(ReadBatteryFile("fifo.srm", ram.data(), ram.size(), message), BatteryStatus::Unreadable);
  EXPECT_EQ(ram, before);

  // The saver never writes over a file it did not load.
  BatterySaver saver;
  saver.Start("small.srm", false, ram.data(), ram.size(), 0);
  ram[0] ^= 1;
  EXPECT_FALSE(saver.Tick(ram.data(), ram.size(), 100'000, message));
  EXPECT_TRUE(saver.Flush(ram.data(), ram.size(), 100'000, message));
  EXPECT_EQ(ReadFile("small.srm"), small);
}

TEST(Battery, FailedWriteKeepsTheOldFile) {
  ScratchDir dir;
  const std::vector<uint8_t> old = Pattern(4);
  std::string message;
  ASSERT_TRUE(WriteBatteryFile("game.srm", old.data(), old.size(), message));

  // Files may grow to 4 KB only: the 8 KB write fails (also for root).
  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::vector<uint8_t> ram = Pattern(5);
  const bool ok = WriteBatteryFile("game.srm", ram.data(), ram.size(), message);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(message, "game.srm: cannot write battery memory: File too large");
  EXPECT_EQ(ReadFile("game.srm"), old);
  EXPECT_TRUE(Others(".", "game.srm").empty());  // no temporary file left

  EXPECT_FALSE(WriteBatteryFile("no/such/dir/game.srm", ram.data(), ram.size(), message));
  EXPECT_EQ(message, "no/such/dir/game.srm: cannot write battery memory: No such file or directory");
}

TEST(Battery, SaverWritesChangesEveryThirtySeconds) {
  ScratchDir dir;
  std::vector<uint8_t> ram = Pattern(6);
  std::string message;
  BatterySaver saver;
  saver.Start("game.srm", true, ram.data(), ram.size(), 1000);
  EXPECT_TRUE(saver.Active());
  EXPECT_FALSE(saver.Changed(ram.data(), ram.size()));

  // Unchanged: nothing written, whatever the time.
  EXPECT_FALSE(saver.Tick(ram.data(), ram.size(), 1000 + BATTERY_PERIOD_MS, message));
  EXPECT_FALSE(FileExists("game.srm"));

  ram[100] ^= 0xFF;
  EXPECT_TRUE(saver.Changed(ram.data(), ram.size()));
  EXPECT_FALSE(saver.Tick(ram.data(), ram.size(), 1000 + BATTERY_PERIOD_MS - 1, message));
  EXPECT_FALSE(FileExists("game.srm"));
  EXPECT_TRUE(saver.Tick(ram.data(), ram.size(), 1000 + BATTERY_PERIOD_MS, message)) << message;
  EXPECT_EQ(ReadFile("game.srm"), ram);
  EXPECT_FALSE(saver.Changed(ram.data(), ram.size()));

  // The next change waits a period from that write.
  ram[200] ^= 0xFF;
  const uint64_t wrote = 1000 + BATTERY_PERIOD_MS;
  EXPECT_FALSE(saver.Tick(ram.data(), ram.size(), wrote + 10'000, message));
  EXPECT_NE(ReadFile("game.srm"), ram);
  EXPECT_TRUE(saver.Tick(ram.data(), ram.size(), wrote + BATTERY_PERIOD_MS, message));
  EXPECT_EQ(ReadFile("game.srm"), ram);

  // At quit: written at once when changed.
  ram[300] ^= 0xFF;
  EXPECT_TRUE(saver.Flush(ram.data(), ram.size(), wrote + BATTERY_PERIOD_MS + 5, message));
  EXPECT_EQ(ReadFile("game.srm"), ram);
  // A clock that goes back does not make a write due.
  ram[400] ^= 0xFF;
  EXPECT_FALSE(saver.Tick(ram.data(), ram.size(), 0, message));
}

TEST(Battery, SaverReportsAFailedWriteAndRetriesAPeriodLater) {
  ScratchDir dir;
  std::vector<uint8_t> ram = Pattern(7);
  std::string message;
  BatterySaver saver;
  saver.Start("missing/game.srm", true, ram.data(), ram.size(), 0);
  ram[0] ^= 1;
  EXPECT_FALSE(saver.Tick(ram.data(), ram.size(), BATTERY_PERIOD_MS, message));
  EXPECT_EQ(message, "missing/game.srm: cannot write battery memory: No such file or directory");
  EXPECT_FALSE(saver.Tick(ram.data(), ram.size(), BATTERY_PERIOD_MS + 1, message));
  EXPECT_EQ(message, "");  // not tried again so soon
  ASSERT_EQ(mkdir("missing", 0755), 0);
  EXPECT_TRUE(saver.Tick(ram.data(), ram.size(), 2 * BATTERY_PERIOD_MS, message)) << message;
  EXPECT_EQ(ReadFile("missing/game.srm"), ram);
  EXPECT_TRUE(saver.Flush(ram.data(), ram.size(), 2 * BATTERY_PERIOD_MS, message));  // nothing to write
}

}  // namespace
