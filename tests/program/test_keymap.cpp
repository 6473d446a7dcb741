// Key files: the reader's verdict on good and bad lines, the conflicts
// between actions, the built-in keys, and the writer's round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/keymap.h"
#include "support.h"

namespace {

std::vector<KeyChord> Keys(const Keymap& m, Action a) { return m.keys[size_t(a)]; }

TEST(Keymap, GoodLines) {
  struct Case {
    const char* text;
    Action action;
    std::vector<KeyChord> keys;
  };
  const Case cases[] = {
      {"p1.a = Space", Action::P1A, {{Key::Space, 0}}},
      {"  P1.A=o  # comment", Action::P1A, {{Key::O, 0}}},
      {"p2.up = keypad 8, LEFT SHIFT", Action::P2Up, {{Key::Keypad8, 0}, {Key::LeftShift, 0}}},
      {"reset = CTRL+Shift+r", Action::Reset, {{Key::R, KEYMOD_CTRL | KEYMOD_SHIFT}}},
      {"fullscreen = alt+Return, F10", Action::Fullscreen, {{Key::Return, KEYMOD_ALT}, {Key::F10, 0}}},
      // A key name's first character is the key, even a comma or '='.
      {"advance = ,", Action::Advance, {{Key::Comma, 0}}},
      {"advance = =, ctrl+,, Keypad +", Action::Advance,
       {{Key::Equals, 0}, {Key::Comma, KEYMOD_CTRL}, {Key::KeypadPlus, 0}}},
      {"mute =", Action::Mute, {}},
      {"screenshot = F12\r", Action::Screenshot, {{Key::F12, 0}}},
      // R alone is free: the default reset is Ctrl+R.
      {"p1.b = R", Action::P1B, {{Key::R, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Keymap m;
    std::string error;
    ASSERT_TRUE(ParseKeymap(std::string("\n# keys\n") + c.text + "\n", "keys.txt", m, error)) << error;
    EXPECT_EQ(Keys(m, c.action), c.keys);
    // Everything else keeps its built-in keys.
    Keymap expect = DefaultKeymap();
    expect.keys[size_t(c.action)] = c.keys;
    EXPECT_EQ(m, expect);
  }
}

TEST(Keymap, BadLinesNameFileLineAndReason) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"p1.a O", "keys.txt:1: expected ACTION = KEY[, KEY...]"},
      {"= O", "keys.txt:1: missing action before '='"},
      {"p3.a = O", "keys.txt:1: unknown action 'p3.a'"},
      {"p1.a = Foo", "keys.txt:1: unknown key 'Foo'"},
      {"p1.a = meta+X", "keys.txt:1: unknown key 'meta+X'"},
      {"p1.a = O,", "keys.txt:1: missing key name after ','"},
      {"p1.a = ctrl+", "keys.txt:1: missing key name"},
      {"quit = F3", "keys.txt:1: F3 is a slot key (F1-F9 load, Shift+F1-F9 save)"},
      {"quit = shift+F9", "keys.txt:1: F9 is a slot key (F1-F9 load, Shift+F1-F9 save)"},
      {"p1.a = O, o", "keys.txt:1: key O is listed twice"},
      {"# c\n\np1.a = O\np1.a = I", "keys.txt:4: p1.a is already set on line 3"},
      {"pause = P\nbogus", "keys.txt:2: expected ACTION = KEY[, KEY...]"},
      // Conflicts: with a default, and between two lines (named at the later).
      {"p1.a = Q", "keys.txt:1: key Q is bound to both p1.a and quit (default)"},
      {"p1.a = Z\n\np1.b = Z", "keys.txt:3: key Z is bound to both p1.b and p1.a (line 1)"},
      {"p2.a = alt+Return", "keys.txt:1: key alt+Return is bound to both p2.a and fullscreen (default)"},
      // A parse error wins over a conflict earlier in the file.
      {"p1.a = Q\nx", "keys.txt:2: expected ACTION = KEY[, KEY...]"},
      // A garbage name is quoted short.
      {"p1.a = 0123456789012345678901234567890123456789tail",
       "keys.txt:1: unknown key '0123456789012345678901234567890123456789...'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Keymap m = DefaultKeymap();
    m.keys[size_t(Action::Mute)].clear();  // a refused file leaves the map alone
    const Keymap before = m;
    std::string error;
    EXPECT_FALSE(ParseKeymap(c.text, "keys.txt", m, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(m, before);
  }
}

TEST(Keymap, KeyTakenFromADefaultActionGivenAnother) {
  Keymap m;
  std::string error;
  ASSERT_TRUE(ParseKeymap("p1.a = Q\nquit = Escape\n", "k", m, error)) << error;
  EXPECT_EQ(m.Pressed(Key::Q, 0), Action::P1A);
  EXPECT_EQ(m.Pressed(Key::Escape, 0), Action::Quit);
}

TEST(Keymap, DefaultsAreTheDocumentedKeys) {
  const Keymap m = DefaultKeymap();
  uint8_t down[KEYMAP_KEY_COUNT] = {};
  const struct {
    Key key;
    int player;
    uint8_t mask;
  } pads[] = {
      {Key::O, 0, 0x01}, {Key::I, 0, 0x02}, {Key::K, 0, 0x04}, {Key::L, 0, 0x08},
      {Key::S, 0, 0x10}, {Key::X, 0, 0x20}, {Key::W, 0, 0x40}, {Key::C, 0, 0x80},
      {Key::Keypad7, 1, 0x01}, {Key::Keypad9, 1, 0x02}, {Key::Keypad1, 1, 0x04}, {Key::Keypad2, 1, 0x08},
      {Key::Keypad8, 1, 0x10}, {Key::Keypad5, 1, 0x20}, {Key::Keypad4, 1, 0x40}, {Key::Keypad6, 1, 0x80},
  };
  for (const auto& p : pads) {
    SCOPED_TRACE(KeyName(p.key));
    down[size_t(p.key)] = 1;
    EXPECT_EQ(m.PadMask(p.player, down, 0), p.mask);
    EXPECT_EQ(m.PadMask(1 - p.player, down, 0), 0);
    down[size_t(p.key)] = 0;
  }
  const struct {
    Key key;
    uint8_t mods;
    Action action;
  } commands[] = {
      {Key::Q, 0, Action::Quit},
      {Key::Q, KEYMOD_SHIFT, Action::Quit},  // no Shift+Q binding: Q's own
      {Key::P, 0, Action::Pause},
      {Key::Tab, 0, Action::FastForward},
      {Key::Backspace, 0, Action::Rewind},
      {Key::R, KEYMOD_CTRL, Action::Reset},
      {Key::R, 0, Action::None},
      {Key::F12, 0, Action::Screenshot},
      {Key::F11, 0, Action::Fullscreen},
      {Key::Return, KEYMOD_ALT, Action::Fullscreen},
      {Key::Return, 0, Action::None},
      {Key::M, 0, Action::Mute},
      {Key::Period, 0, Action::Advance},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(std::string(KeyName(c.key)) + " mods " + std::to_string(c.mods));
    EXPECT_EQ(m.Pressed(c.key, c.mods), c.action);
  }
  // Held: a chord counts while its modifiers are among those held.
  down[size_t(Key::Return)] = 1;
  EXPECT_FALSE(m.Held(Action::Fullscreen, down, KEYMOD_SHIFT));
  EXPECT_TRUE(m.Held(Action::Fullscreen, down, KEYMOD_ALT | KEYMOD_SHIFT));
  down[size_t(Key::O)] = down[size_t(Key::C)] = 1;
  EXPECT_EQ(m.PadMask(0, down, KEYMOD_CTRL), 0x81);
}

TEST(Keymap, SlotKeysAreFixed) {
  bool save = true;
  EXPECT_EQ(SlotKey(Key::F1, 0, save), 1);
  EXPECT_FALSE(save);
  EXPECT_EQ(SlotKey(Key::F9, KEYMOD_SHIFT, save), 9);
  EXPECT_TRUE(save);
  EXPECT_EQ(SlotKey(Key::F10, 0, save), 0);
  EXPECT_EQ(SlotKey(Key::Num1, 0, save), 0);
}

TEST(Keymap, EveryKeyNameReadsBackInAnyCase) {
  for (size_t k = 1; k < KEYMAP_KEY_COUNT; ++k) {
    const std::string name = KeyName(Key(k));
    ASSERT_FALSE(name.empty());
    std::string lower = name, upper = name;
    for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
    for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(KeyFromName(name), Key(k)) << name;
    EXPECT_EQ(KeyFromName(lower), Key(k)) << name;
    EXPECT_EQ(KeyFromName(upper), Key(k)) << name;
  }
  EXPECT_EQ(KeyFromName(""), Key::None);
  EXPECT_EQ(KeyFromName("Keypad"), Key::None);
}

TEST(Keymap, WriterRoundTrips) {
  Keymap odd = DefaultKeymap();
  odd.keys[size_t(Action::Mute)].clear();
  odd.keys[size_t(Action::P1A)] = {{Key::Comma, KEYMOD_CTRL | KEYMOD_ALT | KEYMOD_SHIFT}, {Key::Equals, 0}};
  odd.keys[size_t(Action::P2Start)] = {{Key::Keypad2, 0}, {Key::KeypadEnter, 0}, {Key::Space, KEYMOD_SHIFT}};
  for (const Keymap& m : {DefaultKeymap(), odd}) {
    const std::string text = WriteKeymap(m);
    Keymap back;
    std::string error;
    ASSERT_TRUE(ParseKeymap(text, "written", back, error)) << error << "\n" << text;
    EXPECT_EQ(back, m) << text;
  }
  const std::string text = WriteKeymap(DefaultKeymap());
  EXPECT_NE(text.find("\np1.a        = O\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nfullscreen  = F11, alt+Return\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nreset       = ctrl+R\n"), std::string::npos) << text;
}

TEST(Keymap, ReadsAFile) {
  const std::string path = TempPath("keys.txt");
  ASSERT_TRUE(WriteFile(path, std::string_view("pause = Space\nrewind = Keypad 0\n")));
  Keymap m;
  std::string error;
  ASSERT_TRUE(ReadKeymap(path.c_str(), m, error)) << error;
  EXPECT_EQ(m.Pressed(Key::Space, 0), Action::Pause);
  EXPECT_EQ(m.Pressed(Key::P, 0), Action::None);

  ASSERT_TRUE(WriteFile(path, std::string_view("pause = Space\nquit = Nope\n")));
  EXPECT_FALSE(ReadKeymap(path.c_str(), m, error));
  EXPECT_EQ(error, path + ":2: unknown key 'Nope'");

  const std::string missing = TempPath("no-such-keys.txt");
  EXPECT_FALSE(ReadKeymap(missing.c_str(), m, error));
  EXPECT_EQ(error, missing + ": No such file or directory");
  EXPECT_FALSE(ReadKeymap(TempPath("").c_str(), m, error));  // a directory
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
}

}  // namespace
