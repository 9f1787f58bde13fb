#include "textbin.h"

#include <gtest/gtest.h>

#include "reader.h"
#include "scratch.h"
#include "support.h"

TEST(ByteOrder, SwapsReverseTheBytes) {
  EXPECT_EQ(swap32(0x12345678u), 0x78563412u);
  EXPECT_EQ(swap32(0x000000FFu), 0xFF000000u);
  EXPECT_EQ(swap16(0x8A81), 0x818A);
}

TEST(ByteOrder, FileOrderIsBigEndianOnAnyHost) {
  unsigned char bytes[4];
  store_be32(0x0000000Cu, bytes);
  // The explicit length keeps the leading zero bytes, at which a plain literal would end.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), std::string("\0\0\0\x0C", 4));
  EXPECT_EQ(load_be32(reinterpret_cast<const unsigned char*>("\x12\x34\x56\x78")), 0x12345678u);
  unsigned char code[2];
  store_be16(0xC081, code);
  EXPECT_EQ(code[0], 0xC0);
  EXPECT_EQ(code[1], 0x81);
}

TEST(EntryCount, IsSlotZerosOffsetDividedByFour) {
  // Partial slots round down: an offset of 11 gives 2, and 3 gives 0.
  struct Case {
    uint32_t first_offset, count;
  } cases[] = {{0, 0}, {3, 0}, {4, 1}, {11, 2}, {12, 3}, {0xFFFFFFFFu, 0x3FFFFFFFu}};
  for (const Case& c : cases) {
    unsigned char slot[4];
    store_be32(c.first_offset, slot);
    EXPECT_EQ(entry_count(slot), c.count) << c.first_offset;
  }
}

// An entry's string as a reader of the binary measures it, through a window
// smaller than the string so that its end lies in a later window.
TEST(EntryStringSize, IsTheStringAndItsTerminatorOrNothing) {
  // Slots: 0 -> 16, 1 -> 0 (no string), 2 -> past the end, 3 -> 19 (no terminator).
  const std::string binary = std::string("\0\0\0\x10\0\0\0\0\0\0\0\x40\0\0\0\x13", 16) + std::string("ab\0xyz", 6);
  struct Case {
    uint64_t entry;
    uint64_t size;
  } cases[] = {{0, 3}, {1, 0}, {2, 0}, {3, 3}, {4, 0}, {100, 0}};
  for (const Case& c : cases) {
    std::FILE* file = file_holding(binary);
    ByteReader reader(file, 2);
    EXPECT_EQ(entry_string_size(&reader, c.entry), c.size) << "entry " << c.entry;
    EXPECT_FALSE(reader.failed());
    std::fclose(file);
  }
}
