// The CPU against public test cartridges, through korvane-run. Both tests
// skip when the cartridges are not there.
//
// The reference trace is of the real chip. Where this core departs from it
// on purpose, the comparison lets the two traces part and then requires them
// to meet again:
//   - reset state: P $22 and S $FF here, $24 and $FD there; the S offset
//     also travels through memory when the program saves S with TSX;
//   - PHP pushes P as held, without forcing B, so a pulled copy differs;
//   - ADC and SBC honour D.
// Any other difference fails the test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace {

const std::string kCpuRoms = SHARED_ROMS_DIR "/cpu";

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string TempPath(const std::string& name) {
  return testing::TempDir() + "korvane_cpu_" + std::to_string(getpid()) + "_" + name;
}

struct Row {
  unsigned pc, a, x, y, p, s;
  std::string op;  // mnemonic (reference trace only)
};

// "C000  4C F5 C5  JMP $C5F5    A:00 X:00 Y:00 P:24 SP:FD ..." up to the
// first unofficial opcode, which the reference marks with '*'.
std::vector<Row> ReadReference(const std::string& path) {
  std::vector<Row> rows;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    if (line.size() < 20 || line[15] == '*') break;
    Row r;
    const char* regs = strstr(line.c_str(), "A:");
    if (!regs || sscanf(line.c_str(), "%4x", &r.pc) != 1 ||
        sscanf(regs, "A:%x X:%x Y:%x P:%x SP:%x", &r.a, &r.x, &r.y, &r.p, &r.s) != 5)
      break;
    r.op = line.substr(16, 3);
    rows.push_back(r);
  }
  return rows;
}

// korvane-run --trace: "%04X  A:%02X X:%02X Y:%02X P:%02X SP:%02X CL:%d".
std::vector<Row> ReadOwnTrace(const std::string& path) {
  std::vector<Row> rows;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    Row r;
    if (sscanf(line.c_str(), "%4x  A:%x X:%x Y:%x P:%x SP:%x", &r.pc, &r.a, &r.x, &r.y, &r.p,
               &r.s) != 6)
      break;
    rows.push_back(r);
  }
  return rows;
}

// How two rows differ: A, X, Y, P as changed bits (P without B and bit 5),
// S as an offset.
struct Diff {
  unsigned a, x, y, p, s;
};

Diff DiffOf(const Row& ref, const Row& own) {
  return {ref.a ^ own.a, ref.x ^ own.x, ref.y ^ own.y, (ref.p ^ own.p) & 0xCF,
          (own.s - ref.s) & 0xFF};
}

// d is no worse than base: no changed bit that base lacks, S offset kept or gone.
bool Within(const Diff& d, const Diff& base) {
  return !(d.a & ~base.a) && !(d.x & ~base.x) && !(d.y & ~base.y) && !(d.p & ~base.p) &&
         (d.s == base.s || d.s == 0);
}

// The deliberate difference that the reference instruction `ref` may have
// brought in, judged on the rows that follow it.
const char* CauseOf(const Row& ref, const Row& next_ref, const Row& next_own, unsigned s_offset) {
  if ((ref.op == "ADC" || ref.op == "SBC") && (ref.p & 0x08)) return "decimal ADC/SBC";
  if (ref.op == "PHP") return "PHP pushes P as held";
  static const char* const kFromS[] = {"TSX", "TXS", "LDA", "LDX", "LDY", "PLA"};
  if (std::find(std::begin(kFromS), std::end(kFromS), ref.op) != std::end(kFromS)) {
    if (((next_own.a - next_ref.a) & 0xFF) == s_offset ||
        ((next_own.x - next_ref.x) & 0xFF) == s_offset ||
        ((next_own.y - next_ref.y) & 0xFF) == s_offset)
      return "S offset from reset, carried by a saved copy of S";
  }
  return nullptr;
}

std::string Show(const Row& r) {
  char text[64];
  snprintf(text, sizeof text, "%04X A:%02X X:%02X Y:%02X P:%02X SP:%02X", r.pc, r.a, r.x, r.y,
           r.p, r.s);
  return text;
}

TEST(CpuConformance, TraceMatchesReferenceOverDocumentedOpcodes) {
  const std::string rom = kCpuRoms + "/nestest.nes", log = kCpuRoms + "/nestest.log";
  if (!Exists(rom) || !Exists(log)) GTEST_SKIP() << "no " << rom;

  const std::string trace = TempPath("nestest.trace");
  // The documented-opcode part takes about 130 scanlines; one frame covers it.
  ProcessResult run =
      RunProcess(std::string(KORVANE_RUN) + " " + rom + " --pc C000 --frames 1 --trace " + trace, 120);
  ASSERT_EQ(run.status, 0);
  std::vector<Row> ref = ReadReference(log), own = ReadOwnTrace(trace);
  std::remove(trace.c_str());
  ASSERT_GT(ref.size(), 4000u);
  ASSERT_GE(own.size(), ref.size());

  // Our reset state, against the reference's.
  EXPECT_EQ(Show(own[0]), "C000 A:00 X:00 Y:00 P:22 SP:FF");
  const unsigned s_offset = (own[0].s - ref[0].s) & 0xFF;
  Diff base = DiffOf(ref[0], own[0]);

  constexpr size_t kMaxApart = 400;  // reference lines a parting may last
  struct Parting {
    size_t line;
    const char* cause;
    size_t length;
  };
  std::vector<Parting> partings;
  bool apart = false;
  size_t i = 0, j = 0;
  while (i < ref.size() && j < own.size()) {
    if (ref[i].pc != own[j].pc) {
      ASSERT_TRUE(apart) << "reference line " << i + 1 << ": " << Show(ref[i]) << ", ours "
                         << Show(own[j]);
      // An error path taken on one side only: meet again where three
      // program counters in a row agree.
      bool met = false;
      for (size_t i2 = i; i2 < std::min(i + 64, ref.size() - 3) && !met; ++i2)
        for (size_t j2 = j; j2 < std::min(j + 64, own.size() - 3) && !met; ++j2)
          if (ref[i2].pc == own[j2].pc && ref[i2 + 1].pc == own[j2 + 1].pc &&
              ref[i2 + 2].pc == own[j2 + 2].pc) {
            i = i2;
            j = j2;
            met = true;
          }
      ASSERT_TRUE(met) << "no meeting point after reference line " << i + 1;
      continue;
    }
    Diff d = DiffOf(ref[i], own[j]);
    if (Within(d, base)) {
      if (apart) partings.back().length = i - partings.back().line;
      apart = false;
      base = d;
    } else if (apart) {
      ASSERT_LT(i - partings.back().line, kMaxApart)
          << "traces apart since reference line " << partings.back().line + 1;
    } else {
      const char* cause = nullptr;
      for (size_t k = i; k-- > 0 && k + 4 > i && !cause;) cause = CauseOf(ref[k], ref[i], own[j], s_offset);
      ASSERT_TRUE(cause) << "reference line " << i + 1 << ": " << Show(ref[i]) << ", ours "
                         << Show(own[j]) << " after " << ref[i - 1].op;
      partings.push_back({i, cause, 0});
      apart = true;
    }
    ++i;
    ++j;
  }
  EXPECT_EQ(i, ref.size());
  EXPECT_FALSE(apart) << "traces still apart at the end";

  std::ostringstream summary;
  size_t loose = 0;
  for (const Parting& p : partings) {
    summary << "line " << p.line + 1 << " (" << p.cause << ", " << p.length << " lines); ";
    loose += p.length;
  }
  printf("compared %zu reference lines, %zu of them while apart: %s\n", ref.size(), loose,
         summary.str().c_str());
  RecordProperty("partings", summary.str());
}

// Each cartridge writes its status at $6000 ($80 while running, then the
// result code, 0 = passed), DE B0 61 at $6001, and its text from $6004.
// This core fails them all on purpose: their checksums take the status
// through PHP, which pushes B as held; 01 also checks the pushed bits
// directly and 16 checks the JMP ($xxFF) page wrap the chip has and this
// core does not. (08 and 09 would also catch the page-zero wrap of the
// (zp,X) and (zp),Y pointers, and 15 the D flag that BRK clears here.)
TEST(CpuConformance, InstructionTestCartridgesFinishForTheKnownReasons) {
  const std::string dir = kCpuRoms + "/instr_test-v5";
  if (!Exists(dir)) GTEST_SKIP() << "no " << dir;
  std::vector<std::string> carts;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".nes") carts.push_back(e.path().string());
  std::sort(carts.begin(), carts.end());
  ASSERT_FALSE(carts.empty());

  const std::pair<const char*, const char*> kExpectedFailure[] = {
      {"01-basics", "PHP should set bits 4 and 5 on stack"},
      {"16-special", "JMP ($6FF) should get high byte from $600"},
  };
  const std::string dump = TempPath("instr.mem");
  std::string summary;
  for (const std::string& cart : carts) {
    const std::string name = std::filesystem::path(cart).stem().string();
    SCOPED_TRACE(name);
    ProcessResult run = RunProcess(std::string(KORVANE_RUN) + " " + cart +
                                       " --frames 1200 --dump-mem " + dump, 120);
    ASSERT_EQ(run.status, 0);
    std::vector<uint8_t> mem = ReadFile(dump);
    ASSERT_EQ(mem.size(), 0x10000u);
    EXPECT_EQ(mem[0x6001], 0xDE);
    EXPECT_EQ(mem[0x6002], 0xB0);
    EXPECT_EQ(mem[0x6003], 0x61);
    const uint8_t status = mem[0x6000];
    EXPECT_LT(status, 0x80) << "still running";
    std::string text;
    for (size_t a = 0x6004; a < mem.size() && mem[a]; ++a) text += char(mem[a]);
    for (auto [cart_name, message] : kExpectedFailure)
      if (name == cart_name) EXPECT_NE(text.find(message), std::string::npos) << text;
    char line[64];
    snprintf(line, sizeof line, "%s=%s ", name.c_str(),
             status == 0 ? "passed" : ("failed(" + std::to_string(status) + ")").c_str());
    summary += line;
  }
  std::remove(dump.c_str());
  printf("%s\n", summary.c_str());
  RecordProperty("results", summary);
}

}  // namespace
