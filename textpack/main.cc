// textpack: compiles a UTF-8 script into a text binary.
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "cmdline.h"
#include "files.h"
#include "langfile.h"
#include "pack.h"
#include "platform.h"
#include "sink.h"

namespace {

constexpr int kExitFailure = 1;  // no BOM and no Y, a question left at the end of input,
                                 // an unaddressable line number, a failed write or read,
                                 // no memory
constexpr int kExitNoIndex = -1;  // a language file's temporary index cannot be made

int input_ended(const Console& console) {
  report_input_ended(console);
  return kExitFailure;
}

// The run, from the command line to the last line; *holding names what the
// run holds in memory at each step, for a report of its running out.
int run(int raw_argc, char** raw_argv, const Console& console, const char** holding) {
  const CommandLine line(raw_argc, raw_argv);  // UTF-8 on every system
  const int argc = line.argc;
  char** const argv = line.argv;
  PackOptions options = read_pack_options(argc, argv);
  if (options.help) {
    print_pack_help(stdout, true);
    read_key(console);
    return 0;
  }
  if (options.standard == StandardWord::kHelp) print_pack_help(stdout, false);
  if (options.standard == StandardWord::kVersion) print_version("textpack");
  if (options.standard != StandardWord::kNone) return end_standard_output("textpack", kExitFailure);

  // Every name given is taken from the working folder; only the default
  // language files are looked for where the program lies.
  *holding = "the language files";
  const std::string base_name =
      options.has_language_name ? options.language_name : base_language_name("", argc > 0 ? argv[0] : nullptr);
  LanguagePair languages;
  LanguageFilesResult opened = open_language_files(&base_name, &languages, console);
  if (opened.status == LanguageFilesResult::kInputEnded) return input_ended(console);
  if (opened.status == LanguageFilesResult::kReadFailed) {
    report_read_failed(console, opened.name, opened.error);
    return kExitFailure;
  }
  if (opened.status != LanguageFilesResult::kOpened) {
    report_problem(ProblemCode::kNoIndex, ProblemMode::kEnd, console);
    return kExitNoIndex;
  }

  *holding = "the file names";
  std::string name = options.script_name;
  std::FILE* script = open_asking(
      &name, "\nUTF-8 text file? ", [](const std::string& n) { return open_input(n); },
      console);
  if (script == nullptr) return input_ended(console);
  if (EncodingCheck encoding = check_script_encoding(script, name, console); encoding != EncodingCheck::kReadable) {
    if (encoding == EncodingCheck::kReadFailed) report_read_failed(console, name, errno);
    std::fclose(script);
    close_language_files(&languages);
    return kExitFailure;
  }

  const std::string script_name = name;
  name = replace_ending(name, ".bin");
  const KnownFile read_files[] = {
      {script_name, id_of(script)},
      {languages.base.path, id_of(languages.base.stream)},
      {languages.large.path, id_of(languages.large.stream)}};
  std::FILE* output = open_asking(
      &name, "\noutput binary? ",
      [&](const std::string& n) { return open_output(n, "wb+", read_files, 3); }, console);
  if (output == nullptr) return input_ended(console);

  *holding = "the script's lines";
  uint8_t flags = options.flags;
  PackResult result;
  {
    Sink sink(output);
    result = compile_script(script, &sink, &flags, languages, console);
  }
  const int read_error = errno;
  if (std::fclose(output) != 0 && result == PackResult::kCompiled) result = PackResult::kWriteFailed;
  std::fclose(script);
  close_language_files(&languages);
  if (result == PackResult::kWriteFailed) report_write_failed(console, name);
  if (result == PackResult::kReadFailed) report_read_failed(console, script_name, read_error);
  return result == PackResult::kCompiled ? 0 : kExitFailure;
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
    return kExitFailure;
  }
}
