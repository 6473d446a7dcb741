// The window program's keys: which key plays which joypad button and which
// one gives which command, from the built-in map or a `-keys FILE`.
//
//   # comment
//   p1.a       = O, Space        ACTION = KEY[, KEY...]
//   reset      = ctrl+R          ctrl+, alt+, shift+ before a key (any case)
//   mute       =                 nothing after '=': the action has no key
//
// Key names are those the SDL host's keys carry (SDL_GetKeyName,
// SDL_GetScancodeName: "A", "7", "F5", "Keypad 7", "Return", "Left Shift",
// "."), compared without regard to case; the table in keymap.cpp lists the
// keys accepted. No SDL here: the host translates its keys with
// KeyFromName. An action the file does not name keeps its default keys.
// F1-F9 (load a slot) and Shift+F1-F9 (save it) are fixed and cannot be
// bound.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The keys a map can name, in the order of the name table.
enum class Key : uint8_t {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadPeriod, KeypadPlus, KeypadMinus, KeypadMultiply, KeypadDivide, KeypadEnter,
  Return, Escape, Backspace, Tab, Space, Up, Down, Left, Right,
  LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
  Insert, Delete, Home, End, PageUp, PageDown, CapsLock,
  Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Apostrophe, Grave, Comma,
  Period, Slash,
  Count
};
constexpr size_t KEYMAP_KEY_COUNT = size_t(Key::Count);

// The key's name as the file writes it ("" for Key::None), and the key of a
// name in any case (Key::None when there is none such).
const char* KeyName(Key key);
Key KeyFromName(std::string_view name);

// Modifier bits of a binding and of the keyboard's state (either Ctrl,
// either Alt, either Shift).
constexpr uint8_t KEYMOD_CTRL = 0x01;
constexpr uint8_t KEYMOD_ALT = 0x02;
constexpr uint8_t KEYMOD_SHIFT = 0x04;

struct KeyChord {
  Key key;
  uint8_t mods;
  bool operator==(const KeyChord&) const = default;
};

// What a key can be bound to: the eight buttons of each player in the pad's
// bit order (A B Select Start Up Down Left Right), then the commands.
enum class Action : uint8_t {
  P1A, P1B, P1Select, P1Start, P1Up, P1Down, P1Left, P1Right,
  P2A, P2B, P2Select, P2Start, P2Up, P2Down, P2Left, P2Right,
  Quit, Pause, FastForward, Rewind, Reset, Screenshot, Fullscreen, Mute, Advance,
  Count,
  None = Count
};
constexpr size_t ACTION_COUNT = size_t(Action::Count);
// "p1.a" .. "p2.right", "quit", "pause", "fastforward", "rewind", "reset",
// "screenshot", "fullscreen", "mute", "advance".
const char* ActionName(Action a);

struct Keymap {
  std::array<std::vector<KeyChord>, ACTION_COUNT> keys;

  bool operator==(const Keymap&) const = default;

  // The action a key press gives: the binding with exactly these modifiers,
  // else the key's binding without any (so Shift+Q still quits), else None.
  Action Pressed(Key key, uint8_t mods) const;
  // Whether an action's key is held: `down` has one byte per Key (nonzero:
  // down); a binding counts when its key is down and its modifiers are
  // among `mods`.
  bool Held(Action a, const uint8_t* down, uint8_t mods) const;
  // Player 0 or 1's buttons held, bit 0 A .. bit 7 Right.
  uint8_t PadMask(int player, const uint8_t* down, uint8_t mods) const;
};

// The fixed slot keys: F1-F9 give slot 1-9 (0 for any other key); with
// Shift the slot is saved, without it loaded.
int SlotKey(Key key, uint8_t mods, bool& save);

// The built-in keys: p1 A=O B=I Select=K Start=L Up=S Down=X Left=W Right=C;
// p2 on the keypad 7 9 1 2 8 5 4 6; Q quit, P pause, Tab fast-forward,
// Backspace rewind, Ctrl+R reset, F12 screenshot, F11 and Alt+Return
// fullscreen, M mute, "." advance one frame.
Keymap DefaultKeymap();

// A key file's text over the built-in keys. False with "FILE:LINE: reason"
// in `error` (the first fault in line order) for a line that is not
// `ACTION = KEY[, KEY...]`, an unknown action or key, an action set twice,
// a key listed twice, a slot key, or a key bound to two actions.
bool ParseKeymap(std::string_view text, const char* file, Keymap& out, std::string& error);
// The same from the file (at most 1 MB); "FILE: reason" when it cannot be
// read.
bool ReadKeymap(const char* path, Keymap& out, std::string& error);
// The map in the file's format, every action on its own line, with a
// header comment: ParseKeymap gives the same map back.
std::string WriteKeymap(const Keymap& map);
