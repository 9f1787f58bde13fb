#include "utf8.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf8, CharactersTheirLengthsAndCodePoints) {
  struct Case {
    std::string bytes;
    size_t length;  // of the valid character at the start, 0 for none
    uint32_t code_point;
  } cases[] = {
      {"A", 1, 0x41},
      {"\xC3\xA9", 2, 0xE9},
      {"\xE3\x81\x82", 3, 0x3042},
      {"\xEF\xBF\xBD", 3, 0xFFFD},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xC0\x80", 0, 0},              // overlong
      {"\xE0\x80\x80", 0, 0},          // overlong
      {"\xED\xA0\x80", 0, 0},          // a surrogate
      {"\xF0\x80\x80\x80", 0, 0},      // overlong
      {"\xF4\x90\x80\x80", 0, 0},      // past U+10FFFF
      {"\xE3\x81", 0, 0},              // cut short
      {"\x81", 0, 0},                  // a continuation byte
      {"\xE3\xC1\x81", 0, 0},          // a lead byte where a continuation byte belongs
      {"\xE3\x81\xC1", 0, 0},
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(valid_character_length(p, c.bytes.size()), c.length) << c.bytes;
    if (c.length > 0) {
      EXPECT_EQ(code_point_of(p, c.length), c.code_point) << c.bytes;
    }
    EXPECT_EQ(is_valid_utf8(p, c.bytes.size()), c.length == c.bytes.size()) << c.bytes;
    if (c.bytes.size() == 3) {
      EXPECT_EQ(is_three_byte_character(p), c.length == 3) << c.bytes;
    }
  }
  // Two continuation bytes, told at once, are 10xxxxxx both.
  for (const char* pair : {"\xC1\x81", "\x81\xC1", "\x01\x81", "\x81\x41"})
    EXPECT_FALSE(are_continuations(reinterpret_cast<const unsigned char*>(pair))) << pair;
  EXPECT_TRUE(are_continuations(reinterpret_cast<const unsigned char*>("\x80\xBF")));
  // The three-byte form takes the overlong and surrogate forms too.
  EXPECT_TRUE(has_three_byte_form(reinterpret_cast<const unsigned char*>("\xED\xA0\x80")));
  EXPECT_FALSE(has_three_byte_form(reinterpret_cast<const unsigned char*>("\xE3\x81\x02")));
  const std::string text = "plain ASCII, then \xE3\x81\x82.";
  EXPECT_TRUE(is_valid_utf8(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}
