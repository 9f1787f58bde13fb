// The searches of scan.h sixteen bytes at a time, with SSE2. A run shorter
// than sixteen bytes goes byte by byte; of a longer one, the last sixteen
// bytes are read once more, masked, rather than one at a time, so that
// nothing past the run is read. Included by scan.h where SSE2 is there.
#pragma once

#include <bit>
#include <cstddef>
#include <emmintrin.h>

inline const unsigned char* find_byte_sse2(const unsigned char* p, size_t size, unsigned char byte) {
  if (size < 16) return find_byte_bytewise(p, size, byte);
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

inline const unsigned char* find_line_feed_and_zero_sse2(const unsigned char* p, size_t size, size_t* zero) {
  if (size < 16) return find_line_feed_and_zero_bytewise(p, size, zero);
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
    return find_byte_sse2(found, size - *zero, '\n');
  }
  *zero = size;
  return nullptr;
}
