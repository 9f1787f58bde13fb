/*
 * Drives one packing run, from the command-line words to the finished binary output. The option
 * reader fills a flag byte that compile_script later reads and extends. compile_script goes
 * through the script twice with one reader: first to count the entries, which fixes the table's
 * size, then to translate the lines behind that table. Progress and the byte-order-mark question
 * go to console.out, problems to console.err. Failures come back as result codes, with errno kept
 * for failed reads.
 */
#include "pack.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cmdline.h"
#include "encoding.h"
#include "file_kind.h"
#include "platform.h"
#include "reader.h"
#include "script.h"

namespace {

// The translation's problems go to report_problem, which waits for a key.
class ProblemReporter : public CompileObserver {
 public:
  explicit ProblemReporter(const Console& console) : console_(console) {}
  void problem(CompileProblem problem, const ScriptLine&, size_t) override {
    // The cast holds because ProblemCode takes its first two values from CompileProblem; a problem
    // added there needs a code and a message here too, or the user is stopped by an empty report.
    report_problem(static_cast<ProblemCode>(problem), ProblemMode::kGoOn, console_);
  }

 private:
  const Console console_;
};

// `line` is used only for a numbered script; in series no single line is at fault, only their
// count.
PackResult report_out_of_range(bool numbered, uint64_t line, const Console& console) {
  if (numbered)
    std::fprintf(console.err,
                 "\nLine %llu of the script has a line number outside 0 to %s, which no offset table can hold.\n",
                 static_cast<unsigned long long>(line), largest_line_number_text().c_str());
  else
    std::fputs("\nThe script has more lines than an offset table can hold.\n", console.err);
  return PackResult::kOutOfRange;
}

// The output has passed the last byte that a 32-bit offset can reach.
PackResult output_too_large(const Console& console) {
  std::fputs("\nThe output would grow past 4 GiB, beyond what 32-bit offsets reach.\n", console.err);
  return PackResult::kTooLarge;
}

}  // namespace

PackOptions read_pack_options(int argc, char** argv) {
  PackOptions options;
  for (int i = 1; i < argc; i++) {
    const char* word = argv[i];
    // Tested before the option letters, as "--help" has '-' where a letter would stand. The first
    // such word ends the reading, so words after it have no effect.
    options.standard = standard_word(word);
    if (options.standard != StandardWord::kNone) return options;
    if (!is_option_word(word)) {
      // A later name replaces an earlier one, so the last such word counts.
      options.script_name = word;
      continue;
    }
    // For a lone "/" or "-", word[1] is the terminating zero and falls to the default. The cast
    // keeps bytes above 0x7F from reaching toupper as negative values, which it does not allow.
    switch (std::toupper(static_cast<unsigned char>(word[1]))) {
      case 'H':
      case '?':
        options.help = true;
        return options;
      // Exclusive or makes a repeated option cancel itself: from 0x05, one N gives 0x04 and a
      // second gives 0x05 again.
      case 'N': options.flags ^= bit(PackFlag::kLineNumbers); break;
      case 'Q': options.flags ^= bit(PackFlag::kVerbose); break;
      case 'L':
        options.has_language_name = true;
        // The name must be joined to the letter: "/Lfoo" gives "foo", while a bare "/L" gives an
        // empty name with has_language_name still set.
        options.language_name = word + 2;
        break;
      default: break;  // unknown letters and a lone "/" or "-" are ignored
    }
  }
  return options;
}

void print_pack_help(std::FILE* out, bool pause) {
  std::fputs("\nConverts UTF-8 text file to Wrenfall binary file", out);
  std::fputs("\n\t/N or -N\tignore line numbers - entries in series", out);
  std::fputs("\n\t/Q or -Q\tdon't complain if file lacks BOM", out);
  std::fputs("\n  /L or -lname\t+\tallows you to name the language files to be used", out);
  std::fputs("\n\t/H, /?, -H, or -?\tdisplay this help message", out);
  std::fputs(pause ? "\npress enter to quit" : "\n", out);
}

void report_problem(ProblemCode code, ProblemMode mode, const Console& console) {
  const char* message = "";
  switch (code) {
    case ProblemCode::kUnknownCharacter: message = "\nunrecognised text character\tskipping"; break;
    case ProblemCode::kUnknownEscape:
      message = "\nimproper!\tUnknown \"\\\" code.  Write \"\\\\\" to display \"\\\".";
      break;
    case ProblemCode::kNoIndex: message = "\nunable to create table for language file."; break;
  }
  std::fputs(message, console.err);
  std::fprintf(console.err, "\nPress -enter- to %s", mode == ProblemMode::kEnd ? "quit" : "continue");
  // Waits in both modes; ending the program after kEnd is left to the caller.
  read_key(console);
}

EncodingCheck check_script_encoding(std::FILE* script, const std::string& name, const Console& console) {
  FileVerdict kind;
  if (!read_file_verdict(script, &kind)) return EncodingCheck::kReadFailed;
  if (const std::string why = not_a_script(kind); !why.empty()) {
    std::fprintf(console.err, "\nThe script \"%s\" is not packed: %s.\n", name.c_str(), why.c_str());
    return EncodingCheck::kRefused;
  }
  EncodingVerdict verdict;
  if (!read_encoding(script, &verdict)) return EncodingCheck::kReadFailed;
  if (verdict.encoding == ScriptEncoding::kUtf8) return EncodingCheck::kReadable;
  // One verdict decides both the wording and the result, so the message cannot contradict what
  // happens next.
  const bool refused = is_unreadable_encoding(verdict.encoding);
  std::fprintf(console.err, "\nThe script \"%s\" %s: %s.\n", name.c_str(),
               refused ? "is not packed" : "is packed as it is, but its characters will not be found",
               encoding_problem(verdict).c_str());
  return refused ? EncodingCheck::kRefused : EncodingCheck::kReadable;
}

PackResult compile_script(std::FILE* script, Sink* out, uint8_t* flags, const LanguagePair& languages,
                          const Console& console) {
  const bool verbose = *flags & bit(PackFlag::kVerbose);
  ScriptStart start;
  if (!read_script_start(script, &start)) return PackResult::kReadFailed;
  if (verbose) std::fputs("\nTesting for BOM...", console.out);
  const uint64_t read_position = start.first_line;
  // With Q given, a script without the mark is packed without a question.
  if (!start.mark_taken && verbose) {
    std::fputs("\n\aThis file doesn't have a UTF-8 BOM.\nIf it is straight ANSI text or a UTF-8 "
               "file that doesn't have a BOM, it will still work.\n\nType 'Y' to continue "
               "anyway, or any other phrase to quit.",
               console.out);
    if (std::toupper(read_key(console)) != 'Y') return PackResult::kRefused;
  }

  if (verbose) std::fputs("\nDetermining if line numbers present...", console.out);
  // The bit is only ever set here, so a caller's byte of 0x05 becomes 0x07 when a tab is found.
  if (start.tab_found) *flags |= bit(PackFlag::kTabFound);
  if (verbose)
    std::fprintf(console.out, "\t%s\nAllocating offset table...", (*flags & bit(PackFlag::kTabFound)) ? "yes" : "no");

  ByteReader reader(script);
  const bool numbered = has_line_numbers(start, in_series(*flags));
  uint32_t count = 0;
  uint64_t bad_line = 0;
  const CountResult counted = count_entries(&reader, read_position, numbered, &count, &bad_line);
  // Tested before `counted`, since a count cut short by a failed read means nothing. errno is set
  // again from the reader because calls made since the failure may have changed it.
  if (reader.failed()) {
    errno = reader.error();
    return PackResult::kReadFailed;
  }
  if (counted != CountResult::kCounted) return report_out_of_range(numbered, bad_line, console);
  if (verbose) std::fprintf(console.out, "\twritting %i entries", static_cast<int>(count));
  // The table goes out before any text and its size depends on `count`, so counting has to be
  // finished by now.
  if (!write_empty_table(count, out)) return PackResult::kWriteFailed;
  if (verbose) std::fputs("\tDone!\nBeginning transcription... (be patient)", console.out);

  ProblemReporter reporter(console);
  // Starts again from the position the count used, with the same `numbered`; if either differed,
  // the entries found could disagree with the table's size.
  const TranslateResult translated =
      translate_lines(&reader, read_position, {out, count, numbered, {&languages.base, &languages.large}, &reporter});
  if (reader.failed()) {
    errno = reader.error();
    return PackResult::kReadFailed;
  }
  switch (translated) {
    case TranslateResult::kTranslated: break;
    case TranslateResult::kTooLarge: return output_too_large(console);
    case TranslateResult::kWriteFailed: return PackResult::kWriteFailed;
  }
  // Buffered bytes may reach the file only now, so a full disk can first show here; success is
  // reported only afterwards.
  if (!out->flush()) return PackResult::kWriteFailed;
  if (verbose) std::fputs("\tDone!\n", console.out);
  return PackResult::kCompiled;
}
