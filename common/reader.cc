/*
 * Reads a file through one window of bytes in memory, shared by the line reads and the reads at a
 * given position. Either reloads the window when it lacks what they need, but only line reads
 * advance position_.
 */
#include "reader.h"

#include <cerrno>
#include <cstring>

#include "platform.h"

ByteReader::ByteReader(std::FILE* file, size_t window)
    : file_(file), capacity_(window), buffer_(new unsigned char[window]) {}

size_t ByteReader::read_file(uint64_t position, void* out, size_t size) {
  bool failed = false;
  size_t got = ::read_at(file_, position, out, size, &failed);
  // The first failure's errno is kept; later ones do not replace it.
  if (failed && !failed_) {
    failed_ = true;
    error_ = errno;
  }
  return got;
}

bool ByteReader::fill() {
  start_ = position_;
  length_ = read_file(position_, buffer_.get(), capacity_);
  return length_ > 0;
}

// Copies the line feed too; a line longer than `max` comes in parts over successive calls.
// *met_end can be true with bytes returned, as for a last line without a line feed.
size_t ByteReader::read_line(unsigned char* out, size_t max, bool* met_end) {
  size_t copied = 0;
  *met_end = false;
  while (copied < max) {
    // If read_at left the window beyond position_, the unsigned difference wraps (100 - 500 is
    // huge), which forces a reload.
    if (position_ - start_ >= length_ && !fill()) {
      *met_end = true;
      break;
    }
    const unsigned char* from = buffer_.get() + (position_ - start_);
    size_t available = length_ - static_cast<size_t>(position_ - start_);
    size_t want = max - copied < available ? max - copied : available;
    const void* line_feed = std::memchr(from, '\n', want);
    size_t take = line_feed ? static_cast<size_t>(static_cast<const unsigned char*>(line_feed) - from) + 1 : want;
    std::memcpy(out + copied, from, take);
    copied += take;
    position_ += take;
    if (line_feed) break;
  }
  return copied;
}

size_t ByteReader::read_at(uint64_t position, void* out, size_t size) {
  if (size == 0) return 0;
  if (size > capacity_) return read_file(position, out, size);
  if (position < start_ || position - start_ + size > length_) {
    // Load the window here: the reads that follow are often close by.
    uint64_t keep = position_;
    position_ = position;
    fill();
    position_ = keep;
  }
  // Near the file's end this gives a short count, or 0 when the load got nothing.
  size_t available = position - start_ < length_ ? length_ - static_cast<size_t>(position - start_) : 0;
  size_t got = size < available ? size : available;
  std::memcpy(out, buffer_.get() + (position - start_), got);
  return got;
}
