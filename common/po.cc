#include "po.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

// Where a string continuation goes: the last keyword's value.
enum class Field { kNone, kContext, kId, kIdPlural, kTranslation };

struct PoReader {
  std::vector<PoMessage>* messages = nullptr;
  PoError* error = nullptr;
  uint64_t line_number = 0;
  PoMessage current;
  bool started = false;     // `current` has a keyword
  bool has_id = false, has_translation = false;
  bool next_fuzzy = false;  // the flags seen since the last message
  Field field = Field::kNone;
  std::string* value = nullptr;
  bool escaped_high = false;  // an escape made a byte from 0x80 up in `current`

  bool fail(const std::string& message) {
    error->line = line_number;
    error->message = message;
    return false;
  }
};

}  // namespace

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

// Reads the quoted piece at text[*at] onto *out, moving *at past it.
bool read_quoted(PoReader* r, std::string_view text, size_t* at, std::string* out) {
  size_t i = *at;
  if (i >= text.size() || text[i] != '"') return r->fail("a string must begin with '\"'");
  out->reserve(out->size() + text.size() - i);  // the rest of the line is the most it can take
  for (i++;; i++) {
    size_t run = i;  // the characters up to the next quote or backslash go over at once
    while (i < text.size() && text[i] != '"' && text[i] != '\\') i++;
    out->append(text.data() + run, i - run);
    if (i >= text.size()) return r->fail("the string does not end on its line");
    if (text[i] == '"') break;
    if (++i >= text.size()) return r->fail("the string does not end on its line");
    char c = text[i];
    switch (c) {
      case 'n': out->push_back('\n'); break;
      case 't': out->push_back('\t'); break;
      case 'r': out->push_back('\r'); break;
      case 'a': out->push_back('\a'); break;
      case 'b': out->push_back('\b'); break;
      case 'f': out->push_back('\f'); break;
      case 'v': out->push_back('\v'); break;
      case '\\': case '"': case '\'': case '?': out->push_back(c); break;
      case 'x': {
        int value = 0, digits = 0;
        while (digits < 2 && i + 1 < text.size() && hex_digit(text[i + 1]) >= 0) {
          value = value * 16 + hex_digit(text[++i]);
          digits++;
        }
        if (digits == 0) return r->fail("\\x without a hexadecimal digit");
        r->escaped_high = r->escaped_high || value >= 0x80;
        out->push_back(static_cast<char>(value));
        break;
      }
      default:
        if (c >= '0' && c <= '7') {
          int value = c - '0';
          for (int digits = 1; digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' &&
                               text[i + 1] <= '7';
               digits++)
            value = value * 8 + (text[++i] - '0');
          r->escaped_high = r->escaped_high || (value & 0xFF) >= 0x80;
          out->push_back(static_cast<char>(value & 0xFF));
          break;
        }
        return r->fail(std::string("unknown escape '\\") + c + "'");
    }
  }
  *at = i + 1;
  return true;
}

// Reads the string after a keyword, or a continuation line: one quoted piece
// and nothing but white space after it.
bool read_string(PoReader* r, const std::string_view text, size_t at, std::string* out) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) at++;
  if (!read_quoted(r, text, &at, out)) return false;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) at++;
  if (at < text.size()) return r->fail("something follows the string on its line");
  return true;
}

bool finish_message(PoReader* r) {
  if (!r->started) return true;
  if (!r->has_id) return r->fail("a message without msgid");
  if (!r->has_translation) return r->fail("msgid \"" + r->current.id.substr(0, 40) + "\" has no msgstr");
  // Escapes can make any byte: the strings, joined, must be UTF-8 too.
  const PoMessage& m = r->current;
  bool utf8 = !r->escaped_high ||
              (is_utf8(m.context.data(), m.context.size()) && is_utf8(m.id.data(), m.id.size()));
  for (const std::string& t : m.translations) utf8 = utf8 && (!r->escaped_high || is_utf8(t.data(), t.size()));
  if (!utf8) {
    r->error->line = m.line;
    r->error->message = "invalid UTF-8 in the message's strings";
    return false;
  }
  r->messages->push_back(std::move(r->current));
  r->current = PoMessage{};
  r->started = r->has_id = r->has_translation = r->escaped_high = false;
  r->field = Field::kNone;
  r->value = nullptr;
  return true;
}

// Reads the flags of a "#," comment.
void read_flags(PoReader* r, const std::string_view text) {
  for (size_t at = 2; at < text.size();) {
    size_t end = text.find(',', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view flag = text.substr(at, end - at);
    size_t first = flag.find_first_not_of(" \t\r");
    size_t last = flag.find_last_not_of(" \t\r");
    if (first != std::string_view::npos && flag.substr(first, last - first + 1) == "fuzzy")
      r->next_fuzzy = true;
    at = end + 1;
  }
}

bool read_keyword_line(PoReader* r, const std::string_view text) {
  size_t end = text.find_first_of(" \t\"");
  std::string_view keyword = text.substr(0, end == std::string_view::npos ? text.size() : end);
  size_t at = keyword.size();
  Field field;
  if (keyword == "msgctxt") field = Field::kContext;
  else if (keyword == "msgid") field = Field::kId;
  else if (keyword == "msgid_plural") field = Field::kIdPlural;
  else if (keyword == "msgstr" || (keyword.compare(0, 7, "msgstr[") == 0 && keyword.back() == ']'))
    field = Field::kTranslation;
  else
    return r->fail("unknown keyword '" + std::string(keyword.substr(0, 40)) + "'");
  // msgctxt or msgid after a translation begins the next message.
  if ((field == Field::kContext || field == Field::kId) && r->has_translation && !finish_message(r))
    return false;
  PoMessage& m = r->current;
  if (!r->started) {
    r->started = true;
    m.fuzzy = r->next_fuzzy;
    r->next_fuzzy = false;
  }
  switch (field) {
    case Field::kContext:
      if (m.has_context || r->has_id) return r->fail("msgctxt out of place");
      m.has_context = true;
      r->value = &m.context;
      break;
    case Field::kId:
      if (r->has_id) return r->fail("a second msgid in one message");
      r->has_id = true;
      m.line = r->line_number;
      r->value = &m.id;
      break;
    case Field::kIdPlural:
      if (!r->has_id || m.plural || r->has_translation) return r->fail("msgid_plural out of place");
      m.plural = true;
      r->value = nullptr;  // the plural source text is not kept
      break;
    default:
      if (!r->has_id) return r->fail("msgstr before msgid");
      if ((keyword == "msgstr") == m.plural)
        return r->fail(m.plural ? "a plural message needs msgstr[N]" : "msgstr[N] without msgid_plural");
      if (!m.plural && r->has_translation) return r->fail("a second msgstr in one message");
      r->has_translation = true;
      m.translations.emplace_back();
      r->value = &m.translations.back();
      break;
  }
  r->field = field;
  std::string discard;
  return read_string(r, text, at, r->value != nullptr ? r->value : &discard);
}

bool read_line(PoReader* r, std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (!is_utf8(text.data(), text.size()))
    return r->fail("invalid UTF-8");
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return true;  // a blank line
  text.remove_prefix(first);
  if (text[0] == '#') {
    if (text.compare(0, 2, "#~") == 0) return true;  // an obsolete message
    if (r->has_translation && !finish_message(r)) return false;
    if (text.compare(0, 2, "#,") == 0) read_flags(r, text);
    return true;
  }
  if (text[0] == '"') {
    if (r->field == Field::kNone) return r->fail("a string without a keyword");
    std::string discard;
    return read_string(r, text, 0, r->value != nullptr ? r->value : &discard);
  }
  return read_keyword_line(r, text);
}

}  // namespace

bool read_po(std::FILE* in, std::vector<PoMessage>* messages, PoError* error) {
  PoReader r;
  r.messages = messages;
  r.error = error;
  std::string file;
  char chunk[1 << 16];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) file.append(chunk, got);
  if (std::ferror(in)) return r.fail(std::string("cannot be read: ") + std::strerror(errno));
  if (const void* nul = std::memchr(file.data(), '\0', file.size())) {
    size_t at = static_cast<size_t>(static_cast<const char*>(nul) - file.data());
    r.line_number = 1;
    for (size_t i = 0; i < at; i++) r.line_number += file[i] == '\n';
    return r.fail("a NUL byte");
  }
  std::string_view rest(file);
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    r.line_number++;
    if (!read_line(&r, rest.substr(0, end))) return false;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return finish_message(&r);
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
