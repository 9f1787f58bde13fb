// Buffered output to a file that the caller has opened (and later closes).
//
// Bytes are appended through a buffer and written at the stream's position,
// past the stream's own buffer; a few bytes can also be written in place,
// earlier in the file (the slots of an offset table), whether they still
// sit in the buffer or have reached the file. The
// first failed write marks the sink as failed; later writes are dropped, so
// the caller can test `failed()` once per step instead of after every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

class Sink {
 public:
  static constexpr size_t kCapacity = 1 << 16;  // bytes of the buffer

  // Writes to `file` from its current end; the file is expected to be empty.
  explicit Sink(std::FILE* file);
  ~Sink();  // flushes what is left; the caller closes the file
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void put(unsigned char byte) {
    if (used_ == kCapacity) flush();
    buffer_[used_++] = byte;
  }
  void append(const void* data, size_t size) {
    if (size <= kCapacity - used_) {
      std::memcpy(buffer_.get() + used_, data, size);
      used_ += size;
    } else {
      append_slowly(data, size);
    }
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  // Appends `size` bytes, at most kShortReach, from `data`, which may be
  // read kShortReach bytes far: one fixed-size move.
  static constexpr size_t kShortReach = 32;
  void append_short(const void* data, size_t size) {
    if (kCapacity - used_ < kShortReach) flush();
    std::memcpy(buffer_.get() + used_, data, kShortReach);
    used_ += size;
  }

  // Room for `size` bytes, at most kCapacity, to be written at once: the
  // caller writes at most that many from the pointer and hands its end to
  // commit().
  unsigned char* reserve(size_t size) {
    if (kCapacity - used_ < size) flush();
    return buffer_.get() + used_;
  }
  void commit(const unsigned char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }

  // Appends `size` 0x00 bytes, handed to the file in large writes.
  void append_zeros(uint64_t size);

  // Overwrites `size` bytes at `position`, which must lie below length().
  void write_at(uint64_t position, const void* data, size_t size);

  // Bytes written so far, buffered ones included.
  uint64_t length() const { return written_ + used_; }

  // Hands the buffer to the file. Returns false when any write has failed.
  bool flush();
  bool failed() const { return failed_; }

 private:
  void append_slowly(const void* data, size_t size);
  std::FILE* file_;
  uint64_t written_ = 0;  // bytes already handed to the file
  std::unique_ptr<unsigned char[]> buffer_;
  size_t used_ = 0;       // bytes in the buffer
  bool failed_ = false;
};
