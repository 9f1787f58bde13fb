// textdump: writes a text binary out as a UTF-8 script.
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "cmdline.h"
#include "dump.h"
#include "file_kind.h"
#include "files.h"
#include "langfile.h"
#include "platform.h"
#include "sink.h"

namespace {

constexpr int kExitBaseIndex = 1;   // the base language file's temporary index failed
constexpr int kExitLargeIndex = 2;  // the large language file's temporary index failed
constexpr int kExitInputEnded = 3;  // standard input ended while a question waited
constexpr int kExitWriteFailed = 4; // the output could not be written
constexpr int kExitReadFailed = 5;  // an input (the binary, a language file) could not be read
constexpr int kExitNoMemory = 6;    // the run ran out of memory
constexpr int kExitNotTextBinary = 7;  // the input is no text binary: a script, a PO file, ...

int input_ended(const Console& console) {
  report_input_ended(console);
  return kExitInputEnded;
}

// Opens the language files, asking while one does not open: the L option's
// name, taken from the working folder like every name given, or the default
// one where the program lies. Returns 0, or the exit code of a failure,
// which it has reported.
int open_languages(const DumpOptions& options, const char* argv0, LanguagePair* languages,
                   const Console& console) {
  const std::string base_name = options.has_language_name ? options.language_name : base_language_name("", argv0);
  LanguageFilesResult opened = open_language_files(&base_name, languages, console);
  switch (opened.status) {
    case LanguageFilesResult::kOpened: return 0;
    case LanguageFilesResult::kInputEnded: return input_ended(console);
    case LanguageFilesResult::kReadFailed:
      report_read_failed(console, opened.name, opened.error);
      return kExitReadFailed;
    case LanguageFilesResult::kBaseIndexFailed:
    case LanguageFilesResult::kLargeIndexFailed: break;
  }
  std::fprintf(stderr, "Unable to make a temporary index for \"%s\"\r", opened.name.c_str());
  read_key(console);
  return opened.status == LanguageFilesResult::kBaseIndexFailed ? kExitBaseIndex : kExitLargeIndex;
}

// A file that is no text binary (a script, a PO file, a picture, ...) is
// refused before an output is made. Returns 0, or the exit code of the
// refusal or of a failed read, which it has reported; on a failure every
// file is closed.
int refuse_other_kinds(std::FILE* input, const std::string& input_name, LanguagePair* languages,
                       const Console& console) {
  FileVerdict verdict;
  int code = 0;
  if (!read_file_verdict(input, &verdict)) {
    report_read_failed(console, input_name, errno);
    code = kExitReadFailed;
  } else if (const std::string why = not_a_text_binary(verdict); !why.empty()) {
    std::fprintf(console.err, "\nThe file \"%s\" is not converted: %s.\n", input_name.c_str(), why.c_str());
    code = kExitNotTextBinary;
  }
  if (code != 0) {
    std::fclose(input);
    close_language_files(languages);
  }
  return code;
}

// Transcribes `input` into `output`, closes every file, and tells how it
// went. Returns the exit code.
int transcribe_and_close(std::FILE* input, const std::string& input_name, std::FILE* output,
                         const std::string& output_name, LanguagePair* languages, uint8_t flags,
                         const Console& console) {
  TranscribeResult result;
  {
    Sink sink(output);
    result = transcribe(input, &sink, *languages, &flags, stderr);
  }
  const int read_error = errno;
  close_language_files(languages);
  std::fclose(input);
  if (std::fclose(output) != 0 && result == TranscribeResult::kWritten) result = TranscribeResult::kWriteFailed;
  if (result == TranscribeResult::kReadFailed) {
    report_read_failed(console, input_name, read_error);
    return kExitReadFailed;
  }
  if (result == TranscribeResult::kWriteFailed) {
    report_write_failed(console, output_name);
    return kExitWriteFailed;
  }
  if (!(flags & bit(DumpFlag::kQuiet))) {
    std::printf("\n\nShaznastic!  Your output is in %s", output_name.c_str());
    if (!(flags & bit(DumpFlag::kNoErrors)))
      std::fputs("\nA couple errors occured in there.\nTry revising the script to avoid them.",
                 stdout);
  }
  return 0;
}

// The run, from the command line to the closing lines; *holding names what
// the run holds in memory at each step, for a report of its running out.
int run(int raw_argc, char** raw_argv, const Console& console, const char** holding) {
  *holding = "the command line";
  const CommandLine line(raw_argc, raw_argv);  // UTF-8 on every system
  const int argc = line.argc;
  char** const argv = line.argv;
  DumpOptions options = read_dump_options(argc, argv);
  if (options.help) {
    print_dump_help(stdout, true);
    read_key(console);
    return 0;
  }
  if (options.standard == StandardWord::kHelp) print_dump_help(stdout, false);
  if (options.standard == StandardWord::kVersion) print_version("textdump");
  if (options.standard != StandardWord::kNone) return end_standard_output("textdump", kExitWriteFailed);

  *holding = "the language files";
  LanguagePair languages;
  if (int failed = open_languages(options, argc > 0 ? argv[0] : nullptr, &languages, console); failed != 0)
    return failed;

  *holding = "the file names";
  std::string name = options.input_name;
  std::FILE* input = open_asking(
      &name, "\ntext binary file? ", [](const std::string& n) { return open_input(n); },
      console);
  if (input == nullptr) return input_ended(console);
  const std::string input_name = name;
  if (int refused = refuse_other_kinds(input, input_name, &languages, console); refused != 0) return refused;
  name = replace_ending(name, ".txt");
  const KnownFile read_files[] = {
      {input_name, id_of(input)},
      {languages.base.path, id_of(languages.base.stream)},
      {languages.large.path, id_of(languages.large.stream)}};
  std::FILE* output = open_asking(
      &name, "\noutput filename (.txt)? ",
      [&](const std::string& n) { return open_output(n, "w", read_files, 3); }, console);
  if (output == nullptr) return input_ended(console);

  *holding = "the text binary's entries";
  return transcribe_and_close(input, input_name, output, name, &languages, options.flags, console);
}

}  // namespace

int main(int argc, char** argv) {
  prepare_console();
  Console console;
  const char* holding = "the command line";
  try {
    return run(argc, argv, console, &holding);
  } catch (const std::bad_alloc&) {
    report_out_of_memory(console, holding);
    return kExitNoMemory;
  }
}
