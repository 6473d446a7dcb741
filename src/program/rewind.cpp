// Rewind history: snapshots as XOR deltas against their successor, the pad
// masks of every frame, and the walk back.
#include "program/rewind.h"

#include <zlib.h>

#include <algorithm>

namespace {

// Deltas are mostly zero runs: the fastest level already packs them well,
// and a snapshot is taken every few frames while the machine runs.
constexpr int DELTA_LEVEL = Z_BEST_SPEED;

// out = older XOR newer over older's length (newer read as zeros past its
// end): the bytes that turn one into the other.
void Xor(const std::vector<uint8_t>& older, const std::vector<uint8_t>& newer, std::vector<uint8_t>& out) {
  out.resize(older.size());
  const size_t common = std::min(older.size(), newer.size());
  for (size_t i = 0; i < common; ++i) out[i] = older[i] ^ newer[i];
  std::copy(older.begin() + long(common), older.end(), out.begin() + long(common));
}

}  // namespace

RewindHistory::RewindHistory(RewindTarget& target, RewindLimits limits) : target_(target), limits_(limits) {
  limits_.interval = std::max<uint32_t>(limits_.interval, 1);
  limits_.frames = std::max(limits_.frames, limits_.interval);
}

void RewindHistory::Clear() {
  newest_.clear();
  older_.clear();
  pads_.clear();
  newest_frame_ = first_frame_ = 0;
  bytes_ = 0;
}

uint32_t RewindHistory::OldestFrame() const { return first_frame_; }

bool RewindHistory::Record(uint32_t frame, uint8_t pad1, uint8_t pad2) {
  if (!Empty() && frame != first_frame_ + uint32_t(pads_.size())) Clear();
  if (Empty() || frame - newest_frame_ >= limits_.interval) {
    std::vector<uint8_t> state;
    if (!target_.Save(state) || state.empty() || state.size() > UINT32_MAX) {
      Clear();
      return false;
    }
    if (Empty()) first_frame_ = frame;
    TakeSnapshot(frame, std::move(state));
    if (Empty()) return false;  // the delta could not be packed
  }
  pads_.push_back(uint16_t(pad1 | pad2 << 8));
  bytes_ += sizeof(uint16_t);
  Trim();
  return true;
}

void RewindHistory::TakeSnapshot(uint32_t frame, std::vector<uint8_t>&& state) {
  if (!newest_.empty()) {
    Xor(newest_, state, scratch_);
    Delta d{newest_frame_, uint32_t(newest_.size()), {}};
    uLongf packed = compressBound(uLong(scratch_.size()));
    d.z.resize(packed);
    if (compress2(d.z.data(), &packed, scratch_.data(), uLong(scratch_.size()), DELTA_LEVEL) != Z_OK) {
      Clear();
      return;
    }
    d.z.resize(packed);
    d.z.shrink_to_fit();
    bytes_ -= newest_.size();
    bytes_ += Bytes(d);
    older_.push_back(std::move(d));
  }
  newest_ = std::move(state);
  newest_frame_ = frame;
  bytes_ += newest_.size();
}

// The newest snapshot gives way to the one before it, rebuilt from its
// delta.
bool RewindHistory::DropNewest() {
  if (older_.empty()) return false;
  const Delta& d = older_.back();
  scratch_.resize(d.size);
  uLongf size = d.size;
  if (uncompress(scratch_.data(), &size, d.z.data(), uLong(d.z.size())) != Z_OK || size != d.size)
    return false;
  const size_t common = std::min(scratch_.size(), newest_.size());
  for (size_t i = 0; i < common; ++i) scratch_[i] ^= newest_[i];
  bytes_ -= newest_.size() + Bytes(d);
  newest_.swap(scratch_);
  newest_frame_ = d.frame;
  bytes_ += newest_.size();
  older_.pop_back();
  return true;
}

// The oldest snapshot and the masks of its frames go; the next one becomes
// the start of the history.
void RewindHistory::DropOldest() {
  if (older_.empty()) return;
  const uint32_t next = older_.size() > 1 ? older_[1].frame : newest_frame_;
  const size_t frames = std::min(size_t(next - first_frame_), pads_.size());
  pads_.erase(pads_.begin(), pads_.begin() + long(frames));
  bytes_ -= frames * sizeof(uint16_t) + Bytes(older_.front());
  older_.pop_front();
  first_frame_ = next;
}

void RewindHistory::Trim() {
  while (!older_.empty() && (pads_.size() > limits_.frames || bytes_ > limits_.bytes)) DropOldest();
}

bool RewindHistory::StepBack(uint32_t& frame) {
  if (Empty() || pads_.empty()) return false;
  const uint32_t back_to = first_frame_ + uint32_t(pads_.size()) - 1;
  while (newest_frame_ > back_to)
    if (!DropNewest()) {
      Clear();
      return false;
    }
  if (!target_.Load(newest_.data(), newest_.size())) {
    Clear();
    return false;
  }
  for (uint32_t f = newest_frame_; f < back_to; ++f) {
    const uint16_t pads = pads_[f - first_frame_];
    target_.RunFrame(uint8_t(pads), uint8_t(pads >> 8));
  }
  pads_.pop_back();
  bytes_ -= sizeof(uint16_t);
  frame = back_to;
  return true;
}
