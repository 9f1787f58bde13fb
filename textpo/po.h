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

#include <array>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A string's value: where it stands in PoIndex::values, and what a reader
// of the value may want to know without looking at its bytes.
enum : uint8_t {
  kPoLineBreak = 1,   // a line break
  kPoControl = 2,     // another byte below 0x20
  kPoOtherUtf8 = 4,   // a character of two or four bytes, or bytes from 0x80 up that an escape made
};
struct PoText {
  uint32_t begin = 0, size = 0;
  uint8_t holds = 0;  // kPoLineBreak, kPoControl, kPoOtherUtf8
};

// A message of a PO file, its strings read into the index's values.
struct PoEntry {
  bool has_context = false;
  PoText context, id;
  PoText translation;   // msgstr, or msgstr[0] of a plural message
  bool plural = false;  // it has msgid_plural and msgstr[N]
  bool fuzzy = false;
  uint64_t line = 0;    // of its msgid
  uint64_t translation_line = 0;  // of its msgstr (or msgstr[0])
};

// The messages of a PO file, whose strings are kept, with their pieces
// joined and their escapes read, one after another in `values` (which has
// room for kWholeFilePadding bytes past the end of the last).
struct PoIndex {
  std::vector<PoEntry> entries;
  std::unique_ptr<char[]> values;
  uint64_t obsolete = 0;  // the obsolete messages ("#~ msgid"), which are skipped

  std::string_view text(PoText t) const { return std::string_view(values.get() + t.begin, t.size); }
};

// A whole file in memory, followed by kWholeFilePadding 0x00 bytes: the
// first ends every scan, and the rest let the reader copy sixteen bytes at
// a time from any byte of the file.
constexpr size_t kWholeFilePadding = 16 + 1;
struct WholeFile {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;

  std::string_view view() const { return std::string_view(bytes.get(), size); }
};

// Reads `in` from byte `from` to its end into *file. Returns false, errno
// set, on a read error.
bool read_whole(std::FILE* in, uint64_t from, WholeFile* file);

struct PoError {
  uint64_t line = 0;  // from 1
  std::string message;
};

// Reads every message of the PO file `file` (obsolete ones are skipped),
// checking its syntax, its escapes and that its strings are UTF-8. Returns
// false at the first error, described in *error.
bool index_po(const WholeFile& file, PoIndex* index, PoError* error);

// True when text[0..size) is UTF-8 (no overlong forms, no surrogates), the
// only text that a PO file of this set holds.
bool is_utf8(const char* text, size_t size);

// Writing a PO string: a keyword, a space and the value in quotes. The tab,
// the line break, the carriage return, the quote and the backslash are
// written as escapes of a letter (\t \n \r \" \\), 0x00 as \000, and every
// other byte as it is, the other control bytes among them: every PO reader
// takes those five escapes and the bytes as they are alike, but not the
// escapes that gettext's own writer also makes (\a \b \v \f, which some
// libraries take for a backslash and a letter, or for the letter alone),
// nor an octal escape such as \177. A value that holds a line break before
// its last byte is written as gettext writes it: an empty first piece, then
// one piece per line, each ending with its line break.

// The room that a value of n bytes may take in a PO string, keyword aside:
// a line break's escape and the end of its piece for each byte, the empty
// first piece, the quotes and the line end.
constexpr size_t po_string_room(size_t keyword_size, size_t value_size) {
  return keyword_size + 1 + 5 * value_size + 3 + 3;
}

// The letter of the escape that each byte is written as, or 0 for a byte
// written as it is; the 0x00 byte, which no PO file holds and gettext's
// strings cannot, is written as \000.
constexpr std::array<char, 256> kPoEscapeLetters = [] {
  std::array<char, 256> table{};
  table[0] = '0';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

// Writes a string's value into a PO file a piece at a time, for a caller
// that walks the value itself. Writes from `content`, just past the opening
// quote, into room that the caller keeps (po_string_room).
class PoStringWriter {
 public:
  explicit PoStringWriter(char* content) : content_(content), w_(content) {}

  // A byte of the value other than the line break, escaped where it needs it.
  void put(unsigned char c) {
    if (c == 0) {  // which no PO file holds as it is: the one octal escape
      std::memcpy(w_, "\\000", 4);
      w_ += 4;
      return;
    }
    if (const char letter = kPoEscapeLetters[c]; letter != 0) {
      w_[0] = '\\';
      w_[1] = letter;
      w_ += 2;
      return;
    }
    *w_++ = static_cast<char>(c);
  }
  // A line break of the value; where more of the value follows, it ends its
  // piece, and the first time the string becomes an empty piece and one per
  // line.
  void line_break(bool more_follows) {
    std::memcpy(w_, "\\n", 2);
    w_ += 2;
    if (!more_follows) return;
    if (!split_) {
      std::memmove(content_ + 3, content_, static_cast<size_t>(w_ - content_));
      std::memcpy(content_, "\"\n\"", 3);
      w_ += 3;
      split_ = true;
    }
    std::memcpy(w_, "\"\n\"", 3);
    w_ += 3;
  }
  // Bytes of the value that need no escape (no kPoEscapeLetters).
  void put_plain(const void* bytes, size_t n) {
    std::memcpy(w_, bytes, n);
    w_ += n;
  }

  // Where the written value ends, before its closing quote.
  char* end() const { return w_; }

 private:
  char* content_;
  char* w_;
  bool split_ = false;
};

// Writes `keyword` and `value` as a PO string and its line end at w, which
// has po_string_room(keyword.size(), value.size()) bytes; returns the end.
char* write_po_string(char* w, std::string_view keyword, std::string_view value);

// Appends `keyword` and `value` as a PO string. Returns false when the value
// is not UTF-8, which a PO file cannot hold (it is appended all the same).
bool append_po_string(std::string* out, std::string_view keyword, std::string_view value);
