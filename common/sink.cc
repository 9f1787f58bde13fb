/*
 * Moves bytes from the buffer to the file in order, with written_ as the file position where
 * buffer_[0] will land. In-place writes compare against it to choose between buffer and file.
 * After a failed write the counts still advance, so length() and later positions stay consistent.
 */
#include "sink.h"

#include <cstring>
#include <vector>

#include "platform.h"

Sink::Sink(std::FILE* file) : file_(file), buffer_(new unsigned char[kCapacity]) {}

Sink::~Sink() { flush(); }

void Sink::append_slowly(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    if (used_ == kCapacity) flush();
    size_t room = kCapacity - used_;
    size_t part = size < room ? size : room;
    std::memcpy(buffer_.get() + used_, bytes, part);
    used_ += part;
    bytes += part;
    size -= part;
  }
}

void Sink::append_zeros(uint64_t size) {
  if (size <= kCapacity - used_) {
    std::memset(buffer_.get() + used_, 0, size);
    used_ += size;
    return;
  }
  // Buffered bytes must reach the file first, since the zeros bypass the buffer.
  flush();
  constexpr size_t kZeroBlock = size_t{1} << 18;  // 256 KiB a write
  std::vector<unsigned char> zeros(size < kZeroBlock ? size : kZeroBlock);
  for (uint64_t left = size; left > 0;) {
    size_t part = left < zeros.size() ? static_cast<size_t>(left) : zeros.size();
    if (!failed_ && !write_all(file_, zeros.data(), part)) failed_ = true;
    written_ += part;
    left -= part;
  }
}

void Sink::write_at(uint64_t position, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  // The part that still sits in the buffer is patched there.
  while (size > 0 && position + size > written_) {
    // Works backwards from the last byte: with written_ at 8, four bytes at position 6 patch
    // buffer_[1], then buffer_[0], and leave two for the file.
    size_t last = size - 1;
    if (position + last < written_) break;
    buffer_[position + last - written_] = bytes[last];
    size = last;
  }
  if (size == 0 || failed_) return;
  if (!::write_at(file_, position, bytes, size)) failed_ = true;
}

bool Sink::flush() {
  if (used_ > 0 && !failed_ && !write_all(file_, buffer_.get(), used_)) failed_ = true;
  written_ += used_;
  used_ = 0;
  return !failed_;
}
