// The messages of a PO file with their strings copied out of textpo's
// index of it, for the tests that look at what textpo reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "po.h"

// A message with its strings read.
struct PoMessage {
  bool has_context = false;
  std::string context, id, translation;
  bool plural = false;
  bool fuzzy = false;
  uint64_t line = 0, translation_line = 0;  // of its msgid and its msgstr
};

// Reads the whole of `in` and every message in it, as index_po reads them;
// false on an error.
bool read_po(std::FILE* in, std::vector<PoMessage>* messages, PoError* error);
