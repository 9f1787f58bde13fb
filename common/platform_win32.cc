// The operating system's calls on Windows. Names are UTF-8 in the tools
// and wide characters at the system's calls.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdlib>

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
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: errno = EACCES; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_TOO_MANY_OPEN_FILES: errno = EMFILE; break;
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
// through.
size_t allowed_write(uint64_t position, size_t size) {
  static const int64_t limit = test_limit("WRENFALL_TEST_FILE_SIZE_LIMIT");
  if (limit < 0) return size;
  uint64_t room = position < static_cast<uint64_t>(limit) ? static_cast<uint64_t>(limit) - position : 0;
  return room < size ? static_cast<size_t>(room) : size;
}

UINT saved_output_code_page = 0, saved_input_code_page = 0;

void restore_console() {
  if (saved_output_code_page != 0) SetConsoleOutputCP(saved_output_code_page);
  if (saved_input_code_page != 0) SetConsoleCP(saved_input_code_page);
}

}  // namespace

FileId id_of(std::FILE* file) {
  if (file == nullptr) return FileId{};
  return id_from(handle_of(file));
}

FileId id_of_name(const std::string& name) {
  HANDLE handle = CreateFileW(utf16_of(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FileId{};
  FileId id = id_from(handle);
  CloseHandle(handle);
  return id;
}

PathKind kind_of_name(const std::string& name) {
  if (name.empty()) return PathKind::kMissing;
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
  std::string binary = mode;
  if (binary.find('b') == std::string::npos) binary += 'b';
  std::FILE* file = _wfopen(utf16_of(name).c_str(), utf16_of(binary).c_str());
  // A directory cannot be opened here at all; say so as POSIX does.
  if (file == nullptr && kind_of_name(name) == PathKind::kDirectory) errno = EISDIR;
  return file;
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
    if (!ReadFile(handle, static_cast<char*>(out) + got, transfer_size(size - got), &n, &at)) {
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
    written = WriteFile(handle, static_cast<const char*>(data) + done, transfer_size(allowed - done), &n, &at) &&
              n > 0;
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
    if (!WriteFile(handle, static_cast<const char*>(data) + done, transfer_size(size - done), &n, nullptr) || n == 0)
      return false;
    done += n;
  }
  return whole;
}

bool seek_to(std::FILE* file, uint64_t position) {
  return _fseeki64(file, static_cast<__int64>(position), SEEK_SET) == 0;
}

int64_t size_of(std::FILE* file) {
  HANDLE handle = handle_of(file);
  LARGE_INTEGER size;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) return -1;
  return size.QuadPart;
}

int next_byte(std::FILE* file) { return std::getc(file); }

std::FILE* create_temp_file() {
  static int64_t left = test_limit("WRENFALL_TEST_TEMP_FILES");
  if (left == 0) return nullptr;
  if (left > 0) left--;
  wchar_t folder[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return nullptr;
  for (unsigned attempt = 0; attempt < 100; attempt++) {
    // Nobody else may open it, and the system deletes it when the last
    // handle closes, also when the program is ended.
    HANDLE handle = CreateFileW(unique_name(folder, L"wrenfall-index-", attempt).c_str(),
                                GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return stream_on(handle, _O_RDWR, "w+b");
    if (GetLastError() != ERROR_FILE_EXISTS) return nullptr;
  }
  return nullptr;
}

std::FILE* create_file_beside(const std::string& name, std::string* temp_name) {
  size_t cut = name.size();
  while (cut > 0 && !is_path_separator(name[cut - 1])) cut--;
  if (cut == 0) cut = drive_prefix_length(name);
  std::wstring folder = utf16_of(name.substr(0, cut));
  for (unsigned attempt = 0; attempt < 100; attempt++) {
    std::wstring temp = unique_name(folder, L".wrenfall-", attempt);
    HANDLE handle = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      *temp_name = narrow(temp.data(), temp.size());
      return stream_on(handle, _O_WRONLY, "wb");
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  set_errno_from_last_error();
  return nullptr;
}

bool replace_file(const std::string& from, const std::string& to) {
  if (MoveFileExW(utf16_of(from).c_str(), utf16_of(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  set_errno_from_last_error();
  return false;
}

bool remove_file(const std::string& name) { return DeleteFileW(utf16_of(name).c_str()) != 0; }

bool change_directory(const std::string& name) { return SetCurrentDirectoryW(utf16_of(name).c_str()) != 0; }

bool redirect_stream(std::FILE* stream, std::FILE* file) {
  std::fflush(stream);
  if (_dup2(_fileno(file), _fileno(stream)) != 0) return false;
  _setmode(_fileno(stream), _O_BINARY);
  return true;
}

bool may_allocate(uint64_t bytes) {
  static const int64_t limit = test_limit("WRENFALL_TEST_MEMORY_LIMIT");
  return limit < 0 || bytes <= static_cast<uint64_t>(limit);
}

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

size_t drive_prefix_length(const std::string& path) {
  bool letter = path.size() >= 2 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return letter && path[1] == ':' ? 2 : 0;
}
