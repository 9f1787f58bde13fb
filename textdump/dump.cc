#include "dump.h"

#include <cctype>

#include "cmdline.h"
#include "reader.h"
#include "textbin.h"

namespace {

const unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr int kBareCxxxByte = 0xC0;  // the one Cxxx first byte that keeps "\l" selected

void write_text(Sink* out, const char* text) { out->append(text, std::char_traits<char>::length(text)); }

// Writes one entry's text, from `offset` up to its terminator. Returns its
// character count; sets *ran_past_end when the file ended first.
uint32_t transcribe_string(ByteReader* input, uint32_t offset, Sink* out,
                           const LanguageFile& base, const LanguageFile& large, uint8_t* flags,
                           bool* ran_past_end) {
  uint32_t characters = 0;
  bool large_selected = false;  // every line starts in the base set
  if (offset == 0) return 0;    // no string
  input->seek(offset);
  for (;;) {
    int b = input->get();
    if (b == EOF) {
      *ran_past_end = true;
      break;
    }
    if (b == kTerminator) break;
    if (large_selected && b != kBareCxxxByte) {
      write_text(out, "\\s");
      large_selected = false;
    }
    if (b < kFirstGlyphByte) {
      if (b == kLineBreak)
        write_text(out, "\\n");
      else
        out->put(static_cast<unsigned char>(b));
      characters++;
      continue;
    }
    int c = input->get();  // second byte of the glyph code, whatever its value
    if (c == EOF) {
      *ran_past_end = true;
      break;
    }
    if (!(*flags & kGlyphOutput)) continue;  // F: glyph codes are stepped over silently
    uint16_t code = static_cast<uint16_t>((b << 8) | c);
    if (b & kLargeSetBit) {
      if (!large_selected) {
        write_text(out, "\\l");
        large_selected = true;
      }
      if (decode_glyph(code, large, out))
        characters++;
      else
        *flags |= kUnknownCxxx;
    } else {
      if (decode_glyph(code, base, out))
        characters++;
      else
        *flags |= kUnknown8xxx;
    }
  }
  return characters;
}

// Writes "%04X\t": the entry number in upper-case hexadecimal, at least four
// digits, and a tab.
void write_line_number(Sink* out, uint32_t entry) {
  static const char kDigits[] = "0123456789ABCDEF";
  char text[12];
  int digits = 4;
  while (digits < 8 && (entry >> (4 * digits)) != 0) digits++;
  for (int i = 0; i < digits; i++) text[i] = kDigits[(entry >> (4 * (digits - 1 - i))) & 0xF];
  text[digits] = '\t';
  out->append(text, static_cast<size_t>(digits) + 1);
}

void report_past_end(uint64_t entry, uint8_t* flags, std::FILE* err) {
  if (*flags & kQuiet) return;
  std::fprintf(err, "%llX \tEntry runs past the end of the file!\n",
               static_cast<unsigned long long>(entry));
  *flags &= static_cast<uint8_t>(~kNoErrors);
}

}  // namespace

DumpOptions read_dump_options(int argc, char** argv) {
  DumpOptions options;
  for (int i = 1; i < argc; i++) {
    const char* word = argv[i];
    if (!is_option_word(word)) {
      options.input_name = word;
      continue;
    }
    switch (std::toupper(static_cast<unsigned char>(word[1]))) {
      case 'H':
      case '?':
        options.help = true;
        return options;
      case 'Q': options.flags |= kQuiet; break;
      case 'N': options.flags &= static_cast<uint8_t>(~kLineNumbers); break;
      case 'S': options.flags |= kShowStrlen; break;
      case 'F': options.flags &= static_cast<uint8_t>(~kGlyphOutput); break;
      case 'L':
        options.has_language_name = true;
        options.language_name = word + 2;
        break;
      default: break;  // unknown letters and a lone "/" or "-" are ignored
    }
  }
  return options;
}

void print_dump_help(std::FILE* out) {
  std::fputs("\nConverts Wrenfall text binary to UTF-8 text file", out);
  std::fputs("\n  /Q or -Q\t+\tquiet mode", out);
  std::fputs("\n  /N or -N\t+\tremove line numbers", out);
  std::fputs("\n  /F or -F\t+\tdisable output of 8/Cxxx characters", out);
  std::fputs("\n  /L or -lname\t+\tallows you to name the language files to be used", out);
  std::fputs("\n  /H, /?, -H, or -?\tdisplay this help message", out);
  std::fputs("\n\n\tPress -enter- to quit", out);
}

bool transcribe(std::FILE* input, Sink* out, const LanguageFile& base, const LanguageFile& large,
                uint8_t* flags, std::FILE* err) {
  ByteReader table(input), strings(input);
  unsigned char slot[kSlotSize];
  uint32_t first_offset = 0;
  if (table.read_at(0, slot, kSlotSize) == kSlotSize) first_offset = load_be32(slot);
  uint32_t count = first_offset / kSlotSize;  // a file shorter than one slot has none

  out->append(kByteOrderMark, sizeof kByteOrderMark);
  char number[32];
  for (uint32_t entry = 0; entry < count; entry++) {
    if (table.read_at(uint64_t{entry} * kSlotSize, slot, kSlotSize) != kSlotSize) {
      report_past_end(entry, flags, err);  // every later slot lies outside the file too
      break;
    }
    uint32_t offset = load_be32(slot);
    if (*flags & kLineNumbers) write_line_number(out, entry);
    bool ran_past_end = false;
    uint32_t characters =
        transcribe_string(&strings, offset, out, base, large, flags, &ran_past_end);
    write_text(out, "\r\n");
    if (*flags & kShowStrlen) {
      int n = std::snprintf(number, sizeof number, "strlen\t0x%X\r\n", characters);
      out->append(number, static_cast<size_t>(n));
    }
    if (!(*flags & kQuiet)) {
      if (*flags & kUnknown8xxx) {
        std::fprintf(err, "%X \tUnknown 8xxx character!\n", entry);
        *flags &= static_cast<uint8_t>(~(kUnknown8xxx | kNoErrors));
      }
      if (*flags & kUnknownCxxx) {
        std::fprintf(err, "%X \tUnknown Cxxx character!\n", entry);
        *flags &= static_cast<uint8_t>(~(kUnknownCxxx | kNoErrors));
      }
      if (ran_past_end) report_past_end(entry, flags, err);
    }
    if (out->failed()) return false;
  }
  return out->flush();
}
