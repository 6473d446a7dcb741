// Snapshots of any content loaded over a running cartridge of each mapper,
// as a slot file and as the machine's whole snapshot; a state that is taken
// must then run for a few frames, and save and load again; a whole
// snapshot that is refused must leave the machine as it was.
//
// Input: the snapshot.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "carts.h"
#include "scanline/front/savestate.h"
#include "scanline/front/scanline_state.h"
#include "machine.h"

namespace {

constexpr uint32_t FRAMES_AFTER = 3;

std::vector<std::vector<uint8_t>> carts;
const uint8_t* state;
size_t state_size;

// At the first frame start, where the load key would take effect; a refused
// state ends the run there.
bool taken;
StateScope scope;
void LoadAtFrameStart(uint32_t frame) {
  if (frame != 0) return;
  if (scope == StateScope::Slot) {
    taken = LoadStateImage(state, state_size);
  } else {
    std::vector<uint8_t> before, after;
    std::string why;
    if (!ScanlineState_Save(StateScope::Whole, before, why)) abort();
    taken = ScanlineState_Load(StateScope::Whole, state, state_size, why);
    if (!taken && (!ScanlineState_Save(StateScope::Whole, after, why) || after != before)) {
      fprintf(stderr, "fuzz: a refused whole snapshot changed the machine\n");
      abort();
    }
  }
  if (!taken) fuzz::Stop();
}

// A whole snapshot the machine saves of itself must load back over it.
void WholeRoundTrip() {
  std::vector<uint8_t> saved;
  std::string why;
  if (!ScanlineState_Save(StateScope::Whole, saved, why)) return;
  if (!ScanlineState_Load(StateScope::Whole, saved.data(), saved.size(), why)) {
    fprintf(stderr, "fuzz: the machine refused a whole snapshot it saved itself: %s\n", why.c_str());
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  for (const fuzz::CartKind& k : fuzz::CART_KINDS) carts.push_back(fuzz::BusyCart(k).Bytes());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  state = data;
  state_size = size;
  for (const std::vector<uint8_t>& cart : carts) {
    for (StateScope s : {StateScope::Slot, StateScope::Whole}) {
      if (fuzz::Load(cart.data(), cart.size()) != 0) abort();
      scope = s;
      taken = false;
      fuzz::Run(1 + FRAMES_AFTER, LoadAtFrameStart);
      if (!taken) continue;
      fuzz::SaveLoadRoundTrip();
      WholeRoundTrip();
    }
  }
  fuzz::Unload();
  return 0;
}
