// File names and opening rules that all three tools share.
#pragma once

#include <cstdio>
#include <string>

#include "platform.h"

// True when `name` exists and is the file that `id` describes.
bool names_file(const std::string& name, const FileId& id);

// Opens an existing file for reading ("rb" or "r"). A directory counts as a
// file that cannot be opened (errno EISDIR). Returns nullptr on failure,
// with errno telling why.
std::FILE* open_for_reading(const std::string& name, const char* mode);

// The name with everything from its last "." replaced by `ending`, or with
// `ending` appended when it holds no ".". The last "." of the whole name
// counts, also when it lies in a directory part.
std::string replace_ending(const std::string& name, const std::string& ending);

// The directory part of `program_path`, as POSIX dirname gives it (on
// Windows a backslash separates too, and a drive letter stays in front).
std::string program_directory(const char* program_path);

// The last part of `path`, as POSIX basename gives it (on Windows a
// backslash separates too).
std::string last_path_component(const char* path);

// Changes the working directory to program_directory(program_path). A
// failure is ignored.
void change_to_program_directory(const char* program_path);

// Creates or empties `name` for writing with fopen's `mode`. A name that
// names one of the files in `inputs` (the same identity) is refused,
// so that no run writes over a file that it reads. Returns nullptr on failure.
std::FILE* open_output(const std::string& name, const char* mode, const FileId* inputs,
                       size_t input_count);

// Writes `bytes` to `name` through a temporary file in the same directory,
// which is renamed over `name` only once it is complete, so that a failure
// never leaves half a file. Returns false, with errno set, on failure.
bool write_whole_file(const std::string& name, const std::string& bytes);

