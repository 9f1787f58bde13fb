// UTF-8, as the scripts, the language files and the PO files hold it.
//
// A character is one byte below 0x80, or a lead byte and one to three
// continuation bytes (10xxxxxx): C2..DF lead two bytes, E0..EF three, F0..F4
// four. Valid UTF-8 holds no overlong form (E0 needs a second byte from
// A0, F0 one from 90), no surrogate (ED takes its second byte below A0) and
// nothing past U+10FFFF (F4 takes its second byte below 90).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr size_t kThreeByteSize = 3;
constexpr size_t kCharacterMax = 4;  // bytes of the longest character

inline bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// True when the two bytes at p are both continuation bytes, told at once.
inline bool are_continuations(const unsigned char* p) {
  uint16_t two;
  std::memcpy(&two, p, 2);
  return (two & 0xC0C0u) == 0x8080u;  // the same in either byte order
}

// The bytes of the character that `lead` begins in valid UTF-8, or 0 for a
// byte that begins none (a continuation byte, C0, C1, F5..FF).
inline size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// True when the three bytes at p have the form 1110xxxx 10xxxxxx 10xxxxxx:
// a three-byte character, or one of its overlong or surrogate forms.
inline bool has_three_byte_form(const unsigned char* p) {
  const unsigned second = p[1] ^ 0x80u, third = p[2] ^ 0x80u;  // the continuation bits taken off
  return (p[0] >> 4) == 0xE && (second | third) < 0x40;
}

// The bits of a sequence of that form: 0 to 0xFFFF.
inline uint32_t three_byte_bits(const unsigned char* p) {
  return (uint32_t{p[0] & 0x0Fu} << 12) | (uint32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
}

// The length of the valid UTF-8 character at p[0..size), or 0 when none
// begins there.
inline size_t valid_character_length(const unsigned char* p, size_t size) {
  const unsigned char lead = p[0];
  const size_t length = sequence_length(lead);
  if (length == 0 || length > size) return 0;
  for (size_t k = 1; k < length; k++)
    if (!is_continuation(p[k])) return 0;
  if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] >= 0xA0) || (lead == 0xF0 && p[1] < 0x90) ||
      (lead == 0xF4 && p[1] >= 0x90))
    return 0;
  return length;
}

// True for a valid three-byte character at p, whose three bytes are all
// there: the characters that a script's glyphs are.
inline bool is_three_byte_character(const unsigned char* p) {
  return has_three_byte_form(p) && (p[0] == 0xE0 ? p[1] >= 0xA0 : p[0] == 0xED ? p[1] < 0xA0 : true);
}

// The code point of the valid character of `length` bytes at p.
inline uint32_t code_point_of(const unsigned char* p, size_t length) {
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t value = p[0] & kLeadBits[length];
  for (size_t k = 1; k < length; k++) value = (value << 6) | (p[k] & 0x3Fu);
  return value;
}

// True when text[0..size) is valid UTF-8 throughout.
inline bool is_valid_utf8(const unsigned char* text, size_t size) {
  for (size_t i = 0; i < size;) {
    if (text[i] < 0x80) {  // a run of ASCII, eight bytes at a time while it lasts
      uint64_t word;
      while (size - i >= 8 && (std::memcpy(&word, text + i, 8), (word & 0x8080808080808080ull) == 0)) i += 8;
      while (i < size && text[i] < 0x80) i++;
      continue;
    }
    const size_t length = valid_character_length(text + i, size - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}
