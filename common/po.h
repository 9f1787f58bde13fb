// gettext PO files: the catalogues that translation platforms read and write.
//
// A PO file is UTF-8 text made of messages, one after another:
//
//   #  translator comment        #. extracted comment     #: reference
//   #, flags (fuzzy, ...)        #| previous strings      #~ obsolete message
//   msgctxt "context"
//   msgid "source text"
//   msgid_plural "plural source text"     (plural messages only)
//   msgstr "translation"                  (or msgstr[0], msgstr[1], ...)
//
// Each string is one or more quoted pieces on lines of their own, joined,
// with the C escapes \n \t \r \a \b \f \v \\ \" \' \?, octal \ooo and \xHH.
// The message whose msgid is empty is the header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A string's value: where it stands in PoIndex::values.
struct PoText {
  uint32_t begin = 0, size = 0;
};

// A message of a PO file, its strings read into the index's values.
struct PoEntry {
  bool has_context = false;
  PoText context, id;
  PoText translation;   // msgstr, or msgstr[0] of a plural message
  bool plural = false;  // it has msgid_plural and msgstr[N]
  bool fuzzy = false;
  uint64_t line = 0;    // of its msgid
};

// The messages of a PO file, whose strings are kept, with their pieces
// joined and their escapes read, one after another in `values` (which has
// room for two words past the end of the last).
struct PoIndex {
  std::vector<PoEntry> entries;
  std::unique_ptr<char[]> values;

  std::string_view text(PoText t) const { return std::string_view(values.get() + t.begin, t.size); }
};

// A whole file in memory, followed by kWholeFilePadding 0x00 bytes: the
// first ends every scan, and the rest let a scan read two words past it.
constexpr size_t kWholeFilePadding = 16;
struct WholeFile {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;

  std::string_view view() const { return std::string_view(bytes.get(), size); }
};

// Reads the rest of `in` into *file. Returns false on a read error.
bool read_whole(std::FILE* in, WholeFile* file);

struct PoError {
  uint64_t line = 0;  // from 1
  std::string message;
};

// Reads every message of the PO file `file` (obsolete ones are skipped),
// checking its syntax, its escapes and that its strings are UTF-8. Returns
// false at the first error, described in *error.
bool index_po(const WholeFile& file, PoIndex* index, PoError* error);

// A message with its strings read.
struct PoMessage {
  bool has_context = false;
  std::string context, id, translation;
  bool plural = false;
  bool fuzzy = false;
  uint64_t line = 0;
};

// Reads the whole of `in` and every message in it; false on an error.
bool read_po(std::FILE* in, std::vector<PoMessage>* messages, PoError* error);

// True when text[0..size) is UTF-8 (no overlong forms, no surrogates), the
// only text that a PO file of this set holds.
bool is_utf8(const char* text, size_t size);

// Appends `keyword` and `value` as a PO string: one quoted piece, or, when
// the value holds line breaks, an empty first piece and one piece per line.
// Returns false when the value is not UTF-8, which a PO file cannot hold
// (it is appended all the same).
bool append_po_string(std::string* out, std::string_view keyword, std::string_view value);
