#include "pack.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cmdline.h"
#include "reader.h"
#include "script.h"
#include "textbin.h"

namespace {

constexpr int64_t kLineNumberLimit = 0x3FFFFFFF;  // from here on, slot positions pass 32 bits
constexpr uint64_t kLargestOutput = 0xFFFFFFFFu;  // the last byte a 32-bit offset reaches

// What the translation of every line needs, whatever the line.
struct Translation {
  Sink* out;
  uint8_t* flags;                    // kLargeSet changes within a line
  const LanguageFile* languages[2];  // by the large-set bit: base, large
  const Console* console;
};

bool line_numbers_in_use(uint8_t flags) { return flags & (kLineNumbers | kTabFound); }

// Appends the string of one line's text, from `position` to its terminator.
void translate_text(const ScriptLine& line, size_t position, const Translation& t) {
  Sink* out = t.out;
  walk_script_text(line.bytes.data(), position, line.text_end,
                   [&](const ScriptPiece& piece, size_t) {
    switch (piece.kind) {
      case PieceKind::kByte: out->put(static_cast<unsigned char>(piece.value)); break;
      case PieceKind::kBackslash: out->put(kEscapeByte); break;
      case PieceKind::kLineBreak: out->put(kLineBreak); break;
      case PieceKind::kLargeSet: *t.flags |= kLargeSet; break;
      case PieceKind::kBaseSet: *t.flags &= static_cast<uint8_t>(~kLargeSet); break;
      case PieceKind::kHexBytes: {
        unsigned char value[2];
        store_be16(piece.value, value);
        out->append(value, 2);
        break;
      }
      case PieceKind::kBadEscape: report_problem(1, ProblemMode::kGoOn, *t.console); break;
      case PieceKind::kCharacter: {
        bool large_set = *t.flags & kLargeSet;
        if (!encode_glyph(piece.key, *t.languages[large_set], large_set, out))
          report_problem(0, ProblemMode::kGoOn, *t.console);
        break;
      }
    }
  });
  out->put(kTerminator);
}

// The output has passed the last byte that a 32-bit offset can reach.
PackResult output_too_large(const Console& console) {
  std::fputs("\nThe output would grow past 4 GiB, beyond what 32-bit offsets reach.\n", console.err);
  return PackResult::kTooLarge;
}

PackResult translate_lines(ByteReader* script, uint64_t read_position, uint32_t count,
                           const Translation& t) {
  script->seek(read_position);
  ScriptLine line;
  bool numbered = line_numbers_in_use(*t.flags);
  uint64_t running_slot = 0;
  for (;;) {
    *t.flags &= static_cast<uint8_t>(~kLargeSet);  // every line starts in the base set
    uint64_t entry_offset = t.out->length();
    if (!read_script_line(script, &line)) break;
    if (entry_offset > kLargestOutput) return output_too_large(*t.console);
    LineParts parts = split_script_line(line, numbered);
    uint64_t slot = numbered ? static_cast<uint64_t>(parts.number) * kSlotSize : running_slot;
    running_slot += kSlotSize;
    unsigned char offset_bytes[kSlotSize];
    store_be32(static_cast<uint32_t>(entry_offset), offset_bytes);
    // A line number beyond the count can only come from a script that changed
    // since it was counted; its slot is not written rather than land elsewhere.
    if (slot <= uint64_t{count} * kSlotSize) t.out->write_at(slot, offset_bytes, kSlotSize);
    translate_text(line, parts.text_start, t);
    if (t.out->failed()) return PackResult::kWriteFailed;
    if (line.met_end) break;
  }
  if (t.out->length() > kLargestOutput + 1) return output_too_large(*t.console);
  return PackResult::kCompiled;
}

}  // namespace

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

// Writes the zero-filled offset table of count + 1 slots, and hands it to
// the file, so that a failure shows before the message that follows it.
static bool write_empty_table(uint32_t count, Sink* out) {
  static const unsigned char kZeros[4096] = {};
  for (uint64_t left = (uint64_t{count} + 1) * kSlotSize; left > 0;) {
    size_t part = left < sizeof kZeros ? static_cast<size_t>(left) : sizeof kZeros;
    out->append(kZeros, part);
    left -= part;
    if (out->failed()) return false;
  }
  return out->flush();
}

PackResult compile_script(std::FILE* script, Sink* out, uint8_t* flags, const LanguageFile& base,
                          const LanguageFile& large, const Console& console) {
  const bool verbose = *flags & kVerbose;
  if (verbose) std::fputs("\nTesting for BOM...", console.out);
  uint64_t read_position = 0;
  std::rewind(script);
  if (starts_with_mark(std::getc(script))) {
    read_position = kByteOrderMarkSize;  // its other two bytes are not looked at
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
  if (has_tab(first_bytes, std::fread(first_bytes, 1, kTabTestBytes, script))) *flags |= kTabFound;
  if (verbose)
    std::fprintf(console.out, "\t%s\nAllocating offset table...", (*flags & kTabFound) ? "yes" : "no");

  ByteReader reader(script);
  uint32_t count = 0;
  PackResult result = count_entries(&reader, read_position, *flags, &count, console);
  if (result != PackResult::kCompiled) return result;
  if (verbose) std::fprintf(console.out, "\twritting %i entries", static_cast<int>(count));
  if (!write_empty_table(count, out)) return PackResult::kWriteFailed;
  if (verbose) std::fputs("\tDone!\nBeginning transcription... (be patient)", console.out);

  const Translation translation{out, flags, {&base, &large}, &console};
  result = translate_lines(&reader, read_position, count, translation);
  if (result != PackResult::kCompiled) return result;
  if (!out->flush()) return PackResult::kWriteFailed;
  if (verbose) std::fputs("\tDone!\n", console.out);
  return PackResult::kCompiled;
}
