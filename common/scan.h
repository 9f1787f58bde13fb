// A search for one byte in the short runs that lines are, where a library
// call costs more than the search itself.
#pragma once

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The first `byte` in p[0..size), or nullptr, as memchr gives it. Sixteen
// bytes at a time; the last sixteen of the run are read once more, masked,
// rather than one at a time, so that nothing past the run is read.
inline const unsigned char* find_byte(const unsigned char* p, size_t size, unsigned char byte) {
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
    auto hits_at = [&](size_t at) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
    };
    size_t i = 0;
    for (; size - i >= 16; i += 16)
      if (unsigned hits = hits_at(i); hits != 0) return p + i + std::countr_zero(hits);
    if (i < size)
      if (unsigned hits = hits_at(size - 16) >> (16 - (size - i)); hits != 0) return p + i + std::countr_zero(hits);
    return nullptr;
  }
#endif
  for (size_t i = 0; i < size; i++)
    if (p[i] == byte) return p + i;
  return nullptr;
}

// The first line feed in p[0..size), or nullptr; sets *zero to the index of
// the first 0x00 up to it (or up to `size`), or past it (`size`) when there
// is none. One pass for both, as a script line needs them.
inline const unsigned char* find_line_feed_and_zero(const unsigned char* p, size_t size, size_t* zero) {
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i line_feed = _mm_set1_epi8('\n'), nothing = _mm_setzero_si128();
    auto hits_at = [&](size_t at) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      return static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, line_feed), _mm_cmpeq_epi8(chunk, nothing))));
    };
    for (size_t i = 0; i < size;) {
      unsigned hits = size - i >= 16 ? hits_at(i) : hits_at(size - 16) >> (16 - (size - i));
      if (hits == 0) {
        i += 16;
        continue;
      }
      const unsigned char* found = p + i + std::countr_zero(hits);
      if (*found == '\n') {
        *zero = static_cast<size_t>(found - p) + 1;
        return found;
      }
      // A 0x00 first: the line feed is looked for on its own from there.
      *zero = static_cast<size_t>(found - p);
      return find_byte(found, size - *zero, '\n');
    }
    *zero = size;
    return nullptr;
  }
#endif
  for (size_t i = 0; i < size; i++) {
    if (p[i] == '\n') {
      *zero = i + 1;
      return p + i;
    }
    if (p[i] == 0) {
      *zero = i;
      return find_byte(p + i, size - i, '\n');
    }
  }
  *zero = size;
  return nullptr;
}
