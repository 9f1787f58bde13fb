// The two ways of reading a PO file compared, for the unit tests and the
// fuzz target.
#pragma once

#include <cstring>
#include <string>
#include <utility>

#include "po.h"

// Reads `bytes` as a PO file the fastest way and the portable way; returns
// what first differs between the two readings, or "" where they agree in
// the result, the error and its line, and every message's parts.
inline std::string po_scans_differ(const std::string& bytes) {
  WholeFile whole;
  whole.size = bytes.size();
  whole.bytes.reset(new char[bytes.size() + kWholeFilePadding]());
  std::memcpy(whole.bytes.get(), bytes.data(), bytes.size());
  PoIndex fast, portable;
  PoError fast_error, portable_error;
  bool fast_ok = index_po(whole, &fast, &fast_error, PoScan::kFastest);
  if (fast_ok != index_po(whole, &portable, &portable_error, PoScan::kPortable)) return "the result";
  if (!fast_ok) {
    if (fast_error.line != portable_error.line) return "the error's line";
    return fast_error.message == portable_error.message ? "" : "the error";
  }
  if (fast.entries.size() != portable.entries.size()) return "the number of messages";
  for (size_t i = 0; i < fast.entries.size(); i++) {
    const PoEntry &f = fast.entries[i], &p = portable.entries[i];
    std::string at = "message " + std::to_string(i) + ": ";
    if (f.has_context != p.has_context || f.plural != p.plural || f.fuzzy != p.fuzzy || f.line != p.line)
      return at + "its kind or line";
    for (auto [a, b] : {std::pair{f.context, p.context}, {f.id, p.id}, {f.translation, p.translation}}) {
      if (fast.text(a) != portable.text(b)) return at + "a string: " + std::string(fast.text(a));
      if (a.holds != b.holds) return at + "what a string holds";
    }
  }
  return "";
}
