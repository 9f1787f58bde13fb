// Straightforward models of the language-file lookups, working on the file's
// bytes in memory: the search from the top and the read at each position, as
// a slow reader of the format would do them. The fast routines are tested
// against these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One text-mode read of at most 19 characters at `position` of `file`.
struct ReferenceRead {
  std::string text;  // as read, CR LF turned into LF
  size_t next;       // byte position after the read
  bool met_end;
};
ReferenceRead reference_read(const std::string& file, size_t position);

// The positions that the temporary index of `file` holds.
std::vector<uint32_t> reference_index(const std::string& file);

// What a lookup of glyph `number` writes, or nothing when it is not found.
std::optional<std::string> reference_decode(const std::string& file, uint32_t number);

// The lowest position below 8192 whose line starts with `key` (compared as a
// three-byte bounded string comparison), or nothing.
std::optional<uint32_t> reference_encode(const std::string& file, const unsigned char key[3]);
