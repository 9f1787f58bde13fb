// Runs a built tool as if it lay in a scratch folder and were started there:
// it finds the language files written beside it, and every name given is
// taken from there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "scratch.h"
#include "version.h"  // the version that every program reports

// What differs between the systems in what the tools print and return:
// exit(-1) ends a process with 255 on POSIX and with -1 on Windows, and
// shrinkwell names itself by its own path's last part.
#ifdef _WIN32
constexpr int kExitMinusOne = -1;
constexpr const char* kShrinkwellName = "shrinkwell.exe";
#else
constexpr int kExitMinusOne = 255;
constexpr const char* kShrinkwellName = "shrinkwell";
#endif

// The environment of a run whose temporary files cannot be made (their
// folder does not exist), and of one that can make only one.
inline std::vector<std::string> no_temporary_folder(const std::string& dir) {
#ifdef _WIN32
  return {"TMP=" + dir + "\\no-such-folder", "TEMP=" + dir + "\\no-such-folder"};
#else
  return {"TMPDIR=" + dir + "/no-such-folder"};
#endif
}

// A folder's full path as the system itself writes it: on Windows with the
// drive letter and backslashes, on POSIX with symbolic links resolved.
inline std::string system_form(const std::string& dir) {
#ifdef _WIN32
  std::u8string name = std::filesystem::absolute(dir).make_preferred().u8string();
#else
  std::u8string name = std::filesystem::canonical(dir).u8string();
#endif
  return std::string(name.begin(), name.end());
}

// The programs look for their language files beside their own file, as the
// system records it, whatever argv[0] says: they run from a link to them in
// the folder, started there.
inline RunOptions tool_in(const std::string& dir, const std::string& program) {
  RunOptions options;
  const std::string name = program.substr(program.rfind('/') + 1);
  options.program = place_program(dir, program);
  options.argv0 = dir + "/" + name;
  options.cwd = dir;
  return options;
}

inline RunResult run_tool(const std::string& dir, const std::string& program,
                          const std::vector<std::string>& args, const std::string& input = "") {
  RunOptions options = tool_in(dir, program);
  options.args = args;
  options.input = input;
  return run_program(options);
}

// A real directory at the top of the file system whose name starts with
// `letter`, through which any absolute path can be spelled ("/srv/../x"), so
// that a file name's second character is that letter. Empty when none.
std::string top_directory_starting_with(char letter);

// The language files of the program tests: base glyphs 0..3 are あ, い, 日月
// (two characters on one line) and an empty line; large glyphs 0..1 are 剣
// and 盾.
void write_test_language_files(const std::string& dir);
