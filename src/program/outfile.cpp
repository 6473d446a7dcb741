// Output files written beside their target and renamed into place.
#include "program/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr mode_t NEW_FILE_MODE = 0666;  // less the umask, as fopen makes it
constexpr mode_t PERMISSION_BITS = 07777;

// Temporary files not yet placed or removed: a program that ends on the way
// (the loader's exit, a display that cannot open) leaves none behind.
std::vector<std::string> live_temps;
bool cleanup_installed;

void RemoveLiveTemps() {
  for (const std::string& t : live_temps) unlink(t.c_str());
  live_temps.clear();
}

void Forget(const std::string& temp) {
  for (size_t i = 0; i < live_temps.size(); ++i)
    if (live_temps[i] == temp) {
      live_temps.erase(live_temps.begin() + long(i));
      return;
    }
}

std::string Reason(const std::string& path, int err) { return path + ": " + strerror(err ? err : EIO); }

// The file a rename must replace: a link's destination, else the path.
std::string Resolve(const char* path) {
  struct stat ls;
  if (lstat(path, &ls) != 0 || !S_ISLNK(ls.st_mode)) return path;
  char real[PATH_MAX];
  if (realpath(path, real)) return real;
  return path;  // a dangling link is written through in place
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// /dev/stdout, /dev/fd/N, /proc/self/fd/N: a descriptor the caller opened
// (a redirection), whatever file it names, is written through in place.
bool NamesADescriptor(const char* path) { return strncmp(path, "/dev/", 5) == 0 || strncmp(path, "/proc/", 6) == 0; }

}  // namespace

bool OutFile_Open(OutFile& o, const char* path, std::string& why) {
  o = OutFile{};
  o.path = path;
  o.target = Resolve(path);
  struct stat st;
  const bool exists = stat(o.target.c_str(), &st) == 0;
  if (NamesADescriptor(path) || (exists && !S_ISREG(st.st_mode)) || (!exists && errno != ENOENT)) {
    // A device, a pipe, a dangling link: nothing to keep safe.
    o.file = fopen(path, "wb");
    if (!o.file) {
      why = Reason(o.path, errno);
      return false;
    }
    o.placed = true;
    return true;
  }
  std::string temp = DirectoryOf(o.target) + "/." + BaseOf(o.target) + ".korvane-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    // The message names the path the user gave, with the reason; an
    // existing file may be writable in a directory that is not.
    const int err = errno;
    why = exists ? o.path + ": cannot write a new copy in " + DirectoryOf(o.target) + ": " + strerror(err)
                 : Reason(o.path, err);
    return false;
  }
  o.temp = name.data();
  // The kept file has the old file's permissions, or a new file's.
  mode_t mode;
  if (exists) {
    mode = st.st_mode & PERMISSION_BITS;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = NEW_FILE_MODE & ~mask;
  }
  if (fchmod(fd, mode) != 0 || !(o.file = fdopen(fd, "wb"))) {
    why = Reason(o.path, errno);
    close(fd);
    unlink(o.temp.c_str());
    o.temp.clear();
    return false;
  }
  if (!cleanup_installed) {
    cleanup_installed = true;
    atexit(RemoveLiveTemps);
  }
  live_temps.push_back(o.temp);
  return true;
}

bool OutFile_Place(OutFile& o, std::string& why) {
  if (o.placed) return true;
  if (o.temp.empty()) {
    why = Reason(o.path, EBADF);
    return false;
  }
  if (rename(o.temp.c_str(), o.target.c_str()) != 0) {
    o.error = errno;
    why = Reason(o.path, o.error);
    return false;
  }
  Forget(o.temp);
  o.temp.clear();
  o.placed = true;
  return true;
}

bool OutFile_Close(OutFile& o, std::string& why) {
  if (!o.file) {
    why = Reason(o.path, o.error ? o.error : EBADF);
    return false;
  }
  // A failed write may lie behind the buffer: the flush reports it again,
  // with its errno, when the data is still there.
  errno = 0;
  if (fflush(o.file) != 0 && !o.error) o.error = errno;
  if (ferror(o.file) && !o.error) o.error = errno ? errno : EIO;
  if (fclose(o.file) != 0 && !o.error) o.error = errno;
  o.file = nullptr;
  if (o.error) {
    why = Reason(o.path, o.error);
    if (!o.temp.empty()) {
      unlink(o.temp.c_str());
      Forget(o.temp);
      o.temp.clear();
    }
    return false;
  }
  return OutFile_Place(o, why);
}

void OutFile_Drop(OutFile& o) {
  if (o.file) fclose(o.file);
  o.file = nullptr;
  if (!o.temp.empty()) {
    unlink(o.temp.c_str());
    Forget(o.temp);
    o.temp.clear();
  }
}

bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
