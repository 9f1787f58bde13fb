#include "file_kind.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "encoding.h"
#include "platform.h"
#include "script.h"
#include "textbin.h"

namespace {

constexpr size_t kSlotsLooked = 8;          // non-zero slots after slot 0 that must all point near the file
constexpr uint64_t kNearReach = 1u << 20;   // how far past a short file an offset may point...
constexpr uint64_t kNearFactor = 16;        // ... or this many times its size: a file cut short
constexpr uint64_t kTableRunMin = 3;       // offsets before a slot that is none, for a table shorter than slot 0 claims
constexpr size_t kControlShareMax = 16;     // binary data: more than one byte in 16 a control byte
constexpr size_t kLongLineShareMax = 10;    // a language file: at most one line in 10 of more than one character

// An offset that a slot of this file may hold: past slot 0, and not far
// beyond the file's end (a file cut short keeps the offsets of what it lost).
bool near_offset(uint32_t offset, uint64_t file_size) {
  return offset >= kSlotSize && offset <= std::max(kNearReach, file_size * kNearFactor);
}

// Every string ends with a 0x00 byte, and the table's slots are offsets:
// the first non-zero slots after slot 0 that the sample holds point into the
// file, or near its end. A table within the file (slot 0 says so) may have
// some slots damaged. Where slot 0 claims more slots than the file's table
// has, the slots read on into the strings: the table is then the run of
// slots before the first that is no offset, and its strings follow it.
bool looks_like_text_binary(const unsigned char* bytes, size_t size, uint64_t file_size) {
  if (size < kSlotSize || std::memchr(bytes, 0, size) == nullptr) return false;
  const uint32_t count = entry_count(bytes);
  if (count == 0) return true;  // slot 0 holds less than 4: no entries for a reader
  const uint32_t first = load_be32(bytes);
  const uint64_t slots = std::min<uint64_t>(count, size / kSlotSize);
  if (slots == 1) return near_offset(first, file_size);  // one slot, or a table that the file's end cuts
  size_t looked = 0, near = 0, far = 0, run = 0;
  uint64_t run_end = 0, nearest = UINT64_MAX;
  for (uint64_t i = 1; i < slots && looked < kSlotsLooked; i++) {
    const uint32_t offset = load_be32(bytes + i * kSlotSize);
    if (offset == 0) continue;  // an entry without a string
    looked++;
    const bool is_near = near_offset(offset, file_size);
    near += is_near;
    far += !is_near;
    if (run_end != 0) continue;
    if (!is_near) {
      run_end = i;
    } else {
      run++;
      nearest = std::min<uint64_t>(nearest, offset);
    }
  }
  if (far == 0) return true;
  if (first <= file_size && near >= far) return true;
  return run >= std::min<uint64_t>(kTableRunMin, slots - 1) && nearest >= run_end * kSlotSize;
}

bool is_control_byte(unsigned char b) {
  if (b == 0x7F) return true;
  return b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v';
}

// Binary data: 0x00 bytes, and control bytes at least as often as random
// bytes hold them. Text (a script whose texts hold the game's control
// bytes too) has no 0x00 byte.
bool mostly_control_bytes(const unsigned char* bytes, size_t size) {
  if (std::memchr(bytes, 0, size) == nullptr) return false;
  size_t controls = 0;
  for (size_t i = 0; i < size; i++) controls += is_control_byte(bytes[i]);
  return controls * kControlShareMax > size;
}

// The lines of text[0..size), each without its line end; the last one only
// where `whole` says that the text is all of the file.
template <typename Visit>
void for_each_line(const unsigned char* text, size_t size, bool whole, Visit visit) {
  size_t start = 0;
  while (start < size) {
    const void* found = std::memchr(text + start, '\n', size - start);
    if (found == nullptr && !whole) return;  // cut by the sample's end
    size_t end = found ? static_cast<size_t>(static_cast<const unsigned char*>(found) - text) : size;
    const size_t next = end + 1;
    if (end > start && text[end - 1] == '\r') end--;
    if (!visit(text + start, end - start)) return;
    start = next;
  }
}

bool starts_with(const unsigned char* line, size_t size, const char* word) {
  const size_t n = std::strlen(word);
  return size >= n && std::memcmp(line, word, n) == 0;
}

// The first line that is neither blank nor a comment is a PO keyword's.
bool looks_like_po(const unsigned char* text, size_t size, bool whole) {
  bool po = false;
  for_each_line(text, size, whole, [&](const unsigned char* line, size_t length) {
    size_t i = 0;
    while (i < length && (line[i] == ' ' || line[i] == '\t')) i++;
    if (i == length || line[i] == '#') return true;  // on to the next line
    po = starts_with(line + i, length - i, "msgctxt") || starts_with(line + i, length - i, "msgid");
    if (po) {
      const size_t after = i + (line[i + 3] == 'c' ? 7 : 5);
      po = after < length && (line[after] == ' ' || line[after] == '\t' || line[after] == '"');
    }
    return false;
  });
  return po;
}

// Nearly every line holds one character at most: a glyph list.
bool looks_like_glyph_list(const unsigned char* text, size_t size, bool whole) {
  size_t lines = 0, long_lines = 0;
  for_each_line(text, size, whole, [&](const unsigned char* line, size_t length) {
    size_t characters = 0;
    for (size_t i = 0; i < length && characters < 2; i++) characters += !is_continuation(line[i]);
    lines++;
    long_lines += characters > 1;
    return true;
  });
  return long_lines * kLongLineShareMax <= lines;
}

FileVerdict judge_text(const unsigned char* bytes, size_t size, uint64_t file_size) {
  FileVerdict verdict;
  verdict.line_numbers = has_tab(bytes, size);
  const bool whole = size == file_size;
  const bool mark = size >= kByteOrderMarkSize && std::memcmp(bytes, kByteOrderMark, kByteOrderMarkSize) == 0;
  const unsigned char* text = mark ? bytes + kByteOrderMarkSize : bytes;
  const size_t text_size = mark ? size - kByteOrderMarkSize : size;
  if (looks_like_po(text, text_size, whole)) verdict.kind = FileKind::kPoFile;  // in any charset
  else if (judge_encoding(bytes, size).encoding != ScriptEncoding::kUtf8) verdict.kind = FileKind::kScript;
  else if (verdict.line_numbers) verdict.kind = FileKind::kScript;
  else if (looks_like_glyph_list(text, text_size, whole)) verdict.kind = FileKind::kLanguageFile;
  else verdict.kind = FileKind::kScript;
  return verdict;
}

}  // namespace

FileVerdict judge_file(const unsigned char* bytes, size_t size, uint64_t file_size) {
  FileVerdict verdict;
  if (size == 0) return verdict;  // empty
  // A first byte 0xEF is a mark to every script reader, and FF FE or FE FF
  // UTF-16's: text, whatever follows.
  const bool marked = starts_with_mark(bytes[0]) ||
                      (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)));
  if (!marked) {
    if (looks_like_text_binary(bytes, size, file_size)) {
      verdict.kind = FileKind::kTextBinary;
      return verdict;
    }
    const ScriptEncoding encoding = judge_encoding(bytes, size).encoding;
    const bool utf16 = encoding == ScriptEncoding::kUtf16Little || encoding == ScriptEncoding::kUtf16Big;
    if (!utf16 && mostly_control_bytes(bytes, size)) {
      verdict.kind = FileKind::kNoText;
      return verdict;
    }
  }
  return judge_text(bytes, size, file_size);
}

bool read_file_verdict(std::FILE* file, FileVerdict* verdict) {
  std::unique_ptr<unsigned char[]> sample(new unsigned char[kEncodingSampleBytes]);
  bool failed = false;
  const size_t got = read_at(file, 0, sample.get(), kEncodingSampleBytes, &failed);
  if (failed) return false;
  const int64_t size = size_of(file);
  *verdict = judge_file(sample.get(), got, size >= 0 ? std::max<uint64_t>(static_cast<uint64_t>(size), got) : got);
  return true;
}

const char* file_kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::kEmpty: return "empty";
    case FileKind::kScript: return "script";
    case FileKind::kLanguageFile: return "language-file";
    case FileKind::kPoFile: return "po";
    case FileKind::kTextBinary: return "text-binary";
    case FileKind::kNoText: return "no-text";
  }
  return "";
}

std::string not_a_script(const FileVerdict& verdict) {
  switch (verdict.kind) {
    case FileKind::kEmpty: return "the file is empty: a script holds a line for each entry";
    case FileKind::kPoFile:
      return "this is a PO file, not a script: give it to textpo apply, with the script it was made from";
    case FileKind::kTextBinary:
      return "this looks like a game text file (a text binary), not a script: give it to textdump, which "
             "makes a script of it";
    case FileKind::kNoText:
      return "this file holds no text (is it a picture, an archive or a program?): a script is a text file, "
             "saved as \"UTF-8 with BOM\"";
    case FileKind::kScript:
    case FileKind::kLanguageFile: break;
  }
  return "";
}

std::string not_a_text_binary(const FileVerdict& verdict) {
  switch (verdict.kind) {
    case FileKind::kEmpty: return "the file is empty: a game text file begins with a table of 4-byte offsets";
    case FileKind::kScript:
      return "this looks like a script, not a game text file: give it to textpack, which makes a game text "
             "file of it";
    case FileKind::kLanguageFile: return "this looks like a language file (a list of glyphs), not a game text file";
    case FileKind::kPoFile:
      return "this is a PO file, not a game text file: give it to textpo apply, with the script it was made from";
    case FileKind::kNoText:
      return "this is not a game text file: it does not begin with a table of offsets into it, and it holds "
             "no text either";
    case FileKind::kTextBinary: break;
  }
  return "";
}

std::string not_a_po_file(const FileVerdict& verdict) {
  switch (verdict.kind) {
    case FileKind::kScript:
      if (!verdict.line_numbers) break;  // a catalogue in UTF-16 reads as no other kind
      return "this looks like a script, not a PO file: give it as the script, with the PO file made from it";
    case FileKind::kTextBinary: return "this looks like a game text file (a text binary), not a PO file";
    case FileKind::kNoText:
      return "this file holds no text (is it a picture, an archive or a program?), so it is no PO file";
    case FileKind::kEmpty:
    case FileKind::kLanguageFile:
    case FileKind::kPoFile: break;
  }
  return "";
}

namespace {

const char* const kNotLanguageFile[] = {
    "the file is empty: a language file lists one glyph to a line, after a byte order mark",
    "this looks like a script, not a language file: its lines begin with line numbers",
    "",
    "this is a PO file, not a language file",
    "this looks like a game text file (a text binary), not a language file",
    "this holds no text (is it a picture, an archive or a program?), so it is no language file",
};

}  // namespace

std::string not_a_language_file(const FileVerdict& verdict) {
  if (verdict.kind == FileKind::kScript && !verdict.line_numbers) return "";  // a glyph list may have long lines
  return kNotLanguageFile[static_cast<size_t>(verdict.kind)];
}

const char* not_a_language_file_text(int error) {
  return is_not_language_file_error(error) ? kNotLanguageFile[error - kErrorNotLanguageFile] : nullptr;
}
