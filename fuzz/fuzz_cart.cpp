// Cartridge files of any content through the loader, then a bounded run of
// the loaded machine with bus writes and joypads chosen by the input at each
// frame start.
//
// Input: the cartridge file, then a script, then a 4-byte trailer:
//   frames   1 byte   frame starts to run
//   options  1 byte   bits 0-2 forced mapper (OPTION_MAPPERS), bit 3 report
//                     unrecognized opcodes, bit 4 sound off, bit 5 skip
//                     every other frame, bit 6 double resolution copy
//   length   2 bytes  script length, most significant byte first
// An input too short for the trailer is the cartridge alone.
//
// Script, consumed one step per frame start until it runs out:
//   head     1 byte   bits 0-3 write count, bit 6 a joypad-1 mask follows,
//                     bit 7 a joypad-2 mask follows
//   pads     0-2 bytes
//   writes   count x 3 bytes: address (most significant byte first), value
#include <cstddef>
#include <cstdint>

#include "machine.h"

namespace {

constexpr size_t TRAILER = 4;
constexpr int32_t OPTION_MAPPERS[8] = {-1, 0, 1, 2, 4, 3, 257, -2};
constexpr uint8_t OPT_MAPPER = 0x07;
constexpr uint8_t OPT_WARN = 0x08;
constexpr uint8_t OPT_NO_SOUND = 0x10;
constexpr uint8_t OPT_SKIP = 0x20;
constexpr uint8_t OPT_DRES = 0x40;
constexpr uint8_t STEP_WRITES = 0x0F;
constexpr uint8_t STEP_PAD1 = 0x40;
constexpr uint8_t STEP_PAD2 = 0x80;

const uint8_t* script;
size_t script_len;
size_t script_pos;
uint8_t pad1, pad2;

uint8_t Next() { return script_pos < script_len ? script[script_pos++] : 0; }

void Step(uint32_t) {
  if (script_pos < script_len) {
    const uint8_t head = Next();
    if (head & STEP_PAD1) pad1 = Next();
    if (head & STEP_PAD2) pad2 = Next();
    for (int n = head & STEP_WRITES; n > 0 && script_pos < script_len; --n) {
      const uint8_t hi = Next(), lo = Next(), value = Next();
      Wr6502(uint16_t(hi << 8 | lo), value);
    }
  }
  fuzz::HoldPads(pad1, pad2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t cart_len = size;
  uint8_t frames = 8, options = 0;
  script = nullptr;
  script_len = script_pos = 0;
  pad1 = pad2 = 0;
  if (size >= TRAILER) {
    const uint8_t* t = data + size - TRAILER;
    frames = t[0];
    options = t[1];
    script_len = size_t(t[2] << 8 | t[3]);
    if (script_len > size - TRAILER) script_len = size - TRAILER;
    cart_len = size - TRAILER - script_len;
    script = data + cart_len;
  }

  fuzz::Unload();
  forcemapper = OPTION_MAPPERS[options & OPT_MAPPER];
  enablesound = (options & OPT_NO_SOUND) ? 0 : 1;
  fskiprate = (options & OPT_SKIP) ? 2 : 1;
  doubleres = 0;
  const int code = fuzz::Load(data, cart_len);
  if (code == 0) {
    Vnes.cpu->warn_unknown = (options & OPT_WARN) ? 1 : 0;
    doubleres = (options & OPT_DRES) ? 1 : 0;
    fuzz::Run(frames, Step);
    fuzz::SaveLoadRoundTrip();
  }
  doubleres = 0;
  fuzz::Unload();
  return 0;
}
