// textcheck: tells whether scripts will compile cleanly with textpack, and
// what they will take packed and condensed. It changes no file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "check.h"
#include "cmdline.h"
#include "file_kind.h"
#include "files.h"
#include "langfile.h"
#include "options.h"
#include "platform.h"

namespace {

// The larger status is the graver one; run relies on this order of meaning when several scripts
// end differently.
constexpr int kExitClean = 0;
constexpr int kExitProblems = 1;  // errors in a script, or over the budget
constexpr int kExitTrouble = 2;   // usage, or a file that cannot be read

const char kHelp[] =
    "Usage: textcheck [OPTION]... SCRIPT...\n"
    "Check that each SCRIPT compiles cleanly with textpack, and tell what it takes.\n"
    "\n"
    "  -n, --in-series        read the script as textpack -N does: entries in series\n"
    "  -L, --language=FILE    the base language file (default: japanese.txt beside\n"
    "                         the program); the large one's name is made from it\n"
    "  -s, --sizes            one line per entry with the bytes it takes\n"
    "      --original=BINARY  compare the entries' sizes with the game's text binary\n"
    "      --budget=BYTES     fail when the packed file takes more than BYTES\n"
    "      --condensed        apply the budget to the size after tail sharing\n"
    "      --max-columns=N    warn for a displayed line of more than N characters\n"
    "      --max-lines=N      warn for an entry of more than N displayed lines\n"
    "  -q, --quiet            only the errors and the summary lines\n"
    "      --format=FORMAT    text (the default), or json: a SARIF 2.1.0 log\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Each problem is reported as SCRIPT:LINE:COLUMN: error: MESSAGE (or warning,\n"
    "or note), and each script ends with the line\n"
    "  SCRIPT: E entries, P bytes packed, C bytes condensed, X errors, W warnings\n"
    "Exit status: 0 when no error was found, 1 when one was (or a budget was\n"
    "passed), 2 for a usage error or a file that cannot be read.\n";

// What the command line asks for, before a file is opened: original_name is filled in while the
// words are read, and run sets the stream that belongs to it later.
struct Arguments {
  CheckOptions check;
  std::string language_name;  // empty: beside the program
  std::vector<std::string> scripts;
  bool help = false, version = false;
};

// Returns the status as well as printing, so that a caller can end with a single return statement.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "textcheck: %s\nTry 'textcheck --help' for more information.\n",
               message.c_str());
  return kExitTrouble;
}

// The long options without a short form.
enum LongOnly { kOriginal = 256, kBudget, kCondensed, kMaxColumns, kMaxLines, kVersion, kFormat };

const struct option kLongOptions[] = {
    {"in-series", no_argument, nullptr, 'n'},
    {"language", required_argument, nullptr, 'L'},
    {"sizes", no_argument, nullptr, 's'},
    {"original", required_argument, nullptr, kOriginal},
    {"budget", required_argument, nullptr, kBudget},
    {"condensed", no_argument, nullptr, kCondensed},
    {"max-columns", required_argument, nullptr, kMaxColumns},
    {"max-lines", required_argument, nullptr, kMaxLines},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"format", required_argument, nullptr, kFormat},
    {nullptr, 0, nullptr, 0},
};

// Sets the option `val`; returns an empty string, or what is wrong with its
// value.
std::string take_option(int val, const char* value, Arguments* a) {
  uint64_t number = 0;
  switch (val) {
    case 'n': a->check.in_series = true; break;
    case 'L': a->language_name = value; break;
    case 's': a->check.sizes = true; break;
    case 'q': a->check.quiet = true; break;
    case 'h': a->help = true; break;
    case kVersion: a->version = true; break;
    case kFormat:
      if (std::strcmp(value, "text") == 0) a->check.format = ReportFormat::kText;
      else if (std::strcmp(value, "json") == 0) a->check.format = ReportFormat::kJson;
      else return "option '--format' takes text or json";
      break;
    case kOriginal: a->check.original_name = value; break;
    case kCondensed: a->check.budget_condensed = true; break;
    case kBudget:
      if (!read_decimal(value, &number)) return "option '--budget' needs a number of bytes";
      a->check.has_budget = true;
      a->check.budget = number;
      break;
    case kMaxColumns:
      if (!read_decimal(value, &number) || number == 0 || number > UINT32_MAX)
        return "option '--max-columns' needs a number from 1";
      a->check.max_columns = static_cast<uint32_t>(number);
      break;
    case kMaxLines:
      if (!read_decimal(value, &number) || number == 0 || number > UINT32_MAX)
        return "option '--max-lines' needs a number from 1";
      a->check.max_lines = static_cast<uint32_t>(number);
      break;
  }
  return "";
}

// Reads the words after the program's name. Returns an empty string, or
// what is wrong.
std::string read_arguments(int argc, char** argv, Arguments* a) {
  // In the short options, the colon after L says that it takes a value. The long table must agree
  // with this string, or the two forms of an option would behave differently.
  OptionWords words = read_option_words(argc, argv, "nL:sqh", kLongOptions,
                                        [a](int val, const char* value) { return take_option(val, value, a); });
  a->scripts = words.operands;
  return words.problem;
}

// Takes the reason from errno, so errno must still hold the failed call's value when this is
// called. The status it returns suits both a return and an assignment.
int cannot_read(const std::string& name) {
  std::fprintf(stderr, "textcheck: %s: %s\n", name.c_str(), error_text(errno));
  return kExitTrouble;
}

// A report that did not reach standard output whole (a full disk, a closed
// or non-blocking pipe that refused it) fails the run.
bool report_written() {
  // The flush comes first because buffered text may meet its error only then. ferror is still
  // needed: an earlier write may have failed although the last flush succeeds.
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// Opens the language files; a failure is told on standard error, and with
// --format=json in the report too.
bool open_languages(const std::string& base_name, bool json, LanguagePair* languages) {
  std::string name;
  bool index_failed;
  if (open_language_pair(base_name, languages, &name, &index_failed)) return true;
  const int error = errno;
  if (index_failed)
    std::fprintf(stderr, "textcheck: cannot make a temporary index for %s: %s\n", name.c_str(),
                 error_text(error));
  else
    cannot_read(name);
  if (json && !index_failed) {
    begin_json_report(stdout);
    write_json_unusable_file(stdout, name, error_text(error),
                             is_not_language_file_error(error) ? file_kind_name(kind_of_error(error)) : nullptr);
    end_json_report(stdout);
    report_written();
  }
  return false;
}

// Tells why a script's check could not be finished; status 2.
int check_failed(CheckResult result, const std::string& script, const std::string& original) {
  // An unreadable script does not come here, since run deals with it and goes on to the next one.
  // That leaves kNoTempFile for the default branch.
  switch (result) {
    case CheckResult::kOriginalUnreadable: return cannot_read(original);
    case CheckResult::kNoCondensedSize:
      std::fprintf(stderr, "textcheck: %s: cannot tell the condensed size: %s\n", script.c_str(),
                   error_text(errno));
      return kExitTrouble;
    default:
      std::fprintf(stderr, "textcheck: cannot make a temporary file: %s\n", error_text(errno));
      return kExitTrouble;
  }
}


// Checks each script in turn. Returns the exit status: a script that cannot
// be read makes it 2, and the others are checked; a check that cannot be
// finished ends the run.
int check_scripts(const Arguments& a, const LanguagePair& languages, std::string* checking) {
  size_t runs = 0;  // of the report for machines
  int status = kExitClean;
  for (const std::string& name : a.scripts) {
    *checking = name;
    std::FILE* script = open_input(name);
    if (script == nullptr) {
      status = cannot_read(name);
      continue;
    }
    if (a.check.format == ReportFormat::kJson && runs++ > 0) write_json_run_separator(stdout);
    CheckCounts counts;
    CheckResult checked = check_script(script, name, a.check, languages, stdout, &counts);
    std::fclose(script);
    if (checked == CheckResult::kScriptUnreadable) {  // as a script that does not open: the others are checked
      status = cannot_read(name);
      continue;
    }
    if (checked != CheckResult::kChecked) return check_failed(checked, name, a.check.original_name);
    if (counts.errors > 0 && status == kExitClean) status = kExitProblems;
  }
  return status;
}

int run(int raw_argc, char** raw_argv, std::string* checking) {
  const CommandLine line(raw_argc, raw_argv);  // UTF-8 on every system
  const int argc = line.argc;
  char** const argv = line.argv;
  Arguments a;
  std::string problem = read_arguments(argc, argv, &a);
  if (!problem.empty()) return usage_error(problem);
  if (a.help) std::fputs(kHelp, stdout);
  else if (a.version) print_version("textcheck");
  if (a.help || a.version) return end_standard_output("textcheck", kExitTrouble);
  if (a.scripts.empty()) return usage_error("no script named");

  const std::string base_name = base_language_name(a.language_name, argc > 0 ? argv[0] : nullptr);
  LanguagePair languages;
  if (!open_languages(base_name, a.check.format == ReportFormat::kJson, &languages)) return kExitTrouble;
  if (!a.check.original_name.empty()) {
    a.check.original = open_input(a.check.original_name);
    if (a.check.original == nullptr) return cannot_read(a.check.original_name);
  }

  const bool json = a.check.format == ReportFormat::kJson;
  if (json) begin_json_report(stdout);
  const int status = check_scripts(a, languages, checking);
  if (json) end_json_report(stdout);
  if (!report_written()) {
    std::fprintf(stderr, "textcheck: cannot write the report: %s\n", error_text(errno));
    return kExitTrouble;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  prepare_console();
  std::string checking;
  try {
    return end_messages(run(argc, argv, &checking), kExitTrouble);
  } catch (const std::bad_alloc&) {
    if (checking.empty())
      std::fputs("textcheck: out of memory\n", stderr);
    else
      std::fprintf(stderr, "textcheck: %s: out of memory while checking it\n", checking.c_str());
    return kExitTrouble;
  }
}
