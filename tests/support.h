// Helpers shared by the tests, the fuzz targets and the micro-benchmarks:
// standard-output capture, private temporary files and working
// directories, whole files, the machine back in its start-of-program
// state, cartridge loading, and the MMC1 register load.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "scanline/M6502/M6502.h"
#include "scanline/apu/apu.h"
#include "program/frame_start.h"
#include "scanline/front/keyboard.h"
#include "scanline/front/loop.h"
#include "interface/machine.h"
#include "scanline/front/startup.h"
#include "scanline/front/video.h"
#include "scanline/front/vnes.h"
#include "host/headless.h"
#include "scanline/mapper/mapper.h"
#include "scanline/ppu/ppu.h"

// Runs f with standard output (CapturedStderr: standard error) sent to a
// temporary file and answers what it printed. The machine prints through
// stdio, so the stream is flushed on both sides of the switch.
template <class F>
std::string CapturedStream(FILE* stream, F&& f) {
  const int fd = fileno(stream);
  fflush(stream);
  FILE* sink = tmpfile();
  const int saved = dup(fd);
  const bool redirected = sink && saved >= 0 && dup2(fileno(sink), fd) >= 0;
  f();
  fflush(stream);
  std::string out;
  if (redirected) {
    dup2(saved, fd);
    rewind(sink);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, sink)) > 0;) out.append(buf, n);
  }
  if (saved >= 0) close(saved);
  if (sink) fclose(sink);
  return out;
}
template <class F>
std::string Captured(F&& f) {
  return CapturedStream(stdout, f);
}
template <class F>
std::string CapturedStderr(F&& f) {
  return CapturedStream(stderr, f);
}

// A path for `name` in a directory of this process alone, removed with its
// files when the process ends. The suites of several builds, and ctest -j,
// run side by side: fixed names in /tmp would be shared between them.
inline char temp_dir[4096];
inline pid_t temp_dir_owner;
inline void RemoveTempDir() {
  if (getpid() != temp_dir_owner) return;  // a death test's child ends here too
  std::error_code ignored;
  std::filesystem::remove_all(temp_dir, ignored);
}
inline std::string TempPath(const std::string& name) {
  if (!temp_dir[0]) {
    const char* base = getenv("TMPDIR");
    snprintf(temp_dir, sizeof temp_dir, "%s/korvane-test-XXXXXX", base && *base ? base : "/tmp");
    if (!mkdtemp(temp_dir)) {
      fprintf(stderr, "cannot make a temporary directory from %s\n", temp_dir);
      abort();
    }
    temp_dir_owner = getpid();
    atexit(RemoveTempDir);
  }
  return std::string(temp_dir) + "/" + name;
}

// For its lifetime: a fresh directory as the working directory (snapshots
// and recordings go there) and, if one is given, CurrentROMFile set to a
// cartridge name (the snapshots are named after it). Both come back at
// the end, and the directory goes with everything in it.
class ScratchDir {
 public:
  explicit ScratchDir(const char* rom_file = nullptr) : old_cwd_(std::filesystem::current_path()) {
    std::string tmpl = TempPath("scratch-XXXXXX");
    if (!mkdtemp(tmpl.data()) || chdir(tmpl.c_str()) != 0) {
      fprintf(stderr, "cannot work in a new directory %s\n", tmpl.c_str());
      abort();
    }
    path_ = tmpl;
    memcpy(old_rom_file_, CurrentROMFile, sizeof old_rom_file_);
    if (rom_file) snprintf(CurrentROMFile, sizeof CurrentROMFile, "%s", rom_file);
  }
  ~ScratchDir() {
    memcpy(CurrentROMFile, old_rom_file_, sizeof old_rom_file_);
    std::error_code ignored;
    std::filesystem::current_path(old_cwd_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path old_cwd_;
  std::string path_;
  char old_rom_file_[sizeof CurrentROMFile];
};

// A file or directory of that name exists.
inline bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The whole file; empty if it cannot be read.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> data;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) data.insert(data.end(), buf, buf + n);
    fclose(f);
  }
  return data;
}

// The same as a string, for text and for comparisons.
inline std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> data = ReadFile(path);
  return std::string(data.begin(), data.end());
}

// Replaces the file with these bytes; false if it cannot be written.
inline bool WriteFile(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool whole = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && whole;
}
inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteFile(path, bytes.data(), bytes.size());
}
inline bool WriteFile(const std::string& path, std::string_view text) {
  return WriteFile(path, text.data(), text.size());
}

// Back to the state the program starts in: releases what a load allocated,
// and zeroes the record and every device global, also those a load leaves
// as it finds them (MMC1 registers 1 and 2 and the outer offset unless the
// cartridge is MMC1, the MMC3 bank entries, the PPU read buffer, the loop's
// key memory). The display, once opened, stays open with a blank frame
// buffer; the option globals are the caller's.
inline void ResetMachine() {
  ScanlineMachine_Clear();
  memset(Headless_Keys(), 0, KEY_COUNT);
  memset(Headless_Pads(), 0, 2);  // both gamepads
  if (Vbuffer) memset(Vbuffer, 0, VBUFFER_W * VBUFFER_H);
}

// Loads bytes as a cartridge file on a machine just reset; answers
// Open_ROM_Image's code. What the loader prints goes to the caller's
// standard output.
inline int LoadBytes(const uint8_t* data, size_t size) {
  ResetMachine();
  uint8_t* image = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (size) memcpy(image, data, size);
  return Open_ROM_Image(image, long(size));
}
inline int LoadBytes(const std::vector<uint8_t>& bytes) { return LoadBytes(bytes.data(), bytes.size()); }

// The same with the loader's report discarded.
inline int LoadQuietly(const std::vector<uint8_t>& bytes) {
  int code = -1;
  Captured([&] { code = LoadBytes(bytes); });
  return code;
}

// The five low bits of value into the MMC1 register that address selects,
// one bit per write, as a program shifts them in.
inline void Mmc1Write(uint16_t address, int value) {
  for (int i = 0; i < 5; ++i) Wr6502(address, uint8_t((value >> i) & 1));
}
