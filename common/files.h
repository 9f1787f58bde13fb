// File names, the guard against writing over an input, and the whole-file
// output that the programs share.
#pragma once

#include <cstdio>
#include <string>

#include "platform.h"

// The text of an errno value, or of one of the platform layer's own
// failures (kErrorNoWriter, ...), for a message.
const char* error_text(int error);

// True when `name` exists and is the file that `id` describes.
bool names_file(const std::string& name, const FileId& id);

// A file that a run reads: the name it was opened under, and its identity
// (unknown where it could not be told).
struct KnownFile {
  std::string name;
  FileId id;
};

// True when `name` may be one of `files`: it spells the same path
// (same_path), or it is the same file; also when that cannot be told because
// `name` exists but its identity cannot be read. An output that may be an
// input is refused.
bool names_one_of(const std::string& name, const KnownFile* files, size_t count);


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

// Where a data file of the programs (a default language file) lies: beside
// the program's own file (executable_path; `argv0` where the system does not
// tell it), or, for an installed program, in the data folder that the
// install puts beside the programs' folder (PREFIX/share/wrenfall-text-tools
// for PREFIX/bin). The first of the two that exists, written with the
// system's separators; the one beside the program when neither does, and
// the bare `name` when the program's folder is not known.
std::string program_data_file(const std::string& name, const char* argv0);

// Creates or empties `name` for writing with fopen's `mode`. A name that
// may name one of `inputs` (names_one_of) is refused, so that no run writes
// over a file that it reads. Returns nullptr on failure.
std::FILE* open_output(const std::string& name, const char* mode, const KnownFile* inputs,
                       size_t input_count);

// Writes `bytes` to `name`. A regular file or a new name is written through
// a temporary file in the same directory as its target (symbolic links
// followed), which takes the old file's permissions and is renamed over it
// only once it is complete, so that a failure never leaves half a file and
// a signal leaves no temporary one. A device or a named pipe is written
// through, in place. Returns false, with errno set, on failure.
bool write_whole_file(const std::string& name, const std::string& bytes);

// The companion programs' output: standard output where `name` is empty or
// "-" (written whole, a full pipe waited for), else the file `name`, through
// write_whole_file. Returns false, with errno set, on failure.
inline bool is_standard_output(const std::string& name) { return name.empty() || name == "-"; }
bool write_output(const std::string& name, const std::string& bytes);

