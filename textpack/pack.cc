#include "pack.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cmdline.h"
#include "reader.h"
#include "textbin.h"

namespace {

constexpr size_t kScriptLineMax = 65535;  // longer lines are cut; the rest is the next line
constexpr size_t kTabTestBytes = 20;      // a tab among these means line numbers are present
constexpr int64_t kLineNumberLimit = 0x3FFFFFFF;  // from here on, slot positions pass 32 bits
constexpr uint64_t kLargestOutput = 0xFFFFFFFFu;  // the last byte a 32-bit offset reaches
constexpr size_t kHexDigitsOfEscape = 4;  // "\h" takes the four characters after it

bool is_c_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<unsigned char>(c | 0x20);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a number from text[0..length) as strtoll does with base 16: white
// space, a sign, an optional 0x, hexadecimal digits; no digits give 0.
// Values beyond 64 bits saturate.
int64_t read_hex_number(const unsigned char* text, size_t length) {
  size_t i = 0;
  while (i < length && is_c_space(text[i])) i++;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i + 2 < length && text[i] == '0' && (text[i + 1] | 0x20) == 'x' && hex_value(text[i + 2]) >= 0)
    i += 2;
  uint64_t value = 0;
  bool overflow = false;
  for (int digit; i < length && (digit = hex_value(text[i])) >= 0; i++) {
    if (value > (UINT64_MAX >> 4)) overflow = true;
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  if (!negative) return (overflow || value > INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
  if (overflow || value > uint64_t{1} << 63) return INT64_MIN;
  return static_cast<int64_t>(0 - value);
}

// One line of the script: up to and including its line feed, at most 65,535
// bytes. Returns false when the script had ended before the first byte.
struct ScriptLine {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kScriptLineMax);
  size_t length = 0;
  size_t text_end = 0;  // the first 0x00 byte, or the length
  bool met_end = false;
};

bool read_script_line(ByteReader* script, ScriptLine* line) {
  size_t n = script->read_line(line->bytes.data(), kScriptLineMax, &line->met_end);
  const void* zero = std::memchr(line->bytes.data(), 0, n);
  line->length = n;
  line->text_end = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - line->bytes.data()) : n;
  return n > 0;
}

bool line_numbers_in_use(uint8_t flags) { return flags & (kLineNumbers | kTabFound); }

// Finds the entry count: the largest line number, or the number of lines.
PackResult count_entries(ByteReader* script, uint64_t read_position, uint8_t flags,
                         uint32_t* count, const Console& console) {
  script->seek(read_position);
  ScriptLine line;
  uint64_t lines = 0;
  int64_t largest = 0;
  bool numbered = line_numbers_in_use(flags);
  while (read_script_line(script, &line)) {
    lines++;
    if (numbered) {
      int64_t number = read_hex_number(line.bytes.data(), line.text_end);
      if (number < 0 || number >= kLineNumberLimit) {
        std::fprintf(console.err,
                     "\nLine %llu of the script has a line number outside 0 to 3FFFFFFE, "
                     "which no offset table can hold.\n",
                     static_cast<unsigned long long>(lines));
        return PackResult::kOutOfRange;
      }
      if (number > largest) largest = number;
    } else if (lines >= static_cast<uint64_t>(kLineNumberLimit)) {
      std::fputs("\nThe script has more lines than an offset table can hold.\n", console.err);
      return PackResult::kOutOfRange;
    }
    if (line.met_end) break;
  }
  *count = static_cast<uint32_t>(numbered ? static_cast<uint64_t>(largest) : lines);
  return PackResult::kCompiled;
}

// Appends the string of one line's text, from `position` to its terminator.
void translate_text(const ScriptLine& line, size_t position, Sink* out, uint8_t* flags,
                    const LanguageFile& base, const LanguageFile& large,
                    const Console& console) {
  const unsigned char* text = line.bytes.data();
  const size_t end = line.text_end;
  auto byte_at = [&](size_t i) -> unsigned char { return i < end ? text[i] : 0; };
  for (;;) {
    if (position >= end || text[position] < 0x20) break;  // the end of the text, or a control byte
    unsigned char b = text[position];
    if (b >= kFirstGlyphByte) {
      unsigned char key[kGlyphKeySize] = {b, byte_at(position + 1), byte_at(position + 2)};
      bool large_set = *flags & kLargeSet;
      if (!encode_glyph(key, large_set ? large : base, large_set, out))
        report_problem(0, ProblemMode::kGoOn, console);
      position += kGlyphKeySize;
      continue;
    }
    if (b != '\\') {
      out->put(b);
      position++;
      continue;
    }
    unsigned char letter = byte_at(position + 1);
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<unsigned char>(letter | 0x20);
    switch (letter) {
      case '\\': out->put('\\'); break;
      case 'n': out->put(kLineBreak); break;
      case 'l': *flags |= kLargeSet; break;
      case 's':
      case 'f': *flags &= static_cast<uint8_t>(~kLargeSet); break;
      case 'h': {
        unsigned char digits[kHexDigitsOfEscape];
        size_t n = 0;
        while (n < kHexDigitsOfEscape && position + 2 + n < end) {
          digits[n] = text[position + 2 + n];
          n++;
        }
        unsigned char value[2];
        store_be16(static_cast<uint16_t>(read_hex_number(digits, n) & 0xFFFF), value);
        out->append(value, 2);
        position += 2 + kHexDigitsOfEscape;
        continue;
      }
      default: report_problem(1, ProblemMode::kGoOn, console); break;
    }
    position += 2;
  }
  out->put(kTerminator);
}

// Index of the first byte after the line number field: just past the first
// tab, line feed or carriage return; the end of the text when there is none.
size_t text_start_after_number(const ScriptLine& line) {
  for (size_t i = 0; i < line.text_end; i++) {
    unsigned char c = line.bytes[i];
    if (c == '\t' || c == '\n' || c == '\r') return i + 1;
  }
  return line.text_end;
}

// The output has passed the last byte that a 32-bit offset can reach.
PackResult output_too_large(const Console& console) {
  std::fputs("\nThe output would grow past 4 GiB, beyond what 32-bit offsets reach.\n", console.err);
  return PackResult::kTooLarge;
}

PackResult translate_lines(ByteReader* script, uint64_t read_position, uint32_t count, Sink* out,
                           uint8_t* flags, const LanguageFile& base, const LanguageFile& large,
                           const Console& console) {
  script->seek(read_position);
  ScriptLine line;
  bool numbered = line_numbers_in_use(*flags);
  uint64_t running_slot = 0;
  for (;;) {
    *flags &= static_cast<uint8_t>(~kLargeSet);  // every line starts in the base set
    uint64_t entry_offset = out->length();
    if (!read_script_line(script, &line)) break;
    if (entry_offset > kLargestOutput) return output_too_large(console);
    uint64_t slot = numbered
                        ? static_cast<uint64_t>(read_hex_number(line.bytes.data(), line.text_end)) * kSlotSize
                        : running_slot;
    running_slot += kSlotSize;
    unsigned char offset_bytes[kSlotSize];
    store_be32(static_cast<uint32_t>(entry_offset), offset_bytes);
    // A line number beyond the count can only come from a script that changed
    // since it was counted; its slot is not written rather than land elsewhere.
    if (slot <= uint64_t{count} * kSlotSize) out->write_at(slot, offset_bytes, kSlotSize);
    translate_text(line, numbered ? text_start_after_number(line) : 0, out, flags, base, large,
                   console);
    if (out->failed()) return PackResult::kWriteFailed;
    if (line.met_end) break;
  }
  if (out->length() > kLargestOutput + 1) return output_too_large(console);
  return PackResult::kCompiled;
}

}  // namespace

PackOptions read_pack_options(int argc, char** argv) {
  PackOptions options;
  for (int i = 1; i < argc; i++) {
    const char* word = argv[i];
    if (!is_option_word(word)) {
      options.script_name = word;
      continue;
    }
    switch (std::toupper(static_cast<unsigned char>(word[1]))) {
      case 'H':
      case '?':
        options.help = true;
        return options;
      case 'N': options.flags ^= kLineNumbers; break;
      case 'Q': options.flags ^= kVerbose; break;
      case 'L':
        options.has_language_name = true;
        options.language_name = word + 2;
        break;
      default: break;  // unknown letters and a lone "/" or "-" are ignored
    }
  }
  return options;
}

void print_pack_help(std::FILE* out) {
  std::fputs("\nConverts UTF-8 text file to Wrenfall binary file", out);
  std::fputs("\n\t/N or -N\tignore line numbers - entries in series", out);
  std::fputs("\n\t/Q or -Q\tdon't complain if file lacks BOM", out);
  std::fputs("\n  /L or -lname\t+\tallows you to name the language files to be used", out);
  std::fputs("\n\t/H, /?, -H, or -?\tdisplay this help message", out);
  std::fputs("\npress enter to quit", out);
}

void report_problem(int code, ProblemMode mode, const Console& console) {
  const char* message = "";
  switch (code) {
    case 0: message = "\nunrecognised text character\tskipping"; break;
    case 1:
      message = "\nimproper!\tUnknown \"\\\" code.  Write \"\\\\\" to display \"\\\".";
      break;
    case -1: message = "\nunable to create table for language file."; break;
  }
  std::fputs(message, console.err);
  std::fprintf(console.err, "\nPress -enter- to %s", mode == ProblemMode::kEnd ? "quit" : "continue");
  read_key(console);
  if (mode == ProblemMode::kEnd) std::exit(code);
}

PackResult compile_script(std::FILE* script, Sink* out, uint8_t* flags, const LanguageFile& base,
                          const LanguageFile& large, const Console& console) {
  const bool verbose = *flags & kVerbose;
  if (verbose) std::fputs("\nTesting for BOM...", console.out);
  uint64_t read_position = 0;
  std::rewind(script);
  if (std::getc(script) == 0xEF) {
    read_position = 3;  // taken for the mark; its other two bytes are not looked at
  } else if (verbose) {
    std::fputs("\n\aThis file doesn't have a UTF-8 BOM.\nIf it is straight ANSI text or a UTF-8 "
               "file that doesn't have a BOM, it will still work.\n\nType 'Y' to continue "
               "anyway, or any other phrase to quit.",
               console.out);
    if (std::toupper(read_key(console)) != 'Y') return PackResult::kRefused;
  }

  if (verbose) std::fputs("\nDetermining if line numbers present...", console.out);
  unsigned char first_bytes[kTabTestBytes];
  std::rewind(script);
  size_t got = std::fread(first_bytes, 1, kTabTestBytes, script);
  for (size_t i = 0; i < got; i++)
    if (first_bytes[i] == '\t') *flags |= kTabFound;
  if (verbose)
    std::fprintf(console.out, "\t%s\nAllocating offset table...", (*flags & kTabFound) ? "yes" : "no");

  ByteReader reader(script);
  uint32_t count = 0;
  PackResult result = count_entries(&reader, read_position, *flags, &count, console);
  if (result != PackResult::kCompiled) return result;
  if (verbose) std::fprintf(console.out, "\twritting %i entries", static_cast<int>(count));

  static const unsigned char kZeros[4096] = {};
  for (uint64_t left = (uint64_t{count} + 1) * kSlotSize; left > 0;) {
    size_t part = left < sizeof kZeros ? static_cast<size_t>(left) : sizeof kZeros;
    out->append(kZeros, part);
    left -= part;
    if (out->failed()) return PackResult::kWriteFailed;
  }
  if (verbose) std::fputs("\tDone!\nBeginning transcription... (be patient)", console.out);

  result = translate_lines(&reader, read_position, count, out, flags, base, large, console);
  if (result != PackResult::kCompiled) return result;
  if (!out->flush()) return PackResult::kWriteFailed;
  if (verbose) std::fputs("\tDone!\n", console.out);
  return PackResult::kCompiled;
}
