#include "files.h"

#include <libgen.h>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include <vector>

FileId id_of(std::FILE* file) {
  FileId id;
  struct stat st;
  if (file != nullptr && fstat(fileno(file), &st) == 0) {
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.known = true;
  }
  return id;
}

FileId id_of_name(const std::string& name) {
  FileId id;
  struct stat st;
  if (stat(name.c_str(), &st) == 0) {
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.known = true;
  }
  return id;
}

bool names_file(const std::string& name, const FileId& id) {
  FileId named = id_of_name(name);
  return id.known && named.known && named.device == id.device && named.inode == id.inode;
}

std::FILE* open_for_reading(const std::string& name, const char* mode) {
  std::FILE* file = std::fopen(name.c_str(), mode);
  if (file == nullptr) return nullptr;
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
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
  if (program_path == nullptr) return ".";
  std::vector<char> copy(program_path, program_path + std::char_traits<char>::length(program_path) + 1);
  return dirname(copy.data());
}

void change_to_program_directory(const char* program_path) {
  if (program_path == nullptr) return;
  std::vector<char> copy(program_path, program_path + std::char_traits<char>::length(program_path) + 1);
  if (chdir(dirname(copy.data())) != 0) {
    // The run goes on in the directory it was started in.
  }
}

std::FILE* open_output(const std::string& name, const char* mode, const FileId* inputs,
                       size_t input_count) {
  for (size_t i = 0; i < input_count; i++)
    if (names_file(name, inputs[i])) return nullptr;
  return std::fopen(name.c_str(), mode);
}

std::FILE* create_temp_file() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = (dir != nullptr && dir[0] != '\0') ? dir : "/tmp";
  path += "/wrenfall-index-XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) return nullptr;
  unlink(path.c_str());
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) close(fd);
  return file;
}

bool write_whole_file(const std::string& name, const std::string& bytes) {
  size_t slash = name.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) +
                     ".wrenfall-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  mode_t mask = umask(0);
  umask(mask);
  bool written = fchmod(fd, 0666 & ~mask) == 0;
  for (size_t done = 0; written && done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) written = false;
  if (written && std::rename(temp.c_str(), name.c_str()) == 0) return true;
  int error = errno;
  unlink(temp.c_str());
  errno = error;
  return false;
}
