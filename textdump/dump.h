// The script writer: turns a text binary into a script (see script.h).
//
// One line per entry, in table order: optionally the line number field,
// then the text. ASCII bytes are copied as they are but for the line break,
// glyph codes become the text of their glyph's line in the base or large
// language file, and the set escapes mark the changes to and from the large
// set: "\l" before a Cxxx character while the base set is selected, "\s"
// before anything but a Cxxx character whose first byte is 0xC0 while the
// large set is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "cmdline.h"
#include "langfile.h"
#include "sink.h"

// The flag byte: settings and error state of one run, one bit per flag.
enum class DumpFlag : uint8_t {
  kNoErrors = 0x01,     // no error line written yet
  kUnknown8xxx = 0x02,  // this entry held an 8xxx code missing from its file
  kUnknownCxxx = 0x04,  // ... a Cxxx code
  kLineNumbers = 0x10,  // lines start with the entry number and a tab
  kShowStrlen = 0x20,   // a length line follows each entry's line
  kQuiet = 0x40,        // no error lines, no closing lines
  kGlyphOutput = 0x80,  // glyph codes are written; cleared by F to step over them
};
constexpr uint8_t bit(DumpFlag flag) { return static_cast<uint8_t>(flag); }
constexpr uint8_t kDumpStartFlags =
    bit(DumpFlag::kNoErrors) | bit(DumpFlag::kLineNumbers) | bit(DumpFlag::kGlyphOutput);  // 0x91

struct DumpOptions {
  uint8_t flags = kDumpStartFlags;
  bool help = false;                            // H or ?: the help, then a pause
  StandardWord standard = StandardWord::kNone;  // --help or --version
  std::string input_name;  // empty when no word names the input
  bool has_language_name = false;
  std::string language_name;  // value of the last L option
};

// Reads the command-line words after the program's name.
DumpOptions read_dump_options(int argc, char** argv);

// Writes the help text to `out`, ended by the line that asks for a key
// when `pause` is set, by a line break otherwise.
void print_dump_help(std::FILE* out, bool pause);

enum class TranscribeResult {
  kWritten,
  kWriteFailed,  // a write to the output failed
  kReadFailed,   // a read of the input failed, errno telling why
};

// Writes the byte order mark and one line per entry of `input` to `out`;
// error lines go to `err`. Updates the error bits of *flags. The
// transcription stops at a failed write or read.
TranscribeResult transcribe(std::FILE* input, Sink* out, const LanguagePair& languages, uint8_t* flags,
                            std::FILE* err);
