#include "po.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "files.h"
#include "hex.h"
#include "platform.h"
#include "scan.h"
#include "utf8.h"


bool is_utf8(const char* text, size_t size) {
  return is_valid_utf8(reinterpret_cast<const unsigned char*>(text), size);
}

namespace {

bool is_octal(unsigned char c) { return c >= '0' && c <= '7'; }


// The byte that each escape of one letter, such as \n, stands for; 0 for
// the other letters.
constexpr std::array<char, 256> kEscapedByte = [] {
  std::array<char, 256> table{};
  table['n'] = '\n';
  table['t'] = '\t';
  table['r'] = '\r';
  table['a'] = '\a';
  table['b'] = '\b';
  table['f'] = '\f';
  table['v'] = '\v';
  table['\\'] = '\\';
  table['"'] = '"';
  table['\''] = '\'';
  table['?'] = '?';
  return table;
}();

// What the byte that each escape of one letter makes says of the string.
constexpr std::array<uint8_t, 256> kEscapeHolds = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; c++) {
    unsigned char value = static_cast<unsigned char>(kEscapedByte[c]);
    table[c] = value == '\n' ? kPoLineBreak : value != 0 && value < 0x20 ? kPoControl : 0;
  }
  return table;
}();

// The bytes that end a keyword: white space, a quote, a line's end, and the
// 0x00 after the file.
constexpr std::array<bool, 256> kEndsKeyword = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view(" \t\"\r\n")) table[c] = true;
  table[0] = true;
  return table;
}();

// What a byte of a piece is to the run that copy_run takes at once: one
// that stands for itself (ASCII from 0x20 up but the quote and the
// backslash), the lead of a three-byte character that no overlong form or
// surrogate has (E1..EC, EE, EF: valid whatever its continuation bytes), a
// backslash, or any other byte, which read_piece looks at closer.
enum : uint8_t { kPlainByte, kCommonLead, kBackslashByte, kOtherByte };
constexpr std::array<uint8_t, 256> kPieceByte = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; c++) {
    const bool plain = c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
    const bool common_lead = c >= 0xE1 && c <= 0xEF && c != 0xED;
    table[c] = plain ? kPlainByte : common_lead ? kCommonLead : c == '\\' ? kBackslashByte : kOtherByte;
  }
  return table;
}();

// The file is read with the 0x00 that follows it, which ends every scan (no
// other 0x00 stands in it): p[0] == 0 is the file's end.

inline bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

// Past the blanks at p.
inline const unsigned char* skip_blanks(const unsigned char* p) {
  while (is_blank(*p)) p++;
  return p;
}

// True when a line ends at p: a line feed, a CR before one or before the
// file's end, or the file's end.
inline bool line_ends_at(const unsigned char* p) {
  return p[0] == 0 || p[0] == '\n' || (p[0] == '\r' && (p[1] == '\n' || p[1] == 0));
}

// Reads the escape whose backslash is p[0] (one of more than a letter, or a
// wrong one), writing its byte at *w and noting in *high a byte from 0x80
// up. Returns the position after it, or nullptr with the error in *message.
const unsigned char* read_escape(const unsigned char* p, char* w, bool* high, std::string* message) {
  p++;
  if (line_ends_at(p)) {
    *message = "the string does not end on its line";
    return nullptr;
  }
  unsigned char e = *p++;
  int value = 0;
  if (e == 'x') {
    int digits = 0;
    for (; digits < 2 && hex_digit_value(*p) >= 0; digits++) value = value * 16 + hex_digit_value(*p++);
    if (digits == 0) {
      *message = "\\x without a hexadecimal digit";
      return nullptr;
    }
  } else if (is_octal(e)) {
    value = e - '0';
    for (int digits = 1; digits < 3 && is_octal(*p); digits++) value = value * 8 + (*p++ - '0');
    value &= 0xFF;
  } else {
    *message = std::string("unknown escape '\\") + static_cast<char>(e) + "'";
    return nullptr;
  }
  *w = static_cast<char>(value);
  *high = *high || value >= 0x80;
  return p;
}

// True when the "#," comment `text` holds the flag "fuzzy".
bool has_fuzzy_flag(std::string_view text) {
  for (size_t at = 2; at < text.size();) {
    size_t end = text.find(',', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view flag = text.substr(at, end - at);
    size_t first = flag.find_first_not_of(" \t");
    size_t last = flag.find_last_not_of(" \t");
    if (first != std::string_view::npos && flag.substr(first, last - first + 1) == "fuzzy") return true;
    at = end + 1;
  }
  return false;
}

// True when the obsolete line whose text begins at p (past its "#~") is
// the msgid of an obsolete message, which each has one of.
bool is_obsolete_msgid(const unsigned char* p) {
  return std::memcmp(p, "msgid", 5) == 0 && (is_blank(p[5]) || p[5] == '"');
}

// The message being read and what has been seen of it.
struct MessageState {
  PoEntry m;
  bool started = false;       // it has a keyword
  bool has_id = false, has_translation = false;
  bool escaped_high = false;  // an escape in it made a byte from 0x80 up
};

// The keywords that begin a string.
enum class Keyword { kContext, kId, kPlural, kTranslation, kIndexedTranslation };

// True when a word ends at p: at white space, a quote or the line's end (a
// CR that does not end the line is part of the word).
inline bool ends_word(const unsigned char* p) { return kEndsKeyword[*p] && (*p != '\r' || line_ends_at(p)); }

// Where the word at p ends.
const unsigned char* word_end(const unsigned char* p) {
  while (!ends_word(p)) p++;
  return p;
}

// The length of the keyword that the word at p is, which *keyword tells,
// or 0 for a word that is none: msgid, msgid_plural, msgstr, msgctxt, or
// msgstr[ and more up to a ']' that ends the word.
size_t keyword_length(const unsigned char* p, Keyword* keyword) {
  auto starts = [p]<size_t N>(const char (&word)[N]) { return std::memcmp(p, word, N - 1) == 0; };
  size_t length = 0;
  if (starts("msgid_plural")) {
    *keyword = Keyword::kPlural;
    length = 12;
  } else if (starts("msgid")) {
    *keyword = Keyword::kId;
    length = 5;
  } else if (starts("msgctxt")) {
    *keyword = Keyword::kContext;
    length = 7;
  } else if (starts("msgstr[")) {
    *keyword = Keyword::kIndexedTranslation;
    const unsigned char* end = word_end(p);
    if (end - p > 7 && end[-1] == ']') length = static_cast<size_t>(end - p);
  } else if (starts("msgstr")) {
    *keyword = Keyword::kTranslation;
    length = 6;
  }
  return length != 0 && ends_word(p + length) ? length : 0;
}

// Reads a PO file line by line, one routine for each part of its grammar:
// a comment line, a keyword, the quoted pieces of a string, and the end of
// a message. Each routine moves p past what it read, or fails with the
// error in *error. The file is followed by a 0x00 byte (no other 0x00
// stands in it): *p == 0 is its end.
struct PoReader {
  PoReader(const unsigned char* file, size_t file_size, PoIndex* into, PoError* error_out)
      : text(file), size(file_size), index(into), error(error_out), p(file) {}

  const unsigned char* text;
  size_t size;
  PoIndex* index;
  PoError* error;
  const unsigned char* p;
  uint64_t line_number = 0;
  MessageState s;
  bool next_fuzzy = false;  // the flags seen since the last message
  bool in_string = false;   // a line of a piece extends a keyword's string
  // The string that the pieces extend; a string that is not kept
  // (msgid_plural, msgstr[1], ...) has its pieces read past the kept values
  // and dropped.
  PoText* target = nullptr;
  char* values = nullptr;
  char* kept_end = nullptr;

  bool fail(uint64_t line, std::string message) {
    error->line = line;
    error->message = std::move(message);
    return false;
  }

  // The end of the message being read: it is checked and kept.
  bool finish_message() {
    if (!s.started) return true;
    if ((!s.has_id || !s.has_translation || s.escaped_high) && !check_message()) return false;
    index->entries.push_back(s.m);
    s = MessageState{};
    in_string = false;
    target = nullptr;
    return true;
  }

  // A message at its end: false where it lacks a part or where its strings,
  // joined, are not UTF-8 (escapes can make any byte).
  bool check_message() {
    if (!s.has_id) return fail(line_number, "a message without msgid");
    if (!s.has_translation)
      return fail(line_number, "msgid \"" + std::string(values + s.m.id.begin, std::min<size_t>(s.m.id.size, 40)) +
                                   "\" has no msgstr");
    for (PoText t : {s.m.context, s.m.id, s.m.translation})
      if (!is_valid_utf8(reinterpret_cast<const unsigned char*>(values) + t.begin, t.size))
        return fail(s.m.line, "invalid UTF-8 in the message's strings");
    return true;
  }

  // A line that begins with '#'. A comment ends the string before it, so
  // that a string's pieces stand together; the byte after the '#' tells the
  // kind: '~' an obsolete message (skipped), ',' the flags.
  bool read_comment() {
    const unsigned char* line_feed =
        static_cast<const unsigned char*>(std::memchr(p, '\n', size - static_cast<size_t>(p - text)));
    const unsigned char* next = line_feed != nullptr ? line_feed + 1 : text + size;
    in_string = false;
    const unsigned char kind = p[1];
    if (kind == '~') {
      next_fuzzy = false;  // the flags before an obsolete message are its own
      if (is_obsolete_msgid(skip_blanks(p + 2))) index->obsolete++;
    } else {
      if (s.has_translation && !finish_message()) return false;
      if (kind == ',') {
        const unsigned char* end = line_feed != nullptr ? line_feed : next;
        if (end > p && end[-1] == '\r') end--;
        if (has_fuzzy_flag(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p))))
          next_fuzzy = true;
      }
    }
    p = next;
    return true;
  }

  // The keyword at p, up to its string's opening quote: msgctxt, msgid,
  // msgid_plural, msgstr or msgstr[N].
  bool read_keyword() {
    Keyword keyword;
    const size_t length = keyword_length(p, &keyword);
    if (length == 0) {
      const std::string word(reinterpret_cast<const char*>(p), static_cast<size_t>(word_end(p) - p));
      return fail(line_number, "unknown keyword '" + word.substr(0, 40) + "'");
    }
    p += length;
    if (!begin_string(keyword)) return false;
    p = skip_blanks(p + (*p == ' '));  // one space, most often
    if (*p != '"') return fail(line_number, "a string must begin with '\"'");
    return true;
  }

  // The string that `keyword` begins, in the message that it belongs to:
  // msgctxt or msgid after a translation begins the next message.
  bool begin_string(Keyword keyword) {
    if ((keyword == Keyword::kContext || keyword == Keyword::kId) && s.has_translation && !finish_message())
      return false;
    PoEntry& m = s.m;
    if (!s.started) {
      s.started = true;
      m.fuzzy = next_fuzzy;
      next_fuzzy = false;
    }
    target = nullptr;
    switch (keyword) {
      case Keyword::kContext:
        if (m.has_context || s.has_id) return fail(line_number, "msgctxt out of place");
        m.has_context = true;
        target = &m.context;
        break;
      case Keyword::kId:
        if (s.has_id) return fail(line_number, "a second msgid in one message");
        s.has_id = true;
        m.line = line_number;
        target = &m.id;
        break;
      case Keyword::kPlural:
        if (!s.has_id || m.plural || s.has_translation) return fail(line_number, "msgid_plural out of place");
        m.plural = true;
        break;
      case Keyword::kTranslation:
      case Keyword::kIndexedTranslation:
        if (!s.has_id) return fail(line_number, "msgstr before msgid");
        if ((keyword == Keyword::kIndexedTranslation) != m.plural)
          return fail(line_number, m.plural ? "a plural message needs msgstr[N]" : "msgstr[N] without msgid_plural");
        if (!m.plural && s.has_translation) return fail(line_number, "a second msgstr in one message");
        if (!s.has_translation) {  // msgstr, or msgstr[0]
          target = &m.translation;
          m.translation_line = line_number;
        }
        s.has_translation = true;
        break;
    }
    if (target != nullptr) *target = PoText{static_cast<uint32_t>(kept_end - values), 0};
    in_string = true;
    return true;
  }

  // Copies from q to *to the run of bytes that the value holds as the piece
  // writes them: bytes that stand for themselves, three-byte characters
  // that need no closer look, and escaped backslashes (one kept of each
  // pair); returns the run's end. A run is copied sixteen bytes at a time:
  // the values and the file have room for that past their ends.
  static const unsigned char* copy_run(const unsigned char* q, char** to) {
    char* w = *to;  // in a register: the copies' stores may touch any byte
    const unsigned char* run = q;
    for (;;) {
      if (kPieceByte[*q] == kPlainByte)
        while (kPieceByte[*++q] == kPlainByte) {
        }
      const uint8_t kind = kPieceByte[*q];
      if (kind == kCommonLead && are_continuations(q + 1)) {
        q += kThreeByteSize;
        continue;
      }
      if (kind != kBackslashByte || q[1] != '\\') break;
      copy_sixteens(&w, run, static_cast<size_t>(q + 1 - run));  // up to the first of the pair
      q += 2;
      run = q;
    }
    copy_sixteens(&w, run, static_cast<size_t>(q - run));
    *to = w;
    return q;
  }

  static void copy_sixteens(char** w, const unsigned char* from, size_t n) {
    std::memcpy(*w, from, 16);
    if (n > 16) std::memcpy(*w, from, n);
    *w += n;
  }

  // The byte at q that ends a run, but the closing quote: an escape, a byte
  // below 0x20, or a character that copy_run leaves. Writes its value at *w
  // and returns the position after it, or nullptr on an error.
  const unsigned char* read_other(const unsigned char* q, char** w, uint8_t* holds) {
    const unsigned char c = *q;
    if (c == '\\' && kEscapedByte[q[1]] != 0) {
      *(*w)++ = kEscapedByte[q[1]];
      *holds |= kEscapeHolds[q[1]];
      return q + 2;
    }
    if (c == '\\') return read_numeric_escape(q, w, holds);
    if (c == 0 || c == '\n') return fail_in_piece("the string does not end on its line");
    if (c < 0x80) {  // a byte below 0x20 stands for itself, as any other
      *(*w)++ = static_cast<char>(c);
      *holds |= kPoControl;
      return q + 1;
    }
    const size_t length = valid_character_length(q, size - static_cast<size_t>(q - text));
    if (length == 0) return fail_in_piece("invalid UTF-8");
    std::memcpy(*w, q, length);
    *w += length;
    if (length != kThreeByteSize) *holds |= kPoOtherUtf8;
    return q + length;
  }

  // An escape of more than a letter, or a wrong one, at q. It and the
  // failures stay out of read_piece, whose loop would otherwise keep fewer
  // of its values in registers.
  [[gnu::noinline]] const unsigned char* read_numeric_escape(const unsigned char* q, char** w, uint8_t* holds) {
    std::string message;
    if ((q = read_escape(q, *w, &s.escaped_high, &message)) == nullptr) return fail_in_piece(message.c_str());
    const unsigned char value = static_cast<unsigned char>(*(*w)++);
    *holds |= value == '\n' ? kPoLineBreak : value < 0x20 ? kPoControl : value >= 0x80 ? kPoOtherUtf8 : 0;
    return q;
  }

  // fail() for the routines that return a position.
  [[gnu::noinline]] const unsigned char* fail_in_piece(const char* message) {
    fail(line_number, message);
    return nullptr;
  }

  // A quoted piece from its opening quote at p to its line's end: its
  // escapes read, its UTF-8 checked, its closing quote on its line, its
  // value written at the kept values' end (and left there when the string
  // is not kept).
  bool read_piece() {
    const unsigned char* q = p + 1;
    char* w = kept_end;
    uint8_t holds = 0;
    while (*(q = copy_run(q, &w)) != '"')
      if ((q = read_other(q, &w, &holds)) == nullptr) return false;
    if (target != nullptr) {
      kept_end = w;
      target->size = static_cast<uint32_t>(w - values) - target->begin;
      target->holds |= holds;
    }
    p = q + 1;  // past the closing quote
    if (*p == '\n') {  // the usual line end
      p++;
      return true;
    }
    while (is_blank(*p)) p++;
    if (!line_ends_at(p)) return fail(line_number, "something follows the string on its line");
    p += *p == 0 ? 0 : *p == '\r' && p[1] == '\n' ? 2 : 1;
    return true;
  }

  // One line from p: blank, a comment, a keyword and its string's first
  // piece, or a further piece of the string.
  bool read_line() {
    line_number++;
    p = skip_blanks(p);
    if (*p == '#') return read_comment();
    if (*p == '\n' || *p == 0 || (*p == '\r' && line_ends_at(p))) {  // a blank line, or the file's end
      p += *p == 0 ? 0 : *p == '\r' && p[1] == '\n' ? 2 : 1;
      return true;
    }
    if (*p == '"') {
      if (!in_string) return fail(line_number, "a string without a keyword");
    } else if (!read_keyword()) {
      return false;
    }
    return read_piece();
  }

  bool read_all() {
    while (*p != 0)
      if (!read_line()) return false;
    return finish_message();
  }
};

}  // namespace

bool index_po(const WholeFile& whole, PoIndex* index, PoError* error) {
  PoReader reader(reinterpret_cast<const unsigned char*>(whole.bytes.get()), whole.size, index, error);
  index->entries.clear();
  if (const void* nul = std::memchr(reader.text, '\0', reader.size)) {
    const unsigned char* at = static_cast<const unsigned char*>(nul);
    uint64_t line = 1;
    for (const unsigned char* q = reader.text; q < at; q++) line += *q == '\n';
    return reader.fail(line, "a NUL byte");
  }
  if (reader.size >= UINT32_MAX) return reader.fail(0, "the file is larger than 4 GiB");
  // The values are never longer than the pieces that they come from.
  index->values = std::unique_ptr<char[]>(new char[reader.size + kWholeFilePadding]);
  reader.values = reader.kept_end = index->values.get();
  // Room for the messages of a usual catalogue at once (each takes more
  // than 64 bytes with its comments), which otherwise move as they grow.
  index->entries.reserve(reader.size / 64 + 1);
  return reader.read_all();
}

bool read_whole(std::FILE* in, uint64_t from, WholeFile* file) {
  // A regular file's size makes the room at once; should the file grow
  // meanwhile, the room grows by half each time it fills.
  size_t room = size_t{1} << 16;
  int64_t size = size_of(in);
  if (size > 0 && static_cast<uint64_t>(size) > from) room = static_cast<size_t>(static_cast<uint64_t>(size) - from) + 1;
  file->bytes = std::unique_ptr<char[]>(new char[room + kWholeFilePadding]);
  file->size = 0;
  bool failed = false;
  for (size_t got; (got = read_at(in, from + file->size, file->bytes.get() + file->size, room - file->size,
                                  &failed)) > 0;) {
    file->size += got;
    if (file->size < room) continue;
    room += room / 2;
    auto larger = std::unique_ptr<char[]>(new char[room + kWholeFilePadding]);
    std::memcpy(larger.get(), file->bytes.get(), file->size);
    file->bytes = std::move(larger);
  }
  std::memset(file->bytes.get() + file->size, 0, kWholeFilePadding);
  return !failed;
}

char* write_po_string(char* w, std::string_view keyword, std::string_view value) {
  std::memcpy(w, keyword.data(), keyword.size());
  w += keyword.size();
  *w++ = ' ';
  *w++ = '"';
  PoStringWriter out(w);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(value.data());
  const unsigned char* end = p + value.size();
  while (p < end) {  // runs that need no escape at once
    const unsigned char* run = p;
    while (p < end && kPoEscapeLetters[*p] == 0) p++;
    if (p > run) out.put_plain(run, static_cast<size_t>(p - run));
    if (p == end) break;
    unsigned char c = *p++;
    if (c == '\n')
      out.line_break(p < end);
    else
      out.put(c);
  }
  w = out.end();
  *w++ = '"';
  *w++ = '\n';
  return w;
}

bool append_po_string(std::string* out, std::string_view keyword, std::string_view value) {
  size_t at = out->size();
  out->resize(at + po_string_room(keyword.size(), value.size()));
  char* end = write_po_string(out->data() + at, keyword, value);
  out->resize(static_cast<size_t>(end - out->data()));
  return is_utf8(value.data(), value.size());
}
