#include "sink.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

Sink::Sink(std::FILE* file) : fd_(fileno(file)), buffer_(new unsigned char[kCapacity]) {}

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

void Sink::write_at(uint64_t position, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  // The part that still sits in the buffer is patched there.
  while (size > 0 && position + size > written_) {
    size_t last = size - 1;
    if (position + last < written_) break;
    buffer_[position + last - written_] = bytes[last];
    size = last;
  }
  if (size == 0 || failed_) return;
  while (size > 0) {
    ssize_t n = pwrite(fd_, bytes, size, static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
    position += static_cast<uint64_t>(n);
  }
}

bool Sink::flush() {
  const unsigned char* p = buffer_.get();
  size_t left = used_;
  while (left > 0 && !failed_) {
    ssize_t n = write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  written_ += used_;
  used_ = 0;
  return !failed_;
}
