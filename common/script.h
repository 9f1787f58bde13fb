// The script: the form of a text binary that people edit.
//
// A script is UTF-8 text that starts with the byte order mark EF BB BF; a
// reader takes the first three bytes for the mark whenever the first is 0xEF.
// Each line holds one entry:
//
//   [line number field] text line-end
//
// The line number field is the entry number in hexadecimal and a tab,
// written "%04X\t". It is read as strtol reads base 16 (white space, a sign,
// an optional 0x, digits of either case; no digits give 0), and the text
// starts just past the first tab, CR or LF of the line. A script counts as
// numbered when a tab lies among its first 20 bytes. textdump ends every line
// with CR LF. A reader takes a line up to and including its line feed, at
// most 65,535 bytes; the rest of a longer line is read as the next line.
//
// The text ends at its first byte below 0x20 (a tab, the line end, any
// control byte), at a 0x00 byte, or at the end of the file. Bytes 0x20..0x7F
// stand for themselves, except the backslash, which starts an escape; the
// escape's letter may be of either case:
//
//   \\       the byte 0x5C
//   \n       the line break 0x0A
//   \l       the characters that follow are glyphs of the large set (Cxxx)
//   \s, \f   ... of the base set (8xxx), as at the start of every line
//   \hXXXX   two bytes, high byte first: the four characters after the h read
//            as a hexadecimal number like a line number (always six bytes)
//
// A backslash before any other character is no escape and stands for
// nothing. A byte from 0x80 up starts a character: a valid UTF-8 character
// of two, three or four bytes is one, and it stands for the glyph of the
// selected set whose language-file line starts with it. A byte from 0x80 up
// that begins no valid character (a lead byte without its continuation
// bytes, a stray continuation byte) is read with the two bytes after it as
// one three-byte piece, looked up by those three bytes.
//
// textdump writes the byte 0x5C as one backslash and control bytes as they
// are, so a script that it wrote compiles back to the same bytes only where
// neither occurs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hex.h"
#include "langfile.h"
#include "reader.h"
#include "utf8.h"


constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr size_t kByteOrderMarkSize = sizeof kByteOrderMark;
constexpr size_t kTabTestBytes = 20;       // a tab among a script's first bytes: numbered
constexpr size_t kScriptLineMax = 65535;   // bytes of one line, its line feed included
constexpr std::string_view kLineEnd = "\r\n";  // what textdump ends each line with

// Escapes: a backslash and a letter, compared in lower case.
constexpr unsigned char kEscapeByte = '\\';
constexpr unsigned char kBackslashLetter = '\\';
constexpr unsigned char kLineBreakLetter = 'n';
constexpr unsigned char kLargeSetLetter = 'l';
constexpr unsigned char kBaseSetLetter = 's';
constexpr unsigned char kBaseSetLetterToo = 'f';
constexpr unsigned char kHexLetter = 'h';
constexpr size_t kEscapeSize = 2;     // script bytes of an escape
constexpr size_t kHexDigits = 4;      // characters after "\h"
constexpr size_t kHexEscapeSize = kEscapeSize + kHexDigits;
constexpr size_t kThreeByteReading = kGlyphKeySize;  // script bytes of a piece that is no valid character

// The escapes as textdump writes them.
constexpr std::string_view kLineBreakEscape = "\\n";
constexpr std::string_view kLargeSetEscape = "\\l";
constexpr std::string_view kBaseSetEscape = "\\s";

// True when the script's first byte makes a reader skip three bytes as the mark.
inline bool starts_with_mark(int first_byte) { return first_byte == kByteOrderMark[0]; }

// True when a tab lies among `bytes`, the script's first bytes from its very
// start (mark included), at most kTabTestBytes of them.
bool has_tab(const unsigned char* bytes, size_t size);

// How a script begins, as every reader of it takes it.
struct ScriptStart {
  uint64_t first_line = 0;   // where the first line begins: past the three bytes of a mark, or 0
  bool mark_taken = false;   // the first byte is 0xEF, so three bytes were taken for the mark
  bool mark_whole = false;   // ... and they are EF BB BF
  bool tab_found = false;    // a tab among the first kTabTestBytes bytes
  bool empty = true;         // the script holds no byte
};

// Reads the first bytes of `script`. Returns false, errno set, when they
// cannot be read. (What the file's encoding is, read_encoding tells.)
bool read_script_start(std::FILE* script, ScriptStart* start);

// Whether the lines begin with line numbers: always, but where the script is
// read in series (textpack's N) and no tab was found among its first bytes.
inline bool has_line_numbers(const ScriptStart& start, bool in_series) { return !in_series || start.tab_found; }

// True for a script that a reader without textpack's N would misread: one
// without line numbers (no tab among its first bytes) and not empty, whose
// lines would come out as entries of nothing but their numbers' remains.
inline bool lacks_line_numbers(const ScriptStart& start, bool in_series) {
  return !in_series && !start.tab_found && !start.empty;
}

// What a program that refuses such a script says of it.
std::string no_line_numbers_text(const char* series_option);

// Reads a number from text[0..length) as strtoll does with base 16: white
// space, a sign, an optional 0x, hexadecimal digits; no digits give 0.
// Values beyond 64 bits saturate.
int64_t read_hex_number_slowly(const unsigned char* text, size_t length);

// The usual line number field: four to eight hexadecimal digits that a
// byte other than a digit follows. Sets *digits and returns the value, or
// returns -1 for any other field.
inline int64_t short_hex_number(const unsigned char* text, size_t length, size_t* digits) {
  if (length < 5) return -1;
  int32_t a = kHexDigitValues[text[0]], b = kHexDigitValues[text[1]], c = kHexDigitValues[text[2]],
          d = kHexDigitValues[text[3]];
  if ((a | b | c | d) < 0) return -1;
  int64_t value = (a << 12) | (b << 8) | (c << 4) | d;
  size_t i = 4;
  for (int digit; i < length && (digit = kHexDigitValues[text[i]]) >= 0; i++) {
    if (i == 8) return -1;
    value = (value << 4) | digit;
  }
  if (i == length) return -1;
  *digits = i;
  return value;
}

inline int64_t read_hex_number(const unsigned char* text, size_t length) {
  size_t digits;
  int64_t value = short_hex_number(text, length, &digits);
  return value >= 0 ? value : read_hex_number_slowly(text, length);
}

// One line of a script as a reader takes it.
struct ScriptLine {
  ScriptLine() : data(bytes.data()) {}
  ScriptLine(const ScriptLine&) = delete;
  ScriptLine& operator=(const ScriptLine&) = delete;

  std::vector<unsigned char> bytes = std::vector<unsigned char>(kScriptLineMax);  // room for a line
  // The line's bytes: in the reader's window where it held the line whole,
  // else in `bytes`; either stands until the next line is read.
  const unsigned char* data;
  size_t length = 0;     // bytes of the line, its line feed included
  size_t text_end = 0;   // the first 0x00 byte, or the length: nothing after it is text
  bool met_end = false;  // the script ended within or right after this line
};

// Reads the line at the reader's position and moves past it. Returns false
// when the script had ended before the line's first byte.
inline bool read_script_line(ByteReader* script, ScriptLine* line) {
  size_t zero;
  size_t n = script->read_line_view(&line->data, line->bytes.data(), kScriptLineMax, &line->met_end, &zero);
  line->length = n;
  line->text_end = zero < n ? zero : n;
  return n > 0;
}

// The entry of a line whose line number no offset table can hold.
constexpr uint64_t kNoEntry = UINT64_MAX;

// The parts of one line: its line number and where its text begins.
struct LineParts {
  int64_t number;     // 0 in a script without line numbers
  size_t text_start;  // index into the line
  bool has_number;    // the field holds hexadecimal digits (no digits read as 0)
  size_t number_end;  // where the reading of the number stopped
};

// The parts of a numbered line, line[0..end): its line number, and its text
// starting just past its first tab, CR or LF (at `end` when there is none).
LineParts split_numbered_line_slowly(const unsigned char* line, size_t end);
inline LineParts split_numbered_line(const unsigned char* line, size_t end) {
  size_t digits;
  if (int64_t value = short_hex_number(line, end, &digits); value >= 0 && line[digits] == '\t')
    return {value, digits + 1, true, digits};
  return split_numbered_line_slowly(line, end);
}

inline LineParts split_script_line(const ScriptLine& line, bool numbered) {
  if (!numbered) return {0, 0, false, 0};
  return split_numbered_line(line.data, line.text_end);
}

// The entry that a line fills: in a numbered script its line number (no
// digits read as 0), or kNoEntry for a number that no offset table can
// hold; in series its place among the lines, `line_index` from 0.
constexpr int64_t kLineNumberLimit = 0x3FFFFFFF;  // slot positions from here on pass 32 bits
inline uint64_t entry_of_line(const LineParts& parts, bool numbered, uint64_t line_index) {
  if (!numbered) return line_index;
  return parts.number >= 0 && parts.number < kLineNumberLimit ? static_cast<uint64_t>(parts.number) : kNoEntry;
}

// For the lines of a script, which fill `entries` in order: the index of
// the last line that fills each line's entry, the one whose string textpack
// keeps, since a slot that two lines name points at the later string (a
// line of kNoEntry is its own). Empty where no entry has two lines, as in
// every script that textdump writes.
std::vector<size_t> last_lines_of_entries(const std::vector<uint64_t>& entries);

// Where the line's content ends: before its line feed and a carriage
// return before that.
inline size_t content_end(const unsigned char* line, size_t length) {
  if (length > 0 && line[length - 1] == '\n') length--;
  if (length > 0 && line[length - 1] == '\r') length--;
  return length;
}

// What the text holds at one position, and how many script bytes it takes.
enum class PieceKind : uint8_t {
  kByte,       // a byte 0x20..0x7F other than the backslash, standing for itself
  kBackslash,  // "\\": the byte 0x5C
  kLineBreak,  // "\n": the byte 0x0A
  kLargeSet,   // "\l"
  kBaseSet,    // "\s" or "\f"
  kHexBytes,   // "\hXXXX": the two bytes of `value`, high byte first
  kBadEscape,  // a backslash before any other character, or before the end
  kCharacter,  // a character of `size` bytes (see character_piece_size); `key`
               // holds it, 0x00 past the text's end and after the character
};

struct ScriptPiece {
  PieceKind kind;
  uint8_t size;          // script bytes taken; an escape or a character may
                         // reach past the text's end, which then closes it
  uint16_t value;        // kByte: the byte; kHexBytes: the two bytes
  unsigned char key[kCharacterMax];
};

// The script bytes of the character piece at p, a byte from 0x80 up with
// `left` bytes of text from it on: a valid character of two or four bytes
// is taken whole; everything else, valid three-byte characters (most of
// every script) and bytes that begin no valid character, is read as three.
inline size_t character_piece_size(const unsigned char* p, size_t left) {
  if ((p[0] & 0xF0) == 0xE0) return kThreeByteReading;
  const size_t length = valid_character_length(p, left);
  return length == 2 || length == kCharacterMax ? length : kThreeByteReading;
}

// True for a byte that stands for itself in a text: 0x20..0x7F but the backslash.
constexpr bool is_plain_byte(unsigned char b) {
  return static_cast<unsigned char>(b - 0x20) < 0x60 && b != kEscapeByte;
}

// is_plain_byte as a table, for the passes over every byte of a script.
constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> table{};
  for (int x = 0; x < 0x100; x++) table[x] = is_plain_byte(static_cast<unsigned char>(x));
  return table;
}();

// The escape that each byte after a backslash begins; the letters are read
// in either case.
constexpr std::array<PieceKind, 256> kEscapeKinds = [] {
  std::array<PieceKind, 256> kinds{};
  for (int c = 0; c < 0x100; c++) {
    int letter = c >= 'A' && c <= 'Z' ? c | 0x20 : c;
    kinds[c] = letter == kBackslashLetter  ? PieceKind::kBackslash
               : letter == kLineBreakLetter ? PieceKind::kLineBreak
               : letter == kLargeSetLetter  ? PieceKind::kLargeSet
               : letter == kBaseSetLetter || letter == kBaseSetLetterToo ? PieceKind::kBaseSet
               : letter == kHexLetter       ? PieceKind::kHexBytes
                                            : PieceKind::kBadEscape;
  }
  return kinds;
}();

// Walks text[position..end) piece by piece, calling visit(piece, position)
// for each, and returns the position where the text ended: `end`, or its
// first byte below 0x20. Each kind of piece is handed over where it is
// recognised, so that a visitor's switch on the kind folds away.
template <typename Visit>
inline size_t walk_script_text(const unsigned char* text, size_t position, size_t end,
                               Visit&& visit) {
  auto byte_at = [&](size_t i) -> unsigned char { return i < end ? text[i] : 0; };
  auto escape = [&](PieceKind kind) { visit(ScriptPiece{kind, kEscapeSize, 0, {0, 0, 0}}, position); };
  // Where the text's last byte does not stand for itself (a line feed, most
  // often), a run of bytes that do ends before the text: no look at `end`.
  const bool run_stops_in_text = position < end && !kPlainBytes[text[end - 1]];
  while (position < end) {
    const unsigned char b = text[position];
    if (kPlainBytes[b]) {
      visit(ScriptPiece{PieceKind::kByte, 1, b, {0, 0, 0}}, position);
      if (run_stops_in_text) {
        while (kPlainBytes[text[++position]]) visit(ScriptPiece{PieceKind::kByte, 1, text[position], {0, 0, 0}}, position);
      } else {
        while (++position < end && kPlainBytes[text[position]])
          visit(ScriptPiece{PieceKind::kByte, 1, text[position], {0, 0, 0}}, position);
      }
      continue;
    }
    if (b >= 0x80) {
      // A three-byte character's lead, as most are, or a byte that begins
      // no character of two or four bytes: three bytes read as one.
      const size_t size = (b & 0xF0) == 0xE0 ? kThreeByteReading : character_piece_size(text + position, end - position);
      if (size == kThreeByteReading) [[likely]] {
        const bool whole = end - position >= kThreeByteReading;  // else 0x00 for what is missing
        visit(ScriptPiece{PieceKind::kCharacter, kThreeByteReading, 0,
                          {b, whole ? text[position + 1] : byte_at(position + 1),
                           whole ? text[position + 2] : byte_at(position + 2)}},
              position);
        position += kThreeByteReading;
        continue;
      }
      ScriptPiece piece{PieceKind::kCharacter, static_cast<uint8_t>(size), 0, {0, 0, 0, 0}};
      std::memcpy(piece.key, text + position, size);
      visit(piece, position);
      position += size;
      continue;
    }
    if (b < 0x20) return position;
    switch (kEscapeKinds[byte_at(position + 1)]) {  // b is the backslash
      case PieceKind::kBackslash: escape(PieceKind::kBackslash); break;
      case PieceKind::kLineBreak: escape(PieceKind::kLineBreak); break;
      case PieceKind::kLargeSet: escape(PieceKind::kLargeSet); break;
      case PieceKind::kBaseSet: escape(PieceKind::kBaseSet); break;
      case PieceKind::kHexBytes: {
        // The four characters after the letter, fewer where the text ends.
        size_t first = position + kEscapeSize;
        size_t digits = first >= end ? 0 : (end - first < kHexDigits ? end - first : kHexDigits);
        uint16_t value = static_cast<uint16_t>(read_hex_number(text + first, digits) & 0xFFFF);
        visit(ScriptPiece{PieceKind::kHexBytes, kHexEscapeSize, value, {0, 0, 0}}, position);
        position += kHexEscapeSize;
        continue;
      }
      default: escape(PieceKind::kBadEscape); break;
    }
    position += kEscapeSize;
  }
  return end;
}

// The entry's number as its line number field writes it, without the tab.
std::string entry_name(uint64_t entry);

// What leads a message about an entry: "entry 0012: ", or nothing for kNoEntry.
std::string entry_lead(uint64_t entry);

// The limits as the messages state them: the bytes of a line, "65,535", and
// the largest line number that a table can hold, "3FFFFFFE".
std::string line_max_text();
std::string largest_line_number_text();

// Writes the line number field of `entry`, "%04X\t", into `out`; returns its
// length (5 to 9 bytes).
constexpr size_t kLineNumberFieldMax = 9;
size_t format_long_line_number(uint32_t entry, char out[kLineNumberFieldMax]);
inline size_t format_line_number(uint32_t entry, char out[kLineNumberFieldMax]) {
  if (entry > 0xFFFF) return format_long_line_number(entry, out);
  out[0] = kUpperHexDigits[entry >> 12];  // four digits, as most entries have
  out[1] = kUpperHexDigits[(entry >> 8) & 0xF];
  out[2] = kUpperHexDigits[(entry >> 4) & 0xF];
  out[3] = kUpperHexDigits[entry & 0xF];
  out[4] = '\t';
  return 5;
}

// The script as textdump writes it: the byte order mark, then a line for
// each entry in table order: its line number field where the script has
// line numbers, its text, kLineEnd. `out` takes append(data, size) and
// append(std::string_view).
template <typename Out>
inline void write_script_mark(Out* out) {
  out->append(kByteOrderMark, kByteOrderMarkSize);
}
template <typename Out>
inline void write_line_start(uint32_t entry, bool numbered, Out* out) {
  if (!numbered) return;
  char field[kLineNumberFieldMax];
  out->append(field, format_line_number(entry, field));
}
template <typename Out>
inline void write_line_end(Out* out) {
  out->append(kLineEnd);
}

// Writes the length line that textdump's S option adds after an entry's
// line, "strlen\t0x%X" and the line end, into `out`; returns its length.
constexpr size_t kLengthLineMax = 24;
size_t format_length_line(uint32_t characters, char out[kLengthLineMax]);
