#include "encoding.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform.h"
#include "utf8.h"

namespace {

constexpr size_t kForeignBytesMin = 8;  // bytes that begin no character, for a file in another encoding
constexpr size_t kZeroBytesMin = 16;    // 0x00 bytes, for UTF-16 without its mark: a short line's
constexpr size_t kLoneReturnsMin = 2;   // CRs without an LF, for lines of CR alone: two lines

// UTF-16 of text that is mostly ASCII, as scripts are (line numbers, tabs,
// line ends, escapes), has a 0x00 in every other byte; a script holds none.
ScriptEncoding utf16_by_zero_bytes(const unsigned char* bytes, size_t size) {
  if (std::memchr(bytes, 0, size) == nullptr) return ScriptEncoding::kUtf8;  // as most files
  size_t zeros[2] = {0, 0};  // at even and at odd positions
  for (size_t i = 0; i < size; i++) zeros[i & 1] += bytes[i] == 0;
  // Nearly all of them on one side, and a quarter of that side's bytes at
  // least (the ASCII characters: numbers, tabs, line ends).
  const size_t all = zeros[0] + zeros[1];
  auto one_side = [&](size_t side) { return zeros[side] * 10 >= all * 9 && zeros[side] * 8 >= size; };
  if (all < kZeroBytesMin) return ScriptEncoding::kUtf8;
  if (one_side(1)) return ScriptEncoding::kUtf16Little;  // 'A' 00: the high byte second
  if (one_side(0)) return ScriptEncoding::kUtf16Big;
  return ScriptEncoding::kUtf8;
}

bool has_carriage_return_lines(const unsigned char* bytes, size_t size) {
  if (std::memchr(bytes, '\n', size) != nullptr) return false;  // as most files
  // The last byte of a sample shorter than the file may be a CR LF's first.
  const size_t last = size < kEncodingSampleBytes ? size : size - 1;
  size_t lone = 0;
  for (size_t i = 0; i < size; i++) {
    if (bytes[i] == '\n') return false;
    if (bytes[i] == '\r' && i < last) lone++;
  }
  return lone >= kLoneReturnsMin;
}

}  // namespace

EncodingVerdict judge_encoding(const unsigned char* bytes, size_t size) {
  EncodingVerdict verdict;
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    verdict.encoding = ScriptEncoding::kUtf16Little;
    return verdict;
  }
  if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    verdict.encoding = ScriptEncoding::kUtf16Big;
    return verdict;
  }
  verdict.encoding = utf16_by_zero_bytes(bytes, size);
  if (verdict.encoding != ScriptEncoding::kUtf8) return verdict;
  if (has_carriage_return_lines(bytes, size)) {
    verdict.encoding = ScriptEncoding::kCarriageReturnLines;
    return verdict;
  }
  // Most scripts are valid UTF-8 throughout: told at once, but for a
  // character that the sample's end may cut.
  const size_t whole = size < kEncodingSampleBytes ? size : size - std::min(size, kCharacterMax - 1);
  if (is_valid_utf8(bytes, whole)) return verdict;
  // Bytes from 0x80 up: in valid characters, or beginning none.
  size_t high = 0, invalid = 0;
  uint64_t line = 1, column = 1;
  bool first_found = false;
  const bool whole_mark = size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
  for (size_t i = whole_mark ? 3 : 0; i < size;) {
    const unsigned char b = bytes[i];
    if (b < 0x80) {
      if (b == '\n') {
        line++;
        column = 1;
      } else {
        column++;
      }
      i++;
      continue;
    }
    if (size - i < kCharacterMax && sequence_length(b) > size - i) break;  // cut by the sample's end
    const size_t length = valid_character_length(bytes + i, size - i);
    if (length == 0) {
      if (!first_found && !(i < 3 && bytes[0] == 0xEF)) {  // what a reader takes for the mark is no text
        verdict.line = line;
        verdict.column = column;
        first_found = true;
      }
      high++;
      invalid++;
      column++;
      i++;
      continue;
    }
    high += length;
    column++;
    i += length;
  }
  // A few stray bytes are slips, told where they are; more, and most of them, an encoding.
  if (invalid >= kForeignBytesMin && invalid * 2 > high && first_found) verdict.encoding = ScriptEncoding::kNotUtf8;
  return verdict;
}

bool read_encoding(std::FILE* script, EncodingVerdict* verdict) {
  std::unique_ptr<unsigned char[]> sample(new unsigned char[kEncodingSampleBytes]);
  bool failed = false;
  const size_t got = read_at(script, 0, sample.get(), kEncodingSampleBytes, &failed);
  if (failed) return false;
  *verdict = judge_encoding(sample.get(), got);
  return true;
}

std::string encoding_problem(const EncodingVerdict& verdict) {
  switch (verdict.encoding) {
    case ScriptEncoding::kUtf8: return "";
    case ScriptEncoding::kUtf16Little:
      return "the file is saved as UTF-16 (little-endian, what Windows calls \"Unicode\"), not as UTF-8: save "
             "it again as \"UTF-8 with BOM\", with CR LF or LF line ends";
    case ScriptEncoding::kUtf16Big:
      return "the file is saved as UTF-16 (big-endian, \"Unicode big endian\"), not as UTF-8: save it again "
             "as \"UTF-8 with BOM\", with CR LF or LF line ends";
    case ScriptEncoding::kNotUtf8:
      return "the file is not UTF-8: most of its bytes from 0x80 up begin no UTF-8 character (the first at "
             "line " + std::to_string(verdict.line) + ", column " + std::to_string(verdict.column) +
             "), so it was saved in another encoding, such as Shift-JIS or a Windows code page: save it "
             "again as \"UTF-8 with BOM\"";
    case ScriptEncoding::kCarriageReturnLines:
      return "the lines of the file end in CR alone, so every reader takes it for one long line: save it "
             "again with CR LF or LF line ends, as \"UTF-8 with BOM\"";
  }
  return "";
}
