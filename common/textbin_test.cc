/*
 * Pins down the byte order of stored values and the count derived from slot 0, with expectations
 * that hold on either host order.
 */
#include "textbin.h"

#include <gtest/gtest.h>

#include "scratch.h"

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
