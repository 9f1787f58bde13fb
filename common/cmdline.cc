#include "cmdline.h"

#include <sys/stat.h>

bool is_option_word(const char* word) {
  if (word[0] == '-') return true;
  if (word[0] != '/') return false;
  if (word[1] == '\0') return true;  // a lone "/" is an option, and ignored
  struct stat st;
  bool existing_file = stat(word, &st) == 0 && !S_ISDIR(st.st_mode);
  return !existing_file;
}
