// textdump: writes a text binary out as a UTF-8 script.
#include <cstdio>
#include <string>

#include "dump.h"
#include "files.h"
#include "langfile.h"
#include "platform.h"
#include "sink.h"

namespace {

constexpr int kExitBaseIndex = 1;   // the base language file's temporary index failed
constexpr int kExitLargeIndex = 2;  // the large language file's temporary index failed
constexpr int kExitInputEnded = 3;  // standard input ended while a question waited
constexpr int kExitWriteFailed = 4; // the output could not be written

int input_ended(const Console& console) {
  report_input_ended(console);
  return kExitInputEnded;
}

}  // namespace

int main(int raw_argc, char** raw_argv) {
  prepare_console();
  const CommandLine line(raw_argc, raw_argv);  // UTF-8 on every system
  const int argc = line.argc;
  char** const argv = line.argv;
  Console console;
  DumpOptions options = read_dump_options(argc, argv);
  if (options.help) {
    print_dump_help(stdout);
    read_key(console);
    return 0;
  }
  change_to_program_directory(argc > 0 ? argv[0] : nullptr);

  LanguageFile base, large;
  LanguageFilesResult languages = open_language_files(
      options.has_language_name ? &options.language_name : nullptr, &base, &large, console);
  if (languages.status == LanguageFilesResult::kInputEnded) return input_ended(console);
  if (languages.status != LanguageFilesResult::kOpened) {
    std::fprintf(stderr, "Unable to make a temporary index for \"%s\"\r", languages.name.c_str());
    read_key(console);
    return languages.status == LanguageFilesResult::kBaseIndexFailed ? kExitBaseIndex
                                                                     : kExitLargeIndex;
  }

  std::string name = options.input_name;
  std::FILE* input = open_asking(
      &name, "\ntext binary file? ", [](const std::string& n) { return open_for_reading(n, "rb"); },
      console);
  if (input == nullptr) return input_ended(console);

  name = replace_ending(name, ".txt");
  const FileId read_files[] = {id_of(input), id_of(base.stream), id_of(large.stream)};
  std::FILE* output = open_asking(
      &name, "\noutput filename (.txt)? ",
      [&](const std::string& n) { return open_output(n, "w", read_files, 3); }, console);
  if (output == nullptr) return input_ended(console);

  uint8_t flags = options.flags;
  bool written;
  {
    Sink sink(output);
    written = transcribe(input, &sink, base, large, &flags, stderr);
  }
  close_language_file(&base);
  close_language_file(&large);
  std::fclose(input);
  if (std::fclose(output) != 0) written = false;
  if (!written) {
    report_write_failed(console, name);
    return kExitWriteFailed;
  }
  if (!(flags & kQuiet)) {
    std::printf("\n\nShaznastic!  Your output is in %s", name.c_str());
    if (!(flags & kNoErrors))
      std::fputs("\nA couple errors occured in there.\nTry revising the script to avoid them.",
                 stdout);
  }
  return 0;
}
