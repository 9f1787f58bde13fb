#include "cmdline.h"

#include "platform.h"

bool is_option_word(const char* word) {
  if (word[0] == '-') return true;
  if (word[0] != '/') return false;
  if (word[1] == '\0') return true;  // a lone "/" is an option, and ignored
  PathKind kind = kind_of_name(word);
  bool existing_file = kind != PathKind::kMissing && kind != PathKind::kDirectory;
  return !existing_file;
}
