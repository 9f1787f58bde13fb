/*
 * Models lookups by cutting a language file into reads of at most 19 characters and numbering them
 * from 0. The index repeats the read from byte 3 until one meets the end of the file; both lookups
 * rebuild that index on each call and read again at its positions. A long line therefore takes
 * several numbers.
 */
#include "reference.h"

#include <cstring>

ReferenceRead reference_read(const std::string& file, size_t position) {
  ReferenceRead read{"", position, false};
  while (read.text.size() < 19) {
    // Set only by trying to read past the end: "a\n" after the first three bytes gives positions 3
    // and 5, the last one empty.
    if (read.next >= file.size()) {
      read.met_end = true;
      break;
    }
    char c = file[read.next++];
    if (c == '\r' && read.next < file.size() && file[read.next] == '\n') {
      c = '\n';
      read.next++;
    }
    read.text.push_back(c);
    if (c == '\n') break;
  }
  return read;
}

std::vector<uint32_t> reference_index(const std::string& file) {
  std::vector<uint32_t> positions;
  size_t position = 3;
  for (;;) {
    ReferenceRead read = reference_read(file, position);
    positions.push_back(static_cast<uint32_t>(position));
    position = read.next;
    if (read.met_end) return positions;
  }
}

std::optional<std::string> reference_decode(const std::string& file, uint32_t number) {
  std::vector<uint32_t> index = reference_index(file);
  if (number >= index.size()) return std::nullopt;
  ReferenceRead read = reference_read(file, index[number]);
  if (read.text.empty()) return std::nullopt;
  std::string text(read.text.c_str());  // as a C string: up to its first 0x00
  while (!text.empty() && static_cast<unsigned char>(text.back()) < 0x20) text.pop_back();
  return text;
}

std::optional<uint32_t> reference_encode(const std::string& file, const unsigned char key[3]) {
  std::vector<uint32_t> index = reference_index(file);
  for (uint32_t k = 0; k < index.size() && k < 8192; k++) {
    // Zero-filled, with one byte more than the longest read, so the text always ends in 0x00 and a
    // short line compares within bounds.
    char line[20] = {};
    std::string text = reference_read(file, index[k]).text;
    std::memcpy(line, text.data(), text.size());
    if (std::strncmp(reinterpret_cast<const char*>(key), line, 3) == 0) return k;
  }
  return std::nullopt;
}
