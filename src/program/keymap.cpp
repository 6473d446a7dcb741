// The key map: the key name table, the built-in keys, the reader and the
// writer of key files.
#include "program/keymap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Names in Key order, as SDL names the keys (letters upper case).
constexpr const char* KEY_NAMES[] = {
    "",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Keypad 0", "Keypad 1", "Keypad 2", "Keypad 3", "Keypad 4",
    "Keypad 5", "Keypad 6", "Keypad 7", "Keypad 8", "Keypad 9",
    "Keypad .", "Keypad +", "Keypad -", "Keypad *", "Keypad /", "Keypad Enter",
    "Return", "Escape", "Backspace", "Tab", "Space", "Up", "Down", "Left", "Right",
    "Left Shift", "Right Shift", "Left Ctrl", "Right Ctrl", "Left Alt", "Right Alt",
    "Insert", "Delete", "Home", "End", "PageUp", "PageDown", "CapsLock",
    "-", "=", "[", "]", "\\", ";", "'", "`", ",", ".", "/",
};
static_assert(std::size(KEY_NAMES) == KEYMAP_KEY_COUNT);

constexpr const char* ACTION_NAMES[] = {
    "p1.a", "p1.b", "p1.select", "p1.start", "p1.up", "p1.down", "p1.left", "p1.right",
    "p2.a", "p2.b", "p2.select", "p2.start", "p2.up", "p2.down", "p2.left", "p2.right",
    "quit", "pause", "fastforward", "rewind", "reset", "screenshot", "fullscreen", "mute", "advance",
};
static_assert(std::size(ACTION_NAMES) == ACTION_COUNT);

// The prefixes in the order the writer puts them.
struct Prefix {
  const char* text;
  uint8_t mod;
};
constexpr Prefix PREFIXES[] = {{"ctrl+", KEYMOD_CTRL}, {"alt+", KEYMOD_ALT}, {"shift+", KEYMOD_SHIFT}};

constexpr size_t KEYFILE_MAX = 1 << 20;
// A name quoted in a message is cut here, so a garbage line stays readable.
constexpr size_t QUOTE_MAX = 40;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool StartsWithText(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string Quoted(std::string_view s) {
  std::string q = "'";
  q.append(s.substr(0, QUOTE_MAX));
  if (s.size() > QUOTE_MAX) q += "...";
  return q + "'";
}

Action ActionFromName(std::string_view name) {
  for (size_t a = 0; a < ACTION_COUNT; ++a)
    if (SameText(name, ACTION_NAMES[a])) return Action(a);
  return Action::None;
}

std::string ChordText(KeyChord c) {
  std::string s;
  for (const Prefix& p : PREFIXES)
    if (c.mods & p.mod) s += p.text;
  return s + KeyName(c.key);
}

bool IsSlotKey(Key k) { return k >= Key::F1 && k <= Key::F9; }

// One line's keys after '=': chords separated by commas. A key name's first
// character always belongs to it, so "," and "ctrl+," name the comma key.
bool ParseKeys(std::string_view list, std::vector<KeyChord>& out, std::string& reason) {
  size_t i = 0;
  auto skip_blanks = [&] {
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t')) ++i;
  };
  skip_blanks();
  if (i == list.size()) return true;  // no key: the action is unbound
  for (;;) {
    KeyChord chord{Key::None, 0};
    for (bool more = true; more;) {
      more = false;
      for (const Prefix& p : PREFIXES)
        if (StartsWithText(list.substr(i), p.text)) {
          chord.mods |= p.mod;
          i += strlen(p.text);
          more = true;
        }
    }
    const size_t start = i;
    if (i < list.size()) ++i;
    while (i < list.size() && list[i] != ',') ++i;
    const std::string_view name = Trim(list.substr(start, i - start));
    if (name.empty()) {
      reason = "missing key name";
      return false;
    }
    chord.key = KeyFromName(name);
    if (chord.key == Key::None) {
      reason = "unknown key " + Quoted(name);
      return false;
    }
    if (IsSlotKey(chord.key)) {
      reason = std::string(KeyName(chord.key)) + " is a slot key (F1-F9 load, Shift+F1-F9 save)";
      return false;
    }
    for (const KeyChord& had : out)
      if (had == chord) {
        reason = "key " + ChordText(chord) + " is listed twice";
        return false;
      }
    out.push_back(chord);
    if (i == list.size()) return true;
    ++i;  // the comma
    skip_blanks();
    if (i == list.size()) {
      reason = "missing key name after ','";
      return false;
    }
  }
}

}  // namespace

const char* KeyName(Key key) { return size_t(key) < KEYMAP_KEY_COUNT ? KEY_NAMES[size_t(key)] : ""; }

Key KeyFromName(std::string_view name) {
  if (name.empty()) return Key::None;
  for (size_t k = 1; k < KEYMAP_KEY_COUNT; ++k)
    if (SameText(name, KEY_NAMES[k])) return Key(k);
  return Key::None;
}

const char* ActionName(Action a) { return size_t(a) < ACTION_COUNT ? ACTION_NAMES[size_t(a)] : ""; }

Action Keymap::Pressed(Key key, uint8_t mods) const {
  Action plain = Action::None;
  for (size_t a = 0; a < ACTION_COUNT; ++a)
    for (const KeyChord& c : keys[a]) {
      if (c.key != key) continue;
      if (c.mods == mods) return Action(a);
      if (c.mods == 0) plain = Action(a);
    }
  return plain;
}

bool Keymap::Held(Action a, const uint8_t* down, uint8_t mods) const {
  if (size_t(a) >= ACTION_COUNT) return false;
  for (const KeyChord& c : keys[size_t(a)])
    if (size_t(c.key) < KEYMAP_KEY_COUNT && down[size_t(c.key)] && (c.mods & ~mods) == 0) return true;
  return false;
}

uint8_t Keymap::PadMask(int player, const uint8_t* down, uint8_t mods) const {
  const size_t first = player == 0 ? size_t(Action::P1A) : size_t(Action::P2A);
  uint8_t mask = 0;
  for (int b = 0; b < 8; ++b)
    if (Held(Action(first + b), down, mods)) mask |= uint8_t(1u << b);
  return mask;
}

int SlotKey(Key key, uint8_t mods, bool& save) {
  if (!IsSlotKey(key)) return 0;
  save = (mods & KEYMOD_SHIFT) != 0;
  return int(key) - int(Key::F1) + 1;
}

Keymap DefaultKeymap() {
  Keymap m;
  auto bind = [&m](Action a, std::initializer_list<KeyChord> chords) { m.keys[size_t(a)] = chords; };
  const Key p1[8] = {Key::O, Key::I, Key::K, Key::L, Key::S, Key::X, Key::W, Key::C};
  const Key p2[8] = {Key::Keypad7, Key::Keypad9, Key::Keypad1, Key::Keypad2,
                     Key::Keypad8, Key::Keypad5, Key::Keypad4, Key::Keypad6};
  for (int b = 0; b < 8; ++b) {
    bind(Action(size_t(Action::P1A) + b), {{p1[b], 0}});
    bind(Action(size_t(Action::P2A) + b), {{p2[b], 0}});
  }
  bind(Action::Quit, {{Key::Q, 0}});
  bind(Action::Pause, {{Key::P, 0}});
  bind(Action::FastForward, {{Key::Tab, 0}});
  bind(Action::Rewind, {{Key::Backspace, 0}});
  bind(Action::Reset, {{Key::R, KEYMOD_CTRL}});
  bind(Action::Screenshot, {{Key::F12, 0}});
  bind(Action::Fullscreen, {{Key::F11, 0}, {Key::Return, KEYMOD_ALT}});
  bind(Action::Mute, {{Key::M, 0}});
  bind(Action::Advance, {{Key::Period, 0}});
  return m;
}

bool ParseKeymap(std::string_view text, const char* file, Keymap& out, std::string& error) {
  Keymap map = DefaultKeymap();
  // The line that set each action (0: still the default).
  std::array<int, ACTION_COUNT> set_on{};
  auto fail = [&](int line, const std::string& reason) {
    error = std::string(file) + ":" + std::to_string(line) + ": " + reason;
    return false;
  };
  int line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    const size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail(line_no, "expected ACTION = KEY[, KEY...]");
    const std::string_view name = Trim(line.substr(0, eq));
    if (name.empty()) return fail(line_no, "missing action before '='");
    const Action a = ActionFromName(name);
    if (a == Action::None) return fail(line_no, "unknown action " + Quoted(name));
    if (set_on[size_t(a)])
      return fail(line_no, std::string(ActionName(a)) + " is already set on line " +
                               std::to_string(set_on[size_t(a)]));
    std::vector<KeyChord> chords;
    std::string reason;
    if (!ParseKeys(line.substr(eq + 1), chords, reason)) return fail(line_no, reason);
    map.keys[size_t(a)] = std::move(chords);
    set_on[size_t(a)] = line_no;
  }
  // A chord on two actions, once every line has had its say (a file may
  // take a key from one default action and give that action another key
  // further down). Reported at the later of the two lines.
  int first_line = 0;
  std::string first_reason;
  for (size_t a = 0; a < ACTION_COUNT; ++a)
    for (const KeyChord& c : map.keys[a])
      for (size_t b = a + 1; b < ACTION_COUNT; ++b)
        for (const KeyChord& d : map.keys[b]) {
          if (c != d) continue;
          // The later line, and the other action with where it was set.
          const bool b_later = set_on[b] >= set_on[a];
          const size_t here = b_later ? b : a, there = b_later ? a : b;
          const int line = set_on[here];
          if (first_line && line >= first_line) continue;
          first_line = line;
          first_reason = "key " + ChordText(c) + " is bound to both " + ActionName(Action(here)) + " and " +
                         ActionName(Action(there)) +
                         (set_on[there] ? " (line " + std::to_string(set_on[there]) + ")" : " (default)");
        }
  if (first_line) return fail(first_line, first_reason);
  out = std::move(map);
  return true;
}

bool ReadKeymap(const char* path, Keymap& out, std::string& error) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    error = std::string(path) + ": " + strerror(errno);
    return false;
  }
  std::string text;
  char buf[4096];
  size_t n;
  while (text.size() <= KEYFILE_MAX && (n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool bad = ferror(f) != 0;
  const int err = errno;
  fclose(f);
  if (bad) {
    error = std::string(path) + ": " + strerror(err);
    return false;
  }
  if (text.size() > KEYFILE_MAX) {
    error = std::string(path) + ": larger than 1 MB, not a key file";
    return false;
  }
  return ParseKeymap(text, path, out, error);
}

std::string WriteKeymap(const Keymap& map) {
  std::string s =
      "# Korvane keys: ACTION = KEY[, KEY...], where KEY is a key name (any case),\n"
      "# after ctrl+, alt+ or shift+ if need be; nothing after '=' unbinds the action.\n"
      "# F1-F9 (load slot) and Shift+F1-F9 (save slot) are fixed.\n";
  for (size_t a = 0; a < ACTION_COUNT; ++a) {
    std::string line = ActionName(Action(a));
    line.resize(12, ' ');
    line += '=';
    for (size_t i = 0; i < map.keys[a].size(); ++i) {
      // Appended piece by piece: a temporary from operator+ draws a false
      // -Wstringop-overflow from GCC 12 under link-time optimisation.
      line.append(i ? ", " : " ");
      line.append(ChordText(map.keys[a][i]));
    }
    s += line + '\n';
  }
  return s;
}
