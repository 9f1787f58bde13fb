/*
 * Seeks to one table slot and decodes it, leaving *offset untouched when the seek or read fails.
 */
#include "textbin.h"

bool read_slot(std::FILE* file, uint64_t entry, uint32_t* offset) {
  unsigned char bytes[kSlotSize];
  if (fseeko(file, static_cast<off_t>(entry * kSlotSize), SEEK_SET) != 0) return false;
  if (std::fread(bytes, 1, kSlotSize, file) != kSlotSize) return false;
  *offset = load_be32(bytes);
  return true;
}
