// textpo: moves a script's entries to a gettext PO catalogue and back, for
// translation platforms. It never changes its inputs and never asks.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "cmdline.h"
#include "files.h"
#include "langfile.h"
#include "options.h"
#include "platform.h"
#include "textpo.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitProblem = 1;  // a problem in an input, with its file and line
constexpr int kExitTrouble = 2;  // usage, or a file that cannot be read or written

const char kHelp[] =
    "Usage: textpo extract [OPTION]... SCRIPT\n"
    "  or:  textpo apply [OPTION]... PO SCRIPT\n"
    "Move a script's entries to a gettext PO catalogue, and translations back.\n"
    "\n"
    "extract writes a PO template of SCRIPT: one message per entry that is not\n"
    "empty, its msgctxt the entry number and its msgid the entry's text.\n"
    "apply writes SCRIPT with the translated, non-fuzzy messages of PO in place\n"
    "of its entries' texts: numbered, with a byte order mark and CR LF; then it\n"
    "tells on standard error how many it applied, and skipped.\n"
    "\n"
    "  -o, --output=FILE          write to FILE instead of standard output\n"
    "  -n, --in-series            read the script as textpack -N does\n"
    "      --translation=SCRIPT   (extract) take each msgstr from a translated\n"
    "                             script with the same entry numbers\n"
    "  -L, --language=FILE        (extract) the base language file, for the\n"
    "                             entries' sizes (default: beside the program)\n"
    "      --untranslated=empty   (apply) leave untranslated entries empty\n"
    "                             (the default, keep, keeps their text)\n"
    "      --wrap=COLUMNS         (apply) break the translations into displayed\n"
    "                             lines of COLUMNS characters, as textwrap does\n"
    "      --lines=LINES          (apply) with --wrap, warn of a translation of\n"
    "                             more displayed lines\n"
    "  -h, --help                 show this help and exit\n"
    "      --version              show the version and exit\n"
    "\n"
    "SOURCE_DATE_EPOCH, when set, gives the template's creation date.\n"
    "Exit status: 0 done, 1 a problem in an input, 2 a usage error or a file\n"
    "that cannot be read or written.\n";

// The command line as typed, filled by read_arguments. Only single values are checked there: each
// command checks its own count of files, and apply checks that the wrap limits go together. An
// empty string means that the option was not given, and `wrap.columns` of 0 that there is no
// --wrap.
struct Arguments {
  std::string command;
  std::vector<std::string> files;
  std::string output, translation, language;
  bool in_series = false, untranslated_empty = false, help = false, version = false;
  WrapLimits wrap;
};

// Returns the exit status, so that a caller can report and leave in one return statement.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "textpo: %s\nTry 'textpo --help' for more information.\n", message.c_str());
  return kExitTrouble;
}

// The reason comes from errno, so this has to be called straight after the call that failed:
// another library call in between could replace the reason.
int trouble(const std::string& name) {
  std::fprintf(stderr, "textpo: %s: %s\n", name.c_str(), error_text(errno));
  return kExitTrouble;
}

// The long options without a short form.
enum LongOnly { kTranslation = 256, kUntranslated, kWrap, kLines, kVersion };

// An option with a short form has its letter as its value, so both spellings reach the same case
// in take_option. The others have values from 256 up, which no letter can have. The row of zeros
// ends the table.
const struct option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"in-series", no_argument, nullptr, 'n'},
    {"translation", required_argument, nullptr, kTranslation},
    {"language", required_argument, nullptr, 'L'},
    {"untranslated", required_argument, nullptr, kUntranslated},
    {"wrap", required_argument, nullptr, kWrap},
    {"lines", required_argument, nullptr, kLines},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// Sets the option `val`; returns an empty string, or what is wrong with its
// value.
std::string take_option(int val, const char* value, Arguments* a) {
  // An option given twice is simply set twice, so the last one counts.
  switch (val) {
    case 'o': a->output = value; break;
    case 'n': a->in_series = true; break;
    case 'L': a->language = value; break;
    case 'h': a->help = true; break;
    case kVersion: a->version = true; break;
    case kTranslation: a->translation = value; break;
    case kUntranslated:
      // Checked before anything is set, as any other word would otherwise pass silently for
      // "keep". "keep" stores false, so it also takes back an earlier "empty".
      if (std::strcmp(value, "empty") != 0 && std::strcmp(value, "keep") != 0)
        return "option '--untranslated' takes 'empty' or 'keep'";
      a->untranslated_empty = std::strcmp(value, "empty") == 0;
      break;
    case kWrap:
      if (!read_count(value, &a->wrap.columns)) return "option '--wrap' takes a number of columns from 1";
      break;
    case kLines:
      if (!read_count(value, &a->wrap.lines)) return "option '--lines' takes a number of lines from 1";
      break;
  }
  return "";
}

// Reads the words after the program's name: the command, then its files,
// with the options anywhere among them. Returns an empty string or what is
// wrong.
std::string read_arguments(int argc, char** argv, Arguments* a) {
  // In the short options a colon marks a letter that takes a value. This string has to agree with
  // kLongOptions: -o and -L take one, -n and -h do not.
  OptionWords words = read_option_words(argc, argv, "o:nL:h", kLongOptions,
                                        [a](int val, const char* value) { return take_option(val, value, a); });
  // The first word that is no option is the command. For "textpo -n extract a.txt" the operands
  // are "extract" and "a.txt", so the command is "extract" and the files hold only "a.txt".
  // Without operands the command stays empty, which run reports.
  if (!words.operands.empty()) {
    a->command = words.operands[0];
    a->files.assign(words.operands.begin() + 1, words.operands.end());
  }
  return words.problem;
}

// The time for the catalogue's header. A fixed SOURCE_DATE_EPOCH makes repeated runs write the
// same date: 86400 becomes 1970-01-02 00:00+0000. When it is unset, empty or not a usable number,
// the clock is read instead.
std::time_t creation_time() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch != nullptr && *epoch != '\0') {
    char* end;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good value look too large.
    errno = 0;
    long long seconds = std::strtoll(epoch, &end, 10);
    // The number must reach the string's end, so "12x" is not taken as 12. A value out of range
    // comes back as the nearest limit, and only errno tells it from a real one.
    if (*end == '\0' && seconds >= 0 && errno != ERANGE) return static_cast<std::time_t>(seconds);
  }
  return std::time(nullptr);
}

// Writes the result to -o's file (complete or not at all) or to standard
// output, whole: a full pipe is waited for.
int write_result(const Arguments& a, const std::string& bytes) {
  if (!write_output(a.output, bytes)) return trouble(is_standard_output(a.output) ? "standard output" : a.output);
  return kExitDone;
}

// Refuses an -o that may name one of the run's inputs.
bool output_names_input(const Arguments& a, const std::vector<KnownFile>& inputs) {
  // Standard output has no name to compare, so it is let through first.
  return !is_standard_output(a.output) && names_one_of(a.output, inputs.data(), inputs.size());
}

// Opens an input by its name; "-" is the standard input.
std::FILE* open_named(const std::string& name) { return name == "-" ? open_standard_input() : open_input(name); }

// Standard input can be read once: for one input only.
bool reads_standard_input_twice(const std::vector<std::string>& names) {
  // The comparison adds 1 for "-" and 0 for any other name, so the empty name of an option that
  // was not given does not count.
  size_t count = 0;
  for (const std::string& name : names) count += name == "-";
  return count > 1;
}

// Opens every input before comparing -o with them, because the comparison uses the identity of the
// open streams. The output is written last, once the whole catalogue is in memory.
int extract(const Arguments& a, const char* argv0) {
  if (a.files.size() != 1) return usage_error("extract takes one SCRIPT");
  ExtractOptions options;
  options.in_series = a.in_series;
  options.script_name = a.files[0];
  options.created = creation_time();
  if (reads_standard_input_twice({a.files[0], a.translation})) return usage_error("only one input can be '-'");
  const std::string base_name = base_language_name(a.language, argv0);
  LanguagePair languages;
  std::string failed_name;
  bool index_failed;
  bool sizes = true;
  if (!open_language_pair(base_name, &languages, &failed_name, &index_failed)) {
    // Without the default language files the catalogue is still made, only
    // without the entries' sizes; a language file named with -L must open.
    if (index_failed || !a.language.empty() || errno != ENOENT)
      return trouble(index_failed ? "a temporary index for " + failed_name : failed_name);
    // Only ENOENT gets this far, so it is named outright instead of reading errno again.
    std::fprintf(stderr, "textpo: warning: %s: %s: the catalogue is written without the entries' sizes\n",
                 failed_name.c_str(), error_text(ENOENT));
    close_language_files(&languages);
    sizes = false;
  }
  std::FILE* script = open_named(a.files[0]);
  if (script == nullptr) return trouble(a.files[0]);
  if (!a.translation.empty()) {
    options.translation = open_named(a.translation);
    options.translation_name = a.translation;
    if (options.translation == nullptr) return trouble(a.translation);
  }
  // The language files are listed as well as the scripts, so that -o cannot replace one of them
  // either.
  std::vector<KnownFile> inputs = {{a.files[0], id_of(script)},
                                   {base_name, id_of(languages.base.stream)},
                                   {languages.large.path, id_of(languages.large.stream)}};
  if (options.translation != nullptr) inputs.push_back({a.translation, id_of(options.translation)});
  if (output_names_input(a, inputs)) return usage_error("-o names an input file: " + a.output);
  std::string po;
  // A null pair makes extract_po read the entries without measuring them and leave out the comment
  // with each entry's size. It has already told what went wrong on standard error, so the failures
  // here only choose the exit status.
  switch (extract_po(script, options, sizes ? &languages : nullptr, &po, stderr)) {
    case ExtractResult::kExtracted: break;
    case ExtractResult::kNotUtf8: return kExitProblem;
    case ExtractResult::kUnreadable: return kExitTrouble;
  }
  return write_result(a, po);
}

int apply(const Arguments& a) {
  if (a.files.size() != 2) return usage_error("apply takes a PO file and a SCRIPT");
  if (reads_standard_input_twice(a.files)) return usage_error("only one input can be '-'");
  std::FILE* po = open_named(a.files[0]);
  if (po == nullptr) return trouble(a.files[0]);
  std::FILE* script = open_named(a.files[1]);
  if (script == nullptr) return trouble(a.files[1]);
  // This has to come before write_result, which would otherwise replace an input with the result.
  if (output_names_input(a, {{a.files[0], id_of(po)}, {a.files[1], id_of(script)}}))
    return usage_error("-o names an input file: " + a.output);
  ApplyOptions options;
  options.in_series = a.in_series;
  options.untranslated_empty = a.untranslated_empty;
  // A limit of 0 stands for an option that was not given: a number of lines means nothing until a
  // width breaks the text into lines.
  if (a.wrap.lines > 0 && a.wrap.columns == 0) return usage_error("--lines needs --wrap");
  options.wrap = a.wrap;
  options.po_name = a.files[0];
  options.script_name = a.files[1];
  std::string translated;
  ApplyCounts counts;
  switch (apply_po(po, script, options, &translated, &counts, stderr)) {
    case ApplyResult::kApplied: break;
    case ApplyResult::kSyntaxError: return kExitProblem;
    case ApplyResult::kUnreadable: return kExitTrouble;
  }
  // The counts are told only after the script has been written, so a failed write does not also
  // report translations as applied.
  if (int written = write_result(a, translated); written != kExitDone) return written;
  std::fputs(apply_summary(counts, options).c_str(), stderr);
  return kExitDone;
}

// A problem in the options is told before anything else, even beside --help. Help and version come
// before the command is looked at, so they work without one, and --help wins when both are given.
int run(int raw_argc, char** raw_argv) {
  const CommandLine line(raw_argc, raw_argv);  // UTF-8 on every system
  const int argc = line.argc;
  char** const argv = line.argv;
  Arguments a;
  std::string problem = read_arguments(argc, argv, &a);
  if (!problem.empty()) return usage_error(problem);
  if (a.help) std::fputs(kHelp, stdout);
  else if (a.version) print_version("textpo");
  if (a.help || a.version) return end_standard_output("textpo", kExitTrouble);
  // A program can be started with no arguments at all, not even its own name, and argv[0] then
  // names nothing to search beside.
  if (a.command == "extract") return extract(a, argc > 0 ? argv[0] : nullptr);
  if (a.command == "apply") return apply(a);
  return usage_error(a.command.empty() ? "no command: extract or apply" : "unknown command '" + a.command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  prepare_console();
  try {
    return end_messages(run(argc, argv), kExitTrouble);
  } catch (const std::bad_alloc&) {
    // Nothing has been written: the output is made whole in memory first.
    std::fputs("textpo: out of memory: the script or the catalogue is too large to hold\n", stderr);
    return kExitTrouble;
  }
}
