// shrinkwell: condenses a text binary by letting entries share the tails of
// other entries' strings.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "cmdline.h"
#include "condense.h"
#include "console.h"
#include "files.h"
#include "platform.h"

namespace {

// Exit codes are the character codes of letters.
constexpr int kExitHelp = '?';          // 63
// Three paths end with this code: kNoRecords and kNoMemory in run, and a std::bad_alloc that main
// catches.
constexpr int kExitNoMemory = 'A';      // 65
constexpr int kExitNoEntries = 'E';     // 69
constexpr int kExitInputEnded = 'I';    // 73
constexpr int kExitTooFew = 'N';        // 78
constexpr int kExitReadFailed = 'R';    // 82
constexpr int kExitEmpty = 'S';         // 83
constexpr int kExitTableOverrun = 'T';  // 84
constexpr int kExitWriteFailed = 'W';   // 87

struct Options {
  std::string input_name;
  bool has_output = false;
  std::string output_name;
  bool has_log = false;
  std::string log_name;
  uint32_t entry_count = 0;
  bool count_beyond_32_bits = false;            // an E count that no offset table can hold
  uint64_t given_count = 0;                     // such a count, as far as 64 bits hold it
  bool help = false;                            // H or ?: the help, then exit code 63
  StandardWord standard = StandardWord::kNone;  // --help or --version
};

// The E option's count: an integer literal (decimal, hexadecimal after 0x,
// octal after a leading 0, a sign first), read in 64 bits on every system;
// no digits give 0. A negative count wraps round to the very large unsigned
// count that the table check refuses. A count of more than 32 bits sets
// *beyond instead, with *given as much of it as 64 bits hold.
uint32_t read_entry_count(const char* value, bool* beyond, uint64_t* given) {
  *beyond = false;
  const char* digits = value;
  while (std::isspace(static_cast<unsigned char>(*digits))) digits++;
  const bool negative = *digits == '-';
  if (*digits == '-' || *digits == '+') digits++;
  if (!std::isdigit(static_cast<unsigned char>(*digits))) return 0;  // no digits (nor a second sign or a space)
  errno = 0;
  char* end;
  const unsigned long long magnitude = std::strtoull(digits, &end, 0);
  *beyond = errno == ERANGE || magnitude > UINT32_MAX;
  *given = magnitude;
  if (end == digits || *beyond) return 0;
  const uint32_t count = static_cast<uint32_t>(magnitude);
  return negative ? 0u - count : count;
}

Options read_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i++) {
    const char* word = argv[i];
    options.standard = standard_word(word);
    if (options.standard != StandardWord::kNone) return options;
    if (!is_option_word(word)) {
      options.input_name = word;
      continue;
    }
    const char* value = word[1] != '\0' ? word + 2 : word + 1;
    switch (std::toupper(static_cast<unsigned char>(word[1]))) {
      case 'O':
        options.has_output = true;
        options.output_name = value;
        break;
      case 'L':
        options.has_log = true;
        options.log_name = value;
        break;
      case 'E':
        options.entry_count = read_entry_count(value, &options.count_beyond_32_bits, &options.given_count);
        break;
      case 'H':
      case '?':
        options.help = true;
        return options;
      default: break;  // unknown letters and a lone "/" or "-" are ignored
    }
  }
  return options;
}

void print_usage(const char* program_name) {
  std::printf("\n%s %g\t%s", "Shrinkwell", 0.1, "Reduces WF text binaries to minimum size.");
  std::printf("\nusage: %s <filename.ext> [options]", program_name);
  std::fputs("\noptions can be preceeded with either a '-' or '/', upper or lower case", stdout);
  std::fputs("\n\tO<filename.txt>\toptional output filename", stdout);
  std::fputs("\n\tL<filename.txt>\toptional error log filename", stdout);
  std::fputs("\n\tE#\tfile contains # entries", stdout);
  std::fputs("\n\tH or ?\tThis help message\n", stdout);
}

int input_ended() {
  log_problem(stderr, 0, 0, "Standard input ended before a file could be opened.\n");
  log_crash(stderr);
  return kExitInputEnded;
}

// Removes the output only while its name still names the regular file that
// this run opened.
void remove_output(const std::string& name, const FileId& opened) {
  if (kind_of_name(name) != PathKind::kRegular || !names_file(name, opened)) return;
  remove_file(name);
}

// Reopens standard error onto the L option's log file, asking for another
// name while it cannot be opened (or names the input). Returns false when
// the console input ended first.
bool open_log(const Options& options, const Console& console, FileId* log_id) {
  // The input is not open yet, so its id has to come from its name.
  const KnownFile named_input = {options.input_name, id_of_name(options.input_name)};
  std::string name = options.log_name;
  for (;;) {
    // The comparison must come before the open, because "wb" would empty the input at once. A
    // match yields nullptr and so takes the same path as a failed open.
    std::FILE* log = names_one_of(name, &named_input, 1) ? nullptr : open_file(name, "wb");
    if (log != nullptr) {
      bool redirected = redirect_stream(stderr, log);
      *log_id = id_of(log);
      std::fclose(log);
      if (redirected) return true;
    }
    std::printf("\nCouldn't open %s\n\tError log filename? ", name.c_str());
    if (!read_answer(console, &name)) return false;
  }
}

// What the run holds while it condenses, for the output's removal when it
// ends otherwise: closed first, since Windows deletes no open file.
struct Output {
  std::string name;
  FileId id;
  std::FILE* stream = nullptr;  // while open
};

int run(int raw_argc, char** raw_argv, Output* out) {
  const CommandLine line(raw_argc, raw_argv);  // UTF-8 on every system
  const int argc = line.argc;
  char** const argv = line.argv;
  Options options = read_options(argc, argv);
  const std::string program_name = last_path_component(argc > 0 ? argv[0] : "shrinkwell");
  if (options.help) {
    print_usage(program_name.c_str());
    return kExitHelp;
  }
  if (options.standard == StandardWord::kHelp) print_usage(program_name.c_str());
  if (options.standard == StandardWord::kVersion) print_version("shrinkwell");
  if (options.standard != StandardWord::kNone) return end_standard_output("shrinkwell", kExitWriteFailed);
  Console console;

  FileId log_id;
  if (options.has_log && !open_log(options, console, &log_id)) return input_ended();
  if (options.count_beyond_32_bits) {
    log_problem(stderr, options.given_count, UINT32_MAX, "Entry count is more than an offset table can hold.\n");
    log_crash(stderr);
    return kExitTableOverrun;
  }

  std::string input_name = options.input_name;
  std::FILE* input = open_asking(
      &input_name, "\nInput binary filename? ",
      [](const std::string& n) { return open_input(n); }, console);
  if (input == nullptr) return input_ended();

  std::string output_name =
      options.has_output ? options.output_name : replace_ending(input_name, "_slim.bin");
  const KnownFile other_files[] = {{input_name, id_of(input)}, {options.log_name, log_id}};
  std::FILE* output = open_asking(
      &output_name, "\nOutput filename? ",
      [&](const std::string& n) { return open_output(n, "wb+", other_files, options.has_log ? 2 : 1); },
      console);
  if (output == nullptr) return input_ended();
  // Noted without a copy of its name, which could fail to allocate: a run
  // that runs out of memory from here on deletes the output it made.
  out->name.swap(output_name);
  out->id = id_of(output);
  out->stream = output;
  bool remove_flag = true;

  CondenseResult result = condense(input, output, options.entry_count, stderr);
  switch (result) {
    case CondenseResult::kEmpty: return kExitEmpty;
    case CondenseResult::kNoEntries: return kExitNoEntries;
    case CondenseResult::kTableOverrun: return kExitTableOverrun;
    case CondenseResult::kNoRecords: return kExitNoMemory;
    case CondenseResult::kTooFewEntries: return kExitTooFew;
    case CondenseResult::kCondensed: remove_flag = false; break;
    case CondenseResult::kNothingShared:
    case CondenseResult::kWriteFailed:
    case CondenseResult::kNoMemory:
    case CondenseResult::kReadFailed: break;
  }
  std::fclose(input);
  out->stream = nullptr;
  if (std::fclose(output) != 0 && !remove_flag) {
    log_write_failed(stderr);
    result = CondenseResult::kWriteFailed;
    remove_flag = true;
  }
  if (remove_flag) remove_output(out->name, out->id);
  switch (result) {
    case CondenseResult::kWriteFailed: return kExitWriteFailed;
    case CondenseResult::kNoMemory: return kExitNoMemory;
    case CondenseResult::kReadFailed: return kExitReadFailed;
    default: return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  prepare_console();
  Output output;
  try {
    return run(argc, argv, &output);
  } catch (const std::bad_alloc&) {
    log_no_memory(stderr);
    if (output.stream != nullptr) {
      std::fclose(output.stream);
      remove_output(output.name, output.id);
    }
    return kExitNoMemory;
  }
}
