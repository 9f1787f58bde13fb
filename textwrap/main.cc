// textwrap: breaks the text of every entry of a script into displayed lines
// that fit the game's text box, in the manner of fold -s. It never changes
// its input and never asks.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cmdline.h"
#include "files.h"
#include "options.h"
#include "platform.h"
#include "textwrap.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitDoesNotFit = 1;  // an entry that cannot be made to fit, told
constexpr int kExitTrouble = 2;     // usage, or a file that cannot be read or written

const char kHelp[] =
    "Usage: textwrap -w COLUMNS [OPTION]... SCRIPT\n"
    "Break the text of every entry of SCRIPT into displayed lines of at most\n"
    "COLUMNS characters, with the line-break escape at the last place that\n"
    "fits where the Unicode line-breaking rules allow a break, with the strict\n"
    "Japanese rules: after a space (dropped there) or a hyphen, between two\n"
    "Japanese characters, but never before closing punctuation or small kana\n"
    "nor after opening punctuation. The text's own line breaks stay, and every\n"
    "other byte of the script is written as it was.\n"
    "\n"
    "  -w, --width=COLUMNS   the characters of a displayed line\n"
    "  -l, --lines=LINES     warn of an entry of more displayed lines\n"
    "  -n, --in-series       read the script as textpack -N does\n"
    "  -o, --output=FILE     write to FILE instead of standard output\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "An entry that cannot be made to fit (a word longer than a line, more\n"
    "lines than LINES) is told as SCRIPT:LINE:COLUMN: warning: ...\n"
    "Exit status: 0 every entry fits, 1 an entry does not, 2 a usage error or\n"
    "a file that cannot be read or written.\n";

// Zero in columns and lines means the option was not given: take_option asks read_count for
// numbers from 1, and wrap refuses columns that are still 0.
struct Arguments {
  std::vector<std::string> files;
  std::string output;
  uint64_t columns = 0, lines = 0;
  bool in_series = false, help = false, version = false;
};

// Returns the exit status rather than ending the program, so that a caller can print the message
// and leave in one statement. trouble works the same way.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "textwrap: %s\nTry 'textwrap --help' for more information.\n", message.c_str());
  return kExitTrouble;
}

// The reason comes from errno, so this must run before any other call that could change errno
// since the failure.
int trouble(const std::string& name) {
  std::fprintf(stderr, "textwrap: %s: %s\n", name.c_str(), error_text(errno));
  return kExitTrouble;
}

// Lies above every value of an option letter, so that --version, which has no short form, cannot
// be taken for one in take_option's switch.
enum LongOnly { kVersion = 256 };

// The short letters here must agree with the string "w:l:no:h" in run, where a colon marks a
// letter that takes a value. The row of nulls ends the table, as getopt_long's convention asks.
const struct option kLongOptions[] = {
    {"width", required_argument, nullptr, 'w'},
    {"lines", required_argument, nullptr, 'l'},
    {"in-series", no_argument, nullptr, 'n'},
    {"output", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// An empty string means that the option was accepted; other text becomes the usage error that run
// prints. An option given twice overwrites its field, so the last value stands.
std::string take_option(int val, const char* value, Arguments* a) {
  switch (val) {
    case 'w':
      if (!read_count(value, &a->columns)) return "option '--width' takes a number of columns from 1";
      break;
    case 'l':
      if (!read_count(value, &a->lines)) return "option '--lines' takes a number of lines from 1";
      break;
    case 'n': a->in_series = true; break;
    case 'o': a->output = value; break;
    case 'h': a->help = true; break;
    case kVersion: a->version = true; break;
  }
  return "";
}

// Writes the result to -o's file (complete or not at all) or to standard
// output, whole: a full pipe is waited for.
int write_result(const Arguments& a, const std::string& bytes, int status) {
  // The status of the wrapping is returned only once the output is written: a failed write turns
  // even 0 into 2.
  if (!write_output(a.output, bytes)) return trouble(is_standard_output(a.output) ? "standard output" : a.output);
  return status;
}

// The command line is checked before a file is opened, and the output is opened only after
// wrap_script has returned the whole result. A script that cannot be read therefore leaves an
// existing output file as it was.
int wrap(const Arguments& a) {
  if (a.columns == 0) return usage_error("-w COLUMNS is missing: the characters of a displayed line");
  if (a.files.size() != 1) return usage_error("textwrap takes one SCRIPT");
  const std::string& name = a.files[0];
  std::FILE* script = name == "-" ? open_standard_input() : open_input(name);
  if (script == nullptr) return trouble(name);
  // The identity is taken from the open stream and kept beside the name, so that the test of -o
  // below does not rest on how the two names are spelt.
  const KnownFile input = {name, id_of(script)};
  if (!is_standard_output(a.output) && names_one_of(a.output, &input, 1))
    return usage_error("-o names the input file: " + a.output);
  WrapScriptOptions options;
  options.in_series = a.in_series;
  options.limits = {a.columns, a.lines};
  options.script_name = name;
  std::string wrapped;
  switch (wrap_script(script, options, &wrapped, stderr)) {
    case WrapScriptResult::kWrapped: return write_result(a, wrapped, kExitDone);
    // A warning does not hold back the result: the script is written as in the case above, and
    // only the exit status differs.
    case WrapScriptResult::kSomeDoNotFit: return write_result(a, wrapped, kExitDoesNotFit);
    case WrapScriptResult::kNoLineNumbers:
      std::fprintf(stderr, "textwrap: %s: %s\n", name.c_str(), no_line_numbers_text("-n").c_str());
      return kExitTrouble;
    // wrap_script sets errno again before it returns this, so nothing may come between that return
    // and trouble.
    case WrapScriptResult::kUnreadable: return trouble(name);
    // Silent here, because wrap_script has already written the error to stderr.
    case WrapScriptResult::kOtherEncoding: return kExitTrouble;
  }
  return kExitTrouble;
}

int run(int raw_argc, char** raw_argv) {
  const CommandLine line(raw_argc, raw_argv);  // UTF-8 on every system
  Arguments a;
  OptionWords words = read_option_words(line.argc, line.argv, "w:l:no:h", kLongOptions,
                                        [&a](int val, const char* value) { return take_option(val, value, &a); });
  // Tested before help and version, so a bad option is a usage error even beside --help.
  if (!words.problem.empty()) return usage_error(words.problem);
  a.files = words.operands;
  if (a.help) std::fputs(kHelp, stdout);
  else if (a.version) print_version("textwrap");
  // Leaves before wrap, which would refuse a command line without -w or SCRIPT.
  if (a.help || a.version) return end_standard_output("textwrap", kExitTrouble);
  return wrap(a);
}

}  // namespace

// The handler for exhausted memory prints a literal and builds no std::string, which could need
// memory again.
int main(int argc, char** argv) {
  prepare_console();
  try {
    return end_messages(run(argc, argv), kExitTrouble);
  } catch (const std::bad_alloc&) {
    // Nothing has been written: the output is made whole in memory first.
    std::fputs("textwrap: out of memory: the script is too large to hold\n", stderr);
    return kExitTrouble;
  }
}
