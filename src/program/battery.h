// Battery memory: a cartridge's battery-backed RAM kept in NAME.srm beside
// its slot files, read at start-up and written back when it has changed.
//
//   start-up:  ReadBatteryFile ─► RAM (or left as powered on) ─► saver.Start
//   each frame: saver.Tick ─► written at most every 30 s, only if changed
//   quit:       saver.Flush ─► written if changed
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scanline/front/upcalls.h"

// The file of a cartridge path: NAME.srm (NAME its base name, RomBaseName)
// in `state_dir` when one is given (null or ""), else in the current
// directory, where the slot files are.
std::string BatteryFileName(const char* rom_path, const char* state_dir);

enum class BatteryStatus : uint8_t {
  Loaded,      // the file had the RAM's size: the RAM holds it
  Absent,      // no such file: the RAM keeps its power-on contents
  WrongSize,   // another size: ignored, and never written over
  Unreadable,  // it could not be read: ignored, and never written over
};
// Fills `ram` (`size` bytes) from the file. `message` gets a line for the
// user for every outcome but Absent, naming the file, e.g. "Battery memory
// from game.srm" or "game.srm: 4096 bytes, not the cartridge's 8192: left
// as it is, not loaded".
BatteryStatus ReadBatteryFile(const std::string& path, uint8_t* ram, size_t size, std::string& message);

// Replaces the file as a whole: a temporary file in the same directory,
// written, flushed to the disk (fsync) and renamed over it, so the old file
// stays intact when anything fails. False with `error` naming the file and
// the reason.
bool WriteBatteryFile(const std::string& path, const uint8_t* ram, size_t size, std::string& error);

// Writes the RAM when it differs from what was last written (or read), at
// most once per BATTERY_PERIOD_MS. Times are milliseconds of the caller's
// monotonic clock.
constexpr uint64_t BATTERY_PERIOD_MS = 30000;
class BatterySaver {
 public:
  // After ReadBatteryFile: the RAM as it is now is what the file holds.
  // `writable` false (WrongSize, Unreadable) keeps the file untouched.
  void Start(std::string path, bool writable, const uint8_t* ram, size_t size, uint64_t now_ms);
  // The RAM differs from the file.
  bool Changed(const uint8_t* ram, size_t size) const;
  // Once a period has passed since the last write: writes the RAM if it
  // changed. True when it wrote; `message` gets the error when a write
  // failed (tried again a period later).
  bool Tick(const uint8_t* ram, size_t size, uint64_t now_ms, std::string& message);
  // At quit (or before the cartridge goes): writes the RAM if it changed,
  // whatever the time. False with `message` when the write failed.
  bool Flush(const uint8_t* ram, size_t size, uint64_t now_ms, std::string& message);
  bool Active() const { return active_; }
  const std::string& Path() const { return path_; }

 private:
  bool Write(const uint8_t* ram, size_t size, uint64_t now_ms, std::string& message);

  std::string path_;
  bool active_ = false;
  std::vector<uint8_t> written_;  // the file's contents as last written or read
  uint64_t last_ms_ = 0;          // the last write, or attempt
};

// ---------------------------------------------------------------------------
// The window program's battery file: one for the running cartridge
// ---------------------------------------------------------------------------

// After the load, before the first frame start: fills the active machine's
// battery memory (MachineRegion::Battery) from `from` and keeps `keep`
// written (empty: never written, as while a recording plays). A
// cartridge without the battery bit gets neither. The outcome is printed.
// False when `from` was given but not loaded (absent, wrong size,
// unreadable).
bool Battery_Begin(const std::string& from, const std::string& keep);
// After each frame: the 30 s write while it changed.
void Battery_Tick();
// Before the cartridge goes (quit, a dropped cartridge): the last write,
// then nothing more is kept.
void Battery_End();
// -record's copy of the memory the run starts from, written as the file
// is (nothing without a battery). False with `error` when it failed.
bool Battery_WriteCopy(const std::string& path, std::string& error);
