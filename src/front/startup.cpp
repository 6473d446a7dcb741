// Start-up pieces shared by the emulator and the headless runner: option
// globals, the usage text, the banner and the command-line options.
#include "front/startup.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "front/machine.h"
#include "front/present.h"
#include "front/sound_out.h"
#include "front/video.h"
#include "front/vnes.h"
#include "mapper/cart.h"

char CurrentROMFile[255];
int32_t forcemapper = -1;
int32_t doubleres = 0;
int32_t enablesound = 0;
int32_t fskiprate = 1;
int32_t useaccurate = 0;
volatile int QuitRequested = 0;

void PrintUsage() {
  printf("  Usage --> korvane romfile [-mapper n] [-dres] [-sound] [-fskip n]\n");
  printf("                -mapper n : force mapper to n\n");
  printf("\t\t-dres     : double the resolution\n");
  printf("\t\t-sound\t  : enable (buggy) sound\n");
  printf("\t\t-fskip n  : select the number of frame to skip\n\n");
  printf("    Keys : 1st player  w,c,x,s,i,o,k,l (left,right,down,up,A,B,select,start)\n");
  printf("           2nd player  4,6,8,5,7,9,1,2 (same order..., keys are on the keypad)\n");
  printf("\t   q -> quit\n");
  printf("           shift + F1 (F2,F3,...) save state #1 (#2,#3,...)\n");
  printf("\t   F1 (F2,F3,...) load state #1 (#2,#3,...)\n");
  printf("\n\n");
}

void helper() {
  PrintUsage();
  exit(1);
}

namespace {
std::string LastError;
std::string CartridgeReason;

void WindowUsageExit(const char* why) {
  if (why) PrintError(why);
  helper();
}

void ErrorOut(bool warning, const std::string& text) {
  if (ErrorSink) {
    ErrorSink(warning, text.c_str());
    return;
  }
  fflush(stdout);
  fprintf(stderr, "%s%s%s\n", ErrorPrefix, warning ? "warning: " : "", text.c_str());
}

std::string Named(const char* name, const std::string& why) { return name ? std::string(name) + ": " + why : why; }

}  // namespace

void SendErrorMsg(const char* text) {
  printf("\n%s\n", text);
  LastError = text;
}

const std::string& LastErrorMsg() { return LastError; }

const char* ErrorPrefix = "";
void (*ErrorSink)(bool warning, const char* text);
void (*UsageExit)(const char* why) = WindowUsageExit;

void PrintError(const std::string& text) { ErrorOut(false, text); }
void PrintWarning(const std::string& text) { ErrorOut(true, text); }

void EndWithUsage(const char* why) {
  UsageExit(why);
  exit(1);  // a UsageExit that returned
}

void RefuseCartridge(const char* name, const std::string& why) {
  CartridgeReason = why;
  PrintError(Named(name, why));
}

const std::string& LoaderReason() { return CartridgeReason; }
void ClearLoaderReason() { CartridgeReason.clear(); }

void WarnTrailingData(const char* name, const uint8_t* header, uint64_t size, uint64_t declared) {
  if (size <= declared || HeaderDeclaresExtraData(header)) return;
  PrintWarning(Named(name, std::to_string(size - declared) + " bytes past the " + std::to_string(declared) +
                               " that its header declares (header, PRG and CHR ROM), ignored"));
}

void WarnAccurateTrailingData(const char* name, const uint8_t* image, size_t size) {
  uint64_t declared;
  AccurateHeaderRefusal(image, -1, declared);
  WarnTrailingData(name, image, size, declared);
}

std::string NotINesReason(uint64_t size) {
  if (size < CARTRIDGE_HEADER)
    return std::to_string(size) + (size == 1 ? " byte" : " bytes") + ", too short for an iNES header (16 bytes)";
  return "not an iNES file (it does not begin with \"NES\" and $1A)";
}

std::string TooLargeReason(uint64_t size) {
  return std::to_string(size) + " bytes, larger than any cartridge file (at most " +
         std::to_string(CARTRIDGE_FILE_MAX >> 20) + " MB)";
}

void ReadCartridge(FILE* f, bool accurate, int forced_mapper, CartridgeFile& out) {
  out = CartridgeFile();
  struct stat st;
  const bool stated = fstat(fileno(f), &st) == 0;
  if (stated && S_ISDIR(st.st_mode)) {
    out.why = "a directory";
    return;
  }
  const bool regular = stated && S_ISREG(st.st_mode);
  if (regular) {
    out.size = uint64_t(st.st_size);
    if (out.size > CARTRIDGE_FILE_MAX) {
      out.why = TooLargeReason(out.size);
      return;
    }
    out.bytes.reserve(size_t(out.size));
  }
  // The header first: a file whose header declares more ROM than a
  // cartridge holds, or (with `accurate`) one the accurate machine refuses,
  // is not read further. A pipe is read until it ends or passes the
  // largest file.
  uint8_t buf[65536];
  size_t want = CARTRIDGE_HEADER;
  errno = 0;
  for (size_t n; (n = fread(buf, 1, want, f)) > 0; want = sizeof buf) {
    out.bytes.insert(out.bytes.end(), buf, buf + n);
    if (out.bytes.size() > CARTRIDGE_FILE_MAX) {
      out.why = "more than " + TooLargeReason(CARTRIDGE_FILE_MAX);
      out.bytes.clear();
      return;
    }
    const uint8_t* h = out.bytes.data();
    if (out.bytes.size() == CARTRIDGE_HEADER && memcmp(h, "NES\x1A", 4) == 0) {
      uint64_t declared;
      out.why = accurate ? AccurateHeaderRefusal(h, forced_mapper, declared) : HeaderRomRefusal(h);
      if (!out.why.empty()) {
        out.header_refused = true;
        return;
      }
    }
  }
  if (ferror(f)) {
    out.why = strerror(errno ? errno : EIO);
    out.bytes.clear();
    return;
  }
  if (!regular) out.size = out.bytes.size();
  if (out.bytes.empty()) out.why = "an empty file";
}

bool ReadCartridgePath(const char* path, bool accurate, int forced_mapper, CartridgeFile& out) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    out = CartridgeFile();
    out.why = strerror(errno);
    return false;
  }
  ReadCartridge(f, accurate, forced_mapper, out);
  fclose(f);
  return true;
}

namespace {
// Larger than a frame can print: at most about 25 bytes per CPU cycle (the
// fetch line of code run from $2000-$7FFF, the ROM-write line), 31,000
// cycles a frame.
char stdout_buffer[1 << 21];
}  // namespace

void BufferStdout() { setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer); }

void PrintBanner() { printf("\nKorvane " KORVANE_VERSION ", the nes emulator\n\n"); }

namespace {

// Decimal like atoi, but saturating instead of overflowing.
int32_t ReadDecimal(const char* text) {
  long long v = strtoll(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int32_t(v);
}

void OnSignal(int) { QuitRequested = 1; }

}  // namespace

void SetOptionDefaults() {
  doubleres = 0;
  forcemapper = -1;
  enablesound = 0;
  fskiprate = 1;
  useaccurate = 0;
  SetSoundVolume(100);
}

bool SetRomPath(const char* path) {
  if (strlen(path) > sizeof CurrentROMFile - 1) {
    PrintError("Cartridge path too long (at most 254 characters)");
    return false;
  }
  strcpy(CurrentROMFile, path);
  return true;
}

bool ParseEmulatorOption(int argc, char** argv, int& i) {
  const char* a = argv[i];
  if (strcmp(a, "-mapper") == 0 || strcmp(a, "-fskip") == 0) {
    if (i + 1 >= argc) EndWithUsage((std::string(a) + " needs a value").c_str());
    int32_t v = ReadDecimal(argv[++i]);
    if (a[1] == 'm') forcemapper = v; else fskiprate = v;
    return true;
  }
  if (strcmp(a, "-dres") == 0) { doubleres = 1; return true; }
  if (strcmp(a, "-sound") == 0) { enablesound = 1; return true; }
  if (strcmp(a, "-accurate") == 0) { useaccurate = 1; return true; }
  if (strcmp(a, "-volume") == 0) {
    if (i + 1 >= argc) EndWithUsage("-volume needs a value");
    if (!ParseVolume(argv[++i])) {
      PrintError("-volume takes a whole number from 0 to 100");
      exit(1);
    }
    return true;
  }
  return false;
}

void FixOptions() {
  // The frame test divides by the rate: 0 means every frame, and a negative
  // rate behaves as its magnitude.
  if (fskiprate == INT_MIN) fskiprate = INT_MAX;
  if (fskiprate < 0) fskiprate = -fskiprate;
  if (fskiprate == 0) fskiprate = 1;
}

void InstallQuitSignals() {
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
}

void PrintLaunchLines() {
  printf("\n*+-\n");
  printf("* Trying to emulate %s\n", CurrentROMFile);
  printf("*+-\n\n");
}

bool StartMachine() {
  if (!LoadCartridge()) return false;
  OpenDevices();
  return true;
}

namespace {

std::unique_ptr<Machine> Accurate;

// The loader's report of the scanline machine, from the iNES header, then
// the accurate machine on the file. False (reason printed) when the file
// cannot be read or run; a file larger than any cartridge, or one whose
// header the machine refuses, is not read further.
bool LoadAccurate() {
  ClearLoaderReason();
  FILE* f = fopen(CurrentROMFile, "rb");
  if (!f) {
    const int err = errno;
    SendErrorMsg("Could not find romfile\n\n");
    EndWithUsage((std::string(CurrentROMFile) + ": " + strerror(err)).c_str());
  }
  CartridgeFile file;
  ReadCartridge(f, true, forcemapper, file);
  fclose(f);
  const std::vector<uint8_t>& image = file.bytes;
  printf("Rom name : %s\n", CurrentROMFile);
  printf("romsize %d\n", int(file.size > INT32_MAX ? 0 : file.size));
  if (!file.why.empty() && !file.header_refused) {
    SendErrorMsg("Error while reading, file corrupted");
    RefuseCartridge(CurrentROMFile, file.why);
    return false;
  }
  if (image.size() < INES_HEADER || memcmp(image.data(), "NES\x1A", 4) != 0) {
    SendErrorMsg("Rom file corrupted");
    RefuseCartridge(CurrentROMFile, NotINesReason(image.size()));
    return false;
  }
  const uint8_t* h = image.data();
  const int mapper = (h[7] & 0xF0) + (h[6] >> 4);
  const uint8_t flags = h[6] & 0x0F;
  printf("\n[Initialization]\n\n");
  printf("  * Reading ROM property :\n");
  printf("     + Mapper used         : %d\n", mapper);
  printf("     + ROM 16K pages       : %d\n", h[4]);
  printf("     + Vnes.var.vrom 8K pages       : %d\n", h[5]);
  printf("     + Vnes.var.mirroring           : %s\n", (flags & HDR_VERTICAL) ? "Vertical" : "Horizontal");
  printf("     + SRAM                : %s\n", (flags & HDR_SRAM) ? "Enabled" : "Disabled");
  printf("     + Trainer             : %s\n", (flags & HDR_TRAINER) ? "Present" : "Not available");
  printf("     + 4-screen VRAM layout: %s\n", (flags & HDR_FOURSCREEN) ? "Enabled" : "Disabled");
  printf("\n  * Rom size : %dKB\n", int((file.size - INES_HEADER) / 1024));
  printf("\n  * Allocating memory...ok\n");
  printf("  * MMC Init...");
  if (forcemapper != -1) printf(" forcing to : %d", forcemapper);
  std::string why = file.why;
  std::unique_ptr<Machine> m;
  if (!file.header_refused) m = MakeAccurateMachine(image.data(), image.size(), forcemapper, why);
  if (!m) {
    SendErrorMsg(why.c_str());
    RefuseCartridge(CurrentROMFile, why);
    return false;
  }
  Accurate = std::move(m);
  printf("ok\n");
  fputs(Accurate->BoardReport().c_str(), stdout);
  printf("  * Init the CPU...ok\n");
  WarnAccurateTrailingData(CurrentROMFile, h, image.size());
  SetActiveMachine(Accurate.get());
  return true;
}

}  // namespace

bool ReplaceAccurate(const char* name, const uint8_t* image, size_t size, std::string& why) {
  std::unique_ptr<Machine> m = MakeAccurateMachine(image, size, -1, why);
  if (!m) return false;
  WarnAccurateTrailingData(name, image, size);
  SetActiveMachine(m.get());
  Accurate = std::move(m);
  return true;
}

bool LoadCartridge() {
  if (useaccurate) return LoadAccurate();
  if (Open_ROM(CurrentROMFile) != 0) return false;
  SetActiveMachine(&ScanlineMachine());
  return true;
}

void OpenDevices() {
  printf("...Opening display ...");
  InitDisplay();
  if (enablesound) {
    printf("...Opening sound device ...");
    if (useaccurate) OpenSampleQueue(); else InitSoundDevice();
  }
  PrintLaunchLines();
}
