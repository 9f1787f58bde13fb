/*
 * Turns any bytes into a JSON string or a URI reference, in one pass from front to back and
 * without ever failing.
 */
#include "json.h"

#include "utf8.h"

void append_json_string(std::string* out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out->push_back('"');
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = bytes[i];
    if (b >= 0x80) {
      const size_t length = valid_character_length(bytes + i, text.size() - i);
      if (length == 0) {
        *out += "\\ufffd";
        i++;
      } else {
        out->append(text.data() + i, length);
        i += length;
      }
      continue;
    }
    if (b == '"' || b == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(b));
    } else if (b == '\n') {
      *out += "\\n";
    } else if (b == '\t') {
      *out += "\\t";
    } else if (b < 0x20) {
      *out += "\\u00";
      out->push_back(kHex[b >> 4]);
      out->push_back(kHex[b & 0xF]);
    } else {
      out->push_back(static_cast<char>(b));
    }
    i++;
  }
  out->push_back('"');
}

std::string uri_reference(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : name) {
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                            b == '-' || b == '.' || b == '_' || b == '~' || b == '/';
    if (unreserved) {
      out.push_back(static_cast<char>(b));
    } else {
      // A "%" is itself escaped, to %25, so a name that already holds "%20" comes out as "%2520".
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}
