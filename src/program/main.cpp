// korvane: the emulator with the SDL host.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "program/battery.h"
#include "program/frame_start.h"
#include "scanline/front/keyboard.h"
#include "program/keymap.h"
#include "interface/machine.h"
#include "program/osd.h"
#include "program/outfile.h"
#include "program/recording.h"
#include "program/rewind_play.h"
#include "scanline/front/savestate.h"
#include "scanline/front/startup.h"
#include "scanline/front/video.h"
#include "scanline/front/vnes.h"

namespace {

constexpr int SCALE_MAX = 8;
// A recording to play that the reader refused.
constexpr int EXIT_BAD_INPUT = 2;

const char* record_path;
const char* play_path;
bool show_osd = true;  // -no-osd: no messages over the window's picture
const char* keys_path;  // -keys FILE

// The HostKey each action of a key map stands behind, so that the frame
// start reads a remapped keyboard as it reads the built-in one.
HostKey ActionKey(Action a) {
  const size_t i = size_t(a);
  if (i >= size_t(Action::P1A) && i <= size_t(Action::P1Right)) return PAD1_KEYS[i - size_t(Action::P1A)];
  if (i >= size_t(Action::P2A) && i <= size_t(Action::P2Right)) return PAD2_KEYS[i - size_t(Action::P2A)];
  switch (a) {
    case Action::Quit: return KEY_Q;
    case Action::Pause: return KEY_P;
    case Action::FastForward: return KEY_TAB;
    case Action::Rewind: return KEY_BACKSPACE;
    case Action::Reset: return KEY_CTRL_R;
    case Action::Screenshot: return KEY_F12;
    case Action::Fullscreen: return KEY_F11;
    case Action::Mute: return KEY_M;
    default: return KEY_PERIOD;  // Action::Advance
  }
}

// -keys FILE: the map read and handed to the host. False with
// "FILE:LINE: reason" (or "FILE: reason") on standard error.
bool InstallKeys(const char* path) {
  Keymap map;
  std::string error;
  if (!ReadKeymap(path, map, error)) {
    PrintError(error);
    return false;
  }
  std::vector<HostKeyBinding> bindings;
  for (size_t a = 0; a < ACTION_COUNT; ++a)
    for (const KeyChord& c : map.keys[a]) {
      const uint8_t mods = uint8_t(((c.mods & KEYMOD_CTRL) ? HOST_MOD_CTRL : 0) | ((c.mods & KEYMOD_ALT) ? HOST_MOD_ALT : 0) |
                                   ((c.mods & KEYMOD_SHIFT) ? HOST_MOD_SHIFT : 0));
      bindings.push_back({ActionKey(Action(a)), KeyName(c.key), mods});
    }
  const char* bad = nullptr;
  if (!Host_BindKeys(bindings.data(), int(bindings.size()), &bad)) {
    PrintError(std::string(path) + ": the window has no key \"" + (bad ? bad : "?") + "\"");
    return false;
  }
  return true;
}

// The window program's own options, after the shared ones (-accurate among
// them): -fast (no pacing), -scale n (the window opens at n times the
// image's size), -record FILE, -play FILE and -state-dir DIR (where the
// slot files go). Each takes the next argument; a missing value, or a
// -scale that is not a whole factor from 1 to 8, is refused: false,
// message on standard error.
bool ParseWindowOption(int argc, char** argv, int& i) {
  const char* a = argv[i];
  if (strcmp(a, "-fast") == 0) {
    PaceFrames = false;
  } else if (strcmp(a, "-scale") == 0) {
    if (i + 1 >= argc) {
      PrintError("-scale takes a whole factor from 1 to 8");
      return false;
    }
    const char* v = argv[++i];
    char* end;
    long n = strtol(v, &end, 10);
    if (end == v || *end || n < 1 || n > SCALE_MAX) {
      PrintError("-scale takes a whole factor from 1 to 8");
      return false;
    }
    WindowScale = int(n);
  } else if (strcmp(a, "-rewind") == 0) {
    // Seconds of history; 0 turns the rewind off.
    const char* v = i + 1 < argc ? argv[++i] : "";
    char* end;
    const long n = strtol(v, &end, 10);
    if (end == v || *end || n < 0 || n > REWIND_MAX_SECONDS) {
      PrintError("-rewind takes whole seconds from 0 (no rewind) to 600");
      return false;
    }
    RewindSeconds = int(n);
  } else if (strcmp(a, "-keys") == 0) {
    if (i + 1 >= argc) {
      PrintError("-keys takes a file name");
      return false;
    }
    keys_path = argv[++i];
  } else if (strcmp(a, "-no-osd") == 0) {
    show_osd = false;
  } else if (strcmp(a, "-ff") == 0) {
    // Fast-forward's limit: a whole multiple of the pace, 0 for none.
    const char* v = i + 1 < argc ? argv[++i] : "";
    char* end;
    const long n = strtol(v, &end, 10);
    if (end == v || *end || n < 0 || n > FAST_FORWARD_MAX) {
      PrintError("-ff takes a whole multiple of the pace from 0 (no limit) to 100");
      return false;
    }
    FastForwardMax = int(n);
  } else if (strcmp(a, "-record") == 0 || strcmp(a, "-play") == 0 || strcmp(a, "-state-dir") == 0) {
    if (i + 1 >= argc) {
      PrintError(std::string(a) + (a[1] == 's' ? " takes a directory" : " takes a file name"));
      return false;
    }
    const char* v = argv[++i];
    if (a[1] == 's') SetStateDir(v);
    else (a[1] == 'r' ? record_path : play_path) = v;
  }
  // Anything else is skipped, as the shared options' parser does.
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  BufferStdout();
  ErrorPrefix = "korvane: ";
  PrintBanner();
  if (argc < 2) helper();
  SetOptionDefaults();
  if (!SetRomPath(argv[1])) return 1;
  PaceFrames = true;
  RewindSeconds = REWIND_DEFAULT_SECONDS;
  for (int i = 2; i < argc; ++i)
    if (!ParseEmulatorOption(argc, argv, i) && !ParseWindowOption(argc, argv, i)) return 1;
  FixOptions();
  std::string options_why;
  if (!ApplyMachineOptions(options_why)) {
    PrintError(options_why);
    return 1;
  }
  // A bad key file stops the program before anything opens.
  if (keys_path && !InstallKeys(keys_path)) return 1;
  InstallQuitSignals();
  Mapper2Wait = WaitStdinOrQuit;

  // The recording may not overwrite the cartridge it is made of; -play
  // and -record may name one file, since the play file is read whole first.
  if (record_path && SameFile(record_path, CurrentROMFile)) {
    const std::string why = std::string("-record ") + record_path + " is the cartridge " + CurrentROMFile +
                            ": refused, it would be overwritten";
    PrintError(why);
    return EXIT_BAD_INPUT;
  }
  // Both files before the window opens; the recording only once the
  // cartridge loaded, so that a mistyped cartridge name empties no file.
  // Reading first lets -play and -record name the same file.
  if (play_path && !Recording_Play(play_path)) return EXIT_BAD_INPUT;
  if (!LoadCartridge()) return 1;
  if (!Recording_CheckRegion()) return EXIT_BAD_INPUT;
  if (record_path && !Recording_Record(record_path)) return 1;
  // A recording plays from the battery memory it started from and leaves
  // the player's NAME.srm alone; otherwise NAME.srm (beside the slot
  // files) is read and kept.
  const std::string srm = InStateDir(BatteryFileName(CurrentROMFile, nullptr).c_str());
  if (Recording_PlayPath())
    Battery_Begin(Recording_StartBattery(), "");
  else
    Battery_Begin(srm, srm);
  // Before the devices open: a gamepad found there gets its message too.
  if (show_osd) {
    Host_SetOverlay(Osd_Draw);
    Host_SetMessageHook([](const char* text) { Osd_Show(text); });
  }
  OpenDevices();
  Recording_Begin();
  RunMachine(ActiveMachine(), [](Machine&) { Battery_Tick(); });
  const bool recorded = Recording_Finish();
  Battery_End();
  Close_ROM(&Vnes);
  return recorded ? 0 : 1;
}
