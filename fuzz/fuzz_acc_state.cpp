// Snapshot files of any content loaded over a running cartridge of each
// accurate board: a refused file must leave the machine as it was; a taken
// one must run, and pass the snapshot round trip (fuzz/accurate.h).
//
// Input: the snapshot file, tried as it is and with its closing CRC-32 made
// good.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "accurate.h"
#include "accurate/acc_support.h"
#include "carts.h"

namespace {

struct Board {
  std::vector<uint8_t> file;
  fuzz::AccMachine m;
  std::vector<uint8_t> running;  // its snapshot after two frames
};
std::vector<std::unique_ptr<Board>> boards;

// A refused load must leave the machine as it was; a taken one must run.
void Try(Board& b, const std::vector<uint8_t>& file) {
  std::string why;
  if (acc::ConsoleLoadState(*b.m.c, file.data(), file.size(), why)) {
    fuzz::AccRunAndCheck(b.m, 2, 0x01);
  } else {
    std::vector<uint8_t> now;
    acc::ConsoleSave(*b.m.c, now);
    if (now != b.running) abort();  // a refused load changed the machine
  }
  // Back to the running state for the next input.
  if (!acc::ConsoleLoadState(*b.m.c, b.running.data(), b.running.size(), why)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const fuzz::CartKind& k : fuzz::ACC_CART_KINDS) {
    auto b = std::make_unique<Board>();
    b->file = fuzz::BusyCart(k).Bytes();
    if (!b->m.Load(b->file.data(), b->file.size())) abort();
    acc::ConsoleRunFrame(*b->m.c, 0, 0);
    acc::ConsoleRunFrame(*b->m.c, 0, 0);
    acc::ConsoleSave(*b->m.c, b->running);
    boards.push_back(std::move(b));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The file as given (where a mutation almost always fails the closing
  // checksum), and resealed, so that the checks behind it are fuzzed too.
  const std::vector<uint8_t> given(data, data + size);
  std::vector<uint8_t> sealed = given;
  acc_test::Reseal(sealed);
  for (auto& b : boards) {
    Try(*b, given);
    Try(*b, sealed);
  }
  return 0;
}
