// The operating system's calls on POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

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

// A standard stream that the run was started without (closed, as by
// `program >&-`) gets the null device, opened the other way round, before
// anything else is opened: otherwise the first file that the run opens takes
// its number, and what is written to the stream lands in that file. A read
// or a write of the stream then fails with "Bad file descriptor", as it
// would on the closed stream, and is told like any other failure. Where the
// null device cannot be opened, a pipe's other end does the same.
void prepare_console() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const bool input = fd == STDIN_FILENO;
    int stand_in = open("/dev/null", (input ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    int ends[2];
    if (stand_in < 0 && pipe(ends) == 0) {
      stand_in = input ? ends[1] : ends[0];
      close(input ? ends[0] : ends[1]);
    }
    // The lowest free number, which fd is while those below it are open.
    if (stand_in > fd) {
      dup2(stand_in, fd);
      close(stand_in);
    }
  }
}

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

// A descriptor that takes no more bytes for now (a non-blocking pipe that is
// full): waits until it takes some. Returns false when the wait itself fails.
static bool wait_until_writable(int fd) {
  struct pollfd ready = {fd, POLLOUT, 0};
  for (;;) {
    int n = poll(&ready, 1, -1);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

bool write_at(std::FILE* file, uint64_t position, const void* data, size_t size) {
  int fd = fileno(file);
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = pwrite(fd, bytes, size, static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_writable(fd)) continue;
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
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_writable(fd)) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int64_t size_of(std::FILE* file) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = ESPIPE;  // no size to tell
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

// A file in $TMPDIR (or /tmp) that has no name, so that nothing of it is left
// whatever ends the run: made nameless at once where the system can, named
// and unlinked at once elsewhere.
static int open_nameless_temp_file() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = (dir != nullptr && dir[0] != '\0') ? dir : "/tmp";
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
  int nameless = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (nameless >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return nameless;
#endif
#ifdef __EMSCRIPTEN__
  // The web modules' C library makes the name from the clock's millisecond:
  // a second file within the same millisecond would get the name of the
  // first and fail. A count of the files made keeps their names apart.
  static unsigned long made = 0;
  std::string path = folder + "/wrenfall-index-" + std::to_string(made++) + "-XXXXXX";
#else
  std::string path = folder + "/wrenfall-index-XXXXXX";
#endif
  int fd = mkstemp(path.data());
  if (fd < 0) return -1;
#ifndef __EMSCRIPTEN__
  // (In the web page's modules the file keeps its name, in memory that goes
  // with the run: their fstat finds a file by its name.)
  if (unlink(path.c_str()) != 0 && unlink(path.c_str()) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
#endif
  return fd;
}

std::FILE* create_temp_file() {
  int fd = open_nameless_temp_file();
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

// Copies what a pipe or a device gives, to its end, into a temporary file,
// so that it can be read by position. A named pipe that no program has open
// for writing gives its end at once, before any byte: that is refused rather
// than taken for an empty file.
static std::FILE* copy_to_temp_file(int fd, bool named_pipe) {
  std::FILE* copy = create_temp_file();
  if (copy == nullptr) return nullptr;
  static constexpr uint64_t kLargestCopy = uint64_t{1} << 32;  // more than any text binary or script holds
  char chunk[1 << 16];
  uint64_t copied = 0;
  bool waited = false;  // a writer was there, with nothing to give yet
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd ready = {fd, POLLIN, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) break;
      waited = true;
      continue;
    }
    if (n == 0 && named_pipe && copied == 0 && !waited) {
      errno = kErrorNoWriter;
      break;
    }
    if (n == 0) {  // the end: the copy was written past the stream's buffer
      std::rewind(copy);
      return copy;
    }
    if (n < 0) break;
    copied += static_cast<uint64_t>(n);
    if (copied > kLargestCopy) {
      errno = EFBIG;
      break;
    }
    if (!write_all(copy, chunk, static_cast<size_t>(n))) break;
  }
  int error = errno;
  std::fclose(copy);
  errno = error;
  return nullptr;
}

std::FILE* open_input(const std::string& name) {
  // Without blocking: a named pipe opens at once, writer or not.
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  std::FILE* file = nullptr;
  if (fstat(fd, &st) != 0) {
    // what it is cannot be told
  } else if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
  } else if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) file = fdopen(fd, "rb");
    if (file != nullptr) return file;
  } else {
    file = copy_to_temp_file(fd, S_ISFIFO(st.st_mode));
  }
  int error = errno;
  close(fd);
  errno = error;
  return file;
}

std::FILE* open_standard_input() {
  struct stat st;
  if (fstat(STDIN_FILENO, &st) != 0) return nullptr;
  if (S_ISREG(st.st_mode)) {
    int fd = dup(STDIN_FILENO);
    std::FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr && fd >= 0) close(fd);
    return file;
  }
  return copy_to_temp_file(STDIN_FILENO, false);
}

std::FILE* open_in_place(const std::string& name) {
  // A named pipe that no program reads from refuses at once (ENXIO) instead
  // of waiting for a reader.
  int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENXIO) errno = kErrorNoReader;
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  std::FILE* file = nullptr;
  if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) file = fdopen(fd, "wb");
  if (file == nullptr) {
    int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

std::string real_name(const std::string& name) {
  char resolved[PATH_MAX];
  if (realpath(name.c_str(), resolved) != nullptr) return resolved;
  return name;  // a new name, or one that cannot be resolved: as it is
}

bool same_path(const std::string& a, const std::string& b) {
  if (a == b) return true;
  char resolved_a[PATH_MAX], resolved_b[PATH_MAX];
  return realpath(a.c_str(), resolved_a) != nullptr && realpath(b.c_str(), resolved_b) != nullptr &&
         std::strcmp(resolved_a, resolved_b) == 0;
}

// The temporary file that a signal must not leave behind, as a plain
// buffer: the handler may only make async-signal-safe calls.
static char pending_temp_name[PATH_MAX + 1];
static const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

std::FILE* create_file_beside(const std::string& name, std::string* temp_name) {
  size_t slash = name.rfind('/');
  *temp_name = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + ".wrenfall-XXXXXX";
  // A signal that ends the run deletes the file from the moment it exists:
  // the signals wait while it is made and its name noted.
  sigset_t cleanup, kept;
  sigemptyset(&cleanup);
  for (int signal_number : kCleanupSignals) sigaddset(&cleanup, signal_number);
  sigprocmask(SIG_BLOCK, &cleanup, &kept);
  int fd = mkstemp(temp_name->data());
  const int error = errno;
  if (fd >= 0) remove_on_signal(*temp_name);
  sigprocmask(SIG_SETMASK, &kept, nullptr);
  errno = error;
  if (fd < 0) return nullptr;
  // mkstemp makes it private; the file that it replaces keeps its own
  // permissions, and a new one gets the usual ones.
  struct stat st;
  mode_t mode;
  if (stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else {
#ifdef __EMSCRIPTEN__
    mode = 0666;  // the web page's file system has no umask: its stub masks every bit
#else
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
#endif
  }
  std::FILE* file = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    int error = errno;
    close(fd);
    unlink(temp_name->c_str());
    forget_on_signal();
    errno = error;
  }
  return file;
}

static void remove_pending_and_raise(int signal_number) {
  if (pending_temp_name[0] != '\0') unlink(pending_temp_name);
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void remove_on_signal(const std::string& temp_name) {
  if (temp_name.size() > PATH_MAX) return;
  std::memcpy(pending_temp_name, temp_name.c_str(), temp_name.size() + 1);
  for (int signal_number : kCleanupSignals) {
    struct sigaction action, old;
    std::memset(&action, 0, sizeof action);
    // A signal that the run was told to ignore stays ignored (a test's
    // SIGXFSZ, nohup's SIGHUP).
    if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    action.sa_handler = remove_pending_and_raise;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

void forget_on_signal() {
  for (int signal_number : kCleanupSignals) {
    struct sigaction old;
    if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == remove_pending_and_raise)
      std::signal(signal_number, SIG_DFL);
  }
  pending_temp_name[0] = '\0';
}

bool replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool remove_file(const std::string& name) { return unlink(name.c_str()) == 0; }

bool redirect_stream(std::FILE* stream, std::FILE* file) {
  std::fflush(stream);
  return dup2(fileno(file), fileno(stream)) >= 0;
}

bool may_allocate(uint64_t) { return true; }

bool is_path_separator(char c) { return c == '/'; }

std::string executable_path(const char* argv0) {
  std::string path(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n > 0 && static_cast<size_t>(n) < path.size()) {
    path.resize(static_cast<size_t>(n));
    return path;
  }
  return argv0 != nullptr ? argv0 : "";
}

size_t drive_prefix_length(const std::string&) { return 0; }
