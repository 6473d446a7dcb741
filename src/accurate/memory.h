// A memory of the accurate machine sized to the cartridge (PRG RAM, CHR
// RAM, a board's flash): owned bytes inside State whose copy is a deep
// copy, so that a copied State is still a snapshot and copies only what
// the cartridge has.
//
// Assigning one of the same size copies into the bytes already there, and
// Reset to the size it has zeroes them in place: a pointer into it
// (Console::prg_rom into a board's flash, the front end's battery memory)
// stays good when a snapshot is assigned over the running state, and over
// a power-on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace acc {

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(size_t n) : p_(n ? std::make_unique<uint8_t[]>(n) : nullptr), n_(n) {}  // zeroed
  Bytes(const Bytes& o) : Bytes(o.n_) { Copy(o); }
  Bytes(Bytes&& o) noexcept : p_(std::move(o.p_)), n_(std::exchange(o.n_, 0)) {}
  Bytes& operator=(const Bytes& o) {
    if (this == &o) return *this;
    if (n_ != o.n_) *this = Bytes(o.n_);
    Copy(o);
    return *this;
  }
  Bytes& operator=(Bytes&& o) noexcept {
    p_ = std::move(o.p_);
    n_ = std::exchange(o.n_, 0);
    return *this;
  }

  // n zeroed bytes.
  void Reset(size_t n) {
    if (n != n_) *this = Bytes(n);
    else if (n_) memset(p_.get(), 0, n_);
  }

  uint8_t* data() { return p_.get(); }
  const uint8_t* data() const { return p_.get(); }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  uint8_t& operator[](size_t i) { return p_[i]; }
  uint8_t operator[](size_t i) const { return p_[i]; }
  uint8_t* begin() { return p_.get(); }
  uint8_t* end() { return p_.get() + n_; }
  const uint8_t* begin() const { return p_.get(); }
  const uint8_t* end() const { return p_.get() + n_; }

 private:
  void Copy(const Bytes& o) {
    if (n_) memcpy(p_.get(), o.p_.get(), n_);
  }
  std::unique_ptr<uint8_t[]> p_;
  size_t n_ = 0;
};

}  // namespace acc
