// Snapshot byte streams of the accurate machine. Every chip writes its own
// record field by field with a StateWriter (little-endian, no padding) and
// reads it back with a StateReader, beside its code. A reader that runs past
// the end, or a chip that finds a value it cannot take, marks the stream
// failed with a reason; the caller then throws the staged copy away.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace acc {

class StateWriter {
 public:
  explicit StateWriter(std::vector<uint8_t>& out) : out_(out) {}
  void u8(uint8_t v) { out_.push_back(v); }
  void b(bool v) { out_.push_back(v ? 1 : 0); }
  void u16(uint16_t v) { u8(uint8_t(v)); u8(uint8_t(v >> 8)); }
  void u32(uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); }
  void u64(uint64_t v) { u32(uint32_t(v)); u32(uint32_t(v >> 32)); }
  void i32(int32_t v) { u32(uint32_t(v)); }
  void i64(int64_t v) { u64(uint64_t(v)); }
  void bytes(const void* p, size_t n) {
    if (n == 0) return;
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  // A section tag: four letters naming the chip whose record follows.
  void tag(const char (&t)[5]) { bytes(t, 4); }

 private:
  std::vector<uint8_t>& out_;
};

class StateReader {
 public:
  StateReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Marks the stream failed (the first reason is kept).
  void fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    p_ = end_;
  }
  size_t left() const { return size_t(end_ - p_); }

  uint8_t u8() { return take(1) ? p_[-1] : 0; }
  bool b() {
    uint8_t v = u8();
    if (v > 1) fail("a flag holds a value other than 0 or 1");
    return v == 1;
  }
  uint16_t u16() { uint16_t lo = u8(); return uint16_t(lo | u8() << 8); }
  uint32_t u32() { uint32_t lo = u16(); return lo | uint32_t(u16()) << 16; }
  uint64_t u64() { uint64_t lo = u32(); return lo | uint64_t(u32()) << 32; }
  int32_t i32() { return int32_t(u32()); }
  int64_t i64() { return int64_t(u64()); }
  void bytes(void* out, size_t n) {
    if (n == 0) return;
    if (take(n)) memcpy(out, p_ - n, n);
    else memset(out, 0, n);
  }
  // Checks a section tag; fails naming it when it is not there.
  void tag(const char (&t)[5]) {
    char got[4];
    bytes(got, 4);
    if (ok() && memcmp(got, t, 4) != 0) fail(std::string("section ") + t + " missing");
  }
  // A value that must be below limit (a table index, an offset in range).
  template <typename T>
  T below(T v, uint64_t limit, const char* what) {
    if (uint64_t(v) >= limit) fail(std::string(what) + " out of range");
    return v;
  }

 private:
  bool take(size_t n) {
    if (size_t(end_ - p_) < n) {
      fail("the file ends too early");
      return false;
    }
    p_ += n;
    return true;
  }
  const uint8_t* p_;
  const uint8_t* end_;
  std::string error_;
};

}  // namespace acc
