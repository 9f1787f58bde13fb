// What the tools ask of the operating system, in one place. CMake builds
// platform_posix.cc or platform_win32.cc; nothing else calls a POSIX-only
// or a Win32-only function.
//
// File names are UTF-8 on both systems; on Windows they go through the
// wide-character calls. Sizes and positions are 64 bits everywhere. Every
// stream is binary: the bytes that a program writes are the bytes that land.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The identity of a file: device and inode on POSIX, volume serial number
// and file index on Windows. Two names or streams that give the same known
// identity are the same file.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool known = false;
};

FileId id_of(std::FILE* file);
FileId id_of_name(const std::string& name);

enum class PathKind { kMissing, kRegular, kDirectory, kOther };
PathKind kind_of_name(const std::string& name);
bool is_directory(std::FILE* file);

// The command line's words in UTF-8, argv[0] first. On POSIX these are the
// words as given; on Windows they are read from the wide command line.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// The same words in the argc/argv form that the option readers take.
struct CommandLine {
  CommandLine(int count, char** words) : words_(utf8_arguments(count, words)) {
    for (std::string& word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
    argc = static_cast<int>(words_.size());
    argv = pointers_.data();
  }
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  int argc = 0;
  char** argv = nullptr;

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

// Sets up the standard streams for a run: binary mode, and on Windows a
// UTF-8 console for the run's length. Call first in main.
void prepare_console();

// Reads one line of typed input from the console into *line, without its
// line end, when standard input is a console that needs reading in its own
// way (Windows). Returns 1 for a line, 0 when the input had ended before
// any character, and -1 when standard input is no such console (then the
// caller reads the stream).
int read_console_line(std::string* line);

// fopen with a UTF-8 name. Modes are always taken as binary.
std::FILE* open_file(const std::string& name, const char* mode);

// Opens an existing file for reading by position. A regular file is opened
// as it is; what cannot be read by position (a pipe, a device) is read to
// its end at once into a temporary file, which is returned instead. Never
// waits for a named pipe's writer: one that no program has open gives
// kErrorNoWriter. A directory gives EISDIR. Returns nullptr, errno set, on
// a failure.
std::FILE* open_input(const std::string& name);

// The standard input as a file that can be read by position: itself where
// it is a regular file, otherwise what it gives, to its end, in a temporary
// file. Returns nullptr, errno set, on a failure.
std::FILE* open_standard_input();

// Opens an existing file that is no regular file (a device, a named pipe)
// for writing through, in place. A named pipe that no program reads from
// gives kErrorNoReader at once. Returns nullptr, errno set, on a failure.
std::FILE* open_in_place(const std::string& name);

// Failures of our own, beside the system's errno values (error_text in
// files.h gives the text of either kind).
constexpr int kErrorNoWriter = 0x10001;  // a named pipe that gave nothing: no program writes to it
constexpr int kErrorNoReader = 0x10002;  // a named pipe that no program reads from
constexpr int kErrorInUse = 0x10003;     // Windows: another program holds the file open

// The name of the file that `name` reaches, symbolic links followed, so that
// a replacement replaces the link's target and not the link. A name that
// does not resolve (a new file) is given back as it is.
std::string real_name(const std::string& name);

// True when the names `a` and `b` spell one path, whatever the files'
// identities say: on POSIX the same after ".", ".." and symbolic links are
// resolved (for names that exist), on Windows the same full path without
// regard to case.
bool same_path(const std::string& a, const std::string& b);

// Reads up to `size` bytes at `position` of `file` and returns how many it
// got (fewer at the end or on an error). The stream's own position does not
// move, so that several readers can share one stream. An error, as opposed
// to the end, sets *failed where it is given, and errno.
size_t read_at(std::FILE* file, uint64_t position, void* out, size_t size, bool* failed = nullptr);

// Writes `size` bytes at `position`, leaving the stream's own position
// where it was. Returns false on a failure.
bool write_at(std::FILE* file, uint64_t position, const void* data, size_t size);

// Writes `size` bytes at the stream's position, past its buffer (which must
// be empty), and moves the position on. A descriptor that takes nothing for
// now (a full non-blocking pipe) is waited for. Returns false on a failure.
bool write_all(std::FILE* file, const void* data, size_t size);


// The size of the open file, or -1 when it has none (a pipe, a terminal) or
// it cannot be told, with errno set.
int64_t size_of(std::FILE* file);


// An empty file open for reading and writing, which the system deletes
// when it is closed or the program ends; its name cannot collide with
// another run's. In $TMPDIR (or /tmp) on POSIX, in GetTempPathW's folder on
// Windows. Returns nullptr when it cannot be made.
std::FILE* create_temp_file();

// A new, empty file beside `name` (in the same directory, so that it can be
// renamed over it), open for writing, with the permissions of the regular
// file `name` where there is one, otherwise those that a newly created file
// gets. Sets *temp_name to its name. From the moment it exists, a signal
// that ends the run deletes it (remove_on_signal), until forget_on_signal().
// Returns nullptr on a failure, with errno set.
std::FILE* create_file_beside(const std::string& name, std::string* temp_name);

// While a temporary file is being written: a signal that ends the run
// (interrupt, termination, hang-up, the file size limit) deletes it first.
// forget_on_signal() ends that, once it has been renamed or removed.
void remove_on_signal(const std::string& temp_name);
void forget_on_signal();

// Renames `from` over `to`, replacing it. Returns false, errno set, on a
// failure.
bool replace_file(const std::string& from, const std::string& to);

// Deletes the file `name`. Returns false on a failure.
bool remove_file(const std::string& name);

// Makes `stream` write to the file that `file` is open on (shrinkwell's log
// replaces standard error). Returns false on a failure.
bool redirect_stream(std::FILE* stream, std::FILE* file);

// True unless a block of `bytes` is to be refused. Only the Windows test
// build refuses any (see below); elsewhere the allocation itself decides.
bool may_allocate(uint64_t bytes);

// The Windows test build (WRENFALL_TEST_FAULTS) stands in for the POSIX
// limits that the fault tests set, through the environment of the program
// under test: WRENFALL_TEST_FILE_SIZE_LIMIT fails a write past that many
// bytes of a file, WRENFALL_TEST_TEMP_FILES fails the temporary files after
// that many, WRENFALL_TEST_MEMORY_LIMIT refuses blocks beyond that many
// bytes. The programs that users run read none of them.

// The characters that separate a path's parts: '/' on POSIX, '/' and '\'
// on Windows.
bool is_path_separator(char c);

// The length of a path's root that is not a directory's name: a drive
// ("C:") on Windows, 0 otherwise.
size_t drive_prefix_length(const std::string& path);

// The separator that the system writes between a path's parts: '\' on
// Windows, '/' elsewhere.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// The full path of the running program's own file, as the system records
// it (GetModuleFileNameW on Windows, /proc/self/exe on Linux), also when
// the program was started by a bare name found on PATH; `argv0` where the
// system keeps no such record.
std::string executable_path(const char* argv0);

#ifdef _WIN32
// A UTF-8 text in the wide characters of the Win32 calls.
std::wstring utf16_of(const std::string& text);
#endif
