/*
 * Measures an entry's string by following its table slot and scanning for the first zero byte.
 */
#include "textbin.h"

#include <cstring>

#include "reader.h"

uint64_t entry_string_size(ByteReader* binary, uint64_t entry) {
  unsigned char slot[kSlotSize];
  if (binary->read_at(entry * kSlotSize, slot, kSlotSize) != kSlotSize) return 0;
  const uint32_t offset = load_be32(slot);
  if (offset == 0) return 0;
  binary->seek(offset);
  uint64_t size = 0;
  for (size_t available; const unsigned char* bytes = binary->window(&available);) {
    if (available == 0) break;
    if (const void* zero = std::memchr(bytes, 0, available)) {
      return size + static_cast<size_t>(static_cast<const unsigned char*>(zero) - bytes) + 1;
    }
    // A string may span windows: if a window holds 2 bytes, "ab" adds 2 here and the next window's
    // zero adds 1.
    size += available;
    binary->skip(available);
  }
  return size;
}
