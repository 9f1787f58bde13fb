// The console of a run: where questions and progress go, where problems go,
// and where answers come from. Tools use stdin/stdout/stderr; tests and fuzz
// targets can hand in other streams.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

struct Console {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// Reads one line of console input into *line, without its line feed (and
// the CR before one).
// Returns false when the input had ended before any character was read.
bool read_answer(const Console& console, std::string* line);

// Tries open(*name); while it fails, writes `question` to console.out and
// reads a new name. Returns the open file, or nullptr when the console input
// ended before one opened.
std::FILE* open_asking(std::string* name, const char* question,
                       const std::function<std::FILE*(const std::string&)>& open,
                       const Console& console);

// Waits for one character of console input (a pause). Returns it, or EOF
// when the input has ended; either way the caller goes on.
int read_key(const Console& console);

// Tells on console.err that the output file `name` could not be written.
void report_write_failed(const Console& console, const std::string& name);

// Tells on console.err that the file `name` could not be read to its end,
// for the errno `error`.
void report_read_failed(const Console& console, const std::string& name, int error);

// Tells on console.err that the run ran out of memory while it held `what`.
void report_out_of_memory(const Console& console, const char* what);

// Tells on console.err that the console input ended while a question still
// waited for a file name; textpack and textdump then end the run.
void report_input_ended(const Console& console);
