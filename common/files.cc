#include "files.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "file_kind.h"
#include "platform.h"

bool names_file(const std::string& name, const FileId& id) {
  FileId named = id_of_name(name);
  // Two unknown identities do not match: both must be known before volume and index count.
  return id.known && named.known && named.volume == id.volume && named.index == id.index;
}

bool names_one_of(const std::string& name, const KnownFile* files, size_t count) {
  std::vector<FileId> ids(count);
  bool known_ids = false;
  for (size_t i = 0; i < count; i++) {
    if (same_path(files[i].name, name)) return true;  // also where an identity cannot be told
    // Where the open file did not tell its identity, its name may: another
    // name of it (a hard link) is no other file.
    ids[i] = files[i].id.known ? files[i].id : id_of_name(files[i].name);
    known_ids = known_ids || ids[i].known;
  }
  if (!known_ids) return false;
  // The name's identity, read once: each read could fail on its own.
  const FileId named = id_of_name(name);
  if (!named.known) return kind_of_name(name) != PathKind::kMissing;  // there, but not to be told
  for (const FileId& id : ids)
    if (id.known && id.volume == named.volume && id.index == named.index) return true;
  return false;
}

std::string replace_ending(const std::string& name, const std::string& ending) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name + ending;
  return name.substr(0, dot) + ending;
}

std::string program_directory(const char* program_path) {
  // As POSIX dirname, with a Windows drive ("C:") kept in front.
  if (program_path == nullptr) return ".";
  std::string path = program_path;
  size_t drive = drive_prefix_length(path);
  std::string front = path.substr(0, drive);
  std::string rest = path.substr(drive);
  size_t end = rest.size();
  while (end > 0 && is_path_separator(rest[end - 1])) end--;
  if (end == 0) return front + (rest.empty() ? "." : rest.substr(0, 1));  // "" or only separators
  // For "a//b", `last` goes from 4 to 3, the start of "b", and then over both separators to 1,
  // which leaves "a".
  size_t last = end;
  while (last > 0 && !is_path_separator(rest[last - 1])) last--;
  if (last == 0) return front + ".";  // a bare name
  while (last > 0 && is_path_separator(rest[last - 1])) last--;
  if (last == 0) return front + rest.substr(0, 1);  // in the root
  return front + rest.substr(0, last);
}

std::string last_path_component(const char* path) {
  std::string rest = path == nullptr ? "" : path;
  rest = rest.substr(drive_prefix_length(rest));
  size_t end = rest.size();
  while (end > 0 && is_path_separator(rest[end - 1])) end--;
  if (end == 0) return rest.empty() ? "." : rest.substr(0, 1);
  size_t start = end;
  while (start > 0 && !is_path_separator(rest[start - 1])) start--;
  return rest.substr(start, end - start);
}

// The installed data folder, relative to the programs' folder, with "/"
// between its parts; CMake gives it from the install layout.
#ifndef WRENFALL_INSTALLED_DATA
#define WRENFALL_INSTALLED_DATA "../share/wrenfall-text-tools"
#endif

// `folder` followed by the parts of `relative` ("/" between them), each ".."
// taking the folder's own folder instead.
static std::string descend(std::string folder, const std::string& relative) {
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    if (part == "..") {
      folder = program_directory(folder.c_str());
    } else if (!part.empty() && part != ".") {
      if (!is_path_separator(folder.back())) folder += kPathSeparator;
      folder += part;
    }
    start = end + 1;
  }
  return folder;
}

std::string program_data_file(const std::string& name, const char* argv0) {
  const std::string program = executable_path(argv0);
  const std::string folder = program_directory(program.c_str());
  if (folder == ".") return name;
  const std::string beside = descend(folder, name);
  if (kind_of_name(beside) != PathKind::kMissing) return beside;
  const std::string installed = descend(descend(folder, WRENFALL_INSTALLED_DATA), name);
  if (kind_of_name(installed) != PathKind::kMissing) return installed;
  return beside;
}

std::FILE* open_output(const std::string& name, const char* mode, const KnownFile* inputs,
                       size_t input_count) {
  if (names_one_of(name, inputs, input_count)) return nullptr;
  return open_file(name, mode);
}

// Writes all of `bytes` to `file` and closes it; false, errno set, when
// any of it failed.
static bool write_and_close(std::FILE* file, const std::string& bytes) {
  bool written = write_all(file, bytes.data(), bytes.size());
  int error = errno;
  // Closing can write the last buffered bytes, so its failure counts too and leaves its own errno.
  // After a good close the errno of the write is put back.
  if (std::fclose(file) != 0) return false;
  errno = error;
  return written;
}

bool write_whole_file(const std::string& name, const std::string& bytes) {
  if (kind_of_name(name) == PathKind::kOther) {
    std::FILE* file = open_in_place(name);
    return file != nullptr && write_and_close(file, bytes);
  }
  const std::string target = real_name(name);
  std::string temp;
  std::FILE* file = create_file_beside(target, &temp);
  if (file == nullptr) return false;
  bool written = false;
  int error = 0;
  try {  // nothing may end the run between here and the rename but a signal, which removes the file
    written = write_and_close(file, bytes) && replace_file(temp, target);
    error = errno;
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  if (!written) remove_file(temp);
  forget_on_signal();
  errno = error;
  return written;
}

const char* error_text(int error) {
  switch (error) {
    case kErrorNoWriter: return "a pipe that gave no bytes: no program writes to it";
    case kErrorNoReader: return "a named pipe that no program reads from";
    case kErrorInUse: return "the file is in use by another program";
    default: break;
  }
  if (const char* refused = not_a_language_file_text(error)) return refused;
  return std::strerror(error);
}

bool write_output(const std::string& name, const std::string& bytes) {
  // What stdio still holds goes out first; if that fails, nothing of `bytes` is written.
  if (is_standard_output(name)) return std::fflush(stdout) == 0 && write_all(stdout, bytes.data(), bytes.size());
  return write_whole_file(name, bytes);
}
