// The script compiler: turns a script (see script.h) into a text binary.
//
// Each script line becomes one entry. With line numbers in use, the line's
// number picks its slot; otherwise the lines fill the slots in order. The
// text becomes the entry's string: ASCII bytes as they are, escapes as the
// bytes they stand for, characters as the glyph codes of the selected
// language file, then one terminator. The output holds count + 1 slots, the
// count being the largest line number or the number of lines, then the
// strings in line order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "console.h"
#include "langfile.h"
#include "sink.h"

// The flag byte: settings of one run and the set selected inside a line.
enum PackFlag : uint8_t {
  kLineNumbers = 0x01,  // inverted by each N option
  kTabFound = 0x02,     // a tab lies among the script's first 20 bytes
  kVerbose = 0x04,      // inverted by each Q option: progress and the BOM question
  kLargeSet = 0x08,     // "\l" selected the large language file
};
constexpr uint8_t kPackStartFlags = kLineNumbers | kVerbose;  // 0x05

struct PackOptions {
  uint8_t flags = kPackStartFlags;
  bool help = false;
  std::string script_name;  // empty when no word names the script
  bool has_language_name = false;
  std::string language_name;  // value of the last L option
};

// Reads the command-line words after the program's name.
PackOptions read_pack_options(int argc, char** argv);

// Writes the help text to `out`.
void print_pack_help(std::FILE* out);

// How a problem report ends: the translation goes on, or the program ends.
enum class ProblemMode { kGoOn, kEnd };

// Code 0: a character that its language file lacks; 1: a backslash that
// begins no escape; -1: a temporary index that cannot be made. Writes the
// message and "Press -enter- to ..." to the console's error stream and waits
// for one character. In mode kEnd the program then ends with `code`.
void report_problem(int code, ProblemMode mode, const Console& console);

enum class PackResult {
  kCompiled,    // the whole script was translated
  kRefused,     // no byte order mark, and the answer was not Y
  kOutOfRange,  // a line number (or the line count) cannot be addressed
  kTooLarge,    // the output would pass 32-bit offsets
  kWriteFailed, // a write to the output failed
};

class ByteReader;

// Reads the script from `read_position` to its end and sets *count to the
// largest line number (line numbers in use, by the flags) or to the number
// of lines. A line number that no offset table can hold, or too many lines,
// is reported on console.err and gives kOutOfRange.
PackResult count_entries(ByteReader* script, uint64_t read_position, uint8_t flags,
                         uint32_t* count, const Console& console);

// Runs everything after the files are open: the byte-order-mark test, the
// line-number test, the entry count, the zero-filled table and the line
// translation, with the progress messages on console.out. *flags is updated.
PackResult compile_script(std::FILE* script, Sink* out, uint8_t* flags, const LanguageFile& base,
                          const LanguageFile& large, const Console& console);
