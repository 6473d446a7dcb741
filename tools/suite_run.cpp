// korvane-run --suite-child: one cartridge to its verdict (suite_run.h).
#include "suite_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scanline/apu/apu.h"
#include "program/frame_start.h"
#include "interface/machine.h"
#include "scanline/front/startup.h"
#include "scanline/front/vnes.h"
#include "host/headless.h"
#include "shown_frame.h"

namespace {

constexpr int EXIT_USAGE = 2;

// The $6000 protocol, in the cartridge RAM:
//   $6000        status: $80 running, $81 reset wanted, $00-$7F the result
//   $6001-$6003  DE B0 61 while the status and text are valid
//   $6004-       the text, zero-terminated (its terminator moves on as it
//                grows), at most up to the end of the RAM at $7FFF
constexpr uint16_t STATUS_ADDR = 0x6000;
constexpr uint16_t SIGNATURE_ADDR = 0x6001;
constexpr uint8_t SIGNATURE[3] = {0xDE, 0xB0, 0x61};
constexpr uint16_t TEXT_ADDR = 0x6004;
constexpr uint32_t TEXT_END = 0x8000;
constexpr uint8_t STATUS_RUNNING = 0x80;
constexpr uint8_t STATUS_RESET = 0x81;
// The readmes ask for the press at least 100 ms after the request: 12
// frames are 200 ms on either machine.
constexpr uint32_t RESET_DELAY_FRAMES = 12;

// The older sets' result byte: $F8 (sprite_hit_tests, pal_apu_tests), $F0
// (blargg_ppu_tests); 0 before a test, then the number of the step running,
// 1 once all passed. Once they have shown and beeped the result they stop
// for good in a JMP to itself, interrupts off: the byte is a result once
// the CPU stands in such a loop, no interrupt has come back to it (its
// address is nowhere in the stack page as a return address: a menu that
// waits in such a loop for its NMI to see a button is not stopped) and the
// RAM has stood still for STILL_FRAMES frame starts.
constexpr uint16_t STACK_PAGE = 0x0100;
constexpr uint16_t ZP_RESULT = 0xF8;
constexpr uint16_t ZP_RESULT_ALT = 0xF0;
constexpr uint8_t ZP_PASSED = 1;
constexpr uint32_t STILL_FRAMES = 10;
constexpr uint8_t OP_JMP_ABS = 0x4C;

// The bound without --frames, in console time (the machine's pace turns
// frames into it).
constexpr double BOUND_SECONDS = 60;

struct ChildRun {
  uint32_t stop_frame = 0;   // the bound: stop at the first frame start at or past it
  bool picture = false;      // --picture: no protocol, to the bound
  bool done = false;         // the verdict is in: stop at this frame start
  VerdictRecord record;
  // $6000 protocol
  bool signature = false;    // DE B0 61 seen at a frame start
  bool reset_due = false;    // a request seen, the press at reset_at
  uint32_t reset_at = 0;
  uint32_t last_reset = 0;   // frame of the last press
  bool status_moved = true;  // a status other than $81 seen since the last press
  // zero-page results
  std::vector<uint8_t> ram;  // the 2 KB of RAM at the last frame start
  uint32_t still = 0;        // frame starts it has stood still
  // output
  FILE* results = nullptr;       // the record: standard output as given
  FILE* loader_text = nullptr;   // what the loader prints, for its reason
  bool loading = false;
  bool written = false;
};
ChildRun run;

void Finish(Verdict v, int code, std::string text) {
  run.done = true;
  run.record.verdict = v;
  run.record.code = code;
  run.record.text = std::move(text);
}

std::string TextAt(const Machine& m, uint32_t addr) {
  std::string s;
  for (uint8_t ch; addr < TEXT_END && (ch = m.Peek(uint16_t(addr))) != 0; ++addr) s += char(ch);
  return s;
}

bool SignatureUp(const Machine& m) {
  for (int k = 0; k < 3; ++k)
    if (m.Peek(uint16_t(SIGNATURE_ADDR + k)) != SIGNATURE[k]) return false;
  return true;
}

void WatchStatus(Machine& m, uint32_t now) {
  const uint8_t status = m.Peek(STATUS_ADDR);
  if (status < STATUS_RUNNING) {
    Finish(status == 0 ? Verdict::Pass : Verdict::Fail, status, TextAt(m, TEXT_ADDR));
    return;
  }
  if (status != STATUS_RESET) {
    run.reset_due = false;
    run.status_moved = true;
    return;
  }
  // Right after a press the status still holds the request it served, until
  // the program writes it again: a request counts anew once the status has
  // moved, or a whole delay after the press (a program that asks again at
  // once, within a frame).
  if (!run.reset_due && (run.status_moved || now >= run.last_reset + RESET_DELAY_FRAMES)) {
    run.reset_due = true;
    run.reset_at = now + RESET_DELAY_FRAMES;
  }
  if (run.reset_due && now >= run.reset_at) {
    m.Reset();
    run.reset_due = false;
    run.last_reset = now;
    run.status_moved = false;
  }
}

// The CPU in a JMP to itself that no interrupt has returned to.
bool Halted(const Machine& m) {
  const uint16_t pc = m.Pc();
  if (m.Peek(pc) != OP_JMP_ABS || (m.Peek(uint16_t(pc + 1)) | m.Peek(uint16_t(pc + 2)) << 8) != pc) return false;
  for (uint16_t a = STACK_PAGE; a < STACK_PAGE + 0xFF; ++a)
    if (m.Peek(a) == (pc & 0xFF) && m.Peek(uint16_t(a + 1)) == pc >> 8) return false;
  return true;
}

void WatchZeroPage(Machine& m) {
  const MachineMemory ram = m.Memory(MachineRegion::Ram);
  if (!ram.data) return;
  if (run.ram.size() == ram.size && memcmp(run.ram.data(), ram.data, ram.size) == 0) {
    ++run.still;
  } else {
    run.ram.assign(ram.data, ram.data + ram.size);
    run.still = 0;
  }
  if (run.still < STILL_FRAMES || !Halted(m)) return;
  uint16_t at = ZP_RESULT;
  uint8_t code = m.Peek(at);
  if (code == 0) code = m.Peek(at = ZP_RESULT_ALT);
  if (code == 0) return;
  if (code == ZP_PASSED) {
    Finish(Verdict::Pass, 0, "");
    return;
  }
  char text[64];
  snprintf(text, sizeof text, "$%02X holds %u: the failing step", at, code);
  Finish(Verdict::Fail, code, text);
}

// At each frame start, before the machine reads its keys: the verdict, a
// reset press, or on; q stops the run as korvane-run's --frames does.
void AtFrameStart() {
  uint8_t* keys = Headless_Keys();
  memset(keys, 0, KEY_COUNT);
  Machine& m = ActiveMachine();
  const uint32_t now = m.FrameCount();
  if (!run.picture && !run.done) {
    if (SignatureUp(m)) {
      run.signature = true;
      WatchStatus(m, now);
    } else if (!run.signature) {
      WatchZeroPage(m);
    }
  }
  if (run.done || now >= run.stop_frame) keys[KEY_Q] = 1;
}

void WriteRecord() {
  if (run.written || !run.results) return;
  run.written = true;
  fputs(FormatRecord(run.record).c_str(), run.results);
  fflush(run.results);
}

// The loader's reason: its error message, else the last line it printed
// (a trainer, say).
std::string LoaderReason() {
  std::string why = LastErrorMsg();
  if (why.empty() && run.loader_text) {
    fflush(stdout);
    rewind(run.loader_text);
    std::string all, line;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, run.loader_text)) > 0;) all.append(buf, n);
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      std::string l = all.substr(start, end - start);
      if (l.find_first_not_of(" \t") != std::string::npos) line = l;
      start = end + 1;
    }
    why = line;
  }
  const size_t a = why.find_first_not_of(" \n"), b = why.find_last_not_of(" \n");
  return a == std::string::npos ? "the loader refused it" : why.substr(a, b - a + 1);
}

// A cartridge the loader refused: its record, and the child's end.
void RefusedAtExit() {
  if (!run.loading) return;
  run.loading = false;
  run.record.verdict = Verdict::Refused;
  run.record.text = LoaderReason();
  WriteRecord();
  fflush(nullptr);
  _exit(0);
}

void Escape(std::string& out, const std::string& text) {
  for (unsigned char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c < 0x20 || c >= 0x7F) {
      char t[5];
      snprintf(t, sizeof t, "\\x%02X", c);
      out += t;
    } else {
      out += char(c);
    }
  }
}

bool Unescape(const std::string& in, std::string& out) {
  out.clear();
  for (size_t k = 0; k < in.size(); ++k) {
    if (in[k] != '\\') {
      out += in[k];
      continue;
    }
    if (++k >= in.size()) return false;
    if (in[k] == '\\') out += '\\';
    else if (in[k] == 'n') out += '\n';
    else if (in[k] == 'x' && k + 2 < in.size() && isxdigit(static_cast<unsigned char>(in[k + 1])) &&
             isxdigit(static_cast<unsigned char>(in[k + 2]))) {
      out += char(strtoul(in.substr(k + 1, 2).c_str(), nullptr, 16));
      k += 2;
    } else {
      return false;
    }
  }
  return true;
}

bool ReadCount(const char* text, uint32_t& out) {
  char* end;
  const unsigned long long v = strtoull(text, &end, 10);
  if (*text < '0' || *text > '9' || *end || v > 0xFFFFFFFFull) return false;
  out = uint32_t(v);
  return true;
}

[[noreturn]] void ChildUsage(const std::string& why) {
  fflush(stdout);
  fprintf(stderr,
          "korvane-run: %s\nusage (internal, for --suite): korvane-run --suite-child ROM [--frames N] [--picture] "
          "[machine options]\n",
          why.c_str());
  exit(EXIT_USAGE);
}

}  // namespace

const char* VerdictName(Verdict v) {
  switch (v) {
    case Verdict::Pass: return "PASS";
    case Verdict::Fail: return "FAIL";
    case Verdict::Timeout: return "TIMEOUT";
    case Verdict::Refused: return "REFUSED";
    case Verdict::NoVerdict: return "NO VERDICT";
  }
  return "NO VERDICT";
}

std::string FormatRecord(const VerdictRecord& r) {
  char line[160];
  snprintf(line, sizeof line, "verdict %s\ncode %d\nframes %u\nseconds %.3f\nhash %08X\ntext ", VerdictName(r.verdict),
           r.code, r.frames, r.seconds, r.hash);
  std::string out = line;
  Escape(out, r.text);
  out += "\n";
  return out;
}

bool ParseRecord(const std::string& text, VerdictRecord& out) {
  out = {};
  bool verdict = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;  // cut short
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    uint32_t n;
    if (key == "verdict") {
      verdict = true;
      if (value == "PASS") out.verdict = Verdict::Pass;
      else if (value == "FAIL") out.verdict = Verdict::Fail;
      else if (value == "TIMEOUT") out.verdict = Verdict::Timeout;
      else if (value == "REFUSED") out.verdict = Verdict::Refused;
      else if (value == "NO VERDICT") out.verdict = Verdict::NoVerdict;
      else return false;
    } else if (key == "code") {
      if (!ReadCount(value.c_str(), n) || n > 0xFF) return false;
      out.code = int(n);
    } else if (key == "frames") {
      if (!ReadCount(value.c_str(), out.frames)) return false;
    } else if (key == "seconds") {
      char* e;
      out.seconds = strtod(value.c_str(), &e);
      if (e == value.c_str() || *e || !(out.seconds >= 0)) return false;
    } else if (key == "hash") {
      char* e;
      const unsigned long h = strtoul(value.c_str(), &e, 16);
      if (value.size() != 8 || *e) return false;
      out.hash = uint32_t(h);
    } else if (key == "text") {
      if (!Unescape(value, out.text)) return false;
    } else {
      return false;
    }
  }
  return verdict;
}

int SuiteChild(int argc, char** argv) {
  if (argc < 3) ChildUsage("--suite-child needs a cartridge");
  SetOptionDefaults();
  const char* rom = argv[2];
  bool frames_given = false;
  for (int i = 3; i < argc; ++i) {
    if (ParseEmulatorOption(argc, argv, i)) continue;
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) {
      if (!ReadCount(argv[++i], run.stop_frame)) ChildUsage("--frames takes a count");
      frames_given = true;
    } else if (a == "--picture") {
      run.picture = true;
    } else {
      ChildUsage("unknown option " + a);
    }
  }
  FixOptions();
  if (run.picture && !frames_given) ChildUsage("--picture needs --frames");

  // The record keeps standard output; the loader prints to a side file
  // (its reason, when it refuses the cartridge), the machine to nowhere.
  fflush(stdout);
  const int keep = dup(STDOUT_FILENO);
  run.results = keep >= 0 ? fdopen(keep, "w") : nullptr;
  if (!run.results) ChildUsage("cannot duplicate standard output");
  run.loader_text = tmpfile();
  if (run.loader_text) dup2(fileno(run.loader_text), STDOUT_FILENO);
  run.loading = true;
  std::string missing;
  const LoadStatus load = SetRomPath(rom) ? LoadCartridge(missing) : LoadStatus::Refused;
  if (load == LoadStatus::Missing) PrintError(missing);
  if (load != LoadStatus::Loaded) RefusedAtExit();  // writes the record and ends
  OpenDevices();
  run.loading = false;
  fflush(stdout);
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
  }

  Machine& machine = ActiveMachine();
  const double fps = machine.Info().pace.Fps();
  if (!frames_given) run.stop_frame = uint32_t(std::ceil(BOUND_SECONDS * fps));
  Headless_FrameHook = AtFrameStart;
  RunMachine(machine, nullptr);
  Headless_FrameHook = nullptr;
  fflush(stdout);

  const uint32_t frames = machine.FrameCount();
  if (!run.done && !run.picture) {
    char why[96];
    if (run.signature) {
      snprintf(why, sizeof why, "still running at frame %u ($6000 = $%02X)", frames, machine.Peek(STATUS_ADDR));
      std::string text = why;
      const std::string so_far = TextAt(machine, TEXT_ADDR);
      if (!so_far.empty()) text += "\n" + so_far;
      Finish(Verdict::Timeout, 0, text);
    } else {
      snprintf(why, sizeof why, "no result by frame %u (no $6000 signature, no zero-page result)", frames);
      Finish(Verdict::NoVerdict, 0, why);
    }
  }
  run.record.frames = frames;
  run.record.seconds = frames / fps;
  run.record.hash = ShownFrameHash();
  WriteRecord();
  Close_ROM(&Vnes);
  fclose(run.results);
  run.results = nullptr;
  return 0;
}
