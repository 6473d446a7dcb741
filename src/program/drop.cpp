// Drag and drop: a new cartridge in place, or the old one kept running.
#include "program/drop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "program/battery.h"
#include "interface/machine.h"
#include "program/osd.h"
#include "program/recording.h"
#include "program/rewind_play.h"
#include "scanline/front/savestate.h"
#include "scanline/front/startup.h"
#include "scanline/front/vnes.h"
#include "host/host.h"

namespace {

// The file whole, unless it is larger than any cartridge (refused from its
// size) or the machine refuses its header: then why, unread.
bool ReadFile(const char* path, std::vector<uint8_t>& out, std::string& why) {
  CartridgeFile file;
  ReadCartridgePath(path, *StartupMachine, -1, file);
  if (!file.why.empty()) {
    why = std::string(path) + ": " + file.why;
    return false;
  }
  out = std::move(file.bytes);
  return true;
}

}  // namespace

bool DropCartridge(const char* path, std::string& why) {
  if (strlen(path) > sizeof CurrentROMFile - 1) {
    why = std::string(path) + ": path too long (at most 254 characters)";
    return false;
  }
  std::vector<uint8_t> file;
  if (!ReadFile(path, file, why)) return false;
  printf("Dropped cartridge : %s\n", path);
  Battery_End();
  // A refused cartridge leaves the running machine as it was (the
  // factories' contract), its battery file too.
  if (!ReplaceMachine(path, file.data(), file.size(), why)) {
    // The old cartridge goes on, and so does its battery file.
    const std::string srm = InStateDir(BatteryFileName(CurrentROMFile, nullptr).c_str());
    Battery_Begin("", srm);
    return false;
  }
  forcemapper = -1;
  SetRomPath(path);
  const std::string srm = InStateDir(BatteryFileName(CurrentROMFile, nullptr).c_str());
  Battery_Begin(srm, srm);
  Rewind_Clear();
  Recording_EndForDrop();
  return true;
}

bool ServeDrop() {
  const char* path = Host_TakeDroppedFile();
  if (!path || Recording_Playing()) return false;
  const std::string p = path;
  std::string why;
  if (DropCartridge(p.c_str(), why)) {
    size_t len;
    const char* base = RomBaseName(CurrentROMFile, len);
    Osd_Show(std::string(base, len));
    return true;
  }
  PrintError("Cannot load " + p + " : " + why);
  Osd_Show(why);
  return false;
}
