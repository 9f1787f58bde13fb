// Hexadecimal digits, read and written in one place.
#pragma once

#include <array>
#include <cstdint>

// The value of each byte as a hexadecimal digit of either case, or -1.
constexpr std::array<int8_t, 256> kHexDigitValues = [] {
  std::array<int8_t, 256> values{};
  for (int c = 0; c < 256; c++) {
    values[c] = -1;
    if (c >= '0' && c <= '9') values[c] = static_cast<int8_t>(c - '0');
    if (c >= 'a' && c <= 'f') values[c] = static_cast<int8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') values[c] = static_cast<int8_t>(c - 'A' + 10);
  }
  return values;
}();

inline int hex_digit_value(unsigned char c) { return kHexDigitValues[c]; }

// The digits that the tools write, upper case.
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
