// Rewind: a history of the last minute of play that the rewind key walks
// back one frame per call.
//
//   frame start F ── Record(F, pads) ── the machine runs frame F ── F+1 ...
//   held rewind:     StepBack(T) ── the machine stands at frame start T = F
//
// It keeps a snapshot every `interval` frames plus the two pad masks of
// every frame. To step back to frame T it loads the nearest snapshot at or
// before T and runs the frames between with their recorded masks, so the
// picture goes back one frame at a time. The newest snapshot is kept whole;
// each older one is stored as the zlib-compressed XOR of itself with the
// next newer one (mostly zeros, since a frame changes little), so the
// oldest can be dropped at no cost when the history is full.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// The machine as the history drives it. Save and Load are the machine's
// whole state as bytes (at a frame start); RunFrame runs one frame with
// these pad masks. A machine must be deterministic: the same state and
// masks give the same next state.
class RewindTarget {
 public:
  virtual ~RewindTarget() = default;
  virtual bool Save(std::vector<uint8_t>& out) = 0;
  virtual bool Load(const uint8_t* data, size_t size) = 0;
  virtual void RunFrame(uint8_t pad1, uint8_t pad2) = 0;
};

struct RewindLimits {
  uint32_t frames = 60 * 60;        // 60 s at 60 frames per second
  size_t bytes = size_t(64) << 20;  // snapshots, deltas and masks together
  uint32_t interval = 4;            // frames from one snapshot to the next
};

class RewindHistory {
 public:
  explicit RewindHistory(RewindTarget& target, RewindLimits limits = {});

  // At the start of frame `frame`, before it runs with these masks. A frame
  // that does not follow the last one recorded (a load moved the counter)
  // starts a new history. Takes a snapshot when one is due; false (and the
  // history emptied) when the machine could not be saved.
  bool Record(uint32_t frame, uint8_t pad1, uint8_t pad2);
  // Takes the machine back one frame, to the start of the last frame
  // recorded, and answers that frame's number (so a recording can be cut
  // back to it). False when the history holds no earlier frame, or when the
  // machine refused a snapshot (the history is then emptied).
  bool StepBack(uint32_t& frame);
  // Forgets everything (after a slot load, a reset, a new cartridge).
  void Clear();

  bool Empty() const { return newest_.empty(); }
  // The masks of the last frame recorded, the one StepBack goes back to;
  // false when there is none.
  bool LastPads(uint8_t& pad1, uint8_t& pad2) const {
    if (Empty() || pads_.empty()) return false;
    pad1 = uint8_t(pads_.back());
    pad2 = uint8_t(pads_.back() >> 8);
    return true;
  }
  // The earliest frame StepBack can reach (meaningful when not Empty).
  uint32_t OldestFrame() const;
  // Memory held: compressed deltas, the whole newest snapshot, the masks.
  size_t MemoryBytes() const { return bytes_; }
  size_t Snapshots() const { return Empty() ? 0 : older_.size() + 1; }
  const RewindLimits& Limits() const { return limits_; }

 private:
  struct Delta {
    uint32_t frame;
    uint32_t size;  // the snapshot's own size
    std::vector<uint8_t> z;
  };
  void TakeSnapshot(uint32_t frame, std::vector<uint8_t>&& state);
  bool DropNewest();
  void DropOldest();
  void Trim();
  size_t Bytes(const Delta& d) const { return d.z.size() + sizeof(Delta); }

  RewindTarget& target_;
  RewindLimits limits_;
  std::vector<uint8_t> newest_;  // the newest snapshot, whole
  uint32_t newest_frame_ = 0;
  std::deque<Delta> older_;    // oldest first; back() is just before newest_
  std::deque<uint16_t> pads_;  // pad1 | pad2 << 8 of frames first_frame_ ..
  uint32_t first_frame_ = 0;   // the oldest snapshot's frame
  size_t bytes_ = 0;
  std::vector<uint8_t> scratch_;
};
