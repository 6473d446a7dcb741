// korvane-run --suite: a folder of the suite's own cartridges (tests/suite)
// to its table, status and JUnit file on both machines; the refusals; the
// host-time limit and a signal; and, optional, the public test cartridges
// with their expectation file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ines.h"
#include "process.h"
#include "support.h"

namespace {

const std::string Runner = KORVANE_RUN;
const std::string Carts = SUITE_CARTS_DIR;
const std::string SharedExpect = std::string(SUITE_SOURCE_DIR) + "/shared-accurate.expect";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// ---------------------------------------------------------------------------
// A reader for the JUnit file: elements, attributes in double quotes, text,
// the five entities; a declaration first. Anything else is malformed.
// ---------------------------------------------------------------------------

struct Xml {
  std::string name;
  std::map<std::string, std::string> attr;
  std::string text;
  std::vector<Xml> kids;
  const Xml* Kid(const std::string& n) const {
    for (const Xml& k : kids)
      if (k.name == n) return &k;
    return nullptr;
  }
};

class XmlReader {
 public:
  explicit XmlReader(const std::string& s) : s_(s) {}
  bool Document(Xml& root) {
    if (s_.compare(0, 5, "<?xml") != 0) return false;
    pos_ = s_.find("?>");
    if (pos_ == std::string::npos) return false;
    pos_ += 2;
    Blanks();
    if (!Element(root)) return false;
    Blanks();
    return pos_ == s_.size();
  }

 private:
  void Blanks() {
    while (pos_ < s_.size() && isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool Name(std::string& out) {
    const size_t start = pos_;
    while (pos_ < s_.size() && (isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '-' || s_[pos_] == '_'))
      ++pos_;
    out = s_.substr(start, pos_ - start);
    return !out.empty();
  }
  bool Text(char end, std::string& out) {
    out.clear();
    while (pos_ < s_.size() && s_[pos_] != end) {
      if (s_[pos_] == '<' || s_[pos_] == '>') return false;
      if (s_[pos_] != '&') {
        out += s_[pos_++];
        continue;
      }
      const size_t semi = s_.find(';', pos_);
      if (semi == std::string::npos) return false;
      const std::string e = s_.substr(pos_ + 1, semi - pos_ - 1);
      static const std::map<std::string, char> kEntities = {
          {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
      auto it = kEntities.find(e);
      if (it == kEntities.end()) return false;
      out += it->second;
      pos_ = semi + 1;
    }
    return pos_ < s_.size();
  }
  bool Element(Xml& x) {
    if (pos_ >= s_.size() || s_[pos_] != '<') return false;
    ++pos_;
    if (!Name(x.name)) return false;
    for (;;) {
      Blanks();
      if (s_.compare(pos_, 2, "/>") == 0) {
        pos_ += 2;
        return true;
      }
      if (pos_ < s_.size() && s_[pos_] == '>') break;
      std::string key, value;
      if (!Name(key) || s_.compare(pos_, 2, "=\"") != 0) return false;
      pos_ += 2;
      if (!Text('"', value) || x.attr.count(key)) return false;
      ++pos_;
      x.attr[key] = value;
    }
    ++pos_;
    for (;;) {
      std::string t;
      if (!Text('<', t)) return false;
      x.text += t;
      if (s_.compare(pos_, 2, "</") == 0) {
        pos_ += 2;
        std::string end;
        if (!Name(end) || end != x.name || pos_ >= s_.size() || s_[pos_] != '>') return false;
        ++pos_;
        return true;
      }
      x.kids.emplace_back();
      if (!Element(x.kids.back())) return false;
    }
  }
  const std::string& s_;
  size_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// The folder of the suite's own cartridges
// ---------------------------------------------------------------------------

// In a fresh working directory: suite/ with the cartridges built from
// tests/suite (two in a subfolder), a file that is no cartridge, a
// cartridge with a trainer (which both loaders refuse) and a file the suite
// leaves alone.
class SuiteTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::create_directories("suite/old");
    for (const char* name : {"pass", "fail", "hang", "reset", "picture"})
      ASSERT_TRUE(WriteFile(std::string("suite/") + name + ".nes", ReadFile(Carts + "/" + name + ".nes"))) << name;
    for (const char* name : {"zeropage", "zeropass"})
      ASSERT_TRUE(WriteFile(std::string("suite/old/") + name + ".nes", ReadFile(Carts + "/" + name + ".nes")));
    ASSERT_TRUE(WriteFile("suite/bad.nes", std::string_view("not a cartridge\n")));
    INes trainer(1, 1, 0);
    trainer.flags6_low = 0x04;
    std::vector<uint8_t> t = trainer.Bytes();
    t.insert(t.begin() + 16, 512, 0);  // the trainer itself
    ASSERT_TRUE(WriteFile("suite/old/trainer.nes", t));
    ASSERT_TRUE(WriteFile("suite/notes.txt", std::string_view("not run\n")));
  }
  // The suite on this machine; stdout in `out`, stderr in err.txt.
  ProcessResult Suite(const std::string& args, int timeout_s = 120) {
    return RunProcess(Runner + " --suite suite " + GetParam() + " --jobs 4 " + args + " 2>err.txt", timeout_s);
  }
  std::string PictureHash() {
    ProcessResult r = RunProcess(Runner + " suite/picture.nes " + GetParam() + " --frames 10 --hash -q", 30);
    return r.out.size() >= 19 ? r.out.substr(11, 8) : "";
  }
  ScratchDir scratch_;
};

TEST_P(SuiteTest, TableStatusAndJUnitFile) {
  const std::string hash = PictureHash();
  ASSERT_EQ(hash.size(), 8u);
  ASSERT_TRUE(WriteFile("expect.txt", "# the suite's own cartridges\n"
                                      "pass.nes pass\n"
                                      "fail.nes fail 3\n"
                                      "reset.nes pass\n"
                                      "hang.nes pass          # runs for ever\n"
                                      "picture.nes hash " + hash + "@10\n"
                                      "\n"
                                      "old/zeropage.nes fail 4\n"
                                      "old/zeropass.nes pass\n"
                                      "bad.nes skip           # not a cartridge\n"
                                      "old/trainer.nes pass\n"));
  ASSERT_TRUE(WriteFile("out.xml", std::string_view("keep\n")));
  ProcessResult r = Suite("--suite-expect expect.txt --junit out.xml --frames 300");
  EXPECT_EQ(r.status, 1) << r.out << ReadText("err.txt");

  // One line per cartridge in name order, then the totals.
  const std::vector<std::string> want = {
      "SKIP        bad.nes: not a cartridge",
      "FAIL 3      fail.nes: fail / Flags <wrong> & lost / Failed #3",
      "TIMEOUT     hang.nes: still running at frame 300 ($6000 = $80) / hang / running for ever  (expected pass)",
      "REFUSED     old/trainer.nes: ",
      "FAIL 4      old/zeropage.nes: $F8 holds 4: the failing step",
      "PASS        old/zeropass.nes",
      "PASS        pass.nes",
      "PASS        picture.nes",
      "PASS        reset.nes",
      "9 cartridges: 4 PASS, 2 FAIL, 1 TIMEOUT, 1 REFUSED, 0 NO VERDICT, 1 SKIP; 2 not as expected",
  };
  const std::vector<std::string> got = Lines(r.out);
  ASSERT_EQ(got.size(), want.size()) << r.out;
  for (size_t k = 0; k < want.size(); ++k) {
    if (want[k].back() == ' ') {
      EXPECT_EQ(got[k].rfind(want[k], 0), 0u) << got[k];
      EXPECT_NE(got[k].find("supported"), std::string::npos) << got[k];  // the loader's reason
      EXPECT_EQ(got[k].substr(got[k].size() - 15), "(expected pass)") << got[k];
    } else {
      EXPECT_EQ(got[k], want[k]);
    }
  }

  // The JUnit file: one testsuite, one testcase per cartridge, the failures
  // with the cartridge's own message.
  const std::string xml = ReadText("out.xml");
  Xml suite;
  ASSERT_TRUE(XmlReader(xml).Document(suite)) << xml;
  EXPECT_EQ(suite.name, "testsuite");
  EXPECT_EQ(suite.attr["tests"], "9");
  EXPECT_EQ(suite.attr["failures"], "2");
  EXPECT_EQ(suite.attr["skipped"], "1");
  std::map<std::string, const Xml*> cases;
  for (const Xml& k : suite.kids) {
    ASSERT_EQ(k.name, "testcase");
    cases[k.attr.at("name")] = &k;
  }
  ASSERT_EQ(cases.size(), 9u) << xml;
  for (const auto& [name, c] : cases) {
    SCOPED_TRACE(name);
    const double t = atof(c->attr.at("time").c_str());
    // Console time: the hang ran its 300 frames (about 5 s); what was not
    // run took none.
    if (name == "hang.nes") EXPECT_NEAR(t, 300 / 60.05, 0.05);
    else if (name == "bad.nes" || name == "old/trainer.nes") EXPECT_EQ(t, 0);
    else EXPECT_GT(t, 0);
    const Xml* failure = c->Kid("failure");
    const bool should_fail = name == "hang.nes" || name == "old/trainer.nes";
    ASSERT_EQ(failure != nullptr, should_fail);
    EXPECT_EQ(c->Kid("skipped") != nullptr, name == "bad.nes");
  }
  const Xml* hang = cases["hang.nes"]->Kid("failure");
  EXPECT_EQ(hang->attr.at("type"), "TIMEOUT");
  EXPECT_NE(hang->text.find("hang\n\nrunning for ever\n"), std::string::npos) << hang->text;
  EXPECT_EQ(cases["old/trainer.nes"]->Kid("failure")->attr.at("type"), "REFUSED");
  // A failure that was expected keeps the cartridge's message, as given.
  EXPECT_EQ(cases["fail.nes"]->Kid("system-out")->text, "FAIL 3: fail / Flags <wrong> & lost / Failed #3");
  EXPECT_EQ(cases["bad.nes"]->Kid("skipped")->attr.at("message"), "not a cartridge");
}

TEST_P(SuiteTest, WithoutAFileEveryCartridgeMustPassAndMetExpectationsGiveStatus0) {
  ProcessResult r = Suite("--frames 300");
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> got = Lines(r.out);
  ASSERT_EQ(got.size(), 10u) << r.out;
  EXPECT_EQ(got[7], "NO VERDICT  picture.nes: no result by frame 300 (no $6000 signature, no zero-page result)  "
                    "(expected pass)");
  EXPECT_EQ(got[1], "FAIL 3      fail.nes: fail / Flags <wrong> & lost / Failed #3  (expected pass)");
  EXPECT_EQ(got[9], "9 cartridges: 3 PASS, 2 FAIL, 1 TIMEOUT, 2 REFUSED, 1 NO VERDICT; 6 not as expected");

  // Every expectation met; a cartridge the file does not name is shown and
  // does not count.
  ASSERT_TRUE(WriteFile("expect.txt", "fail.nes fail 3\nhang.nes skip\nbad.nes skip\nold/trainer.nes skip\n"
                                      "old/zeropage.nes fail 4\nold/zeropass.nes pass\nreset.nes pass\n"));
  r = Suite("--suite-expect expect.txt --frames 300");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("NO VERDICT  picture.nes: no result by frame 300"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("; all as expected, 2 without an expectation\n"), std::string::npos) << r.out;
  // A picture that differs is a failure that says both hashes.
  ASSERT_TRUE(WriteFile("expect.txt", "picture.nes hash 0000000A@10\n"));
  r = Suite("--suite-expect expect.txt --frames 300");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("FAIL        picture.nes: frame hash " + PictureHash() +
                       " at frame 10, expected 0000000A  (expected hash 0000000A@10)"),
            std::string::npos)
      << r.out;
}

INSTANTIATE_TEST_SUITE_P(Machines, SuiteTest, testing::Values("", "-accurate"),
                         [](const testing::TestParamInfo<const char*>& i) {
                           return std::string(*i.param ? "Accurate" : "Scanline");
                         });

// ---------------------------------------------------------------------------
// Refusals, the host-time limit, signals
// ---------------------------------------------------------------------------

// Bad arguments and bad expectation files: status 2, the reason on stderr
// (with the line for a bad line), nothing on stdout, the JUnit file as it
// was.
TEST(Suite, RefusesBadArgumentsWithStatus2) {
  ScratchDir scratch;
  ASSERT_TRUE(std::filesystem::create_directories("suite"));
  ASSERT_TRUE(std::filesystem::create_directories("empty"));
  ASSERT_TRUE(WriteFile("suite/pass.nes", ReadFile(Carts + "/pass.nes")));
  ASSERT_TRUE(WriteFile("out.xml", std::string_view("keep\n")));
  const struct {
    std::string args;
    std::string file;  // expect.txt's lines ("" none)
    std::string says;  // on stderr
  } cases[] = {
      {"--suite", "", "--suite needs a value"},
      {"--suite suite --jobs", "", "--jobs needs a value"},
      {"--suite missing", "", "--suite missing: No such file or directory"},
      {"--suite suite/pass.nes", "", "--suite suite/pass.nes: not a folder"},
      {"--suite empty", "", "--suite empty: no .nes file in it"},
      {"--suite suite --suite suite", "", "--suite given twice"},
      {"--suite suite --png x.png", "", "--png is not an option of --suite"},
      {"--suite suite --jobs 0", "", "--jobs takes a count from 1 up"},
      {"--suite suite --timeout x", "", "--timeout takes whole seconds"},
      {"--suite suite --frames -1", "", "--frames takes a count"},
      {"--suite suite -mapper 256", "", "-mapper takes a mapper number from 0 to 255"},
      {"--suite suite --suite-expect none.txt", "", "--suite-expect none.txt: No such file or directory"},
      {"--suite suite --suite-expect empty", "", "--suite-expect empty: Is a directory"},
      {"--suite suite --suite-expect expect.txt --junit expect.txt", "pass.nes pass\n",
       "--junit expect.txt is the expectation file"},
      {"--suite suite --junit suite/pass.nes", "", "--junit suite/pass.nes is the cartridge pass.nes"},
      // Bad lines, by their number.
      {"--suite suite --suite-expect expect.txt", "# fine\npass.nes pass\n\npass.nes maybe\n",
       "expect.txt:4: unknown verdict maybe"},
      {"--suite suite --suite-expect expect.txt", "pass.nes\n", "expect.txt:1: PATH VERDICT [options] expected"},
      {"--suite suite --suite-expect expect.txt", "pass.nes fail\n", "expect.txt:1: fail takes the result code"},
      {"--suite suite --suite-expect expect.txt", "pass.nes fail 0\n", "expect.txt:1: fail takes the result code"},
      {"--suite suite --suite-expect expect.txt", "pass.nes hash 1234@10\n", "expect.txt:1: hash takes XXXXXXXX@FRAME"},
      {"--suite suite --suite-expect expect.txt", "pass.nes hash 0000000A@\n", "expect.txt:1: hash takes"},
      {"--suite suite --suite-expect expect.txt", "x.nes pass\npass.nes pass --frames 9\n",
       "expect.txt:2: unknown machine option --frames"},
      {"--suite suite --suite-expect expect.txt", "pass.nes pass -mapper\n", "expect.txt:1: -mapper takes"},
      {"--suite suite --suite-expect expect.txt", "pass.nes pass\n./pass.nes skip\n",
       "expect.txt:2: pass.nes is already expected on line 1"},
      {"--suite suite --suite-expect expect.txt", "/pass.nes pass\n", "expect.txt:1: /pass.nes: the path must be relative"},
      {"--suite suite --suite-expect expect.txt", "../pass.nes pass\n", "expect.txt:1: ../pass.nes: the path must lie inside"},
      {"--suite suite --suite-expect expect.txt", "\"pass.nes pass\n", "expect.txt:1: a quote is not closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args + " / " + c.file);
    if (!c.file.empty()) {
      ASSERT_TRUE(WriteFile("expect.txt", c.file));
    }
    ProcessResult r = RunProcess(Runner + " " + c.args + " 2>err.txt", 30);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::string err = ReadText("err.txt");
    EXPECT_EQ(err.find("korvane-run: " + c.says), 0u) << err;
    EXPECT_EQ(ReadText("out.xml"), "keep\n");
  }
  EXPECT_NE(RunProcess(Runner + " --help", 30).out.find("  --suite DIR "), std::string::npos);
}

// A child that outlives --timeout is stopped and counts as TIMEOUT; a
// signal stops the suite and its children at once, with no JUnit file.
TEST(Suite, HostTimeLimitAndSignals) {
  ScratchDir scratch;
  ASSERT_TRUE(std::filesystem::create_directories("suite"));
  ASSERT_TRUE(WriteFile("suite/hang.nes", ReadFile(Carts + "/hang.nes")));
  ASSERT_TRUE(WriteFile("suite/pass.nes", ReadFile(Carts + "/pass.nes")));
  const std::string run = Runner + " --suite suite -accurate --frames 4000000000 --junit out.xml";
  ProcessResult r = RunProcess(run + " --timeout 1", 60);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("TIMEOUT     hang.nes: still running after 1 s of host time: stopped  (expected pass)\n"
                       "PASS        pass.nes\n"),
            std::string::npos)
      << r.out;
  Xml suite;
  ASSERT_TRUE(XmlReader(ReadText("out.xml")).Document(suite));
  ASSERT_EQ(suite.kids.size(), 2u);
  ASSERT_NE(suite.kids[0].Kid("failure"), nullptr);
  EXPECT_EQ(suite.kids[0].Kid("failure")->attr.at("type"), "TIMEOUT");

  ASSERT_TRUE(WriteFile("out.xml", std::string_view("keep\n")));
  r = RunProcess(run + " --timeout 200 2>err.txt", 60, 1);
  EXPECT_EQ(r.status, 128 + SIGTERM);  // at once: RunProcess would give -1 after 60 s
  EXPECT_NE(ReadText("err.txt").find("korvane-run: --suite stopped by SIGTERM"), std::string::npos);
  EXPECT_EQ(ReadText("out.xml"), "keep\n");
}

// The public test cartridges with the expectation file the README shows:
// every cartridge meets it (those of tests/accurate/test_roms.cpp pass).
TEST(Suite, PublicCartridgesMeetTheirExpectations) {
  const std::string dir = std::string(SHARED_ROMS_DIR) + "/accurate";
  if (!FileExists(dir)) GTEST_SKIP() << dir << " is not there";
  ScratchDir scratch;
  ProcessResult r =
      RunProcess(Runner + " --suite " + dir + " -accurate --suite-expect " + SharedExpect + " --junit out.xml", 600);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("; all as expected\n"), std::string::npos) << r.out;
  size_t carts = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.path().extension() == ".nes") ++carts;
  Xml suite;
  ASSERT_TRUE(XmlReader(ReadText("out.xml")).Document(suite));
  EXPECT_EQ(suite.kids.size(), carts);
  for (const Xml& c : suite.kids) EXPECT_EQ(c.Kid("failure"), nullptr) << c.attr.at("name");
  for (const char* path : {"instr_test-v5/rom_singles/01-basics.nes", "mmc3_test_2/rom_singles/5-MMC3.nes",
                           "sprite_hit_tests_2005.10.05/11.edge_timing.nes"})
    EXPECT_NE(r.out.find(std::string("PASS        ") + path + "\n"), std::string::npos) << path;
}

}  // namespace
