// Drag and drop: a new cartridge in place, or the old one kept running.
#include "front/drop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "front/battery.h"
#include "front/machine.h"
#include "front/osd.h"
#include "front/recording.h"
#include "front/rewind_play.h"
#include "front/savestate.h"
#include "front/startup.h"
#include "front/vnes.h"
#include "host/host.h"

namespace {

// The file whole, unless it is larger than any cartridge (refused from its
// size) or the accurate machine refuses its header: then why, unread.
bool ReadFile(const char* path, std::vector<uint8_t>& out, std::string& why) {
  CartridgeFile file;
  ReadCartridgePath(path, useaccurate != 0, -1, file);
  if (!file.why.empty()) {
    why = std::string(path) + ": " + file.why;
    return false;
  }
  out = std::move(file.bytes);
  return true;
}

// A loader's image: malloc'd, as Open_ROM_Image takes it over.
uint8_t* ImageCopy(const uint8_t* data, size_t size) {
  uint8_t* image = static_cast<uint8_t*>(malloc(size));
  if (image) memcpy(image, data, size);
  return image;
}

// The scanline machine's globals hold one cartridge: the new one is
// loaded over it, and on failure the old one is loaded again and put back
// where it was from a snapshot.
bool ReplaceScanline(const char* path, const std::vector<uint8_t>& file, std::string& why) {
  std::vector<uint8_t> snapshot;
  if (!ActiveMachine().Save(snapshot, why)) return false;
  std::vector<uint8_t> old(Vnes.rom_image, Vnes.rom_image + RomImageSize());
  old[3] = 0x1A;  // the loader clears the magic's $1A in its image
  const int32_t mapper = forcemapper;
  forcemapper = -1;
  uint8_t* image = ImageCopy(file.data(), file.size());
  Close_ROM(&Vnes);
  if (image && Open_ROM_Image(image, long(file.size()), path) == 0) {
    Vnes.frame_count = 0;
    SetActiveMachine(&ScanlineMachine());
    return true;
  }
  why = !LoaderReason().empty() ? LoaderReason() : !LastErrorMsg().empty() ? LastErrorMsg() : "the loader refused it";
  forcemapper = mapper;
  Close_ROM(&Vnes);
  uint8_t* back = ImageCopy(old.data(), old.size());
  std::string ignored;
  if (!back || Open_ROM_Image(back, long(old.size())) != 0) {
    PrintError("The running cartridge does not load again");
    exit(1);
  }
  Machine& m = ScanlineMachine();
  m.ToFrameStart();
  if (!m.Load(snapshot.data(), snapshot.size(), ignored)) {
    PrintError("The running cartridge does not load again: " + ignored);
    exit(1);
  }
  SetActiveMachine(&m);
  return false;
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
  const bool loaded =
      useaccurate ? ReplaceAccurate(path, file.data(), file.size(), why) : ReplaceScanline(path, file, why);
  if (!loaded) {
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
