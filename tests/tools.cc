#include "tools.h"

#include <sys/stat.h>

#include <cstdio>

std::string top_directory_starting_with(char letter) {
  for (const char* name : {"home", "srv", "sys", "opt", "etc", "lost+found", "media", "mnt", "usr",
                           "var", "root", "run"}) {
    if (name[0] != letter) continue;
    std::string dir = std::string("/") + name;
    struct stat st;
    if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  }
  return "";
}

void write_test_language_files(const std::string& dir) {
  write_file(dir + "/japanese.txt",
             language_file({"\xE3\x81\x82", "\xE3\x81\x84", "\xE6\x97\xA5\xE6\x9C\x88", ""}));
  write_file(dir + "/japaneselarge.txt", language_file({"\xE5\x89\xA3", "\xE7\x9B\xBE"}));
}
