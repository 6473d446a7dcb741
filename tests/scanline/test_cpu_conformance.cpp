// The CPU against public test cartridges, through korvane-run. Both tests
// skip when the cartridges are not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "support.h"

namespace {

const std::string kCpuRoms = SHARED_ROMS_DIR "/cpu";

struct Row {
  unsigned pc, a, x, y, p, s;
  std::string op;    // reference only: mnemonic
  std::string text;  // reference only: "STA ($FF,X) @ FF = 0400 = 5D"
};

// "C000  4C F5 C5  JMP $C5F5    A:00 X:00 Y:00 P:24 SP:FD ..." up to the
// first unofficial opcode, which the reference marks with '*'.
std::vector<Row> ReadReference(const std::string& path) {
  std::vector<Row> rows;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    if (line.size() < 48 || line[15] == '*') break;
    Row r;
    const char* regs = strstr(line.c_str(), "A:");
    if (!regs || sscanf(line.c_str(), "%4x", &r.pc) != 1 ||
        sscanf(regs, "A:%x X:%x Y:%x P:%x SP:%x", &r.a, &r.x, &r.y, &r.p, &r.s) != 5)
      break;
    r.op = line.substr(16, 3);
    r.text = line.substr(16, 32);
    r.text.erase(r.text.find_last_not_of(' ') + 1);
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

std::string Show(const Row& r) {
  char text[64];
  snprintf(text, sizeof text, "%04X A:%02X X:%02X Y:%02X P:%02X SP:%02X", r.pc, r.a, r.x, r.y,
           r.p, r.s);
  return text;
}

// The data address of a reference instruction, from its operand text:
// "$07FF = FB", "$33,X @ 33 = AA", "($80,X) @ 80 = 0200 = 5A",
// "($FF),Y = 0146 @ 0245 = 12". -1 when it has none.
int DataAddress(const Row& r) {
  static const std::regex kPointer(R"(@ [0-9A-F]{2} = ([0-9A-F]{4}) =)");
  static const std::regex kIndexed(R"(@ ([0-9A-F]{2,4}))");
  static const std::regex kDirect(R"(^\w{3} \$([0-9A-F]{2,4}) =)");
  if (r.op == "JMP" || r.op == "JSR" || r.text.find('#') != std::string::npos) return -1;
  std::smatch m;
  if (std::regex_search(r.text, m, kPointer) || std::regex_search(r.text, m, kIndexed) ||
      std::regex_search(r.text, m, kDirect))
    return int(std::stoul(m[1].str(), nullptr, 16));
  return -1;
}

bool IsOneOf(const std::string& op, std::initializer_list<const char*> ops) {
  for (const char* o : ops)
    if (op == o) return true;
  return false;
}

bool Stores(const Row& r) {
  return IsOneOf(r.op, {"STA", "STX", "STY", "ASL", "LSR", "ROL", "ROR", "INC", "DEC"}) &&
         DataAddress(r) >= 0;
}

// (zp,X) or (zp),Y with the pointer at $FF.
bool PointerAtFF(const Row& r) {
  return r.text.find("($FF),Y") != std::string::npos || r.text.find(",X) @ FF ") != std::string::npos;
}

// The reference trace is of the real chip. This core departs from it on
// purpose in a few places; after one of them the traces may part (registers
// differ, or one side takes an error path) and must then meet again:
//   - reset state: P $22 and S $FF here, $24 and $FD there; the S offset
//     comes back whenever the program restores a copy of S it saved;
//   - PHP pushes P as held, without forcing B;
//   - ADC and SBC honour D;
//   - the (zp,X) and (zp),Y pointer at $FF takes its high byte from $0100;
//   - JMP ($xxFF) takes its high byte from the next page.
// Bytes the chip stores while the traces are apart, or through a $FF
// pointer, may hold other values here, and so may $00, where the error
// paths put their failure code; loading one of them may part the traces.
// Any other difference fails the test.
class TraceComparison {
 public:
  TraceComparison(const std::vector<Row>& ref, const std::vector<Row>& own)
      : ref_(ref), own_(own), s_offset_((own[0].s - ref[0].s) & 0xFF), base_(DiffOf(ref[0], own[0])) {}

  // Empty when the traces agree over the whole reference.
  std::string Run();
  std::string Summary() const;

 private:
  // A, X, Y, P as changed bits (P without B and bit 5), S as an offset.
  struct Diff {
    unsigned a, x, y, p, s;
  };
  struct Parting {
    size_t line;
    std::string cause;
    size_t length;
  };
  static Diff DiffOf(const Row& ref, const Row& own) {
    return {ref.a ^ own.a, ref.x ^ own.x, ref.y ^ own.y, (ref.p ^ own.p) & 0xCF,
            (own.s - ref.s) & 0xFF};
  }
  // No changed bit beyond those inherited from the reset state.
  bool Within(const Diff& d) const {
    return !(d.a & ~base_.a) && !(d.x & ~base_.x) && !(d.y & ~base_.y) && !(d.p & ~base_.p) &&
           (d.s == 0 || d.s == s_offset_);
  }
  std::string CauseBefore(size_t i, size_t j) const;
  bool Rejoin(size_t& i, size_t& j);

  const std::vector<Row>& ref_;
  const std::vector<Row>& own_;
  const unsigned s_offset_;
  Diff base_;
  std::bitset<0x10000> unsure_;  // memory that may differ
  std::vector<Parting> partings_;
  bool apart_ = false;
};

// What one of the three reference instructions before line i did that may
// part the traces at (i, j).
std::string TraceComparison::CauseBefore(size_t i, size_t j) const {
  for (size_t k = i; k-- > 0 && k + 4 > i;) {
    const Row& r = ref_[k];
    if (IsOneOf(r.op, {"ADC", "SBC"}) && (r.p & 0x08)) return "decimal " + r.op;
    if (r.op == "PHP") return "PHP pushes P as held";
    if (PointerAtFF(r)) return r.op + " pointer at $FF";
    if (r.op == "JMP" && std::regex_search(r.text, std::regex(R"(\(\$[0-9A-F]{2}FF\))")))
      return "JMP ($xxFF)";
    int addr = DataAddress(r);
    if (addr >= 0 && unsure_[addr]) return r.op + " of a byte that may differ";
    if (IsOneOf(r.op, {"TSX", "TXS", "LDA", "LDX", "LDY", "PLA"}) &&
        (((own_[j].a - ref_[i].a) & 0xFF) == s_offset_ || ((own_[j].x - ref_[i].x) & 0xFF) == s_offset_ ||
         ((own_[j].y - ref_[i].y) & 0xFF) == s_offset_))
      return r.op + " of the S offset";
  }
  return "";
}

// One side took a path the other did not: meet again where three program
// counters in a row agree. The chip's stores on the skipped stretch, and
// $00, may differ afterwards.
bool TraceComparison::Rejoin(size_t& i, size_t& j) {
  for (size_t i2 = i; i2 < std::min(i + 64, ref_.size() - 3); ++i2)
    for (size_t j2 = j; j2 < std::min(j + 64, own_.size() - 3); ++j2)
      if (ref_[i2].pc == own_[j2].pc && ref_[i2 + 1].pc == own_[j2 + 1].pc &&
          ref_[i2 + 2].pc == own_[j2 + 2].pc) {
        for (size_t k = i; k < i2; ++k)
          if (Stores(ref_[k])) unsure_[DataAddress(ref_[k])] = true;
        unsure_[0x00] = true;
        i = i2;
        j = j2;
        return true;
      }
  return false;
}

std::string TraceComparison::Run() {
  constexpr size_t kMaxApart = 400;  // reference lines
  std::ostringstream why;
  size_t i = 0, j = 0;
  while (i < ref_.size() && j < own_.size()) {
    const Row& r = ref_[i];
    bool pc_differs = r.pc != own_[j].pc;
    Diff d = DiffOf(r, own_[j]);
    if (!pc_differs && Within(d)) {
      if (apart_) partings_.back().length = i - partings_.back().line;
      apart_ = false;
      base_ = d;
    } else if (!apart_) {
      std::string cause = CauseBefore(i, j);
      if (cause.empty()) {
        why << "reference line " << i + 1 << " " << Show(r) << ", ours " << Show(own_[j])
            << ", after " << (i ? ref_[i - 1].text : "reset");
        return why.str();
      }
      partings_.push_back({i, cause, 0});
      apart_ = true;
    } else if (i - partings_.back().line >= kMaxApart) {
      why << "apart since reference line " << partings_.back().line + 1 << " ("
          << partings_.back().cause << ")";
      return why.str();
    }
    if (pc_differs) {
      if (!Rejoin(i, j)) {
        why << "no meeting point after reference line " << i + 1;
        return why.str();
      }
      continue;
    }
    if (Stores(r)) unsure_[DataAddress(r)] = apart_ || PointerAtFF(r);
    ++i;
    ++j;
  }
  if (i < ref_.size()) return "our trace ends at reference line " + std::to_string(i + 1);
  if (apart_) return "apart at the end, since reference line " + std::to_string(partings_.back().line + 1);
  return "";
}

std::string TraceComparison::Summary() const {
  size_t loose = 0;
  std::ostringstream out;
  for (const Parting& p : partings_) {
    out << "; line " << p.line + 1 << ": " << p.cause << " (" << p.length << ")";
    loose += p.length;
  }
  return std::to_string(ref_.size()) + " lines, " + std::to_string(loose) + " apart" + out.str();
}

TEST(CpuConformance, TraceMatchesReferenceOverDocumentedOpcodes) {
  const std::string rom = kCpuRoms + "/nestest.nes", log = kCpuRoms + "/nestest.log";
  if (!FileExists(rom) || !FileExists(log)) GTEST_SKIP() << "no " << rom;

  const std::string trace = TempPath("nestest.trace");
  // The documented-opcode part takes about 130 scanlines; one frame covers it.
  ProcessResult run =
      RunProcess(std::string(KORVANE_RUN) + " " + rom + " --pc C000 --frames 1 --trace " + trace, 120);
  ASSERT_EQ(run.status, 0);
  std::vector<Row> ref = ReadReference(log), own = ReadOwnTrace(trace);
  std::remove(trace.c_str());
  ASSERT_GT(ref.size(), 4000u);
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(Show(own[0]), "C000 A:00 X:00 Y:00 P:22 SP:FF");  // our reset state

  TraceComparison comparison(ref, own);
  EXPECT_EQ(comparison.Run(), "");
  printf("%s\n", comparison.Summary().c_str());
  RecordProperty("comparison", comparison.Summary());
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
  if (!FileExists(dir)) GTEST_SKIP() << "no " << dir;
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
    for (auto [cart_name, message] : kExpectedFailure) {
      if (name == cart_name) {
        EXPECT_NE(text.find(message), std::string::npos) << text;
      }
    }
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
