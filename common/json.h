// The pieces of JSON that the programs' reports for machines are made of:
// strings, escaped as JSON requires (a quotation mark, a backslash and the
// bytes below 0x20 escaped; any byte that is not part of valid UTF-8 written
// as U+FFFD, so that the text is valid UTF-8 whatever a file name holds),
// and file names as URI references.
#pragma once

#include <string>
#include <string_view>

// Appends `text` as a JSON string, quotation marks included.
void append_json_string(std::string* out, std::string_view text);

inline std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(&out, text);
  return out;
}

// A file name as a relative or absolute URI reference: its bytes but the
// unreserved ones and "/" written %XX (a Windows "\" among them).
std::string uri_reference(std::string_view name);
