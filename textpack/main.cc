// textpack: compiles a UTF-8 script into a text binary.
#include <cstdio>
#include <string>

#include "files.h"
#include "langfile.h"
#include "pack.h"
#include "platform.h"
#include "sink.h"

namespace {

constexpr int kExitFailure = 1;  // no BOM and no Y, a question left at the end of input,
                                 // an unaddressable line number, a failed write

int input_ended(const Console& console) {
  report_input_ended(console);
  return kExitFailure;
}

}  // namespace

int main(int raw_argc, char** raw_argv) {
  prepare_console();
  const CommandLine line(raw_argc, raw_argv);  // UTF-8 on every system
  const int argc = line.argc;
  char** const argv = line.argv;
  Console console;
  PackOptions options = read_pack_options(argc, argv);
  if (options.help) {
    print_pack_help(stdout);
    read_key(console);
    return 0;
  }
  change_to_program_directory(argc > 0 ? argv[0] : nullptr);

  LanguageFile base, large;
  LanguageFilesResult languages = open_language_files(
      options.has_language_name ? &options.language_name : nullptr, &base, &large, console);
  if (languages.status == LanguageFilesResult::kInputEnded) return input_ended(console);
  if (languages.status != LanguageFilesResult::kOpened)
    report_problem(-1, ProblemMode::kEnd, console);

  std::string name = options.script_name;
  std::FILE* script = open_asking(
      &name, "\nUTF-8 text file? ", [](const std::string& n) { return open_for_reading(n, "rb"); },
      console);
  if (script == nullptr) return input_ended(console);

  name = replace_ending(name, ".bin");
  const FileId read_files[] = {id_of(script), id_of(base.stream), id_of(large.stream)};
  std::FILE* output = open_asking(
      &name, "\noutput binary? ",
      [&](const std::string& n) { return open_output(n, "wb+", read_files, 3); }, console);
  if (output == nullptr) return input_ended(console);

  uint8_t flags = options.flags;
  PackResult result;
  {
    Sink sink(output);
    result = compile_script(script, &sink, &flags, base, large, console);
  }
  if (std::fclose(output) != 0 && result == PackResult::kCompiled) result = PackResult::kWriteFailed;
  std::fclose(script);
  close_language_file(&large);
  close_language_file(&base);
  if (result == PackResult::kWriteFailed)
    report_write_failed(console, name);
  return result == PackResult::kCompiled ? 0 : kExitFailure;
}
