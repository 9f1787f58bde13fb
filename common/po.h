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
#include <vector>

struct PoMessage {
  bool has_context = false;
  std::string context;
  std::string id;
  bool plural = false;                    // it has msgid_plural and msgstr[N]
  std::vector<std::string> translations;  // msgstr, or msgstr[0], msgstr[1], ...
  bool fuzzy = false;
  uint64_t line = 0;                      // of its msgid
};

struct PoError {
  uint64_t line = 0;  // from 1
  std::string message;
};

// True when text[0..size) is UTF-8 (no overlong forms, no surrogates), the
// only text that a PO file of this set holds.
bool is_utf8(const char* text, size_t size);

// Reads every message of the PO file `in` (obsolete ones are skipped).
// Returns false at the first syntax error, described in *error.
bool read_po(std::FILE* in, std::vector<PoMessage>* messages, PoError* error);

// Appends `keyword` and `value` as a PO string: one quoted piece, or, when
// the value holds line breaks, an empty first piece and one piece per line.
void append_po_string(std::string* out, const char* keyword, const std::string& value);
