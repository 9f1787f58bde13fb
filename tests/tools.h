// Runs a built tool as if it lay in a scratch folder: its own path (argv[0])
// names the folder, so the tool changes there and finds the language files
// written beside it.
#pragma once

#include <string>
#include <vector>

#include "run_program.h"
#include "scratch.h"

inline RunOptions tool_in(const std::string& dir, const std::string& program) {
  RunOptions options;
  options.program = program;
  options.argv0 = dir + "/" + program.substr(program.rfind('/') + 1);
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
