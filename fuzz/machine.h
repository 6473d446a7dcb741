// The machine as the fuzz targets drive it: quiet, with the headless host,
// a fresh load per input and a run bounded by a frame count.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scanline/apu/apu.h"
#include "scanline/front/loop.h"
#include "scanline/front/savestate.h"
#include "scanline/front/startup.h"
#include "scanline/front/video.h"
#include "scanline/front/vnes.h"
#include "host/headless.h"
#include "scanline/mapper/mapper.h"
#include "scanline/ppu/ppu.h"
#include "support.h"

namespace fuzz {

// Called at each frame start of a run with the number of the frame about to
// begin (0 first), before the machine reads its keys.
using FrameFn = void (*)(uint32_t frame);

inline uint32_t run_frames;
inline uint32_t run_frame;
inline FrameFn run_between;

inline void FrameHook() {
  uint8_t* keys = Headless_Keys();
  // Counted here, not from Vnes.frame_count: a loaded state may set that to
  // anything.
  if (run_frame >= run_frames) {
    keys[KEY_Q] = 1;
    return;
  }
  if (run_between) run_between(run_frame);
  ++run_frame;
}

// The round trip saves its snapshot in a private directory (in memory where
// the system has one); the process works there only for the round trip, so
// the fuzzer's own relative paths keep their meaning.
inline char state_dir[64];
inline char state_file[96];
inline int home_dir = -1;
constexpr int STATE_SLOT = 1;  // slot 1 of the cartridge "fuzz": fuzz1.SAV

inline void LeaveStateDir() {
  unlink(state_file);
  rmdir(state_dir);
}

inline void MakeStateDir() {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  snprintf(state_dir, sizeof state_dir, "%s/korvane-fuzz-XXXXXX", base);
  if (!mkdtemp(state_dir)) abort();
  snprintf(state_file, sizeof state_file, "%s/fuzz%d.SAV", state_dir, STATE_SLOT);
  home_dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home_dir < 0) abort();
  atexit(LeaveStateDir);
}

// Once per process. The machine prints diagnostics all the time, and the
// mapper-2 switch reads stdin: both go to /dev/null, so printing costs
// little and the read sees end of input at once.
inline void Init() {
  if (!freopen("/dev/null", "w", stdout)) abort();
  if (!freopen("/dev/null", "r", stdin)) abort();
  // The double-resolution window: frames of either size fit it.
  doubleres = 1;
  InitDisplay();
  doubleres = 0;
  Headless_EnableAudio(true);
  enablesound = 1;
  InitSoundDevice();
  fskiprate = 1;
  forcemapper = -1;
  MakeStateDir();
}

// Back to the start-of-program state, the mapper option included.
inline void Unload() {
  ResetMachine();
  forcemapper = -1;
}

// Loads bytes as a cartridge file with the options set now; 0 when the
// machine is ready to run.
inline int Load(const uint8_t* data, size_t size) {
  int code = LoadBytes(data, size);
  // A trainer: the program would end here; the image is still the record's.
  if (code == ROM_EXIT_STATUS1) Close_ROM(&Vnes);
  return code;
}

// From a frame function: the run ends at this frame start.
inline void Stop() {
  run_frames = 0;
  Headless_Keys()[KEY_Q] = 1;
}

// Runs the loaded machine for `frames` frame starts, calling `between` at
// each one.
inline void Run(uint32_t frames, FrameFn between) {
  run_frames = frames;
  run_frame = 0;
  run_between = between;
  Headless_FrameHook = FrameHook;
  Run6502(Vnes.cpu);
  Headless_FrameHook = nullptr;
  Headless_Keys()[KEY_Q] = 0;
}

// At a frame start: a snapshot the machine saves of itself must load back
// over it. A save may be refused (a bank it cannot name in the file); a
// refused load of a saved snapshot is a fault.
inline void SaveLoadRoundTrip() {
  char rom_file[sizeof CurrentROMFile];
  memcpy(rom_file, CurrentROMFile, sizeof rom_file);
  if (!SetRomPath("fuzz") || chdir(state_dir) != 0) abort();
  unlink(state_file);
  SaveState(STATE_SLOT);
  if (fchdir(home_dir) != 0) abort();
  memcpy(CurrentROMFile, rom_file, sizeof rom_file);
  if (!FileExists(state_file)) return;
  const std::vector<uint8_t> saved = ReadFile(state_file);
  if (!LoadStateImage(saved.data(), saved.size())) {
    fprintf(stderr, "fuzz: the machine refused a snapshot it saved itself\n");
    abort();
  }
}

// Joypad masks into the key-state array (bit 0 A ... bit 7 Right).
inline void HoldPads(uint8_t pad1, uint8_t pad2) {
  constexpr HostKey PAD1[8] = {KEY_O, KEY_I, KEY_K, KEY_L, KEY_S, KEY_X, KEY_W, KEY_C};
  constexpr HostKey PAD2[8] = {KEY_KP7, KEY_KP9, KEY_KP1, KEY_KP2, KEY_KP8, KEY_KP5, KEY_KP4, KEY_KP6};
  uint8_t* keys = Headless_Keys();
  for (int b = 0; b < 8; ++b) {
    keys[PAD1[b]] = (pad1 >> b) & 1;
    keys[PAD2[b]] = (pad2 >> b) & 1;
  }
}

}  // namespace fuzz
