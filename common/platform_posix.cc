// The operating system's calls on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform.h"

namespace {

FileId id_from(const struct stat& st) {
  FileId id;
  id.volume = static_cast<uint64_t>(st.st_dev);
  id.index = static_cast<uint64_t>(st.st_ino);
  id.known = true;
  return id;
}

PathKind kind_from(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return PathKind::kRegular;
  if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
  return PathKind::kOther;
}

}  // namespace

FileId id_of(std::FILE* file) {
  struct stat st;
  if (file == nullptr || fstat(fileno(file), &st) != 0) return FileId{};
  return id_from(st);
}

FileId id_of_name(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return FileId{};
  return id_from(st);
}

PathKind kind_of_name(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return PathKind::kMissing;
  return kind_from(st);
}

bool is_directory(std::FILE* file) {
  struct stat st;
  return fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void prepare_console() {}

int read_console_line(std::string*) { return -1; }

std::FILE* open_file(const std::string& name, const char* mode) { return std::fopen(name.c_str(), mode); }

size_t read_at(std::FILE* file, uint64_t position, void* out, size_t size, bool* failed) {
  int fd = fileno(file);
  size_t got = 0;
  while (got < size) {
    ssize_t n = pread(fd, static_cast<char*>(out) + got, size - got, static_cast<off_t>(position + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && failed != nullptr) *failed = true;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

bool write_at(std::FILE* file, uint64_t position, const void* data, size_t size) {
  int fd = fileno(file);
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = pwrite(fd, bytes, size, static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
    position += static_cast<uint64_t>(n);
  }
  return true;
}

bool write_all(std::FILE* file, const void* data, size_t size) {
  int fd = fileno(file);
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool seek_to(std::FILE* file, uint64_t position) {
  return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

int64_t size_of(std::FILE* file) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

int next_byte(std::FILE* file) { return getc_unlocked(file); }

std::FILE* create_temp_file() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = (dir != nullptr && dir[0] != '\0') ? dir : "/tmp";
  path += "/wrenfall-index-XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) return nullptr;
#ifndef __EMSCRIPTEN__
  unlink(path.c_str());  // no name: it goes when it is closed
#endif
  // (In the web page's modules the file keeps its name, in memory that goes
  // with the run: their fstat finds a file by its name.)
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) close(fd);
  return file;
}

std::FILE* create_file_beside(const std::string& name, std::string* temp_name) {
  size_t slash = name.rfind('/');
  *temp_name = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + ".wrenfall-XXXXXX";
  int fd = mkstemp(temp_name->data());
  if (fd < 0) return nullptr;
  // mkstemp makes it private; a finished file gets the usual permissions.
  mode_t mask = umask(0);
  umask(mask);
  std::FILE* file = fchmod(fd, 0666 & ~mask) == 0 ? fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    int error = errno;
    close(fd);
    unlink(temp_name->c_str());
    errno = error;
  }
  return file;
}

bool replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool remove_file(const std::string& name) { return unlink(name.c_str()) == 0; }

bool change_directory(const std::string& name) { return chdir(name.c_str()) == 0; }

bool redirect_stream(std::FILE* stream, std::FILE* file) {
  std::fflush(stream);
  return dup2(fileno(file), fileno(stream)) >= 0;
}

bool may_allocate(uint64_t) { return true; }

bool is_path_separator(char c) { return c == '/'; }

size_t drive_prefix_length(const std::string&) { return 0; }
