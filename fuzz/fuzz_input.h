// Splits a fuzz input into the files and settings of one run.
//
// Layout: one byte of settings, then two pieces each led by a 16-bit length
// (little-endian): the base and the large language file; the rest of the
// input is the main file (a text binary or a script). Missing bytes read as
// empty pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <string>

#include "script.h"
#include "support.h"

struct FuzzInput {
  uint8_t settings = 0;
  std::string base, large, main;
};

inline FuzzInput split_fuzz_input(const uint8_t* data, size_t size) {
  FuzzInput input;
  size_t at = 0;
  if (at < size) input.settings = data[at++];
  auto piece = [&]() {
    size_t length = 0;
    if (at + 2 <= size) length = data[at] | (data[at + 1] << 8);
    at = at + 2 <= size ? at + 2 : size;
    if (length > size - at) length = size - at;
    std::string bytes(reinterpret_cast<const char*>(data + at), length);
    at += length;
    return bytes;
  };
  input.base = piece();
  input.large = piece();
  input.main.assign(reinterpret_cast<const char*>(data + at), size - at);
  return input;
}

// Where the console output of the runs goes.
inline std::FILE* null_stream() {
  static std::FILE* null = std::fopen("/dev/null", "w");
  return null;
}

// Scripts with line numbers that are allowed but would make a table of
// megabytes only slow the fuzzer down; they are left to the program tests.
inline bool names_a_huge_table(const std::string& script) {
  for (size_t start = 0; start < script.size();) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(start, std::min<size_t>(end - start, 64));
    long long number = std::strtoll(line.c_str(), nullptr, 16);
    if (number >= 0x10000 && number < kLineNumberLimit) return true;
    start = end + 1;
  }
  return false;
}
