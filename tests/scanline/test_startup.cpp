// Start-up of the real emulator binary: banner, usage, refusals, launch lines.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "ines.h"
#include "process.h"
#include "support.h"

namespace {

const std::string kUsage =
    "  Usage --> korvane romfile [-mapper n] [-dres] [-sound] [-fskip n]\n"
    "                -mapper n : force mapper to n\n"
    "\t\t-dres     : double the resolution\n"
    "\t\t-sound\t  : enable (buggy) sound\n"
    "\t\t-fskip n  : select the number of frame to skip\n\n"
    "    Keys : 1st player  w,c,x,s,i,o,k,l (left,right,down,up,A,B,select,start)\n"
    "           2nd player  4,6,8,5,7,9,1,2 (same order..., keys are on the keypad)\n"
    "\t   q -> quit\n"
    "           shift + F1 (F2,F3,...) save state #1 (#2,#3,...)\n"
    "\t   F1 (F2,F3,...) load state #1 (#2,#3,...)\n"
    "\n\n";
const std::string kBanner = "\nKorvane 0.1, the nes emulator\n\n";

const std::string Bin = KORVANE_BIN;

// The window program's standard output, and its standard error apart.
struct Streams {
  int status;
  std::string out, err;
};
Streams RunWindow(const std::string& args) {
  const std::string err = TempPath("startup-stderr.txt");
  const ProcessResult r = RunProcess(Bin + " " + args + " 2>" + err, 10);
  return {r.status, r.out, ReadText(err)};
}

}  // namespace

// The usage text as the original front end prints it, on standard output;
// Korvane's error lines, on standard error, say what was wrong.
TEST(Startup, UsageCases) {
  const std::string missing = "\nCould not find romfile\n\n\n" + kUsage;
  const std::string none = TempPath("none.nes");
  const struct {
    std::string args;
    std::string expect;
    std::string err;
  } cases[] = {
      {"", kBanner + kUsage, ""},
      {"game.nes -mapper", kBanner + kUsage, "korvane: -mapper needs a value\n"},
      {"game.nes -dres -fskip", kBanner + kUsage, "korvane: -fskip needs a value\n"},
      // The first argument is always the cartridge: "-dres" is opened.
      {"-dres " + none, kBanner + missing, "korvane: -dres: No such file or directory\n"},
      {none + " -accurate", kBanner + missing, "korvane: " + none + ": No such file or directory\n"},
      // --version is no option of the window program: a cartridge's name.
      {"--version", kBanner + missing, "korvane: --version: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const Streams r = RunWindow(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, c.expect) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

TEST(Startup, TooLongPathIsRefused) {
  const Streams r = RunWindow(std::string(255, 'a'));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "korvane: Cartridge path too long (at most 254 characters)\n");
}

TEST(Startup, FailedLoadEndsBeforeTheDisplay) {
  std::string path = TempPath("m3.nes");
  INes(1, 0, 3).Write(path);
  const Streams r = RunWindow(path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("not supported yet/aborting"), std::string::npos);
  EXPECT_EQ(r.out.find("Opening display"), std::string::npos);
  EXPECT_EQ(r.err,
            "korvane: " + path + ": mapper 3, which the scanline machine does not have (it has 0, 1, 2 and 4)\n");
}

TEST(Startup, LaunchesAndEndsOnSigterm) {
  std::string path = TempPath("loop.nes");
  // JMP $C000 forever.
  INes(1, 0, 0).Code(0xC000, {0x4C, 0x00, 0xC0}).Vectors(0xC000, 0xC000, 0xC000).Write(path);
  auto r = RunProcess("env SDL_VIDEODRIVER=dummy " + Bin + " " + path + " -fskip 0 -mapper -dres", 10, 1);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("  * MMC Init... forcing to : 0ok\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  * Init the CPU...ok\n...Opening display ...ok\n\n*+-\n* Trying to emulate " + path +
                       "\n*+-\n\n"),
            std::string::npos)
      << r.out;
}

TEST(Startup, WithoutADisplayTheWindowProgramFails) {
  std::string path = TempPath("loop.nes");
  INes(1, 0, 0).Code(0xC000, {0x4C, 0x00, 0xC0}).Vectors(0xC000, 0xC000, 0xC000).Write(path);
  auto r = RunProcess("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + Bin + " " + path, 10);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("...Opening display ...Couldn't initialize SDL: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Trying to emulate"), std::string::npos) << r.out;
}

TEST(Startup, ScaleOutsideOneToEightIsRefused) {
  std::string path = TempPath("loop.nes");
  INes(1, 0, 0).Code(0xC000, {0x4C, 0x00, 0xC0}).Vectors(0xC000, 0xC000, 0xC000).Write(path);
  for (const char* v : {"0", "9", "x", "2x", "-1"}) {
    const Streams r = RunWindow(path + " -scale " + v);
    EXPECT_EQ(r.status, 1) << v;
    EXPECT_EQ(r.out, kBanner) << v;
    EXPECT_EQ(r.err, "korvane: -scale takes a whole factor from 1 to 8\n") << v;
  }
  // A missing value too: the option is Korvane's own, not the usage text's.
  const Streams r = RunWindow(path + " -scale");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "korvane: -scale takes a whole factor from 1 to 8\n");
}
