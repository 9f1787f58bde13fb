#include "po.h"

#include <cerrno>
#include <cstring>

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
    unsigned char b = text[i];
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
bool read_quoted(PoReader* r, const std::string& text, size_t* at, std::string* out) {
  size_t i = *at;
  if (i >= text.size() || text[i] != '"') return r->fail("a string must begin with '\"'");
  for (i++;; i++) {
    if (i >= text.size()) return r->fail("the string does not end on its line");
    char c = text[i];
    if (c == '"') break;
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (++i >= text.size()) return r->fail("the string does not end on its line");
    c = text[i];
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
bool read_string(PoReader* r, const std::string& text, size_t at, std::string* out) {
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
  bool utf8 = is_utf8(m.context.data(), m.context.size()) && is_utf8(m.id.data(), m.id.size());
  for (const std::string& t : m.translations) utf8 = utf8 && is_utf8(t.data(), t.size());
  if (!utf8) {
    r->error->line = m.line;
    r->error->message = "invalid UTF-8 in the message's strings";
    return false;
  }
  r->messages->push_back(std::move(r->current));
  r->current = PoMessage{};
  r->started = r->has_id = r->has_translation = false;
  r->field = Field::kNone;
  r->value = nullptr;
  return true;
}

// Reads the flags of a "#," comment.
void read_flags(PoReader* r, const std::string& text) {
  for (size_t at = 2; at < text.size();) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    std::string flag = text.substr(at, end - at);
    size_t first = flag.find_first_not_of(" \t\r");
    size_t last = flag.find_last_not_of(" \t\r");
    if (first != std::string::npos && flag.substr(first, last - first + 1) == "fuzzy")
      r->next_fuzzy = true;
    at = end + 1;
  }
}

bool read_keyword_line(PoReader* r, const std::string& text) {
  size_t end = text.find_first_of(" \t\"");
  std::string keyword = text.substr(0, end == std::string::npos ? text.size() : end);
  size_t at = keyword.size();
  Field field;
  if (keyword == "msgctxt") field = Field::kContext;
  else if (keyword == "msgid") field = Field::kId;
  else if (keyword == "msgid_plural") field = Field::kIdPlural;
  else if (keyword == "msgstr" || (keyword.compare(0, 7, "msgstr[") == 0 && keyword.back() == ']'))
    field = Field::kTranslation;
  else
    return r->fail("unknown keyword '" + keyword.substr(0, 40) + "'");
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

bool read_line(PoReader* r, std::string text) {
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (!is_utf8(text.data(), text.size()))
    return r->fail("invalid UTF-8");
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return true;  // a blank line
  text.erase(0, first);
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
  std::string text;
  char chunk[4096];
  bool at_line_start = true;
  for (;;) {
    size_t got = std::fread(chunk, 1, sizeof chunk, in);
    for (size_t i = 0; i < got; i++) {
      if (at_line_start) {
        r.line_number++;
        at_line_start = false;
      }
      if (chunk[i] == '\0') return r.fail("a NUL byte");
      if (chunk[i] != '\n') {
        text.push_back(chunk[i]);
        continue;
      }
      if (!read_line(&r, text)) return false;
      text.clear();
      at_line_start = true;
    }
    if (got < sizeof chunk) break;
  }
  if (std::ferror(in)) return r.fail(std::string("cannot be read: ") + std::strerror(errno));
  if (!text.empty() && !read_line(&r, text)) return false;
  return finish_message(&r);
}

void append_po_string(std::string* out, const char* keyword, const std::string& value) {
  auto piece = [&](size_t from, size_t to) {
    out->push_back('"');
    for (size_t i = from; i < to; i++) {
      unsigned char c = static_cast<unsigned char>(value[i]);
      switch (c) {
        case '\n': *out += "\\n"; break;
        case '\t': *out += "\\t"; break;
        case '\r': *out += "\\r"; break;
        case '"': *out += "\\\""; break;
        case '\\': *out += "\\\\"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            *out += octal;
          } else {
            out->push_back(static_cast<char>(c));
          }
      }
    }
    *out += "\"\n";
  };
  *out += keyword;
  out->push_back(' ');
  size_t line_break = value.find('\n');
  if (line_break == std::string::npos || line_break + 1 == value.size()) {
    piece(0, value.size());
    return;
  }
  *out += "\"\"\n";
  for (size_t from = 0; from < value.size();) {
    size_t end = value.find('\n', from);
    end = end == std::string::npos ? value.size() : end + 1;
    piece(from, end);
    from = end;
  }
}
