/*
 * Works out where a script's lines begin, splits each line into a hexadecimal number and its text,
 * and writes such numbers and related message texts. Reading a number goes through parse_hex,
 * which also reports where its white space, digits and end lie, so that the splitter can find the
 * field's end without parsing twice. Nothing here keeps state between calls.
 */
#include "script.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform.h"


namespace {

bool is_c_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The bytes that end a line number field.
bool is_field_end(unsigned char c) { return c == '\t' || c == '\n' || c == '\r'; }

struct HexRead {
  int64_t value;
  size_t space_end;     // where the leading white space ended
  size_t digits_start;  // where the digits began, after a sign and 0x
  size_t stop;          // where the reading stopped
};

// Reads a base-16 number as strtoll does.
HexRead parse_hex(const unsigned char* text, size_t length) {
  size_t i = 0;
  while (i < length && is_c_space(text[i])) i++;
  const size_t space_end = i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The prefix counts only with a hex digit after it: "0xg" reads as 0 and stops at the x.
  if (i + 2 < length && text[i] == '0' && (text[i + 1] | 0x20) == 'x' && kHexDigitValues[text[i + 2]] >= 0)
    i += 2;
  const size_t digits_start = i;
  uint64_t value = 0;
  bool overflow = false;
  for (int digit; i < length && (digit = kHexDigitValues[text[i]]) >= 0; i++) {
    // Tested before the shift, which would push the top four bits out. The loop goes on after an
    // overflow, so that `stop` still lies past the last digit.
    overflow |= value > (UINT64_MAX >> 4);
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  // Out of range values clamp to the nearest limit. The negation is done unsigned because a
  // magnitude of 2^63 has no positive int64_t.
  int64_t result;
  if (!negative)
    result = (overflow || value > INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
  else
    result = (overflow || value > uint64_t{1} << 63) ? INT64_MIN : static_cast<int64_t>(0 - value);
  return {result, space_end, digits_start, i};
}

// The first field end in line[from..end), or none.
size_t after_field_end(const unsigned char* line, size_t from, size_t end, bool* found) {
  for (size_t i = from; i < end; i++) {
    if (is_field_end(line[i])) {
      *found = true;
      return i + 1;
    }
  }
  *found = false;
  return end;
}

}  // namespace

bool read_script_start(std::FILE* script, ScriptStart* start) {
  unsigned char first[kTabTestBytes];
  bool failed = false;
  // On a failed read *start is left as it was.
  const size_t got = read_at(script, 0, first, kTabTestBytes, &failed);
  if (failed) return false;
  *start = ScriptStart{};
  start->empty = got == 0;
  start->tab_found = has_tab(first, got);
  start->mark_taken = got > 0 && starts_with_mark(first[0]);
  start->mark_whole = got >= kByteOrderMarkSize && std::memcmp(first, kByteOrderMark, kByteOrderMarkSize) == 0;
  // The first byte alone decides whether the mark is skipped; mark_whole tells whether the rest of
  // it matched.
  start->first_line = start->mark_taken ? kByteOrderMarkSize : 0;
  return true;
}

std::string no_line_numbers_text(const char* series_option) {
  return "the script has no line numbers (no tab among its first " + std::to_string(kTabTestBytes) +
         " bytes): give " + series_option + " to read its lines as entries in series";
}

bool has_tab(const unsigned char* bytes, size_t size) {
  if (size > kTabTestBytes) size = kTabTestBytes;
  return std::memchr(bytes, '\t', size) != nullptr;
}

int64_t read_hex_number_slowly(const unsigned char* text, size_t length) {
  return parse_hex(text, length).value;
}

LineParts split_numbered_line_slowly(const unsigned char* line, size_t end) {
  const HexRead number = parse_hex(line, end);
  // Between the white space and the number's end lie a sign, 0x and digits,
  // none of which ends the field: the search can skip them.
  bool found;
  // Tabs and line ends are also white space to parse_hex, so the field may end before the number:
  // "\t12" gives the number 0x12 and text starting at 1.
  size_t text_start = after_field_end(line, 0, number.space_end, &found);
  if (!found) text_start = after_field_end(line, number.stop, end, &found);
  return {number.value, text_start, number.stop > number.digits_start, number.stop};
}

size_t format_long_line_number(uint32_t entry, char out[kLineNumberFieldMax]) {
  // At least four digits: 0x1F gives "001F", 0x12345 gives "12345". The bound of 8 is tested
  // first, since shifting 32 bits by 32 is undefined.
  size_t digits = 4;
  while (digits < 8 && (entry >> (4 * digits)) != 0) digits++;
  for (size_t i = 0; i < digits; i++) out[i] = kUpperHexDigits[(entry >> (4 * (digits - 1 - i))) & 0xF];
  out[digits] = '\t';
  return digits + 1;
}

size_t format_length_line(uint32_t characters, char out[kLengthLineMax]) {
  int n = std::snprintf(out, kLengthLineMax, "strlen\t0x%X%.*s", characters,
                        static_cast<int>(kLineEnd.size()), kLineEnd.data());
  return static_cast<size_t>(n);
}

std::string entry_name(uint64_t entry) {
  char field[kLineNumberFieldMax];
  // The last character of the field, its tab, is left out of the name.
  return std::string(field, format_line_number(static_cast<uint32_t>(entry), field) - 1);
}

std::string entry_lead(uint64_t entry) { return entry == kNoEntry ? "" : "entry " + entry_name(entry) + ": "; }

std::string line_max_text() {
  const std::string digits = std::to_string(kScriptLineMax);
  std::string text;  // in groups of three
  for (size_t i = 0; i < digits.size(); i++) {
    // A comma goes where the digits left are a multiple of three: in a five-digit number, before
    // the third.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string largest_line_number_text() {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(kLineNumberLimit - 1));
  return text;
}

// For each line, gives the index of the last line with the same entry: {5, 7, 5} gives {2, 1, 2}.
// An empty result means that the entries rise strictly, so no line is replaced by a later one.
// Lines without an entry stand for themselves.
std::vector<size_t> last_lines_of_entries(const std::vector<uint64_t>& entries) {
  bool rising = true;  // as textdump writes them: no entry twice
  for (size_t i = 1; i < entries.size() && rising; i++)
    rising = entries[i - 1] < entries[i] && entries[i] != kNoEntry;
  if (rising) return {};
  std::unordered_map<uint64_t, size_t> last;
  // Later lines overwrite earlier ones, which leaves the last index in the map.
  for (size_t i = 0; i < entries.size(); i++)
    if (entries[i] != kNoEntry) last[entries[i]] = i;
  std::vector<size_t> lines(entries.size());
  for (size_t i = 0; i < entries.size(); i++) lines[i] = entries[i] == kNoEntry ? i : last[entries[i]];
  return lines;
}
