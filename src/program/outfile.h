// Output files that a failed or refused run leaves alone.
//
// A regular file or a new path is written as a temporary file in the
// target's own directory (so that the rename stays on one file system) and
// renamed into place only once there is something to keep; until then the
// old file is untouched. Anything else (a device such as /dev/null or
// /dev/full, a pipe, a terminal, and any path under /dev or /proc such as
// /dev/stdout) is written in place. A symbolic link is
// followed: the file it names is the one replaced, the link stays.
//
// Every message is "PATH: reason" with the reason from strerror.
#pragma once
#include <cstdio>
#include <string>

struct OutFile {
  FILE* file = nullptr;
  std::string path;    // as given, for messages
  std::string target;  // the file the rename replaces (links resolved)
  std::string temp;    // the temporary file while not placed; empty in place
  bool placed = false; // renamed into place, or written in place
  int error = 0;       // errno of the first failure seen
};

// Opens `path` for writing ("wb" semantics: the kept file holds only what
// is written). False with `why` set when nothing can be created there.
bool OutFile_Open(OutFile& o, const char* path, std::string& why);
// Renames the temporary file into place while it stays open, so that later
// writes land in the target (the window's recording, once the first frame
// ran). False with `why` set.
bool OutFile_Place(OutFile& o, std::string& why);
// Flushes and closes; places the file unless a write failed, in which case
// the temporary file is removed and the old file stays. False with `why`.
bool OutFile_Close(OutFile& o, std::string& why);
// Closes and removes the temporary file: the run got nowhere to keep it.
void OutFile_Drop(OutFile& o);

// True when both paths name one existing file (device and inode, links
// followed), whatever their spelling.
bool SameFile(const char* a, const char* b);
