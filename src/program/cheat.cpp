// Cheat codes: the Game Genie's letters and the raw hexadecimal forms.
#include "program/cheat.h"

#include <algorithm>
#include <cctype>
#include <cstring>

CheatCodes StartupCheats;

bool AddStartupCheat(const char* code, std::string& why) { return AddCheatCode(StartupCheats, code, why); }
const CheatList& StartupCheatList() { return StartupCheats.list; }

namespace {

// The letters stand for the 16 nibble values in this order.
constexpr char GG_LETTERS[] = "APZLGITYEOXUKSVN";

// Where each bit of the letters goes, letter by letter from bit 3 down to
// bit 0: value bits 1-8 (1 the highest), address bits A-O (A the highest of
// the 15 below $8000), compare bits a-h (a the highest); '-' is the
// length bit (set in an 8-letter code), which carries no data.
constexpr char GG_MAP6[] = "1678" "H234" "-IJK" "LABC" "DMNO" "5EFG";
constexpr char GG_MAP8[] = "1678" "H234" "-IJK" "LABC" "DMNO" "eEFG" "afgh" "5bcd";
constexpr uint16_t GG_BASE = 0x8000;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Hex(const std::string& s, size_t at, size_t n, unsigned& v) {
  v = 0;
  for (size_t i = at; i < at + n; ++i) {
    const int d = HexDigit(s[i]);
    if (d < 0) return false;
    v = v << 4 | unsigned(d);
  }
  return true;
}

bool GameGenie(const std::string& code, MachineCheat& out, std::string& why) {
  const bool eight = code.size() == 8;
  const char* map = eight ? GG_MAP8 : GG_MAP6;
  unsigned value = 0, address = 0, compare = 0;
  bool length_bit = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char* at = strchr(GG_LETTERS, toupper(static_cast<unsigned char>(code[i])));
    if (!at || !*at) {
      why = std::string("'") + code[i] + "' is not one of the code letters " + GG_LETTERS;
      return false;
    }
    const unsigned nibble = unsigned(at - GG_LETTERS);
    for (int b = 0; b < 4; ++b) {
      const bool bit = (nibble >> (3 - b)) & 1;
      const char m = map[i * 4 + size_t(b)];
      if (m == '-') length_bit = bit;
      else if (m >= '1' && m <= '8') value |= unsigned(bit) << ('8' - m);
      else if (m >= 'A' && m <= 'O') address |= unsigned(bit) << ('O' - m);
      else compare |= unsigned(bit) << ('h' - m);
    }
  }
  // The third letter says how long the code is: one of the second group
  // (E-N) for 8 letters, of the first (A-Y) for 6.
  if (length_bit != eight) {
    why = std::string("its third letter marks ") + (eight ? "a 6" : "an 8") + "-letter code";
    return false;
  }
  out = {uint16_t(GG_BASE | address), uint8_t(value), uint8_t(compare), eight};
  return true;
}

}  // namespace

bool ParseCheat(const std::string& code, MachineCheat& out, std::string& why) {
  if (code.find(':') != std::string::npos) {
    // AAAA:VV or AAAA?CC:VV
    const bool compared = code.size() == 10;
    unsigned a = 0, v = 0, c = 0;
    const bool shape = compared ? code[4] == '?' && code[7] == ':' : code.size() == 7 && code[4] == ':';
    if (!shape) {
      why = "a raw code is AAAA:VV or AAAA?CC:VV (hexadecimal)";
      return false;
    }
    if (!Hex(code, 0, 4, a) || (compared && !Hex(code, 5, 2, c)) || !Hex(code, compared ? 8 : 5, 2, v)) {
      why = "a raw code's address, compare and value are hexadecimal digits";
      return false;
    }
    out = {uint16_t(a), uint8_t(v), uint8_t(c), compared};
    return true;
  }
  if (code.size() != 6 && code.size() != 8) {
    why = code.empty() ? "the code is empty"
                       : "a Game Genie code has 6 or 8 letters, a raw code is AAAA:VV or AAAA?CC:VV";
    return false;
  }
  return GameGenie(code, out, why);
}

std::vector<std::string> SplitCheatCodes(const std::string& joined) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t plus = joined.find('+', from);
    std::string part = joined.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
    part.erase(std::remove_if(part.begin(), part.end(), [](unsigned char c) { return isspace(c); }), part.end());
    if (!part.empty()) out.push_back(part);
    if (plus == std::string::npos) return out;
    from = plus + 1;
  }
}

bool AddCheatCode(CheatCodes& cheats, const std::string& code, std::string& why) {
  MachineCheat c;
  if (!ParseCheat(code, c, why)) {
    why = code + ": " + why;
    return false;
  }
  if (std::find(cheats.codes.begin(), cheats.codes.end(), code) != cheats.codes.end()) return true;
  if (cheats.list.size() >= CHEATS_MAX) {
    why = code + ": more than " + std::to_string(CHEATS_MAX) + " cheats";
    return false;
  }
  cheats.codes.push_back(code);
  cheats.list.push_back(c);
  return true;
}
