// Input scripts and recordings: reader, player and recorder.
#include "program/script.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr unsigned PAD_MAX = 0xFF;
constexpr int SLOT_FIRST = 1, SLOT_LAST = 9;
constexpr char CRC_TAG[] = "cartridge-crc32:";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The words of one line, up to its comment.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t end = line.find('#');
  if (end == std::string::npos) end = line.size();
  size_t i = 0;
  while (i < end) {
    while (i < end && IsSpace(line[i])) ++i;
    size_t start = i;
    while (i < end && !IsSpace(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool ParseDecimal(const std::string& w, uint32_t& out) {
  if (w.empty() || w.size() > 10) return false;
  uint64_t v = 0;
  for (char c : w) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > UINT32_MAX) return false;
  out = uint32_t(v);
  return true;
}

bool IsHex(const std::string& w) {
  if (w.empty()) return false;
  for (char c : w)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

unsigned long HexValue(const std::string& w) {
  // Past 8 digits the value only matters as "above FF".
  return w.size() > 8 ? PAD_MAX + 1ul : strtoul(w.c_str(), nullptr, 16);
}

const char* OpName(ScriptOp op) {
  switch (op) {
    case ScriptOp::Save: return "save";
    case ScriptOp::Load: return "load";
    case ScriptOp::End: return "end";
    case ScriptOp::Reset: return "reset";
    default: return "pads";
  }
}

// One non-blank line; false with the reason.
bool ParseLine(const std::vector<std::string>& w, ScriptLine& out, std::string& why) {
  if (!ParseDecimal(w[0], out.frame)) {
    why = "\"" + w[0] + "\" is not a frame number";
    return false;
  }
  if (w.size() < 2) {
    why = "expected \"FRAME PAD1 PAD2\", \"FRAME save N\", \"FRAME load N\", \"FRAME reset\" or \"FRAME end\"";
    return false;
  }
  const std::string& word = w[1];
  size_t want;
  if (word == "end" || word == "reset") {
    out.op = word == "end" ? ScriptOp::End : ScriptOp::Reset;
    want = 2;
  } else if (word == "save" || word == "load") {
    out.op = word == "save" ? ScriptOp::Save : ScriptOp::Load;
    want = 3;
    if (w.size() < 3) {
      why = word + " needs a slot number (1 to 9)";
      return false;
    }
    uint32_t slot;
    if (!ParseDecimal(w[2], slot) || slot < SLOT_FIRST || slot > SLOT_LAST) {
      why = "slot \"" + w[2] + "\" is not 1 to 9";
      return false;
    }
    out.slot = uint8_t(slot);
  } else if (IsHex(word)) {
    out.op = ScriptOp::Pads;
    want = 3;
    if (w.size() < 3) {
      why = "expected \"FRAME PAD1 PAD2\": PAD2 is missing";
      return false;
    }
    for (int k = 1; k <= 2; ++k) {
      if (!IsHex(w[k])) {
        why = "mask \"" + w[k] + "\" is not hexadecimal";
        return false;
      }
      if (HexValue(w[k]) > PAD_MAX) {
        why = "mask " + w[k] + " is above FF";
        return false;
      }
    }
    out.pad1 = uint8_t(HexValue(w[1]));
    out.pad2 = uint8_t(HexValue(w[2]));
  } else {
    why = "unknown word \"" + word + "\" (expected a mask, save, load, reset or end)";
    return false;
  }
  if (w.size() > want) {
    why = "unexpected \"" + w[want] + "\" after the " + OpName(out.op) + " line";
    return false;
  }
  return true;
}

}  // namespace

bool Script_Parse(const std::string& text, const char* name, std::vector<ScriptLine>& out,
                  std::string& error) {
  out.clear();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = std::string(name) + ":" + std::to_string(number) + ": " + why;
      out.clear();
      return false;
    };
    if (!out.empty() && out.back().op == ScriptOp::End)
      return fail("nothing may follow the end line (line " + std::to_string(out.back().line) + ")");
    ScriptLine l{};
    l.line = number;
    std::string why;
    if (!ParseLine(words, l, why)) return fail(why);
    // Only a load moves the counter back.
    if (!out.empty() && out.back().op != ScriptOp::Load && l.frame < out.back().frame)
      return fail("frame " + std::to_string(l.frame) + " comes before frame " + std::to_string(out.back().frame) +
                  " of line " + std::to_string(out.back().line));
    out.push_back(l);
  }
  return true;
}

bool Script_Read(const char* path, std::vector<ScriptLine>& out, std::string& error, std::string* text_out) {
  // A directory opens as a stream that reads nothing; pipes are welcome.
  struct stat st;
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    error = std::string(path) + ": " + strerror(EISDIR);
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = std::string(path) + ": " + strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << f.rdbuf();
  if (f.bad()) {
    error = std::string(path) + ": read error";
    return false;
  }
  if (text_out) *text_out = text.str();
  return Script_Parse(text.str(), path, out, error);
}

namespace {

// The replay comment's command after "replay:", or false without one.
bool ReplayCommand(const std::string& text, std::string& out) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t i = 0;
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (line.compare(i, 1, "#") != 0) continue;
    ++i;
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (line.compare(i, 7, "replay:") != 0) continue;
    out = line.substr(i + 7);
    return true;
  }
  return false;
}

// Shell words as the recorder quotes them: plain, or in single quotes
// with '\'' for a quote.
std::vector<std::string> ShellWords(const std::string& cmd) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < cmd.size()) {
    while (i < cmd.size() && IsSpace(cmd[i])) ++i;
    if (i == cmd.size()) break;
    std::string w;
    while (i < cmd.size() && !IsSpace(cmd[i])) {
      if (cmd[i] == '\'') {
        const size_t close = cmd.find('\'', i + 1);
        if (close == std::string::npos) return words;  // unbalanced: not ours
        w.append(cmd, i + 1, close - i - 1);
        i = close + 1;
      } else if (cmd[i] == '\\' && i + 1 < cmd.size()) {
        w += cmd[i + 1];
        i += 2;
      } else {
        w += cmd[i++];
      }
    }
    words.push_back(w);
  }
  return words;
}

}  // namespace

ScriptMachine Script_MadeOn(const std::string& text) {
  std::string cmd;
  if (!ReplayCommand(text, cmd)) return ScriptMachine::Unnamed;
  for (const std::string& w : Words(cmd))
    if (w == "-accurate") return ScriptMachine::Accurate;
  return ScriptMachine::Scanline;
}

bool Script_Region(const std::string& text, std::string& region) {
  std::string cmd;
  if (!ReplayCommand(text, cmd)) return false;
  region.clear();
  const std::vector<std::string> words = Words(cmd);
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == "-region") region = words[i + 1] == "ntsc" ? "" : words[i + 1];
  return true;
}

namespace {
const char* RegionName(const std::string& region) {
  return region.empty() ? "NTSC" : region == "pal" ? "PAL" : region == "dendy" ? "Dendy" : region.c_str();
}
}  // namespace

std::string Script_RegionRefusal(const std::string& made_on, const char* running) {
  if (made_on == running) return "";
  return std::string("a recording made on the ") + RegionName(made_on) + " console (this one is " +
         RegionName(running) + ")";
}

bool Script_OfOtherMachine(const std::string& text, const char* option) {
  const ScriptMachine m = Script_MadeOn(text);
  if (m == ScriptMachine::Unnamed) return false;
  return strcmp(m == ScriptMachine::Accurate ? "-accurate" : "", option) != 0;
}

bool Script_OfOtherMachine(const std::string& text, bool accurate) {
  return Script_OfOtherMachine(text, accurate ? "-accurate" : "");
}

std::string Script_StartBattery(const std::string& text) {
  std::string cmd;
  if (!ReplayCommand(text, cmd)) return "";
  const std::vector<std::string> words = ShellWords(cmd);
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == "--srm-in") return words[i + 1];
  return "";
}

std::vector<std::string> Script_Cheats(const std::string& text) {
  std::string cmd;
  std::vector<std::string> codes;
  if (!ReplayCommand(text, cmd)) return codes;
  const std::vector<std::string> words = ShellWords(cmd);
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == "-cheat") codes.push_back(words[++i]);
  return codes;
}

void Script_Play(ScriptPlayer& p, const std::vector<ScriptLine>& lines) {
  p.lines = &lines;
  p.next = 0;
  p.pad1 = p.pad2 = 0;
}

const ScriptLine* Script_Next(ScriptPlayer& p, uint32_t frame) {
  if (!p.lines || p.next >= p.lines->size()) return nullptr;
  const ScriptLine& l = (*p.lines)[p.next];
  if (l.frame > frame) return nullptr;
  ++p.next;
  if (l.op == ScriptOp::Pads) {
    p.pad1 = l.pad1;
    p.pad2 = l.pad2;
  }
  return &l;
}

bool Script_Done(const ScriptPlayer& p) { return !p.lines || p.next >= p.lines->size(); }

namespace {

void Emit(ScriptRecorder& r, const std::string& line) {
  if (!r.file) return;
  if (fputs(line.c_str(), r.file) < 0 || fflush(r.file) != 0) r.failed = true;
}

// Text of a comment line: a line break in it (a file name may hold one)
// would start a line of the script.
std::string OneLine(const char* text) {
  std::string s = text;
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

bool Script_RecordStart(ScriptRecorder& r, const char* path, const char* cartridge) {
  r = ScriptRecorder{};
  std::string why;
  if (!OutFile_Open(r.out, path, why)) return false;
  r.file = r.out.file;
  Emit(r, "# korvane recording" + (cartridge ? " of " + OneLine(cartridge) : std::string()) +
              ": FRAME PAD1 PAD2 | FRAME save N | FRAME load N | FRAME end\n");
  uint32_t crc;
  if (cartridge && Script_FileCrc(cartridge, crc)) {
    char line[40];
    snprintf(line, sizeof line, "# %s %08X\n", CRC_TAG, crc);
    Emit(r, line);
  }
  return true;
}

bool Script_RecordPlace(ScriptRecorder& r) {
  std::string why;
  if (!r.file) return false;
  const int saved = errno;
  if (OutFile_Place(r.out, why)) return true;
  errno = r.out.error ? r.out.error : saved;
  return false;
}

void Script_RecordComment(ScriptRecorder& r, const char* text) { Emit(r, "# " + OneLine(text) + "\n"); }

void Script_RecordPads(ScriptRecorder& r, uint32_t frame, uint8_t pad1, uint8_t pad2) {
  // After a load the counter may go back: the repeat counts from there.
  if (frame < r.pads_frame) r.pads_frame = frame;
  if (pad1 == r.pad1 && pad2 == r.pad2 && frame - r.pads_frame < SCRIPT_PADS_REPEAT) return;
  r.pads_frame = frame;
  r.pad1 = pad1;
  r.pad2 = pad2;
  char masks[8];
  snprintf(masks, sizeof masks, " %02X %02X\n", pad1, pad2);
  Emit(r, std::to_string(frame) + masks);
}

void Script_RecordSlot(ScriptRecorder& r, uint32_t frame, bool save, int slot) {
  if (slot < SLOT_FIRST || slot > SLOT_LAST) return;
  Emit(r, std::to_string(frame) + (save ? " save " : " load ") + std::to_string(slot) + "\n");
}

void Script_RecordReset(ScriptRecorder& r, uint32_t frame) { Emit(r, std::to_string(frame) + " reset\n"); }

bool Script_RecordEnd(ScriptRecorder& r, uint32_t frame) {
  if (!r.file) return false;
  Emit(r, std::to_string(frame) + " end\n");
  std::string why;
  bool ok = OutFile_Close(r.out, why) && !r.failed;
  r.file = nullptr;
  return ok;
}

namespace {

uint32_t Crc32(uint32_t crc, const uint8_t* p, size_t n) {
  constexpr uint32_t POLY = 0xEDB88320;  // zlib's, reflected
  crc = ~crc;
  while (n--) {
    crc ^= *p++;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (POLY & (0u - (crc & 1)));
  }
  return ~crc;
}

}  // namespace

bool Script_FileCrc(const char* path, uint32_t& crc) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  crc = 0;
  uint8_t buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) crc = Crc32(crc, buf, n);
  const bool ok = !ferror(f);
  fclose(f);
  return ok;
}

bool Script_CartridgeCrc(const std::string& text, uint32_t& crc) {
  std::istringstream in(text);
  std::string line;
  const std::string tag = std::string("# ") + CRC_TAG + " ";
  while (std::getline(in, line)) {
    if (line.compare(0, tag.size(), tag) != 0) continue;
    const std::string hex = line.substr(tag.size(), 8);
    if (hex.size() != 8 || !IsHex(hex)) return false;
    crc = uint32_t(strtoul(hex.c_str(), nullptr, 16));
    return true;
  }
  return false;
}
