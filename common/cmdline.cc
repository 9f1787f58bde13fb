/*
 * Tells options from file names by a word's first character, looking at the file system just for
 * longer words that begin with "/", and turns the state of standard output or standard error into
 * an exit status.
 */
#include "cmdline.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files.h"
#include "platform.h"
#include "version.h"

bool is_option_word(const char* word) {
  if (word[0] == '-') return true;
  if (word[0] != '/') return false;
  if (word[1] == '\0') return true;  // a lone "/" is an option, and ignored
  PathKind kind = kind_of_name(word);
  bool existing_file = kind != PathKind::kMissing && kind != PathKind::kDirectory;
  return !existing_file;
}

StandardWord standard_word(const char* word) {
  if (std::strcmp(word, "--help") == 0) return StandardWord::kHelp;
  if (std::strcmp(word, "--version") == 0) return StandardWord::kVersion;
  return StandardWord::kNone;
}

void print_version(const char* program) { std::printf("%s %s\n", program, kToolsVersion); }

int end_standard_output(const char* program, int failure) {
  // The flush comes first because buffered output may fail only when it is handed on; ferror then
  // catches a write that failed earlier.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, error_text(errno));
  return failure;
}

int end_messages(int status, int failure) {
  if (!std::ferror(stderr)) return status;  // unbuffered: each write has told
  return failure;
}
