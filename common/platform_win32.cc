// The operating system's calls on Windows. Names are UTF-8 in the tools
// and wide characters at the system's calls.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform.h"

std::wstring utf16_of(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

namespace {

std::string narrow(const wchar_t* wide, size_t size) {
  if (size == 0) return std::string();
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), text.data(), length, nullptr, nullptr);
  return text;
}

HANDLE handle_of(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

// The most that one ReadFile or WriteFile call is asked to move.
constexpr size_t kLargestTransfer = 0x40000000;

// A request to read or write at `position`.
OVERLAPPED at_position(uint64_t position) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  return at;
}

DWORD transfer_size(size_t left) { return static_cast<DWORD>(left > kLargestTransfer ? kLargestTransfer : left); }

FileId id_from(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return FileId{};
  FileId id;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.known = true;
  return id;
}

// errno for the last failed call, for the messages that name it.
void set_errno_from_last_error() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED: errno = EACCES; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: errno = kErrorInUse; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_TOO_MANY_OPEN_FILES: errno = EMFILE; break;
    case ERROR_INVALID_HANDLE: errno = EBADF; break;  // a standard stream that the run was started without
    default: errno = EIO; break;
  }
}

// A stream on a handle that CreateFileW made; closes the handle on failure.
std::FILE* stream_on(HANDLE handle, int flags, const char* mode) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, mode);
  if (file == nullptr) _close(fd);
  return file;
}

// A name that no other run of any tool takes: the process, a count, and the
// time, tried again while the name exists.
std::wstring unique_name(const std::wstring& folder, const wchar_t* stem, unsigned attempt) {
  static unsigned counter = 0;
  wchar_t name[96];
  _snwprintf(name, sizeof name / sizeof name[0], L"%ls%lu-%u-%llu-%u.tmp", stem,
             static_cast<unsigned long>(GetCurrentProcessId()), ++counter,
             static_cast<unsigned long long>(GetTickCount64()), attempt);
  return folder + name;
}

// The limits that the test build takes from its environment; -1 for none.
int64_t test_limit(const char* name) {
#ifdef WRENFALL_TEST_FAULTS
  const char* value = std::getenv(name);
  if (value != nullptr && value[0] != '\0') return std::strtoll(value, nullptr, 10);
#else
  (void)name;
#endif
  return -1;
}

// How much of a write at `position` the test build's file size limit lets
// through; where it stops one, errno says what a full disk says.
size_t allowed_write(uint64_t position, size_t size) {
  static const int64_t limit = test_limit("WRENFALL_TEST_FILE_SIZE_LIMIT");
  if (limit < 0) return size;
  uint64_t room = position < static_cast<uint64_t>(limit) ? static_cast<uint64_t>(limit) - position : 0;
  if (room >= size) return size;
  errno = ENOSPC;
  return static_cast<size_t>(room);
}

// The test build's fault sweep (see tests/fault_sweep_test.cc): with
// WRENFALL_TEST_FAULT=FAMILY:K:KIND the K-th call of a family of the calls
// below fails (KIND error), it and every later one fail (KIND lasting), or
// it moves half its bytes (KIND short); with
// WRENFALL_TEST_FAULT_COUNTS=FILE the counts of a run's calls are written
// there at its end. Only calls made after prepare_console count.
enum FaultFamily { kFaultRead, kFaultWrite, kFaultOpen, kFaultTempFile, kFaultStat, kFaultRename,
                   kFaultUnlink, kFaultAllocate, kFaultFamilies };
#ifdef WRENFALL_TEST_FAULTS
const char* const kFaultFamilyNames[kFaultFamilies] = {"read", "write", "open", "mkstemp", "stat",
                                                       "rename", "unlink", "malloc"};
bool faults_armed = false;
int fault_family = -1;
unsigned long fault_at = 0;
bool fault_short = false;
bool fault_lasting = false;
unsigned long fault_counts[kFaultFamilies];

void write_fault_counts() {
  const char* path = std::getenv("WRENFALL_TEST_FAULT_COUNTS");
  faults_armed = false;
  if (path == nullptr) return;
  std::FILE* file = _wfopen(utf16_of(path).c_str(), L"wb");
  if (file == nullptr) return;
  for (int f = 0; f < kFaultFamilies; f++) std::fprintf(file, "%s %lu\n", kFaultFamilyNames[f], fault_counts[f]);
  std::fclose(file);
}

void arm_faults() {
  const char* fault = std::getenv("WRENFALL_TEST_FAULT");
  if (fault != nullptr) {
    const char* colon = std::strchr(fault, ':');
    for (int f = 0; colon != nullptr && f < kFaultFamilies; f++)
      if (std::strlen(kFaultFamilyNames[f]) == static_cast<size_t>(colon - fault) &&
          std::strncmp(fault, kFaultFamilyNames[f], static_cast<size_t>(colon - fault)) == 0)
        fault_family = f;
    if (colon != nullptr) {
      char* end;
      fault_at = std::strtoul(colon + 1, &end, 10);
      fault_short = std::strcmp(end, ":short") == 0;
      fault_lasting = std::strcmp(end, ":lasting") == 0;
    }
  }
  if (std::getenv("WRENFALL_TEST_FAULT_COUNTS") != nullptr) std::atexit(write_fault_counts);
  faults_armed = true;
}
#endif

// Counts a call of `family` in the test build; true when it is the one to
// fail (*half, where given, tells that it is to move half its bytes).
bool test_fault(FaultFamily family, bool* half = nullptr) {
#ifdef WRENFALL_TEST_FAULTS
  if (!faults_armed) return false;
  const unsigned long n = ++fault_counts[family];
  if (family != fault_family || n < fault_at || (n > fault_at && !fault_lasting)) return false;
  if (half != nullptr) *half = fault_short;
  if (!fault_short) errno = family == kFaultAllocate ? ENOMEM : family == kFaultWrite ? ENOSPC : EIO;
  return true;
#else
  (void)family;
  (void)half;
  return false;
#endif
}

UINT saved_output_code_page = 0, saved_input_code_page = 0;

void restore_console() {
  if (saved_output_code_page != 0) SetConsoleOutputCP(saved_output_code_page);
  if (saved_input_code_page != 0) SetConsoleCP(saved_input_code_page);
}

// The temporary file that a Ctrl-C or a closed console must not leave
// behind; the handler runs on a thread of its own.
wchar_t pending_temp_name[32768];

BOOL WINAPI remove_pending(DWORD) {
  if (pending_temp_name[0] != L'\0') DeleteFileW(pending_temp_name);
  return FALSE;  // the run ends as it would have
}

}  // namespace

FileId id_of(std::FILE* file) {
  if (file == nullptr || test_fault(kFaultStat)) return FileId{};
  return id_from(handle_of(file));
}

FileId id_of_name(const std::string& name) {
  if (test_fault(kFaultStat)) return FileId{};
  HANDLE handle = CreateFileW(utf16_of(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FileId{};
  FileId id = id_from(handle);
  CloseHandle(handle);
  return id;
}

PathKind kind_of_name(const std::string& name) {
  if (name.empty() || test_fault(kFaultStat)) return PathKind::kMissing;
  DWORD attributes = GetFileAttributesW(utf16_of(name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kDirectory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::kOther;
  return PathKind::kRegular;
}

bool is_directory(std::FILE* file) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(handle_of(file), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; i++) arguments.push_back(narrow(words[i], wcslen(words[i])));
  LocalFree(words);
  return arguments;
}

void prepare_console() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // The console shows and takes UTF-8 while the program runs.
  UINT output = GetConsoleOutputCP(), input = GetConsoleCP();
  if (output != 0 && output != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) saved_output_code_page = output;
  if (input != 0 && input != CP_UTF8 && SetConsoleCP(CP_UTF8)) saved_input_code_page = input;
  if (saved_output_code_page != 0 || saved_input_code_page != 0) std::atexit(restore_console);
#ifdef WRENFALL_TEST_FAULTS
  arm_faults();
#endif
}

int read_console_line(std::string* line) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return -1;
  // A console gives typed characters as UTF-16 through ReadConsoleW.
  std::wstring typed;
  for (;;) {
    wchar_t c;
    DWORD got = 0;
    if (!ReadConsoleW(input, &c, 1, &got, nullptr) || got == 0) break;
    if (c == L'\n') {
      typed.push_back(c);
      break;
    }
    typed.push_back(c);
  }
  if (typed.empty() || typed[0] == 0x1A) return 0;  // Ctrl-Z ends the input
  size_t end = typed.size();
  if (end > 0 && typed[end - 1] == L'\n') end--;
  if (end > 0 && typed[end - 1] == L'\r') end--;
  *line = narrow(typed.data(), end);
  return 1;
}

std::FILE* open_file(const std::string& name, const char* mode) {
  if (test_fault(kFaultOpen)) return nullptr;
  std::string binary = mode;
  if (binary.find('b') == std::string::npos) binary += 'b';
  std::FILE* file = _wfopen(utf16_of(name).c_str(), utf16_of(binary).c_str());
  if (file != nullptr) return file;
  // The runtime's errno says "Permission denied" both for a file that
  // another program holds open and for a directory: say which.
  const DWORD reason = GetLastError();
  if (reason == ERROR_SHARING_VIOLATION || reason == ERROR_LOCK_VIOLATION) errno = kErrorInUse;
  else if (kind_of_name(name) == PathKind::kDirectory) errno = EISDIR;
  return nullptr;
}

// A positioned read or write on a handle opened for ordinary (not
// overlapped) use moves the handle's position there; it is put back, so
// that the stream's own reads and writes go on where they were.
size_t read_at(std::FILE* file, uint64_t position, void* out, size_t size, bool* failed) {
  HANDLE handle = handle_of(file);
  LARGE_INTEGER zero = {}, kept;
  auto fail = [&] {
    errno = EIO;
    if (failed != nullptr) *failed = true;
  };
  if (!SetFilePointerEx(handle, zero, &kept, FILE_CURRENT)) {
    fail();
    return 0;
  }
  size_t got = 0;
  while (got < size) {
    OVERLAPPED at = at_position(position + got);
    DWORD n = 0;
    bool half = false;
    if (test_fault(kFaultRead, &half) && !half) {
      fail();
      break;
    }
    DWORD want = transfer_size(size - got);
    if (half && want > 1) want /= 2;
    if (!ReadFile(handle, static_cast<char*>(out) + got, want, &n, &at)) {
      if (GetLastError() != ERROR_HANDLE_EOF) fail();  // a read from the end on reads nothing
      break;
    }
    if (n == 0) break;
    got += n;
  }
  SetFilePointerEx(handle, kept, nullptr, FILE_BEGIN);
  return got;
}

bool write_at(std::FILE* file, uint64_t position, const void* data, size_t size) {
  HANDLE handle = handle_of(file);
  LARGE_INTEGER zero = {}, kept;
  if (!SetFilePointerEx(handle, zero, &kept, FILE_CURRENT)) return false;
  size_t allowed = allowed_write(position, size);
  bool written = true;
  for (size_t done = 0; done < allowed && written;) {
    OVERLAPPED at = at_position(position + done);
    DWORD n = 0;
    bool half = false;
    if (test_fault(kFaultWrite, &half) && !half) {
      written = false;
      break;
    }
    DWORD want = transfer_size(allowed - done);
    if (half && want > 1) want /= 2;
    written = WriteFile(handle, static_cast<const char*>(data) + done, want, &n, &at) && n > 0;
    if (!written) set_errno_from_last_error();
    done += n;
  }
  if (!SetFilePointerEx(handle, kept, nullptr, FILE_BEGIN)) written = false;
  return written && allowed == size;
}

bool write_all(std::FILE* file, const void* data, size_t size) {
  HANDLE handle = handle_of(file);
  LARGE_INTEGER zero = {}, here;
  size_t allowed = SetFilePointerEx(handle, zero, &here, FILE_CURRENT)
                       ? allowed_write(static_cast<uint64_t>(here.QuadPart), size) : size;
  bool whole = allowed == size;
  size = allowed;
  for (size_t done = 0; done < size;) {
    DWORD n = 0;
    bool half = false;
    if (test_fault(kFaultWrite, &half) && !half) return false;
    DWORD want = transfer_size(size - done);
    if (half && want > 1) want /= 2;
    if (!WriteFile(handle, static_cast<const char*>(data) + done, want, &n, nullptr) || n == 0) {
      set_errno_from_last_error();
      return false;
    }
    done += n;
  }
  return whole;
}

int64_t size_of(std::FILE* file) {
  if (test_fault(kFaultStat)) return -1;
  HANDLE handle = handle_of(file);
  LARGE_INTEGER size;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    errno = ESPIPE;  // no size to tell
    return -1;
  }
  if (!GetFileSizeEx(handle, &size)) {
    set_errno_from_last_error();
    return -1;
  }
  return size.QuadPart;
}

std::FILE* create_temp_file() {
  static int64_t left = test_limit("WRENFALL_TEST_TEMP_FILES");
  if (left == 0) errno = EMFILE;  // as the open files limit of the POSIX tests says
  if (left == 0 || test_fault(kFaultTempFile)) return nullptr;
  if (left > 0) left--;
  // The temporary folder's name may be longer than MAX_PATH: asked for its
  // length first.
  std::wstring folder(GetTempPathW(0, nullptr), L'\0');
  DWORD length = folder.empty() ? 0 : GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (length == 0 || length >= folder.size()) {
    set_errno_from_last_error();
    return nullptr;
  }
  folder.resize(length);
  for (unsigned attempt = 0; attempt < 100; attempt++) {
    // Nobody else may open it, and the system deletes it when the last
    // handle closes, also when the program is ended.
    HANDLE handle = CreateFileW(unique_name(folder, L"wrenfall-index-", attempt).c_str(),
                                GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return stream_on(handle, _O_RDWR, "w+b");
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  set_errno_from_last_error();  // a folder that is missing, or that may not be written
  return nullptr;
}

std::FILE* create_file_beside(const std::string& name, std::string* temp_name) {
  if (test_fault(kFaultTempFile)) return nullptr;
  size_t cut = name.size();
  while (cut > 0 && !is_path_separator(name[cut - 1])) cut--;
  if (cut == 0) cut = drive_prefix_length(name);
  std::wstring folder = utf16_of(name.substr(0, cut));
  // A read-only file, the system's form of a file without write permission,
  // is replaced by a read-only one: the attribute holds for later opens, not
  // for this handle.
  const DWORD old = GetFileAttributesW(utf16_of(name).c_str());
  const DWORD attributes = old != INVALID_FILE_ATTRIBUTES && !(old & FILE_ATTRIBUTE_DIRECTORY) &&
                                   (old & FILE_ATTRIBUTE_READONLY)
                               ? FILE_ATTRIBUTE_READONLY
                               : FILE_ATTRIBUTE_NORMAL;
  for (unsigned attempt = 0; attempt < 100; attempt++) {
    std::wstring temp = unique_name(folder, L".wrenfall-", attempt);
    std::string name_of_temp = narrow(temp.data(), temp.size());  // made before the file: it may throw
    HANDLE handle = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      remove_on_signal(name_of_temp);
      temp_name->swap(name_of_temp);
      std::FILE* file = stream_on(handle, _O_WRONLY, "wb");
      if (file == nullptr) {
        DeleteFileW(temp.c_str());
        forget_on_signal();
      }
      return file;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  set_errno_from_last_error();
  return nullptr;
}

// True when another program holds the file open without letting it be
// replaced: it cannot be opened for deletion, for want of sharing.
static bool held_open_elsewhere(const std::string& name) {
  HANDLE handle = CreateFileW(utf16_of(name).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return false;
  }
  const DWORD reason = GetLastError();
  return reason == ERROR_SHARING_VIOLATION || reason == ERROR_LOCK_VIOLATION;
}

// Clears a file's read-only attribute where it has one, for a call that the
// attribute refuses. Returns the attributes to put back, or 0 when nothing
// changed.
static DWORD clear_read_only(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
      !SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
    return 0;
  return attributes;
}

bool replace_file(const std::string& from, const std::string& to) {
  if (test_fault(kFaultRename)) return false;
  const std::wstring source = utf16_of(from), target = utf16_of(to);
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (MoveFileExW(source.c_str(), target.c_str(), flags)) return true;
  // A read-only file in the way is replaced, as a rename replaces it on
  // POSIX systems; the new file is read-only in its turn.
  if (GetLastError() == ERROR_ACCESS_DENIED) {
    if (const DWORD kept = clear_read_only(target); kept != 0) {
      if (MoveFileExW(source.c_str(), target.c_str(), flags)) return true;
      const DWORD reason = GetLastError();
      SetFileAttributesW(target.c_str(), kept);
      SetLastError(reason);
    }
  }
  set_errno_from_last_error();
  // "Access denied" is all that a folder in the way or a file that another
  // program holds open gives here: say which.
  if (errno == EACCES && kind_of_name(to) == PathKind::kDirectory) errno = EISDIR;
  else if (errno == EACCES && held_open_elsewhere(to)) errno = kErrorInUse;
  return false;
}

bool remove_file(const std::string& name) {
  if (test_fault(kFaultUnlink)) return false;
  const std::wstring wide = utf16_of(name);
  if (DeleteFileW(wide.c_str())) return true;
  // A read-only file (the replacement of one, given up) is deleted all the same.
  return GetLastError() == ERROR_ACCESS_DENIED && clear_read_only(wide) != 0 && DeleteFileW(wide.c_str());
}

std::FILE* open_input(const std::string& name) {
  std::FILE* file = open_file(name, "rb");
  if (file == nullptr) return nullptr;
  if (is_directory(file)) {
    std::fclose(file);
    errno = EISDIR;
    return nullptr;
  }
  if (GetFileType(handle_of(file)) == FILE_TYPE_DISK) return file;
  // A pipe or a device: its bytes to their end, into a temporary file that
  // can be read by position.
  std::FILE* copy = create_temp_file();
  bool copied = copy != nullptr;
  char chunk[1 << 16];
  for (size_t n; copied && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    copied = write_all(copy, chunk, n);
  if (copied && std::ferror(file)) {
    errno = EIO;
    copied = false;
  }
  int error = errno;
  std::fclose(file);
  if (!copied) {
    if (copy != nullptr) std::fclose(copy);
    errno = error;
    return nullptr;
  }
  std::rewind(copy);
  return copy;
}

std::FILE* open_in_place(const std::string& name) { return open_file(name, "wb"); }

std::FILE* open_standard_input() {
  std::FILE* copy = create_temp_file();
  if (copy == nullptr) return nullptr;
  char chunk[1 << 16];
  bool copied = true;
  for (size_t n; copied && (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) copied = write_all(copy, chunk, n);
  if (copied && std::ferror(stdin)) {
    errno = EIO;
    copied = false;
  }
  if (!copied) {
    int error = errno;
    std::fclose(copy);
    errno = error;
    return nullptr;
  }
  std::rewind(copy);
  return copy;
}

std::string real_name(const std::string& name) { return name; }

// The full path of `name`, as the system completes it from the current
// folder, or `name` itself where it cannot.
static std::wstring full_path_of(const std::string& name) {
  const std::wstring wide = utf16_of(name);
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return wide;
  full.resize(length);
  return full;
}

bool same_path(const std::string& a, const std::string& b) {
  if (a == b) return true;
  return _wcsicmp(full_path_of(a).c_str(), full_path_of(b).c_str()) == 0;
}

void remove_on_signal(const std::string& temp_name) {
  // Straight into the handler's buffer: nothing here may fail to allocate
  // while the temporary file is open.
  const int room = static_cast<int>(sizeof pending_temp_name / sizeof pending_temp_name[0]) - 1;
  int length = MultiByteToWideChar(CP_UTF8, 0, temp_name.data(), static_cast<int>(temp_name.size()),
                                   pending_temp_name, room);
  if (length <= 0) return;
  pending_temp_name[length] = L'\0';
  SetConsoleCtrlHandler(remove_pending, TRUE);
}

void forget_on_signal() {
  SetConsoleCtrlHandler(remove_pending, FALSE);
  pending_temp_name[0] = L'\0';
}

bool redirect_stream(std::FILE* stream, std::FILE* file) {
  std::fflush(stream);
  if (_dup2(_fileno(file), _fileno(stream)) != 0) return false;
  _setmode(_fileno(stream), _O_BINARY);
  return true;
}

#ifdef WRENFALL_TEST_FAULTS
// The test build's allocations, counted and failed as the fault sweep asks.
void* operator new(size_t size) {
  if (test_fault(kFaultAllocate)) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (test_fault(kFaultAllocate)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
#endif

bool may_allocate(uint64_t bytes) {
  static const int64_t limit = test_limit("WRENFALL_TEST_MEMORY_LIMIT");
  return limit < 0 || bytes <= static_cast<uint64_t>(limit);
}

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

std::string executable_path(const char* argv0) {
  // The buffer grows until the whole path fits: a long path passes MAX_PATH.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return argv0 != nullptr ? argv0 : "";
    if (n < path.size()) return narrow(path.data(), n);
    if (path.size() >= 32768) return argv0 != nullptr ? argv0 : "";
    path.resize(path.size() * 2);
  }
}

size_t drive_prefix_length(const std::string& path) {
  bool letter = path.size() >= 2 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return letter && path[1] == ':' ? 2 : 0;
}
