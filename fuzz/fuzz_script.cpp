// Fuzz target: the recording reader over arbitrary text, and the player over
// whatever it accepts. A load in a replay moves the frame counter back, so
// the player is driven here by a counter that jumps back at every load line:
// it must still hand out each line once and come to an end. Refusals must
// name the file, as the runner prints them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptLine> lines;
  std::string error;
  if (!Script_Parse(text, "fuzz", lines, error)) {
    if (error.compare(0, 5, "fuzz:") != 0) {
      fprintf(stderr, "fuzz: a refusal without the file's name: %s\n", error.c_str());
      abort();
    }
    return 0;
  }
  ScriptPlayer player;
  Script_Play(player, lines);
  size_t handed = 0;
  uint32_t frame = 0;
  // Each frame start either hands out a line or moves the counter up to the
  // next line's frame, so every line is out within twice their number.
  for (size_t starts = 0; !Script_Done(player) && starts <= 2 * lines.size(); ++starts) {
    while (const ScriptLine* l = Script_Next(player, frame)) {
      ++handed;
      if (l->op == ScriptOp::Load) frame = l->frame / 2;  // a snapshot from earlier
    }
    if (player.next < lines.size()) frame = std::max(frame, lines[player.next].frame);
  }
  if (handed != lines.size() || !Script_Done(player)) {
    fprintf(stderr, "fuzz: the player handed out %zu of %zu lines\n", handed, lines.size());
    abort();
  }
  return 0;
}
