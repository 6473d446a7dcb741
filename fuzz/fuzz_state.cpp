// Snapshot files of any content loaded over a running cartridge of each
// mapper; a state that is taken must then run for a few frames, and save
// and load again.
//
// Input: the snapshot file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "carts.h"
#include "front/savestate.h"
#include "machine.h"

namespace {

constexpr uint32_t FRAMES_AFTER = 3;

std::vector<std::vector<uint8_t>> carts;
const uint8_t* state;
size_t state_size;

// At the first frame start, where the load key would take effect; a refused
// state ends the run there.
bool taken;
void LoadAtFrameStart(uint32_t frame) {
  if (frame != 0) return;
  taken = LoadStateImage(state, state_size);
  if (!taken) fuzz::Stop();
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
    if (fuzz::Load(cart.data(), cart.size()) != 0) abort();
    taken = false;
    fuzz::Run(1 + FRAMES_AFTER, LoadAtFrameStart);
    if (taken) fuzz::SaveLoadRoundTrip();
  }
  fuzz::Unload();
  return 0;
}
