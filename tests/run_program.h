// Runs a built program as a child process with given words, standard input,
// working directory, environment and limits, and collects what it printed.
#pragma once

#include <string>
#include <vector>

struct RunOptions {
  std::string program;             // the file to execute
  std::string argv0;               // the program's own path as it sees it (default: program)
  std::vector<std::string> args;   // the words after argv0
  std::string input;               // bytes on standard input, then its end
  std::string cwd;                 // working directory of the child (default: unchanged)
  std::vector<std::string> env;    // extra NAME=value settings
  int timeout_seconds = 30;        // the child is killed after this
  // Limits. On Windows, where the system has no such limits, the file size
  // and address space limits go to the programs of the test build through
  // their environment instead (see common/platform.h); the open files
  // limit has no stand-in there.
  long file_size_limit = -1;       // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored; -1: none
  long open_files_limit = -1;      // RLIMIT_NOFILE; -1: unchanged
  long address_space_limit = -1;   // RLIMIT_AS in bytes; -1: unchanged
  bool file_size_signal = false;   // with a file size limit, SIGXFSZ left to end the child (POSIX)
  bool nonblocking_stdout = false; // the child's standard output a non-blocking pipe (POSIX)
  std::string stdout_path;         // the child's standard output this file instead (POSIX)
  std::vector<int> closed_streams; // standard streams (0, 1, 2) that the child starts without
};

struct RunResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int exit_code = -1;  // 0..255, or -1 when the child did not exit normally
  bool timed_out = false;
};

RunResult run_program(const RunOptions& options);
