// Builds the two language files of a fuzz run from bytes.
#pragma once

#include "fuzz_input.h"
#include "langfile.h"

struct FuzzLanguages {
  LanguageFile base, large;
  FuzzLanguages(const std::string& base_bytes, const std::string& large_bytes) {
    open(&base, base_bytes);
    open(&large, large_bytes);
  }
  ~FuzzLanguages() {
    close_language_file(&base);
    close_language_file(&large);
  }
  static void open(LanguageFile* file, const std::string& bytes) {
    file->stream = file_holding(bytes);
    file->index_stream = std::tmpfile();
    build_temp_index(file);
  }
};
