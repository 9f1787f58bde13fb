#include "tools.h"

#include <filesystem>

std::string top_directory_starting_with(char letter) {
#ifdef _WIN32
  // Under Windows a "/" word names a path on the current drive, whose top
  // folders are not known beforehand.
  (void)letter;
  return "";
#else
  for (const char* name : {"home", "srv", "sys", "opt", "etc", "lost+found", "media", "mnt", "usr",
                           "var", "root", "run"}) {
    if (name[0] != letter) continue;
    std::string dir = std::string("/") + name;
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(dir, error))) return dir;
  }
  return "";
#endif
}

void write_test_language_files(const std::string& dir) {
  write_file(dir + "/japanese.txt",
             language_file({"\xE3\x81\x82", "\xE3\x81\x84", "\xE6\x97\xA5\xE6\x9C\x88", ""}));
  write_file(dir + "/japaneselarge.txt", language_file({"\xE5\x89\xA3", "\xE7\x9B\xBE"}));
}
