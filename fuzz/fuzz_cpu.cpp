// The CPU over a 64 KB memory image of any content: a cartridge whose PRG
// ROM, CHR ROM and RAM all come from the input, reset from its own vector and
// run for a few frames.
//
// Input: one options byte, then the image (shorter images are padded with
// zeros, longer ones cut at 64 KB):
//   options  bits 0-1 mapper (0, 1, 2, 4), bit 2 CHR ROM (else pattern RAM),
//            bit 3 report unrecognized opcodes, bits 4-5 extra frames
//   image    $0000-$7FFF  CPU memory (work RAM, register shadows, save RAM);
//                         $4000-$7FFF also the video memory, $0200-$02FF
//                         also the sprite memory, $0000-$1FFF also CHR ROM
//            $8000-$FFFF  the last 32 KB of PRG ROM; mappers 1, 2 and 4 get
//                         64 KB, the first 32 KB a copy of the last
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "machine.h"

namespace {

constexpr int MAPPERS[4] = {0, 1, 2, 4};
constexpr uint8_t OPT_MAPPER = 0x03;
constexpr uint8_t OPT_CHR_ROM = 0x04;
constexpr uint8_t OPT_WARN = 0x08;
constexpr int OPT_FRAMES_SHIFT = 4;
constexpr uint8_t OPT_FRAMES = 0x03;
constexpr uint32_t BASE_FRAMES = 2;

constexpr size_t IMAGE = 0x10000;
constexpr size_t HALF = 0x8000;
constexpr size_t INES_HEADER = 16;
constexpr size_t CHR_PAGE = 0x2000;
constexpr size_t VRAM_SIZE = 0x4000;
constexpr size_t VRAM_FROM = 0x4000;
constexpr size_t SPR_FROM = 0x0200;

uint8_t image[IMAGE];
std::vector<uint8_t> cart;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t options = data[0];
  memset(image, 0, IMAGE);
  memcpy(image, data + 1, size - 1 < IMAGE ? size - 1 : IMAGE);

  const int mapper = MAPPERS[options & OPT_MAPPER];
  const int prg_pages = mapper == 0 ? 2 : 4;
  const int chr_pages = (options & OPT_CHR_ROM) ? 1 : 0;
  cart.assign(INES_HEADER, 0);
  cart[0] = 'N';
  cart[1] = 'E';
  cart[2] = 'S';
  cart[3] = 0x1A;
  cart[4] = uint8_t(prg_pages);
  cart[5] = uint8_t(chr_pages);
  cart[6] = uint8_t((mapper & 0x0F) << 4);
  for (int half = 0; half < prg_pages / 2; ++half) cart.insert(cart.end(), image + HALF, image + IMAGE);
  if (chr_pages) cart.insert(cart.end(), image, image + CHR_PAGE);

  if (fuzz::Load(cart.data(), cart.size()) != 0) abort();
  memcpy(Vnes.mem, image, HALF);
  memcpy(Vnes.vram, image + VRAM_FROM, VRAM_SIZE);
  memcpy(Vnes.spr_ram, image + SPR_FROM, 0x100);
  // The vector as the image holds it, after the memory is in place.
  Reset6502(Vnes.cpu);
  Vnes.cpu->warn_unknown = (options & OPT_WARN) ? 1 : 0;
  fuzz::Run(BASE_FRAMES + ((options >> OPT_FRAMES_SHIFT) & OPT_FRAMES), nullptr);
  fuzz::SaveLoadRoundTrip();
  fuzz::Unload();
  return 0;
}
