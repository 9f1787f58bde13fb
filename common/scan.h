// A search for one byte in the short runs that lines are, where a library
// call costs more than the search itself. The forms here go byte by byte;
// scan_sse2.h has the same searches sixteen bytes at a time, which the
// readers use where the processor has SSE2 (every x86-64 one): find_byte and
// find_line_feed_and_zero pick the form.
#pragma once

#include <cstddef>

// The first `byte` in p[0..size), or nullptr, as memchr gives it.
inline const unsigned char* find_byte_bytewise(const unsigned char* p, size_t size, unsigned char byte) {
  for (size_t i = 0; i < size; i++)
    if (p[i] == byte) return p + i;
  return nullptr;
}

// The first line feed in p[0..size), or nullptr; sets *zero to the index of
// the first 0x00 up to it (or up to `size`), or past it (`size`) when there
// is none. One pass for both, as a script line needs them.
inline const unsigned char* find_line_feed_and_zero_bytewise(const unsigned char* p, size_t size, size_t* zero) {
  for (size_t i = 0; i < size; i++) {
    if (p[i] == '\n') {
      *zero = i + 1;
      return p + i;
    }
    if (p[i] == 0) {
      *zero = i;
      return find_byte_bytewise(p + i, size - i, '\n');
    }
  }
  *zero = size;
  return nullptr;
}

#if defined(__SSE2__)
#include "scan_sse2.h"
#endif

inline const unsigned char* find_byte(const unsigned char* p, size_t size, unsigned char byte) {
#if defined(__SSE2__)
  return find_byte_sse2(p, size, byte);
#else
  return find_byte_bytewise(p, size, byte);
#endif
}

inline const unsigned char* find_line_feed_and_zero(const unsigned char* p, size_t size, size_t* zero) {
#if defined(__SSE2__)
  return find_line_feed_and_zero_sse2(p, size, zero);
#else
  return find_line_feed_and_zero_bytewise(p, size, zero);
#endif
}
