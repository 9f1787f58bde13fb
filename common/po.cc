#include "po.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "scan.h"


bool is_utf8(const char* chars, size_t size) {
  const unsigned char* text = reinterpret_cast<const unsigned char*>(chars);
  for (size_t i = 0; i < size;) {
    unsigned char b = text[i];
    if (b < 0x80) {  // a run of ASCII, eight bytes at a time while it lasts
      uint64_t word;
      while (size - i >= 8 && (std::memcpy(&word, text + i, 8), (word & 0x8080808080808080ull) == 0)) i += 8;
      while (i < size && text[i] < 0x80) i++;
      continue;
    }
    // A run of the common three-byte characters, with nothing to rule out.
    uint16_t next;
    if (static_cast<unsigned char>(b - 0xE1) < 12 && size - i >= 3 &&
        (std::memcpy(&next, text + i + 1, 2), (next & 0xC0C0) == 0x8080)) {
      i += 3;
      continue;
    }
    size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > size) return false;
    for (size_t k = 1; k < length; k++)
      if ((text[i + k] & 0xC0) != 0x80) return false;
    if (b == 0xE0 && text[i + 1] < 0xA0) return false;
    if (b == 0xED && text[i + 1] >= 0xA0) return false;
    if (b == 0xF0 && text[i + 1] < 0x90) return false;
    if (b == 0xF4 && text[i + 1] >= 0x90) return false;
    i += length;
  }
  return true;
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The length of the UTF-8 character at p[0..size), or 0 when none begins there.
size_t utf8_length(const unsigned char* p, size_t size) {
  unsigned char b = p[0];
  size_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                              : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (length == 0 || length > size) return 0;
  return is_utf8(reinterpret_cast<const char*>(p), length) ? length : 0;
}

struct Indexer {
  std::string_view file;  // with the 0x00 that follows it
  PoIndex* index = nullptr;
  PoError* error = nullptr;
  uint64_t line_number = 0;
  PoEntry current;
  bool started = false;       // `current` has a keyword
  bool has_id = false, has_translation = false;
  bool next_fuzzy = false;    // the flags seen since the last message
  bool escaped_high = false;  // an escape in `current` made a byte from 0x80 up
  bool in_string = false;     // a line of a piece extends a keyword's string
  // The string that the pieces extend, or nullptr for one that is not kept
  // (msgid_plural, msgstr[1], ...), whose pieces are read past `kept_end`
  // and then dropped.
  PoText* text = nullptr;
  char* values = nullptr;  // index->values, as long as the file
  size_t kept_end = 0;

  bool fail(const std::string& message) {
    error->line = line_number;
    error->message = message;
    return false;
  }
  // The same, for the routines that return a position: 0 stands for an error.
  size_t stop(const std::string& message) {
    fail(message);
    return 0;
  }
};

// What a byte inside a quoted piece asks of the reader: nothing, a look at
// the three-byte character it begins, or a closer look (the quote, the
// backslash, the bytes below 0x20, the other bytes from 0x80 up).
enum : uint8_t { kPlainByte, kCommonLead, kSpecialByte };
constexpr std::array<uint8_t, 256> kPieceByte = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 0x20; c++) table[c] = kSpecialByte;
  for (int c = 0x80; c < 0x100; c++) table[c] = c >= 0xE1 && c <= 0xEC ? kCommonLead : kSpecialByte;
  table['"'] = table['\\'] = kSpecialByte;
  return table;
}();

// True when the two bytes at `p` are continuation bytes of UTF-8.
inline bool continues_character(const unsigned char* p) {
  uint16_t two;
  std::memcpy(&two, p, 2);
  return (two & 0xC0C0) == 0x8080;
}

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

// The white space that may stand around a line's parts.
constexpr std::array<bool, 256> kBlank = [] {
  std::array<bool, 256> table{};
  table[' '] = table['\t'] = true;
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

// True when a line ends at file[i]: a line feed, a CR before one, or the
// file's end.
inline bool line_ends_at(std::string_view file, size_t i) {
  if (i >= file.size() || file[i] == '\n') return true;
  return file[i] == '\r' && (i + 1 == file.size() || file[i + 1] == '\n');
}

// The start of the line after the one that ends at file[i].
inline size_t next_line(std::string_view file, size_t i) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(file.data());
  const unsigned char* line_feed = find_byte(bytes + i, file.size() - i, '\n');
  return line_feed ? static_cast<size_t>(line_feed - bytes) + 1 : file.size();
}

// Reads the escape whose backslash is file[at] (one of more than a letter,
// or a wrong one), writing its byte at *w. Returns the position after it,
// or 0 on an error.
size_t read_escape(Indexer* r, size_t at, char* w) {
  std::string_view file = r->file;
  size_t i = at + 1;
  if (line_ends_at(file, i)) return r->stop("the string does not end on its line");
  char e = file[i++];
  if (e == 'x') {
    int value = 0, digits = 0;
    for (; digits < 2 && i < file.size() && hex_digit(file[i]) >= 0; digits++) value = value * 16 + hex_digit(file[i++]);
    if (digits == 0) return r->stop("\\x without a hexadecimal digit");
    *w = static_cast<char>(value);
    r->escaped_high = r->escaped_high || value >= 0x80;
    return i;
  }
  if (is_octal(e)) {
    int value = e - '0';
    for (int digits = 1; digits < 3 && i < file.size() && is_octal(file[i]); digits++) value = value * 8 + (file[i++] - '0');
    *w = static_cast<char>(value & 0xFF);
    r->escaped_high = r->escaped_high || (value & 0xFF) >= 0x80;
    return i;
  }
  return r->stop(std::string("unknown escape '\\") + e + "'");
}

// Reads the quoted piece whose opening quote is file[at], checking its
// escapes, its UTF-8 and its closing quote on the same line, and writes its
// value at *w, moving *w on (the value is never longer than the piece) and
// noting what it holds in *marks. Returns the position after the closing
// quote, or 0 on an error.
size_t read_piece_value(Indexer* r, size_t at, char** w, PoText* marks) {
  // The 0x00 after the file ends every scan; no other 0x00 stands in it.
  const unsigned char* text = reinterpret_cast<const unsigned char*>(r->file.data());
  const size_t size = r->file.size();
  char* out = *w;
  for (const unsigned char* p = text + at + 1;;) {
    // Bytes that stand for themselves, and the common three-byte characters
    // (with nothing to rule out), go over at once.
    const unsigned char* run = p;
    for (;;) {
      uint8_t kind = kPieceByte[*p];
      if (kind == kPlainByte) {
        p++;
      } else if (kind == kCommonLead && continues_character(p + 1)) {
        p += 3;
      } else {
        break;
      }
    }
    // Runs in sixteen bytes at once: the values and the file have room for
    // them past their ends.
    size_t n = static_cast<size_t>(p - run);
    std::memcpy(out, run, 16);
    if (n > 16) std::memcpy(out, run, n);
    out += n;
    unsigned char c = *p;
    if (c == '\\') {
      if (char value = kEscapedByte[p[1]]; value != 0) {
        *out++ = value;
        marks->holds |= kEscapeHolds[p[1]];
        p += 2;
        continue;
      }
    } else if (c == '"') {
      *w = out;
      return static_cast<size_t>(p + 1 - text);
    }
    size_t i = static_cast<size_t>(p - text);
    if (i >= size || c == '\n') return r->stop("the string does not end on its line");
    if (c < 0x20) {  // a byte below 0x20 stands for itself, as any other
      *out++ = static_cast<char>(c);
      marks->holds |= kPoControl;
      p++;
      continue;
    }
    if (c >= 0x80) {
      size_t length = utf8_length(p, size - i);
      if (length == 0) return r->stop("invalid UTF-8");
      std::memcpy(out, p, length);
      out += length;
      p += length;
      if (length != 3) marks->holds |= kPoOtherUtf8;
      continue;
    }
    if ((i = read_escape(r, i, out)) == 0) return 0;
    unsigned char value = static_cast<unsigned char>(*out++);
    marks->holds |= value == '\n' ? kPoLineBreak : value < 0x20 ? kPoControl : value >= 0x80 ? kPoOtherUtf8 : 0;
    p = text + i;
  }
}

// Reads the piece that begins at file[at], after any white space, and makes
// sure that only white space follows it on its line. Returns the start of
// the next line, or 0 on an error.
size_t read_piece(Indexer* r, size_t at) {
  std::string_view file = r->file;
  const char* bytes = file.data();  // with the 0x00 after the file, which ends every scan
  while (kBlank[static_cast<unsigned char>(bytes[at])]) at++;
  if (bytes[at] != '"') return r->stop("a string must begin with '\"'");
  PoText* text = r->text;
  PoText dropped;
  if (text == nullptr) {  // read past the kept values, and left there
    dropped.begin = static_cast<uint32_t>(r->kept_end);
    text = &dropped;
  }
  char* w = r->values + text->begin + text->size;
  size_t i = read_piece_value(r, at, &w, text);
  if (i == 0) return 0;
  text->size = static_cast<uint32_t>(w - r->values - text->begin);
  if (r->text != nullptr) r->kept_end = static_cast<size_t>(w - r->values);
  if (bytes[i] == '\n') return i + 1;  // the usual line end, at once
  while (i < file.size() && (file[i] == ' ' || file[i] == '\t')) i++;
  if (!line_ends_at(file, i)) return r->stop("something follows the string on its line");
  size_t next = i + (i < file.size() && file[i] == '\r' ? 2 : 1);  // past the line end
  return next < file.size() ? next : file.size();
}

// Makes the next pieces go to *text, which begins where the kept values end;
// nullptr drops them.
void begin_string(Indexer* r, PoText* text) {
  r->text = text;
  if (text != nullptr) *text = PoText{static_cast<uint32_t>(r->kept_end), 0};
}

bool finish_message(Indexer* r) {
  if (!r->started) return true;
  if (!r->has_id) return r->fail("a message without msgid");
  PoEntry& m = r->current;
  std::string_view values(r->values, r->kept_end);
  if (!r->has_translation)
    return r->fail("msgid \"" + std::string(values.substr(m.id.begin, m.id.size).substr(0, 40)) +
                   "\" has no msgstr");
  // Escapes can make any byte: the strings, joined, must be UTF-8 too.
  if (r->escaped_high) {
    for (PoText text : {m.context, m.id, m.translation}) {
      if (is_utf8(r->values + text.begin, text.size)) continue;
      r->error->line = m.line;
      r->error->message = "invalid UTF-8 in the message's strings";
      return false;
    }
  }
  r->index->entries.push_back(m);
  r->current = PoEntry{};
  r->started = r->has_id = r->has_translation = r->escaped_high = false;
  r->in_string = false;
  r->text = nullptr;
  return true;
}

// Reads the flags of a "#," comment.
void read_flags(Indexer* r, std::string_view text) {
  for (size_t at = 2; at < text.size();) {
    size_t end = text.find(',', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view flag = text.substr(at, end - at);
    size_t first = flag.find_first_not_of(" \t");
    size_t last = flag.find_last_not_of(" \t");
    if (first != std::string_view::npos && flag.substr(first, last - first + 1) == "fuzzy")
      r->next_fuzzy = true;
    at = end + 1;
  }
}

// A comment line, file[start..) with `start` at its '#'. Returns the start
// of the next line, or 0 on an error.
size_t read_comment_line(Indexer* r, size_t start) {
  std::string_view file = r->file;
  size_t next = next_line(file, start);
  size_t end = next > start && file[next - 1] == '\n' ? next - 1 : next;
  if (end > start && file[end - 1] == '\r') end--;
  std::string_view comment = file.substr(start, end - start);
  // A comment ends the string before it, so that a string's pieces stand
  // together.
  r->in_string = false;
  // The byte after the '#' tells the kind (the file's 0x00 follows its end).
  if (file[start + 1] == '~') return next;  // an obsolete message
  if (r->has_translation && !finish_message(r)) return 0;
  if (file[start + 1] == ',') read_flags(r, comment);
  return next;
}

// A keyword line: msgctxt, msgid, msgid_plural, msgstr or msgstr[N], and its
// string's first piece. `start` is where the keyword begins in the file.
// Returns the start of the next line, or 0 on an error.
size_t read_keyword_line(Indexer* r, size_t start) {
  std::string_view file = r->file;
  const char* bytes = file.data();  // with the 0x00 after the file, which ends every scan
  size_t keyword_end = start;
  bool context = false, id = false, plural = false, indexed = false, translation = false;
  // The usual keywords are told at once.
  if (std::memcmp(bytes + start, "msgid ", 6) == 0) {
    keyword_end = start + 5;
    id = true;
  } else if (std::memcmp(bytes + start, "msgstr ", 7) == 0) {
    keyword_end = start + 6;
    translation = true;
  } else if (std::memcmp(bytes + start, "msgctxt ", 8) == 0) {
    keyword_end = start + 7;
    context = true;
  } else {
    for (;;) {
      while (!kEndsKeyword[static_cast<unsigned char>(bytes[keyword_end])]) keyword_end++;
      if (bytes[keyword_end] != '\r' || line_ends_at(file, keyword_end)) break;
      keyword_end++;  // a CR that does not end the line
    }
    std::string_view keyword = file.substr(start, keyword_end - start);
    id = keyword == "msgid";
    translation = keyword == "msgstr";
    context = keyword == "msgctxt";
    plural = keyword == "msgid_plural";
    if (keyword.size() > 7 && keyword.compare(0, 7, "msgstr[") == 0 && keyword.back() == ']')
      indexed = translation = true;
    if (!context && !id && !plural && !translation)
      return r->stop("unknown keyword '" + std::string(keyword.substr(0, 40)) + "'");
  }
  // msgctxt or msgid after a translation begins the next message.
  if ((context || id) && r->has_translation && !finish_message(r)) return 0;
  PoEntry& m = r->current;
  if (!r->started) {
    r->started = true;
    m.fuzzy = r->next_fuzzy;
    r->next_fuzzy = false;
  }
  PoText* text = nullptr;
  if (context) {
    if (m.has_context || r->has_id) return r->stop("msgctxt out of place");
    m.has_context = true;
    text = &m.context;
  } else if (id) {
    if (r->has_id) return r->stop("a second msgid in one message");
    r->has_id = true;
    m.line = r->line_number;
    text = &m.id;
  } else if (plural) {
    if (!r->has_id || m.plural || r->has_translation) return r->stop("msgid_plural out of place");
    m.plural = true;
  } else {
    if (!r->has_id) return r->stop("msgstr before msgid");
    if (indexed != m.plural)
      return r->stop(m.plural ? "a plural message needs msgstr[N]" : "msgstr[N] without msgid_plural");
    if (!m.plural && r->has_translation) return r->stop("a second msgstr in one message");
    if (!r->has_translation) text = &m.translation;  // msgstr, or msgstr[0]
    r->has_translation = true;
  }
  begin_string(r, text);
  r->in_string = true;
  return read_piece(r, keyword_end);
}

// Reads the line that begins at file[start]; returns the start of the next
// line, or 0 on an error.
size_t read_line(Indexer* r, size_t start) {
  std::string_view file = r->file;
  const char* bytes = file.data();  // with the 0x00 after the file, which ends every scan
  while (kBlank[static_cast<unsigned char>(bytes[start])]) start++;
  if (bytes[start] == '\n') return start + 1;  // blank
  if (line_ends_at(file, start)) return start < file.size() ? next_line(file, start) : start;  // blank
  if (file[start] == '#') return read_comment_line(r, start);
  if (file[start] == '"') {
    if (!r->in_string) return r->stop("a string without a keyword");
    return read_piece(r, start);
  }
  return read_keyword_line(r, start);
}

}  // namespace

bool index_po(const WholeFile& whole, PoIndex* index, PoError* error) {
  std::string_view file = whole.view();
  Indexer r;
  r.file = file;
  r.index = index;
  r.error = error;
  index->entries.clear();
  if (const void* nul = std::memchr(file.data(), '\0', file.size())) {
    size_t at = static_cast<size_t>(static_cast<const char*>(nul) - file.data());
    r.line_number = 1;
    for (size_t i = 0; i < at; i++) r.line_number += file[i] == '\n';
    return r.fail("a NUL byte");
  }
  if (file.size() >= UINT32_MAX) return r.fail("the file is larger than 4 GiB");
  // The values are never longer than the pieces that they come from.
  index->values = std::unique_ptr<char[]>(new char[file.size() + kWholeFilePadding]);
  r.values = index->values.get();
  for (size_t start = 0; start < file.size();) {
    r.line_number++;
    if ((start = read_line(&r, start)) == 0) return false;
  }
  return finish_message(&r);
}

bool read_whole(std::FILE* in, WholeFile* file) {
  // A file's size, where it has one, makes the room at once; a pipe's
  // bytes go into room that grows by half each time it fills.
  size_t room = size_t{1} << 16;
  long at = std::ftell(in);
  if (at >= 0 && std::fseek(in, 0, SEEK_END) == 0) {
    long end = std::ftell(in);
    if (end > at) room = static_cast<size_t>(end - at) + 1;
    if (std::fseek(in, at, SEEK_SET) != 0) return false;
  }
  file->bytes = std::unique_ptr<char[]>(new char[room + kWholeFilePadding]);
  file->size = 0;
  for (size_t got; (got = std::fread(file->bytes.get() + file->size, 1, room - file->size, in)) > 0;) {
    file->size += got;
    if (file->size < room) continue;
    room += room / 2;
    auto larger = std::unique_ptr<char[]>(new char[room + kWholeFilePadding]);
    std::memcpy(larger.get(), file->bytes.get(), file->size);
    file->bytes = std::move(larger);
  }
  std::memset(file->bytes.get() + file->size, 0, kWholeFilePadding);
  return !std::ferror(in);
}

bool read_po(std::FILE* in, std::vector<PoMessage>* messages, PoError* error) {
  WholeFile file;
  if (!read_whole(in, &file)) {
    error->line = 0;
    error->message = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  PoIndex index;
  if (!index_po(file, &index, error)) return false;
  for (const PoEntry& e : index.entries) {
    PoMessage m;
    m.has_context = e.has_context;
    m.plural = e.plural;
    m.fuzzy = e.fuzzy;
    m.line = e.line;
    m.context = index.text(e.context);
    m.id = index.text(e.id);
    m.translation = index.text(e.translation);
    messages->push_back(std::move(m));
  }
  return true;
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
    while (p < end && !kPoEscapedBytes[*p]) p++;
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
