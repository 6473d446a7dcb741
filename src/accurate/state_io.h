// Snapshot byte streams of the accurate machine. Every chip lists its
// record's fields once, beside its code, in a template over the stream
// (`template <class Io, class R> void XFields(Io& io, R& rec)`): with a
// StateWriter and a const record it writes them (little-endian, no
// padding), with a StateReader it reads them back. The two streams take the
// same calls: `io.u8(field)`, `io.u8(field, limit, "what")` for a value that
// must be below limit (the writer ignores the check), `io.b`, `io.bytes`,
// `io.f64` and `io.tag`. A reader that runs past the end, or a chip that
// finds a value it cannot take, marks the stream failed with a reason; the
// caller then throws the staged copy away.
#pragma once
#include <bit>
#include <cmath>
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
  void f64(double v, double = 0, const char* = nullptr) { u64(std::bit_cast<uint64_t>(v)); }
  // A field of another type (an enumeration, a wider integer) written at
  // the width named; and a field with the reader's range check.
  template <class T> void u8(const T& v) { u8(uint8_t(v)); }
  template <class T> void u16(const T& v) { u16(uint16_t(v)); }
  template <class T> void u32(const T& v) { u32(uint32_t(v)); }
  template <class T> void u64(const T& v) { u64(uint64_t(v)); }
  template <class T> void u8(const T& v, uint64_t, const char*) { u8(uint8_t(v)); }
  template <class T> void u16(const T& v, uint64_t, const char*) { u16(uint16_t(v)); }
  template <class T> void u32(const T& v, uint64_t, const char*) { u32(uint32_t(v)); }
  template <class T> void u64(const T& v, uint64_t, const char*) { u64(uint64_t(v)); }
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
  // The same fields read into place, as the writer's calls name them.
  template <class T> void u8(T& v) { v = T(u8()); }
  template <class T> void u16(T& v) { v = T(u16()); }
  template <class T> void u32(T& v) { v = T(u32()); }
  template <class T> void u64(T& v) { v = T(u64()); }
  template <class T> void u8(T& v, uint64_t limit, const char* what) { v = T(below(u8(), limit, what)); }
  template <class T> void u16(T& v, uint64_t limit, const char* what) { v = T(below(u16(), limit, what)); }
  template <class T> void u32(T& v, uint64_t limit, const char* what) { v = T(below(u32(), limit, what)); }
  template <class T> void u64(T& v, uint64_t limit, const char* what) { v = T(below(u64(), limit, what)); }
  void b(bool& v) { v = b(); }
  // A double whose magnitude is at most `most` (a filter's state): any
  // other value, NaN included, fails and leaves 0.
  void f64(double& v, double most, const char* what) {
    v = std::bit_cast<double>(u64());
    if (!(std::fabs(v) <= most)) fail(std::string(what) + " is out of range");
    if (!ok()) v = 0.0;
  }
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
