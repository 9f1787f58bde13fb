// Buffered reading of a file by position.
//
// The reader keeps its own window of the file and reads it by position, so
// that moving to a position inside the window costs nothing and several
// readers can share one open file without disturbing each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "scan.h"

class ByteReader {
 public:
  explicit ByteReader(std::FILE* file, size_t window = 1 << 16);

  // Moves to `position`; the next get() returns the byte there.
  void seek(uint64_t position) { position_ = position; }
  uint64_t position() const { return position_; }

  // The next byte, or EOF at the end of the file.
  int get() {
    if (position_ - start_ >= length_ && !fill()) return EOF;
    return buffer_[position_++ - start_];
  }

  // The bytes from the position to the end of the window, which is loaded
  // there when the position lies outside it; *size tells how many (0 at the
  // end of the file). skip() moves on over some of them.
  const unsigned char* window(size_t* size) {
    if (position_ - start_ >= length_ && !fill()) {
      *size = 0;
      return nullptr;
    }
    *size = length_ - static_cast<size_t>(position_ - start_);
    return buffer_.get() + (position_ - start_);
  }
  void skip(size_t n) { position_ += n; }

  // Copies bytes up to and including the next line feed, at most `max`, into
  // `out`. Returns how many; *met_end tells that the file ended first.
  size_t read_line(unsigned char* out, size_t max, bool* met_end);

  // Reads a line as read_line does. Where the window holds it whole, *line
  // points at it there, until the next read; otherwise it is copied into
  // `room`, of `max` bytes, and *line points there. *zero, when asked for,
  // is the index of its first 0x00 byte, or its length when it has none.
  size_t read_line_view(const unsigned char** line, unsigned char* room, size_t max, bool* met_end,
                        size_t* zero = nullptr) {
    size_t offset = position_ - start_;
    if (offset < length_) {
      const unsigned char* from = buffer_.get() + offset;
      size_t available = length_ - offset;
      size_t want = max < available ? max : available;
      const unsigned char* line_feed =
          zero != nullptr ? find_line_feed_and_zero(from, want, zero) : find_byte(from, want, '\n');
      if (line_feed != nullptr || want == max) {  // the window holds the line whole
        size_t take = line_feed ? static_cast<size_t>(line_feed - from) + 1 : want;
        position_ += take;
        *met_end = false;
        *line = from;
        return take;
      }
    }
    *line = room;
    size_t n = read_line(room, max, met_end);
    if (zero != nullptr) find_line_feed_and_zero(room, n, zero);
    return n;
  }

  // Reads up to `size` bytes at `position`; returns how many it got.
  size_t read_at(uint64_t position, void* out, size_t size);

  // True once a read of the file failed, rather than met its end: the
  // reader then gives the end there. error() is the errno that it gave.
  bool failed() const { return failed_; }
  int error() const { return error_; }

 private:
  bool fill();  // loads the window at position_; false at the end of the file
  // Reads the file, noting a failure; out of line, so that the reads that
  // the window serves stay short.
  [[gnu::noinline]] size_t read_file(uint64_t position, void* out, size_t size);

  std::FILE* file_;
  size_t capacity_;
  std::unique_ptr<unsigned char[]> buffer_;
  uint64_t start_ = 0;   // file position of buffer_[0]
  size_t length_ = 0;    // valid bytes in the window
  uint64_t position_ = 0;
  bool failed_ = false;
  int error_ = 0;
};
