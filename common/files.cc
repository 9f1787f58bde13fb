#include "files.h"

#include <cerrno>

bool names_file(const std::string& name, const FileId& id) {
  FileId named = id_of_name(name);
  return id.known && named.known && named.volume == id.volume && named.index == id.index;
}

std::FILE* open_for_reading(const std::string& name, const char* mode) {
  std::FILE* file = open_file(name, mode);
  if (file == nullptr) return nullptr;
  if (is_directory(file)) {
    std::fclose(file);
    errno = EISDIR;
    return nullptr;
  }
  return file;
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

void change_to_program_directory(const char* program_path) {
  if (program_path == nullptr) return;
  if (!change_directory(program_directory(program_path))) {
    // The run goes on in the directory it was started in.
  }
}

std::FILE* open_output(const std::string& name, const char* mode, const FileId* inputs,
                       size_t input_count) {
  for (size_t i = 0; i < input_count; i++)
    if (names_file(name, inputs[i])) return nullptr;
  return open_file(name, mode);
}

bool write_whole_file(const std::string& name, const std::string& bytes) {
  std::string temp;
  std::FILE* file = create_file_beside(name, &temp);
  if (file == nullptr) return false;
  bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0) written = false;
  if (written && replace_file(temp, name)) return true;
  int error = errno;
  remove_file(temp);
  errno = error;
  return false;
}
