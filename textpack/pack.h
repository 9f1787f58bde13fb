// textpack's driver: the command line, the problem reports, and the run
// from the byte-order-mark test to the last line, with its progress
// messages. The compiling itself is compile.h's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "cmdline.h"
#include "compile.h"
#include "console.h"
#include "langfile.h"
#include "sink.h"

// The flag byte: settings of one run, one bit per flag.
enum class PackFlag : uint8_t {
  kLineNumbers = 0x01,  // inverted by each N option
  kTabFound = 0x02,     // a tab lies among the script's first 20 bytes
  kVerbose = 0x04,      // inverted by each Q option: progress and the BOM question
};
constexpr uint8_t bit(PackFlag flag) { return static_cast<uint8_t>(flag); }
constexpr uint8_t kPackStartFlags = bit(PackFlag::kLineNumbers) | bit(PackFlag::kVerbose);  // 0x05

struct PackOptions {
  uint8_t flags = kPackStartFlags;
  bool help = false;                            // H or ?: the help, then a pause
  StandardWord standard = StandardWord::kNone;  // --help or --version
  std::string script_name;  // empty when no word names the script
  bool has_language_name = false;
  std::string language_name;  // value of the last L option
};

// Reads the command-line words after the program's name.
PackOptions read_pack_options(int argc, char** argv);

// Writes the help text to `out`, ended by the line that asks for a key
// when `pause` is set, by a line break otherwise.
void print_pack_help(std::FILE* out, bool pause);

// How a problem report ends: the translation goes on, or the program ends
// (its caller returns `code` from main).
enum class ProblemMode { kGoOn, kEnd };

// The problems that report_problem tells, by their codes: the translation's
// two (CompileProblem), and a temporary index that cannot be made.
enum class ProblemCode {
  kUnknownCharacter = static_cast<int>(CompileProblem::kUnknownCharacter),  // 0
  kUnknownEscape = static_cast<int>(CompileProblem::kUnknownEscape),        // 1
  kNoIndex = -1,
};

// Writes the problem's message and "Press -enter- to ..." to the console's
// error stream and waits for one character; in mode kEnd it says "quit"
// instead of "continue".
void report_problem(ProblemCode code, ProblemMode mode, const Console& console);

enum class PackResult {
  kCompiled,    // the whole script was translated
  kRefused,     // no byte order mark, and the answer was not Y
  kOutOfRange,  // a line number (or the line count) cannot be addressed
  kTooLarge,    // the output would pass 32-bit offsets
  kWriteFailed, // a write to the output failed
  kReadFailed,  // a read of the script failed, errno telling why
};

enum class EncodingCheck {
  kReadable,    // UTF-8, or bytes that do not look like it, told and packed as they are
  kRefused,     // no script (file_kind.h), UTF-16, or lines that end in CR alone: told,
                // and nothing is packed
  kReadFailed,  // errno telling why
};

// Looks at what the script's first bytes show it to be, before an output is
// made: a file that is no script (an empty one, a PO file, a text binary, one
// that holds no text) or that every line's reading would get wrong is
// refused, and one in another encoding told, on console.err, under the
// script's `name`.
EncodingCheck check_script_encoding(std::FILE* script, const std::string& name, const Console& console);

// The N option's setting: the lines are read as entries in series (unless
// a tab among the script's first bytes says otherwise: has_line_numbers).
inline bool in_series(uint8_t flags) { return !(flags & bit(PackFlag::kLineNumbers)); }

// Runs everything after the files are open: the byte-order-mark test, the
// line-number test, the entry count, the zero-filled table and the line
// translation, with the progress messages on console.out. *flags is updated.
PackResult compile_script(std::FILE* script, Sink* out, uint8_t* flags, const LanguagePair& languages,
                          const Console& console);
