// The bytes and files that unit tests, program tests and fuzz targets build
// their cases from. Header only, with nothing but the standard library and
// the platform layer, so that the fuzz targets can use it too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform.h"

inline const std::string kBom = "\xEF\xBB\xBF";  // a script's byte order mark

// Big-endian bytes of a 32-bit value.
inline std::string be32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; i++) bytes[i] = static_cast<char>(value >> (24 - 8 * i));
  return bytes;
}

// Bytes of a text binary: a table of one slot per entry, then the strings in
// entry order, each with its terminator. An entry given as "<0>" gets slot 0
// and no string.
inline std::string text_binary(const std::vector<std::string>& texts) {
  std::string table, strings;
  uint32_t offset = static_cast<uint32_t>(4 * texts.size());
  for (const std::string& text : texts) {
    if (text == "<0>") {
      table += be32(0);
      continue;
    }
    table += be32(offset);
    strings += text;
    strings += '\0';
    offset += static_cast<uint32_t>(text.size() + 1);
  }
  return table + strings;
}

// A language file: the byte order mark, then each glyph's text and "\n".
inline std::string language_file(const std::vector<std::string>& lines) {
  std::string bytes = kBom;
  for (const std::string& line : lines) bytes += line + "\n";
  return bytes;
}

// A temporary file holding `bytes`, positioned at its start; nullptr when
// none can be made. (The tools' own temporary files: std::tmpfile fails
// under parallel load on Windows.)
inline std::FILE* file_holding(const std::string& bytes) {
  std::FILE* file = create_temp_file();
  if (file == nullptr) return nullptr;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
  std::rewind(file);
  return file;
}

// Every byte of an open stream, from its start.
inline std::string stream_bytes(std::FILE* file) {
  std::string bytes;
  std::rewind(file);
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
  return bytes;
}
