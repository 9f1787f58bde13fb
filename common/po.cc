#include "po.h"

#include <array>
#include <cerrno>
#include <cstring>

bool is_utf8(const char* chars, size_t size) {
  const unsigned char* text = reinterpret_cast<const unsigned char*>(chars);
  for (size_t i = 0; i < size;) {
    uint64_t word;
    if (size - i >= 8 && (std::memcpy(&word, text + i, 8), (word & 0x8080808080808080ull) == 0)) {
      i += 8;  // eight ASCII bytes at once
      continue;
    }
    unsigned char b = text[i];
    if (b < 0x80) {
      i++;
      continue;
    }
    if (b >= 0xE1 && b <= 0xEC && size - i >= 3 && (text[i + 1] & 0xC0) == 0x80 &&
        (text[i + 2] & 0xC0) == 0x80) {
      i += 3;  // the common three-byte character, with nothing to rule out
      continue;
    }
    size_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                                : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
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

// Where the next pieces of a string go: the field of the last keyword.
enum class Field { kNone, kContext, kId, kUnkept };

struct Indexer {
  std::string_view file;
  std::vector<PoEntry>* entries = nullptr;
  PoError* error = nullptr;
  uint64_t line_number = 0;
  PoEntry current;
  bool started = false;       // `current` has a keyword
  bool has_id = false, has_translation = false;
  bool next_fuzzy = false;    // the flags seen since the last message
  bool escaped_high = false;  // an escape in `current` made a byte from 0x80 up
  Field field = Field::kNone;
  PoRange* range = nullptr;   // the string the pieces extend, or nullptr
  std::string scratch;

  bool fail(const std::string& message) {
    error->line = line_number;
    error->message = message;
    return false;
  }
};

// Checks the quoted piece whose opening quote is file[at], on the line that
// ends at `end`. Sets *after to the position after its closing quote.
bool check_piece(Indexer* r, size_t at, size_t end, size_t* after) {
  const char* text = r->file.data();
  for (size_t i = at + 1;;) {
    if (i >= end) return r->fail("the string does not end on its line");
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      *after = i + 1;
      return true;
    }
    if (c >= 0xE1 && c <= 0xEC && end - i >= 3 && (text[i + 1] & 0xC0) == 0x80 &&
        (text[i + 2] & 0xC0) == 0x80) {
      i += 3;  // the common three-byte character, with nothing to rule out
      continue;
    }
    if (c >= 0x80) {
      size_t length = utf8_length(reinterpret_cast<const unsigned char*>(text) + i, end - i);
      if (length == 0) return r->fail("invalid UTF-8");
      i += length;
      continue;
    }
    if (c != '\\') {
      i++;
      continue;
    }
    if (++i >= end) return r->fail("the string does not end on its line");
    char e = text[i++];
    switch (e) {
      case 'n': case 't': case 'r': case 'a': case 'b': case 'f': case 'v':
      case '\\': case '"': case '\'': case '?': continue;
      default: break;
    }
    if (e == 'x') {
      int value = 0, digits = 0;
      for (; digits < 2 && i < end && hex_digit(text[i]) >= 0; digits++) value = value * 16 + hex_digit(text[i++]);
      if (digits == 0) return r->fail("\\x without a hexadecimal digit");
      r->escaped_high = r->escaped_high || value >= 0x80;
      continue;
    }
    if (is_octal(e)) {
      int value = e - '0';
      for (int digits = 1; digits < 3 && i < end && is_octal(text[i]); digits++) value = value * 8 + (text[i++] - '0');
      r->escaped_high = r->escaped_high || (value & 0xFF) >= 0x80;
      continue;
    }
    return r->fail(std::string("unknown escape '\\") + e + "'");
  }
}

// Reads the piece at file[at] and makes sure that only white space follows it.
bool read_piece(Indexer* r, size_t at, size_t end) {
  const char* text = r->file.data();
  while (at < end && (text[at] == ' ' || text[at] == '\t')) at++;
  if (at >= end || text[at] != '"') return r->fail("a string must begin with '\"'");
  size_t after;
  if (!check_piece(r, at, end, &after)) return false;
  for (size_t i = after; i < end; i++)
    if (text[i] != ' ' && text[i] != '\t') return r->fail("something follows the string on its line");
  if (r->range != nullptr) {
    if (r->range->begin == r->range->end) r->range->begin = static_cast<uint32_t>(at);
    r->range->end = static_cast<uint32_t>(after);
  }
  return true;
}

bool finish_message(Indexer* r) {
  if (!r->started) return true;
  if (!r->has_id) return r->fail("a message without msgid");
  PoEntry& m = r->current;
  if (!r->has_translation) {
    po_string(r->file, m.id, &r->scratch);
    return r->fail("msgid \"" + r->scratch.substr(0, 40) + "\" has no msgstr");
  }
  // Escapes can make any byte: the strings, joined, must be UTF-8 too.
  if (r->escaped_high) {
    for (PoRange range : {m.context, m.id, m.translation}) {
      po_string(r->file, range, &r->scratch);
      if (is_utf8(r->scratch.data(), r->scratch.size())) continue;
      r->error->line = m.line;
      r->error->message = "invalid UTF-8 in the message's strings";
      return false;
    }
  }
  r->entries->push_back(m);
  r->current = PoEntry{};
  r->started = r->has_id = r->has_translation = r->escaped_high = false;
  r->field = Field::kNone;
  r->range = nullptr;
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

// A keyword line: msgctxt, msgid, msgid_plural, msgstr or msgstr[N], and its
// string's first piece. `start` is where the keyword begins in the file.
bool read_keyword_line(Indexer* r, size_t start, size_t end) {
  std::string_view line = r->file.substr(start, end - start);
  size_t keyword_end = line.find_first_of(" \t\"");
  std::string_view keyword = line.substr(0, keyword_end == std::string_view::npos ? line.size() : keyword_end);
  bool context = keyword == "msgctxt", id = keyword == "msgid", plural = keyword == "msgid_plural";
  bool indexed = keyword.size() > 7 && keyword.compare(0, 7, "msgstr[") == 0 && keyword.back() == ']';
  bool translation = keyword == "msgstr" || indexed;
  if (!context && !id && !plural && !translation)
    return r->fail("unknown keyword '" + std::string(keyword.substr(0, 40)) + "'");
  // msgctxt or msgid after a translation begins the next message.
  if ((context || id) && r->has_translation && !finish_message(r)) return false;
  PoEntry& m = r->current;
  if (!r->started) {
    r->started = true;
    m.fuzzy = r->next_fuzzy;
    r->next_fuzzy = false;
  }
  r->range = nullptr;
  if (context) {
    if (m.has_context || r->has_id) return r->fail("msgctxt out of place");
    m.has_context = true;
    r->range = &m.context;
  } else if (id) {
    if (r->has_id) return r->fail("a second msgid in one message");
    r->has_id = true;
    m.line = r->line_number;
    r->range = &m.id;
  } else if (plural) {
    if (!r->has_id || m.plural || r->has_translation) return r->fail("msgid_plural out of place");
    m.plural = true;
  } else {
    if (!r->has_id) return r->fail("msgstr before msgid");
    if (indexed != m.plural)
      return r->fail(m.plural ? "a plural message needs msgstr[N]" : "msgstr[N] without msgid_plural");
    if (!m.plural && r->has_translation) return r->fail("a second msgstr in one message");
    if (!r->has_translation) r->range = &m.translation;  // msgstr, or msgstr[0]
    r->has_translation = true;
  }
  r->field = Field::kUnkept;
  return read_piece(r, start + keyword.size(), end);
}

bool read_line(Indexer* r, size_t start, size_t end) {
  const char* text = r->file.data();
  if (end > start && text[end - 1] == '\r') end--;
  while (start < end && (text[start] == ' ' || text[start] == '\t')) start++;
  if (start == end) return true;  // a blank line
  if (text[start] == '#') {
    // A comment ends the string before it, so that only pieces and blank
    // lines stand between a string's first piece and its last.
    std::string_view comment = r->file.substr(start, end - start);
    r->field = Field::kNone;
    if (comment.compare(0, 2, "#~") == 0) return true;  // an obsolete message
    if (r->has_translation && !finish_message(r)) return false;
    if (comment.compare(0, 2, "#,") == 0) read_flags(r, comment);
    return true;
  }
  if (text[start] == '"') {
    if (r->field == Field::kNone) return r->fail("a string without a keyword");
    return read_piece(r, start, end);
  }
  return read_keyword_line(r, start, end);
}

// Writes the value of the piece whose opening quote is text[at] at *out,
// moving it on; returns the position after the closing quote. The value is
// never longer than the piece.
size_t write_piece_value(const char* text, size_t at, char** out) {
  char* w = *out;
  size_t i = at + 1;
  for (;;) {
    char c = text[i++];
    if (c == '"') break;
    if (c != '\\') {
      *w++ = c;
      continue;
    }
    c = text[i++];
    switch (c) {
      case 'n': *w++ = '\n'; break;
      case 't': *w++ = '\t'; break;
      case 'r': *w++ = '\r'; break;
      case 'a': *w++ = '\a'; break;
      case 'b': *w++ = '\b'; break;
      case 'f': *w++ = '\f'; break;
      case 'v': *w++ = '\v'; break;
      case 'x': {
        int value = 0;
        for (int digits = 0; digits < 2 && hex_digit(text[i]) >= 0; digits++) value = value * 16 + hex_digit(text[i++]);
        *w++ = static_cast<char>(value);
        break;
      }
      default:
        if (is_octal(c)) {
          int value = c - '0';
          for (int digits = 1; digits < 3 && is_octal(text[i]); digits++) value = value * 8 + (text[i++] - '0');
          *w++ = static_cast<char>(value & 0xFF);
        } else {
          *w++ = c;  // \\, \", \' and \?
        }
    }
  }
  *out = w;
  return i;
}

}  // namespace

bool index_po(std::string_view file, std::vector<PoEntry>* entries, PoError* error) {
  Indexer r;
  r.file = file;
  r.entries = entries;
  r.error = error;
  if (const void* nul = std::memchr(file.data(), '\0', file.size())) {
    size_t at = static_cast<size_t>(static_cast<const char*>(nul) - file.data());
    r.line_number = 1;
    for (size_t i = 0; i < at; i++) r.line_number += file[i] == '\n';
    return r.fail("a NUL byte");
  }
  if (file.size() >= UINT32_MAX) return r.fail("the file is larger than 4 GiB");
  for (size_t start = 0; start < file.size();) {
    const void* line_feed = std::memchr(file.data() + start, '\n', file.size() - start);
    size_t end = line_feed ? static_cast<size_t>(static_cast<const char*>(line_feed) - file.data()) : file.size();
    r.line_number++;
    if (!read_line(&r, start, end)) return false;
    start = end + 1;
  }
  return finish_message(&r);
}

void po_string(std::string_view file, PoRange range, std::string* out) {
  out->resize(range.end - range.begin);  // the most that the value can take
  char* start = out->data();
  char* w = start;
  const char* text = file.data();
  for (size_t i = range.begin; i < range.end;) {
    if (text[i] != '"') {  // white space and line ends between the pieces
      i++;
      continue;
    }
    i = write_piece_value(text, i, &w);
  }
  out->resize(static_cast<size_t>(w - start));
}

bool read_whole(std::FILE* in, std::string* file) {
  file->clear();
  char chunk[1 << 16];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) file->append(chunk, got);
  return !std::ferror(in);
}

bool read_po(std::FILE* in, std::vector<PoMessage>* messages, PoError* error) {
  std::string file;
  if (!read_whole(in, &file)) {
    error->line = 0;
    error->message = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  std::vector<PoEntry> entries;
  if (!index_po(file, &entries, error)) return false;
  for (const PoEntry& e : entries) {
    PoMessage m;
    m.has_context = e.has_context;
    m.plural = e.plural;
    m.fuzzy = e.fuzzy;
    m.line = e.line;
    po_string(file, e.context, &m.context);
    po_string(file, e.id, &m.id);
    po_string(file, e.translation, &m.translation);
    messages->push_back(std::move(m));
  }
  return true;
}

namespace {

// The bytes that a PO string cannot hold as they are.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; c++) table[c] = true;
  table['"'] = table['\\'] = table[0x7F] = true;
  return table;
}();

void append_piece(std::string* out, const char* from, const char* to) {
  out->push_back('"');
  for (const char* p = from; p < to;) {
    const char* run = p;  // characters that need no escape go over at once
    while (p < to && !kNeedsEscape[static_cast<unsigned char>(*p)]) p++;
    out->append(run, static_cast<size_t>(p - run));
    if (p == to) break;
    unsigned char c = static_cast<unsigned char>(*p++);
    switch (c) {
      case '\n': *out += "\\n"; break;
      case '\t': *out += "\\t"; break;
      case '\r': *out += "\\r"; break;
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      default: {
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", c);
        *out += octal;
      }
    }
  }
  *out += "\"\n";
}

}  // namespace

void append_po_string(std::string* out, const char* keyword, const std::string& value) {
  *out += keyword;
  out->push_back(' ');
  const char* text = value.data();
  const char* end = text + value.size();
  const char* line_break = static_cast<const char*>(std::memchr(text, '\n', value.size()));
  if (line_break == nullptr || line_break + 1 == end) {
    append_piece(out, text, end);
    return;
  }
  *out += "\"\"\n";
  for (const char* from = text; from < end;) {
    const char* found = static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(end - from)));
    const char* to = found == nullptr ? end : found + 1;
    append_piece(out, from, to);
    from = to;
  }
}
