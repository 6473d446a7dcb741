// Battery memory files: NAME.srm read whole, replaced atomically.
#include "program/battery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "interface/machine.h"
#include "scanline/front/savestate.h"
#include "scanline/front/startup.h"

namespace {

constexpr char BATTERY_SUFFIX[] = ".srm";

std::string Reason(const std::string& path, const char* what, int err) {
  return path + ": " + what + ": " + strerror(err);
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Reads exactly `size` bytes; false on an error or a short file.
bool ReadAll(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

std::string DirOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string BatteryFileName(const char* rom_path, const char* state_dir) {
  size_t len;
  const char* base = RomBaseName(rom_path, len);
  std::string name;
  if (state_dir && *state_dir) {
    name = state_dir;
    if (name.back() != '/') name += '/';
  }
  return name.append(base, len).append(BATTERY_SUFFIX);
}

BatteryStatus ReadBatteryFile(const std::string& path, uint8_t* ram, size_t size, std::string& message) {
  message.clear();
  // Not blocking: a FIFO in the file's place must not hang the start-up.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return BatteryStatus::Absent;
    message = Reason(path, "cannot read battery memory", errno) + " (left as it is)";
    return BatteryStatus::Unreadable;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    message = Reason(path, "cannot read battery memory", err) + " (left as it is)";
    return BatteryStatus::Unreadable;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    message = path + ": not a regular file: left as it is, not loaded";
    return BatteryStatus::Unreadable;
  }
  if (uint64_t(st.st_size) != size) {
    close(fd);
    message = path + ": " + std::to_string(st.st_size) + " bytes, not the cartridge's " +
              std::to_string(size) + ": left as it is, not loaded";
    return BatteryStatus::WrongSize;
  }
  // Read into a copy first: a failed read leaves the RAM as powered on.
  std::vector<uint8_t> bytes(size);
  const bool ok = ReadAll(fd, bytes.data(), size);
  const int err = errno;
  close(fd);
  if (!ok) {
    message = Reason(path, "cannot read battery memory", err ? err : EIO) + " (left as it is)";
    return BatteryStatus::Unreadable;
  }
  memcpy(ram, bytes.data(), size);
  message = "Battery memory from " + path;
  return BatteryStatus::Loaded;
}

bool WriteBatteryFile(const std::string& path, const uint8_t* ram, size_t size, std::string& error) {
  const std::string dir = DirOf(path);
  std::string tmp = path + ".XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) {
    error = Reason(path, "cannot write battery memory", errno);
    return false;
  }
  // mkstemp makes the file private; battery memory is an ordinary file.
  fchmod(fd, 0644);
  bool ok = WriteAll(fd, ram, size) && fsync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    error = Reason(path, "cannot write battery memory", err);
    return false;
  }
  // The rename itself reaches the disk with the directory.
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

void BatterySaver::Start(std::string path, bool writable, const uint8_t* ram, size_t size, uint64_t now_ms) {
  path_ = std::move(path);
  active_ = writable;
  written_.assign(ram, ram + size);
  last_ms_ = now_ms;
}

bool BatterySaver::Changed(const uint8_t* ram, size_t size) const {
  return size != written_.size() || (size && memcmp(ram, written_.data(), size) != 0);
}

bool BatterySaver::Write(const uint8_t* ram, size_t size, uint64_t now_ms, std::string& message) {
  last_ms_ = now_ms;
  if (!WriteBatteryFile(path_, ram, size, message)) return false;
  written_.assign(ram, ram + size);
  return true;
}

bool BatterySaver::Tick(const uint8_t* ram, size_t size, uint64_t now_ms, std::string& message) {
  message.clear();
  if (!active_ || now_ms < last_ms_ || now_ms - last_ms_ < BATTERY_PERIOD_MS || !Changed(ram, size))
    return false;
  return Write(ram, size, now_ms, message);
}

bool BatterySaver::Flush(const uint8_t* ram, size_t size, uint64_t now_ms, std::string& message) {
  message.clear();
  if (!active_ || !Changed(ram, size)) return true;
  return Write(ram, size, now_ms, message);
}

namespace {

BatterySaver Saver;

uint64_t NowMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

MachineMemory Ram() { return ActiveMachine().Memory(MachineRegion::Battery); }

}  // namespace

bool Battery_Begin(const std::string& from, const std::string& keep) {
  Saver = BatterySaver();
  const MachineMemory m = Ram();
  if (!m.data || !m.size) return true;
  BatteryStatus st = BatteryStatus::Absent;
  if (!from.empty()) {
    std::string message;
    st = ReadBatteryFile(from, m.data, m.size, message);
    // A recording's start file that is gone: its replay will not be exact.
    if (st == BatteryStatus::Absent && keep != from) message = from + ": not there: battery memory left as powered on";
    // "Battery memory from NAME" is news; anything else a file refused.
    if (st == BatteryStatus::Loaded) printf("%s\n", message.c_str());
    else if (!message.empty()) PrintError(message);
  }
  // A file of another size, or one that could not be read, is kept as it
  // is: the player may want it back.
  const bool writable = !keep.empty() && (keep != from || st == BatteryStatus::Loaded || st == BatteryStatus::Absent);
  if (!keep.empty()) Saver.Start(keep, writable, m.data, m.size, NowMs());
  return from.empty() || st == BatteryStatus::Loaded;
}

void Battery_Tick() {
  if (!Saver.Active()) return;
  const MachineMemory m = Ram();
  std::string message;
  if (!Saver.Tick(m.data, m.size, NowMs(), message) && !message.empty()) PrintError(message);
}

bool Battery_Flush() {
  if (!Saver.Active()) return true;
  const MachineMemory m = Ram();
  std::string message;
  if (Saver.Flush(m.data, m.size, NowMs(), message)) return true;
  PrintError(message);
  return false;
}

void Battery_End() {
  Battery_Flush();
  Saver = BatterySaver();
}

bool Battery_WriteCopy(const std::string& path, std::string& error) {
  const MachineMemory m = Ram();
  if (!m.data || !m.size) return true;
  return WriteBatteryFile(path, m.data, m.size, error);
}
