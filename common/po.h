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
#include <string>
#include <string_view>
#include <vector>

// Where a string stands in the file: from its first piece's opening quote
// to the end of its last piece.
struct PoRange {
  uint32_t begin = 0, end = 0;
};

// A message as it stands in the file; its strings are read with po_string.
struct PoEntry {
  bool has_context = false;
  PoRange context, id;
  PoRange translation;  // msgstr, or msgstr[0] of a plural message
  bool plural = false;  // it has msgid_plural and msgstr[N]
  bool fuzzy = false;
  uint64_t line = 0;    // of its msgid
};

struct PoError {
  uint64_t line = 0;  // from 1
  std::string message;
};

// Finds every message of the PO file `file` (obsolete ones are skipped),
// checking its syntax, its escapes and that its strings are UTF-8. Returns
// false at the first error, described in *error.
bool index_po(std::string_view file, std::vector<PoEntry>* entries, PoError* error);

// Sets *out to the value of the string at `range` of a file that index_po
// has checked: its pieces joined, the escapes read.
void po_string(std::string_view file, PoRange range, std::string* out);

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

// Reads the whole of `in` into *file. Returns false on a read error.
bool read_whole(std::FILE* in, std::string* file);

// True when text[0..size) is UTF-8 (no overlong forms, no surrogates), the
// only text that a PO file of this set holds.
bool is_utf8(const char* text, size_t size);

// Appends `keyword` and `value` as a PO string: one quoted piece, or, when
// the value holds line breaks, an empty first piece and one piece per line.
void append_po_string(std::string* out, const char* keyword, const std::string& value);
