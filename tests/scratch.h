// Scratch folders and file helpers for the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A fresh, empty folder under the build tree, named after the running test.
std::string make_scratch_dir();

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);  // empty when missing
bool file_exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& path);  // sorted names

// Every byte of an open stream, from its start.
std::string stream_bytes(std::FILE* file);

// A language file: the byte order mark, then each glyph's text and "\n".
std::string language_file(const std::vector<std::string>& lines);

// Bytes of a text binary: a table of one slot per entry, then the strings,
// each with its terminator.
std::string text_binary(const std::vector<std::string>& texts);

// Big-endian bytes of a 32-bit value.
std::string be32(uint32_t value);
