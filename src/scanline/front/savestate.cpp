// Save states: SaveState/LoadState, called from the line-0 step of Loop6502,
// and the slots of either machine.
//
// The scanline machine's slot file, NAMEn.SAV, is the slot part of its
// snapshot (scanline/front/scanline_state.cpp lists the format); the accurate
// machine's NAMEn.accurate.sav holds ConsoleSave's bytes. A load reads the
// file whole and hands it to the machine's staged load: a refused file
// changes nothing.
#include "scanline/front/savestate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "scanline/front/upcalls.h"
#include "interface/machine.h"
#include "scanline/front/scanline_state.h"
#include "scanline/front/startup.h"

namespace {

// The file's bytes; one more than the largest file, to see a longer one.
uint8_t FileBuf[SLOT_FILE_MAX + 1];

// "Id string : " with the text up to its first zero byte, never past the N
// bytes the length byte announces nor the end of the file.
void PrintId(size_t size) {
  if (size == 0) return;
  size_t avail = size - 1 < FileBuf[0] ? size - 1 : FileBuf[0];
  const void* zero = memchr(FileBuf + 1, 0, avail);
  size_t len = zero ? size_t(static_cast<const uint8_t*>(zero) - (FileBuf + 1)) : avail;
  printf("Id string : %.*s", int(len), reinterpret_cast<const char*>(FileBuf + 1));
}

// A save or load refused: the original front end's line on standard
// output, as it prints it, and the reason Korvane adds: handed to a caller
// that asked for it (and reports it itself), else on standard error.
void Refused(const char* line, const std::string& why, std::string* why_out = nullptr) {
  printf("%s\n", line);
  if (why_out) *why_out = why;
  else PrintError(why);
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// Writes a temporary file in the snapshot's directory and renames it over `name` only once it is complete: a failed save
// leaves the previous snapshot as it was.
bool ReplaceFile(const char* name, const uint8_t* data, size_t size) {
  // Beside the snapshot, so that the rename stays in its directory.
  const char* slash = strrchr(name, '/');
  const std::string dir = slash ? std::string(name, size_t(slash - name) + 1) : std::string();
  char tmp[PATH_MAX];
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    snprintf(tmp, sizeof tmp, "%s.korvane-state-%ld-%d.tmp", dir.c_str(), long(getpid()), attempt);
    fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(tmp, name) == 0) return true;
  unlink(tmp);
  return false;
}

// The load once the file's bytes (size of them) are in FileBuf.
bool LoadFileBuf(size_t size, bool read_ok, std::string* why_out = nullptr) {
  std::string why;
  if (read_ok && IsAccurateSnapshot(FileBuf, size)) {
    // Its identification would print as a garbled "Id string".
    ScanlineState_Check(StateScope::Slot, FileBuf, size, why);
    Refused("Cannot load state", why, why_out);
    return false;
  }
  PrintId(size);
  if (!read_ok) why = "read error";
  if (!read_ok || !ScanlineState_Load(StateScope::Slot, FileBuf, size, why)) {
    printf("Cannot load state\n");
    if (why_out) *why_out = why;
    return false;
  }
  printf("Load ok\n");
  return true;
}

}  // namespace

const char* RomBaseName(const char* rom_path, size_t& len) {
  const char* base = strrchr(rom_path, '/');
  if (!base) base = strrchr(rom_path, '\\');
  base = base ? base + 1 : rom_path;
  const char* dot = strrchr(rom_path, '.');
  len = (dot && dot >= base) ? size_t(dot - base) : strlen(base);
  return base;
}

namespace {

std::string StateDir;  // --state-dir / -state-dir; "" the current directory

}  // namespace

void SetStateDir(const char* dir) { StateDir = dir; }

std::string InStateDir(const char* name) {
  if (StateDir.empty()) return name;
  return StateDir + (StateDir.back() == '/' ? "" : "/") + name;
}

std::string SlotFilePath(const char* rom_path, int slot, const char* suffix) {
  char base[STATE_NAME_SIZE];
  if (!StateFileName(rom_path, slot, base, suffix)) return "";
  return InStateDir(base);
}

bool StateFileName(const char* rom_path, int slot, char out[STATE_NAME_SIZE], const char* suffix) {
  size_t len;
  const char* base = RomBaseName(rom_path, len);
  if (len + 1 + strlen(suffix) + 1 > STATE_NAME_SIZE) return false;
  int digit = slot % 10;
  if (digit < 0) digit += 10;
  memcpy(out, base, len);
  snprintf(out + len, STATE_NAME_SIZE - len, "%d%s", digit, suffix);
  return true;
}

bool SaveState(int slot) {
  char base[STATE_NAME_SIZE];
  if (!StateFileName(CurrentROMFile, slot, base)) {
    printf("Cannot save state\n");
    return false;
  }
  const std::string path = InStateDir(base);
  const char* name = path.c_str();
  printf("Saving state into file : %s\n", name);
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ScanlineState_Save(StateScope::Slot, bytes, why) || !ReplaceFile(name, bytes.data(), bytes.size())) {
    printf("Cannot save state\n");
    return false;
  }
  printf("Save ok\n");
  return true;
}

bool LoadState(int slot, std::string* why) {
  char base[STATE_NAME_SIZE];
  if (!StateFileName(CurrentROMFile, slot, base)) {
    printf("Cannot load state\n");
    if (why) *why = "the cartridge's name is too long for a slot file";
    return false;
  }
  const std::string path = InStateDir(base);
  const char* name = path.c_str();
  printf("Loading state from file : %s\n", name);
  FILE* f = fopen(name, "rb");
  if (!f) {
    const int error = errno;
    printf("Cannot load state\n");
    if (why) *why = strerror(error);
    return false;
  }
  const size_t size = fread(FileBuf, 1, sizeof FileBuf, f);
  const bool read_ok = !ferror(f);
  fclose(f);
  return LoadFileBuf(size, read_ok, why);
}

bool LoadStateImage(const uint8_t* data, size_t size) {
  // A longer image is cut where a file read would stop, and refused alike.
  if (size > sizeof FileBuf) size = sizeof FileBuf;
  if (size) memcpy(FileBuf, data, size);
  return LoadFileBuf(size, true);
}

bool SaveStateBytes(std::vector<uint8_t>& out, std::string& why) {
  return ScanlineState_Save(StateScope::Slot, out, why);
}

bool LoadStateBytes(const uint8_t* data, size_t size, std::string& why) {
  return ScanlineState_Load(StateScope::Slot, data, size, why);
}

bool ReplaceStateFile(const char* name, const uint8_t* data, size_t size) { return ReplaceFile(name, data, size); }

// ---------------------------------------------------------------------------
// Slots of the active machine
// ---------------------------------------------------------------------------

namespace {

// Snapshot slot files (SlotFormat::Snapshot): Save's bytes whole.
// Larger than any snapshot of the accurate machine (its memories are a few
// tens of KB): a longer file is not one.
constexpr size_t ACCURATE_FILE_MAX = 1 << 22;

bool SaveSnapshot(Machine& m, int slot) {
  const std::string path = SlotFilePath(CurrentROMFile, slot, m.Info().slot_suffix);
  if (path.empty()) {
    printf("Cannot save state\n");
    return false;
  }
  const char* name = path.c_str();
  printf("Saving state into file : %s\n", name);
  std::vector<uint8_t> bytes;
  std::string why;
  if (!m.Save(bytes, why)) {
    Refused("Cannot save state", why);
    return false;
  }
  if (!ReplaceFile(name, bytes.data(), bytes.size())) {
    Refused("Cannot save state", path + ": " + strerror(errno));
    return false;
  }
  printf("Save ok\n");
  return true;
}

bool LoadSnapshot(Machine& m, int slot, std::string* reason) {
  const std::string path = SlotFilePath(CurrentROMFile, slot, m.Info().slot_suffix);
  if (path.empty()) {
    printf("Cannot load state\n");
    if (reason) *reason = "the cartridge's name is too long for a slot file";
    return false;
  }
  const char* name = path.c_str();
  printf("Loading state from file : %s\n", name);
  FILE* f = fopen(name, "rb");
  if (!f) {
    const std::string error = path + ": " + strerror(errno);
    Refused("Cannot load state", error, reason);
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  for (size_t n; bytes.size() <= ACCURATE_FILE_MAX && (n = fread(buf, 1, sizeof buf, f)) > 0;)
    bytes.insert(bytes.end(), buf, buf + n);
  const bool read_ok = !ferror(f);
  fclose(f);
  std::string why;
  if (!read_ok) why = "read error";
  else if (bytes.size() > ACCURATE_FILE_MAX) why = "longer than any snapshot";
  else if (IsScanlineSnapshot(bytes.data(), bytes.size()))
    why = std::string(name) + " is a snapshot of the scanline machine (loaded without -accurate)";
  if (why.empty() && m.Load(bytes.data(), bytes.size(), why)) {
    printf("Load ok\n");
    return true;
  }
  Refused("Cannot load state", why, reason);
  return false;
}

}  // namespace

bool SaveSlot(int slot) {
  Machine& m = ActiveMachine();
  const bool saved = m.Info().slot_format == SlotFormat::SlotState ? SaveState(slot) : SaveSnapshot(m, slot);
  // The player who saves a slot expects the game's own save kept as well.
  if (saved) Battery_Flush();
  return saved;
}

bool LoadSlot(int slot, std::string* why) {
  Machine& m = ActiveMachine();
  return m.Info().slot_format == SlotFormat::SlotState ? LoadState(slot, why) : LoadSnapshot(m, slot, why);
}
