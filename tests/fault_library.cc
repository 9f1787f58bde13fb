// A library that the fault sweep preloads into a program under test
// (LD_PRELOAD, Linux): it stands between the program and the C library's
// calls that can fail, counts them by family, and makes one of them fail.
//
//   WRENFALL_FAULT=FAMILY:K:KIND   the K-th call (from 1) of FAMILY after
//                                  main starts fails; KIND is error (the
//                                  call fails with a usual errno), lasting
//                                  (so does every later call of FAMILY: a
//                                  disk that went away, or is full), short
//                                  (a read or write moves half the bytes),
//                                  eintr (the call is interrupted) or
//                                  hangup (SIGHUP comes instead: the
//                                  terminal went away)
//   WRENFALL_FAULT_COUNTS=FILE     at exit, "FAMILY COUNT" lines of the
//                                  calls made, for the sweep to go over
//
// Calls made before main (the loader's, the C++ library's start-up) are
// neither counted nor failed.
#include <dlfcn.h>
#include <signal.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The order must match kFamilyNames, which is indexed by these values; a new family goes before
// kFamilies, which serves as the count.
enum Family {
  kRead, kWrite, kOpen, kStreamOpen, kClose, kFlush, kStreamWrite, kStreamRead, kStat,
  kTempFile, kUnlink, kRename, kChmod, kAllocate, kFamilies
};
// These words are both what WRENFALL_FAULT is matched against and what the counts file prints. One
// word can cover several functions: "fwrite" also stands for fputs, fputc and the printf calls.
const char* const kFamilyNames[kFamilies] = {
    "read", "write", "open", "fopen", "fclose", "fflush", "fwrite", "getc", "stat",
    "mkstemp", "unlink", "rename", "fchmod", "malloc"};

enum Kind { kError, kLasting, kShort, kInterrupted, kHangup };

bool armed = false;         // main has started
bool set_up = false;
// No family has the value -1, so without a recognised WRENFALL_FAULT calls are counted and none
// fails.
int fault_family = -1;
unsigned long fault_at = 0;
Kind fault_kind = kError;
unsigned long counts[kFamilies];

void set_up_once() {
  if (set_up) return;
  set_up = true;
  const char* fault = getenv("WRENFALL_FAULT");
  if (fault == nullptr) return;
  const char* colon = strchr(fault, ':');
  if (colon == nullptr) return;
  for (int f = 0; f < kFamilies; f++)
    if (strlen(kFamilyNames[f]) == static_cast<size_t>(colon - fault) &&
        strncmp(fault, kFamilyNames[f], static_cast<size_t>(colon - fault)) == 0)
      fault_family = f;
  char* end;
  fault_at = strtoul(colon + 1, &end, 10);
  if (*end == ':') {
    if (strcmp(end + 1, "lasting") == 0) fault_kind = kLasting;
    if (strcmp(end + 1, "short") == 0) fault_kind = kShort;
    if (strcmp(end + 1, "eintr") == 0) fault_kind = kInterrupted;
    if (strcmp(end + 1, "hangup") == 0) fault_kind = kHangup;
  }
}

// Counts a call of `family`; true when this is the one to fail.
bool fails(Family family) {
  if (!armed) return false;
  set_up_once();
  unsigned long n = ++counts[family];
  const bool hit = family == fault_family && (n == fault_at || (fault_kind == kLasting && n > fault_at));
  if (hit && fault_kind == kHangup) {
    raise(SIGHUP);  // the call goes on where the run survives it
    return false;
  }
  return hit;
}

template <typename F>
F next(const char* name) {
  // RTLD_NEXT searches the libraries after this one, which finds the C library's function instead
  // of the hook of the same name here.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// A stream's error indicator, as the C library keeps it, so that ferror
// sees a failure that was made here.
constexpr int kStreamErrorSeen = 0x20;
// In glibc a FILE begins with an int of flags, and this bit is the one ferror tests. The null
// check is for fflush(nullptr), which names no single stream.
void mark_stream_failed(FILE* stream) {
  if (stream != nullptr) reinterpret_cast<int*>(stream)[0] |= kStreamErrorSeen;
}

void write_counts() {
  const char* path = getenv("WRENFALL_FAULT_COUNTS");
  if (path == nullptr || !armed) return;
  // Disarmed before the file is written, so that nothing done from here on changes the counts or
  // draws the fault.
  armed = false;
  // Direct system calls go round the hooks for open, write and fclose in this library.
  int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (fd < 0) return;
  for (int f = 0; f < kFamilies; f++) {
    // The longest line is "mkstemp", a space, 20 digits and a newline, 29 characters, so 64 is
    // enough.
    char line[64];
    int n = snprintf(line, sizeof line, "%s %lu\n", kFamilyNames[f], counts[f]);
    syscall(SYS_write, fd, line, static_cast<size_t>(n));
  }
  syscall(SYS_close, fd);
}

using Main = int (*)(int, char**, char**);
// Kept in a global because the C library calls main through a plain function pointer, which leaves
// no way to hand counted_main the original.
Main real_main;

int counted_main(int argc, char** argv, char** envp) {
  armed = true;
  // Exit handlers run in reverse order of registration, so those the program registers from main
  // run before write_counts and their calls are still counted.
  atexit(write_counts);
  return real_main(argc, argv, envp);
}

// A read or a write of `size` bytes made to fail as the sweep asks, or
// passed on; `error` is the errno of a plain failure.
template <typename Call>
ssize_t transfer(Family family, size_t size, int error, Call call) {
  if (!fails(family)) return call(size);
  if (fault_kind == kShort) return call(size > 1 ? size / 2 : size);  // a byte cannot be cut
  errno = fault_kind == kInterrupted ? EINTR : error;
  return -1;
}

// A close that fails (a network file system, a disk that fills as the
// last blocks go out) keeps nothing of what was written to a regular file,
// so that a run that takes the failure for success leaves a wrong output.
void lose_what_was_written(FILE* stream) {
  static auto real_flush = next<int (*)(FILE*)>("fflush");
  const int fd = fileno(stream);
  const int flags = fcntl(fd, F_GETFL);
  struct stat st;
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || syscall(SYS_fstat, fd, &st) != 0 || !S_ISREG(st.st_mode))
    return;
  real_flush(stream);
  if (ftruncate(fd, 0) != 0) errno = EIO;  // the close fails either way
}

}  // namespace

extern "C" {

// glibc's own entry points to its allocator. They need no lookup, which matters because dlsym may
// itself allocate and would come back into malloc.
extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);

// The program's start-up code calls this with its main. Passing counted_main on in its place is
// what arms the library just before main runs.
int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void* stack_end) {
  using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
  real_main = main;
  return next<Start>("__libc_start_main")(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

void* malloc(size_t size) {
  if (fails(kAllocate)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (fails(kAllocate)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

// On a made failure the old block is left as it was and still belongs to the caller, as with a
// real failed realloc.
void* realloc(void* block, size_t size) {
  if (fails(kAllocate)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(block, size);
}

ssize_t read(int fd, void* buffer, size_t size) {
  // Looked up once, on the first call, and kept for later ones.
  static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  return transfer(kRead, size, EIO, [&](size_t n) { return real(fd, buffer, n); });
}

// Shares the kRead count with read: after one read and one pread, the next of either is call 3.
ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
  static auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
  return transfer(kRead, size, EIO, [&](size_t n) { return real(fd, buffer, n, offset); });
}

// Forwards to the hook above, which does the counting, so the call counts once.
ssize_t pread(int fd, void* buffer, size_t size, off_t offset) { return pread64(fd, buffer, size, offset); }

ssize_t write(int fd, const void* data, size_t size) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  return transfer(kWrite, size, ENOSPC, [&](size_t n) { return real(fd, data, n); });
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  return transfer(kWrite, size, ENOSPC, [&](size_t n) { return real(fd, data, n, offset); });
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) { return pwrite64(fd, data, size, offset); }

int open64(const char* name, int flags, ...) {
  static auto real = next<int (*)(const char*, int, ...)>("open64");
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  if (fails(kOpen)) {
    // A short fault has no meaning for an open and gives EMFILE, like a plain error.
    errno = fault_kind == kInterrupted ? EINTR : EMFILE;
    return -1;
  }
  return real(name, flags, mode);
}

int open(const char* name, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  return open64(name, flags, mode);
}

// glibc's fopen opens the file through its internal calls and does not pass through the open hook,
// hence a family of its own.
FILE* fopen64(const char* name, const char* mode) {
  static auto real = next<FILE* (*)(const char*, const char*)>("fopen64");
  if (fails(kStreamOpen)) {
    errno = EMFILE;
    return nullptr;
  }
  return real(name, mode);
}

FILE* fopen(const char* name, const char* mode) { return fopen64(name, mode); }

FILE* fdopen(int fd, const char* mode) {
  static auto real = next<FILE* (*)(int, const char*)>("fdopen");
  if (fails(kStreamOpen)) {
    errno = ENOMEM;
    return nullptr;
  }
  return real(fd, mode);
}

int fclose(FILE* stream) {
  static auto real = next<int (*)(FILE*)>("fclose");
  bool fail = fails(kClose);
  if (fail) lose_what_was_written(stream);
  int result = real(stream);
  if (!fail) return result;
  errno = EIO;
  return EOF;
}

int fflush(FILE* stream) {
  static auto real = next<int (*)(FILE*)>("fflush");
  // The real flush is skipped, so the buffered bytes stay in the stream and may still be written
  // later.
  if (fails(kFlush)) {
    mark_stream_failed(stream);
    errno = ENOSPC;
    return EOF;
  }
  return real(stream);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  static auto real = next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  if (size == 0 || count == 0) return real(data, size, count, stream);  // moves nothing, cannot fail
  if (fails(kStreamWrite)) {
    mark_stream_failed(stream);
    errno = ENOSPC;
    return fault_kind == kShort && count > 1 ? real(data, size, count / 2, stream) : 0;
  }
  return real(data, size, count, stream);
}

int fputs(const char* text, FILE* stream) {
  static auto real = next<int (*)(const char*, FILE*)>("fputs");
  if (text[0] == '\0') return real(text, stream);  // moves nothing, cannot fail
  if (fails(kStreamWrite)) {
    mark_stream_failed(stream);
    errno = ENOSPC;
    return EOF;
  }
  return real(text, stream);
}

int puts(const char* text) {
  static auto real = next<int (*)(const char*)>("puts");
  if (fails(kStreamWrite)) {
    // puts takes no stream, so the mark goes on stdout.
    mark_stream_failed(stdout);
    errno = ENOSPC;
    return EOF;
  }
  return real(text);
}

int fputc(int c, FILE* stream) {
  static auto real = next<int (*)(int, FILE*)>("fputc");
  if (fails(kStreamWrite)) {
    mark_stream_failed(stream);
    errno = ENOSPC;
    return EOF;
  }
  return real(c, stream);
}

int putc(int c, FILE* stream) { return fputc(c, stream); }
int putchar(int c) { return fputc(c, stdout); }

// The printf and fprintf hooks, with their checked forms, all come down to this one, so each call
// is counted once and here.
int vfprintf(FILE* stream, const char* format, va_list args) {
  static auto real = next<int (*)(FILE*, const char*, va_list)>("vfprintf");
  if (fails(kStreamWrite)) {
    mark_stream_failed(stream);
    errno = ENOSPC;
    return -1;
  }
  return real(stream, format, args);
}

int fprintf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf(stream, format, args);
  va_end(args);
  return n;
}

int printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf(stdout, format, args);
  va_end(args);
  return n;
}

// glibc's headers turn fprintf into this call when _FORTIFY_SOURCE is on. The extra int is its
// checking level, which is dropped here.
int __fprintf_chk(FILE* stream, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf(stream, format, args);
  va_end(args);
  return n;
}

int __printf_chk(int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf(stdout, format, args);
  va_end(args);
  return n;
}

// A made failure takes no byte from the stream, so the next call returns the one that would have
// come now. The mark lets ferror tell this EOF from the end of the file.
int getc(FILE* stream) {
  static auto real = next<int (*)(FILE*)>("getc");
  if (fails(kStreamRead)) {
    mark_stream_failed(stream);
    errno = EIO;
    return EOF;
  }
  return real(stream);
}

int fgetc(FILE* stream) { return getc(stream); }
int _IO_getc(FILE* stream) { return getc(stream); }

int fstat64(int fd, struct stat64* st) {
  static auto real = next<int (*)(int, struct stat64*)>("fstat64");
  if (fails(kStat)) {
    errno = EIO;
    return -1;
  }
  return real(fd, st);
}

// The cast relies on struct stat and struct stat64 having the same layout, as they do on 64-bit
// Linux.
int fstat(int fd, struct stat* st) { return fstat64(fd, reinterpret_cast<struct stat64*>(st)); }

int stat64(const char* name, struct stat64* st) {
  static auto real = next<int (*)(const char*, struct stat64*)>("stat64");
  if (fails(kStat)) {
    errno = EIO;
    return -1;
  }
  return real(name, st);
}

int stat(const char* name, struct stat* st) { return stat64(name, reinterpret_cast<struct stat64*>(st)); }

// On a made failure no file is created and the template in `name` keeps its X characters.
int mkstemp64(char* name) {
  static auto real = next<int (*)(char*)>("mkstemp64");
  if (fails(kTempFile)) {
    errno = EMFILE;
    return -1;
  }
  return real(name);
}

int mkstemp(char* name) { return mkstemp64(name); }

// The real call is skipped on a made failure, so the file is still there afterwards.
int unlink(const char* name) {
  static auto real = next<int (*)(const char*)>("unlink");
  if (fails(kUnlink)) {
    errno = EIO;
    return -1;
  }
  return real(name);
}

// A made failure leaves both names as they were.
int rename(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("rename");
  if (fails(kRename)) {
    errno = EIO;
    return -1;
  }
  return real(from, to);
}

int fchmod(int fd, mode_t mode) {
  static auto real = next<int (*)(int, mode_t)>("fchmod");
  if (fails(kChmod)) {
    errno = EPERM;
    return -1;
  }
  return real(fd, mode);
}

}  // extern "C"
