// The text binary and its byte order.
//
// A text binary is an offset table followed by strings. Slot i of the table
// lies at bytes 4*i .. 4*i+3 and holds, most significant byte first, the
// absolute offset of entry i's string; 0 means the entry has no string. The
// file stores no entry count: readers take slot 0's offset divided by 4.
// Each string ends with one 0x00 byte (the terminator); a byte from 0x80 up
// and the byte after it form a two-byte glyph code, high byte first.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

constexpr uint32_t kSlotSize = 4;           // bytes per offset-table slot
constexpr uint64_t kLargestOffset = 0xFFFFFFFFu;  // the last byte that a slot can point at
constexpr unsigned char kTerminator = 0x00;  // ends every string
constexpr unsigned char kLineBreak = 0x0A;   // line break inside a text
constexpr unsigned char kFirstGlyphByte = 0x80;  // bytes from here up start a glyph code
constexpr unsigned char kLargeSetBit = 0x40;     // in a code's first byte: the Cxxx set

// Reverses the four bytes of v.
inline uint32_t swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// Exchanges the two bytes of v.
inline uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// Converts between host order and the file's big-endian order (either way).
inline uint32_t file_order32(uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) return swap32(v);
  return v;
}
inline uint16_t file_order16(uint16_t v) {
  if constexpr (std::endian::native == std::endian::little) return swap16(v);
  return v;
}

// Reads a big-endian 32-bit value from p[0..3].
inline uint32_t load_be32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return file_order32(v);
}

// Writes v big-endian into p[0..3].
inline void store_be32(uint32_t v, unsigned char* p) {
  v = file_order32(v);
  std::memcpy(p, &v, 4);
}

// Writes v big-endian (high byte first) into p[0..1].
inline void store_be16(uint16_t v, unsigned char* p) {
  v = file_order16(v);
  std::memcpy(p, &v, 2);
}

// The entry count of a text binary, from the bytes of its slot 0: the
// offset there divided by 4, rounded down. The file stores no count; this
// takes it to be the length of the table, which holds while entry 0's string
// comes first.
inline uint32_t entry_count(const unsigned char first_slot[kSlotSize]) {
  return load_be32(first_slot) / kSlotSize;
}

class ByteReader;

// The bytes of the string of entry `entry` of the text binary that `binary`
// reads, its terminator included (to the file's end where it has none), or
// 0 for a slot of 0 or one past the file's end. A failed read gives what
// was read before it, and the reader tells.
uint64_t entry_string_size(ByteReader* binary, uint64_t entry);
