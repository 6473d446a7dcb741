// Writes the seed corpora of the fuzz targets into DIR/cart, DIR/state and
// DIR/cpu, from the busy cartridges of carts.h:
//   cart   each cartridge with a script of mapper, port and joypad writes
//   state  a slot file and a whole snapshot of each cartridge, saved by the
//          machine after a few frames (the running cartridge of fuzz_state
//          with the same index)
//   cpu    a 64 KB image per mapper with the cartridge's program at $8000
//   script a recording with every kind of line, and one that loads back
//   acc_cart   each of the accurate machine's busy cartridges
//   acc_state  a snapshot of each, saved by the accurate machine after a
//              few frames
//
// usage: fuzz_seeds DIR
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "accurate.h"
#include "carts.h"
#include "scanline/front/savestate.h"
#include "scanline/front/scanline_state.h"
#include "scanline/front/startup.h"
#include "machine.h"

namespace {

std::string out_dir;

void Write3(std::vector<uint8_t>& s, uint16_t address, uint8_t value) {
  s.push_back(uint8_t(address >> 8));
  s.push_back(uint8_t(address));
  s.push_back(value);
}

// One script step per frame: a few writes the mapper decodes, a scroll and
// a sprite DMA, and joypad 1 with a different button each time.
std::vector<uint8_t> Script(const fuzz::CartKind& k, int steps) {
  std::vector<uint8_t> s;
  for (int f = 0; f < steps; ++f) {
    std::vector<uint8_t> w;
    const uint8_t v = uint8_t(f * 5 + 1);
    switch (k.mapper) {
      case 1:
        for (int i = 0; i < 5; ++i) Write3(w, uint16_t(0x8000 + 0x2000 * (f & 3)), uint8_t(v >> i));
        if (f % 7 == 6) Write3(w, 0x8000, 0x80);
        break;
      case 2:
        Write3(w, 0x8000, uint8_t(v % k.prg_pages));
        break;
      case 4:
        Write3(w, 0x8000, uint8_t((f & 7) | (f & 8 ? 0xC0 : 0)));
        Write3(w, 0x8001, v);
        Write3(w, uint16_t(0xA000 + (f & 1)), uint8_t(f & 0x41));
        Write3(w, uint16_t(0xC000 + (f & 1)), uint8_t(f * 3));
        Write3(w, uint16_t(0xE000 + (f & 1)), 0);
        break;
      default:
        Write3(w, 0x8000, v);
        break;
    }
    Write3(w, 0x2005, v);
    Write3(w, 0x4014, 0x02);
    s.push_back(uint8_t(0x40 | (w.size() / 3)));
    s.push_back(uint8_t(1u << (f & 7)));
    s.insert(s.end(), w.begin(), w.end());
  }
  return s;
}

std::vector<uint8_t> WithTrailer(std::vector<uint8_t> cart, const std::vector<uint8_t>& script,
                                 uint8_t frames, uint8_t options) {
  cart.insert(cart.end(), script.begin(), script.end());
  cart.push_back(frames);
  cart.push_back(options);
  cart.push_back(uint8_t(script.size() >> 8));
  cart.push_back(uint8_t(script.size()));
  return cart;
}

uint32_t save_after;
std::string whole_seed;
void SaveAtFrame(uint32_t frame) {
  if (frame != save_after) return;
  SaveState(1);
  std::vector<uint8_t> whole;
  std::string why;
  if (ScanlineState_Save(StateScope::Whole, whole, why)) WriteFile(whole_seed, whole);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  out_dir = argv[1];
  mkdir(out_dir.c_str(), 0777);
  char full[PATH_MAX];
  if (!realpath(out_dir.c_str(), full)) return 1;
  out_dir = full;  // the snapshots are saved after a chdir
  for (const char* sub : {"/cart", "/state", "/cpu", "/script", "/acc_cart", "/acc_state"}) mkdir((out_dir + sub).c_str(), 0777);
  fuzz::Init();

  int written = 0, index = 0;
  for (const fuzz::CartKind& k : fuzz::CART_KINDS) {
    const std::vector<uint8_t> cart = fuzz::BusyCart(k).Bytes();
    const std::string name = "k" + std::to_string(index++);

    // Cartridge runs: with a script, without one, and forced to MMC1.
    const std::string cart_base = out_dir + "/cart/" + name;
    written += WriteFile(cart_base + "-script", WithTrailer(cart, Script(k, 12), 16, 0));
    written += WriteFile(cart_base + "-plain", WithTrailer(cart, {}, 4, 0x08));
    written += WriteFile(cart_base + "-forced", WithTrailer(cart, Script(k, 4), 4, 0x02));

    // A snapshot the machine saved itself, at a frame start.
    const std::string state_dir = out_dir + "/state";
    if (chdir(state_dir.c_str()) != 0 || !SetRomPath(name.c_str())) return 1;
    if (fuzz::Load(cart.data(), cart.size()) != 0) return 1;
    save_after = 3;
    whole_seed = state_dir + "/" + name + "-whole";
    fuzz::Run(4, SaveAtFrame);
    fuzz::Unload();
    written += FileExists(state_dir + "/" + name + "1.SAV");
    written += FileExists(whole_seed);
  }

  // CPU images: the busy program for each mapper in the upper half, sprite
  // data in the lower.
  const int mappers[4] = {0, 1, 2, 4};
  for (int m = 0; m < 4; ++m) {
    std::vector<uint8_t> prg = fuzz::BusyCart({mappers[m], 2, 0}).prg;
    std::vector<uint8_t> seed(1 + 0x10000, 0);
    seed[0] = uint8_t(m | (m & 1 ? 0x04 : 0) | (m == 3 ? 0x08 : 0));
    for (int i = 0; i < 0x100; ++i) seed[1 + 0x200 + i] = uint8_t(i * 7);
    for (size_t i = 0; i < prg.size(); ++i) seed[1 + 0x8000 + i] = prg[i];
    written += WriteFile(out_dir + "/cpu/m" + std::to_string(mappers[m]), seed);
  }
  index = 0;
  for (const fuzz::CartKind& k : fuzz::ACC_CART_KINDS) {
    const std::vector<uint8_t> cart = fuzz::BusyCart(k).Bytes();
    const std::string name = "b" + std::to_string(index++);
    written += WriteFile(out_dir + "/acc_cart/" + name, cart);
    fuzz::AccMachine m;
    if (!m.Load(cart.data(), cart.size())) return 1;
    for (int f = 0; f < 3; ++f) acc::ConsoleRunFrame(*m.c, uint8_t(f), 0);
    std::vector<uint8_t> state;
    acc::ConsoleSave(*m.c, state);
    written += WriteFile(out_dir + "/acc_state/" + name, state);
  }
  const std::string every = "# a recording\n0 00 00\n12 81 40\n30 save 1\n45 load 1\n31 08 00\n60 end\n";
  const std::string back = "0 10 20\n5 save 9\n9 load 9\n5 load 9\n5 FF FF\n7 end\n";
  written += WriteFile(out_dir + "/script/every", every.data(), every.size());
  written += WriteFile(out_dir + "/script/back", back.data(), back.size());
  fprintf(stderr, "fuzz_seeds: %d files in %s\n", written, out_dir.c_str());
  return 0;
}
