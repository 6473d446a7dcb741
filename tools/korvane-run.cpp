// korvane-run: the machine with the headless host, for tests, benchmarks,
// traces and screenshots.
//
//   korvane-run ROM [-mapper n] [-dres] [-sound] [-fskip n] [options]
//     --frames N       stop at the start of frame N (default 60)
//     --pc HEX         replace PC after the reset
//     --trace FILE     one line per instruction, before its fetch
//     --dump-mem FILE  the 64 KB CPU memory image at the stop
//     --bench          print frames, seconds and fps of the run loop
//     --png FILE       the last presented window image as PNG
//     --hash           print frame-hash=XXXXXXXX of that image
//     --input FILE     lines "FRAME PAD1 PAD2" (hex masks) hold joypad keys
//     --sound-out FILE every mixed sample, unsigned 8-bit 22025 Hz mono
//     --wav FILE       the same as a WAV file
//     --save N@F       at frame F, as if Shift+FN were held
//     --load N@F       at frame F, as if FN were held
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "front/keyboard.h"
#include "front/startup.h"
#include "front/video.h"
#include "front/vnes.h"
#include "host/headless.h"
#include "image_out.h"
#include "sound_capture.h"

namespace {

struct InputStep {
  uint32_t frame;
  uint8_t pad1, pad2;
};
struct SlotKey {
  uint32_t frame;
  int slot;
  bool save;
};

uint32_t stop_frame = 60;
std::vector<InputStep> inputs;
std::vector<SlotKey> slot_keys;
FILE* trace_file;

// Frame start: hold the keys this frame asks for.
void FrameKeys() {
  uint8_t* keys = Headless_Keys();
  memset(keys, 0, KEY_COUNT);
  uint32_t frame = Vnes.frame_count;
  if (frame >= stop_frame) {
    keys[KEY_Q] = 1;
    return;
  }
  const InputStep* held = nullptr;
  for (const auto& s : inputs) {
    if (s.frame > frame) break;
    held = &s;
  }
  if (held) {
    for (int b = 0; b < 8; ++b) {
      if (held->pad1 & (1 << b)) keys[PAD1_KEYS[b]] = 1;
      if (held->pad2 & (1 << b)) keys[PAD2_KEYS[b]] = 1;
    }
  }
  for (const auto& k : slot_keys) {
    if (k.frame != frame) continue;
    keys[KEY_F1 + k.slot - 1] = 1;
    if (k.save) keys[KEY_LSHIFT] = 1;
  }
}

void TraceLine(const Cpu6502* cpu) {
  fprintf(trace_file, "%04X  A:%02X X:%02X Y:%02X P:%02X SP:%02X CL:%d\n", cpu->pc, cpu->acc, cpu->x,
          cpu->y, cpu->status, cpu->sp, cpu->cycles_left);
}

bool ReadInputFile(const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) return false;
  char line[512];
  int n = 0;
  while (fgets(line, sizeof line, f)) {
    ++n;
    if (char* hash = strchr(line, '#')) *hash = 0;
    unsigned long frame;
    unsigned p1, p2;
    char extra;
    int got = sscanf(line, "%lu %x %x %c", &frame, &p1, &p2, &extra);
    if (got == EOF || got <= 0) {
      // blank or comment-only line
      bool blank = true;
      for (char* c = line; *c; ++c) blank = blank && (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r');
      if (blank) continue;
    }
    if (got != 3 || p1 > 0xFF || p2 > 0xFF || frame > 0xFFFFFFFFul) {
      fprintf(stderr, "korvane-run: %s:%d: expected \"FRAME PAD1 PAD2\"\n", path, n);
      fclose(f);
      return false;
    }
    inputs.push_back({uint32_t(frame), uint8_t(p1), uint8_t(p2)});
  }
  fclose(f);
  std::stable_sort(inputs.begin(), inputs.end(),
                   [](const InputStep& a, const InputStep& b) { return a.frame < b.frame; });
  return true;
}

bool ParseSlotKey(const char* text, bool save) {
  int slot;
  unsigned long frame;
  char extra;
  if (sscanf(text, "%d@%lu%c", &slot, &frame, &extra) != 2 || slot < 1 || slot > 9) return false;
  slot_keys.push_back({uint32_t(frame), slot, save});
  return true;
}

bool ParseCount(const char* text, uint32_t& out) {
  char* end;
  unsigned long long v = strtoull(text, &end, 10);
  if (*text == '-' || *end || end == text || v > 0xFFFFFFFFull) return false;
  out = uint32_t(v);
  return true;
}

[[noreturn]] void Usage(const char* why) {
  fprintf(stderr, "korvane-run: %s\n", why);
  fprintf(stderr,
          "usage: korvane-run ROM [-mapper n] [-dres] [-sound] [-fskip n] [--frames N] [--pc HEX]\n"
          "       [--trace FILE] [--dump-mem FILE] [--bench] [--png FILE] [--hash] [--input FILE]\n"
          "       [--sound-out FILE] [--wav FILE] [--save N@F] [--load N@F]\n");
  exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  BufferStdout();
  if (argc < 2) Usage("no cartridge given");
  SetOptionDefaults();
  if (!SetRomPath(argv[1])) return 1;

  const char* trace_path = nullptr;
  const char* dump_path = nullptr;
  const char* png_path = nullptr;
  const char* sound_path = nullptr;
  const char* wav_path = nullptr;
  bool bench = false, hash = false;
  long pc = -1;
  for (int i = 2; i < argc; ++i) {
    if (ParseEmulatorOption(argc, argv, i)) continue;
    std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage((a + " needs a value").c_str());
      return argv[++i];
    };
    if (a == "--frames") {
      if (!ParseCount(value(), stop_frame)) Usage("--frames takes a count");
    } else if (a == "--pc") {
      const char* v = value();
      char* end;
      pc = strtol(v, &end, 16);
      if (*end || end == v || pc < 0 || pc > 0xFFFF) Usage("--pc takes a hex address");
    } else if (a == "--trace") {
      trace_path = value();
    } else if (a == "--dump-mem") {
      dump_path = value();
    } else if (a == "--bench") {
      bench = true;
    } else if (a == "--png") {
      png_path = value();
    } else if (a == "--hash") {
      hash = true;
    } else if (a == "--input") {
      if (!ReadInputFile(value())) Usage("cannot read the input file");
    } else if (a == "--sound-out") {
      sound_path = value();
    } else if (a == "--wav") {
      wav_path = value();
    } else if (a == "--save" || a == "--load") {
      if (!ParseSlotKey(value(), a == "--save")) Usage("--save/--load take N@FRAME with N from 1 to 9");
    } else {
      Usage(("unknown option " + a).c_str());
    }
  }
  FixOptions();
  InstallQuitSignals();

  if (trace_path && !(trace_file = fopen(trace_path, "w"))) Usage("cannot create the trace file");
  if (trace_file) {
    static char trace_buffer[1 << 16];
    setvbuf(trace_file, trace_buffer, _IOFBF, sizeof trace_buffer);
  }
  if ((sound_path || wav_path) && enablesound && !SoundCapture_Open(sound_path, wav_path))
    Usage("cannot create the sound output file");

  if (!StartMachine()) return 1;
  if (pc >= 0) Vnes.cpu->pc = uint16_t(pc);

  Headless_FrameHook = FrameKeys;
  if (trace_file) Trace6502 = TraceLine;
  auto t0 = std::chrono::steady_clock::now();
  Run6502(Vnes.cpu);
  auto t1 = std::chrono::steady_clock::now();
  Trace6502 = nullptr;
  fflush(stdout);  // the last frame's lines before anything on stderr
  if (trace_file) fclose(trace_file);
  SoundCapture_Close();

  int status = 0;
  if (bench) {
    double s = std::chrono::duration<double>(t1 - t0).count();
    printf("frames=%u seconds=%.6f fps=%.1f\n", Vnes.frame_count, s, s > 0 ? Vnes.frame_count / s : 0.0);
  }
  if (dump_path) {
    FILE* f = fopen(dump_path, "wb");
    if (!f || fwrite(Vnes.mem, 1, 0x10000, f) != 0x10000) status = 1;
    if (f && fclose(f) != 0) status = 1;
    if (status) fprintf(stderr, "korvane-run: cannot write %s\n", dump_path);
  }
  if (png_path && !WritePng(png_path, Headless_Image(), Headless_Width(), Headless_Height(), Headless_Palette())) {
    fprintf(stderr, "korvane-run: cannot write %s\n", png_path);
    status = 1;
  }
  if (hash) printf("frame-hash=%08X\n", FrameHash(Headless_Image(), Headless_Width(), Headless_Height()));
  Close_ROM(&Vnes);
  return status;
}
