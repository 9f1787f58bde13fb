// The two language files of a test or fuzz run, built from bytes in memory:
// each is a temporary file with its temporary index, indexed and ready for
// the lookups.
#pragma once

#include <string>

#include "langfile.h"
#include "support.h"

struct TestLanguages : LanguagePair {
  TestLanguages(const std::string& base_bytes, const std::string& large_bytes) {
    open(&base, base_bytes);
    open(&large, large_bytes);
  }
  ~TestLanguages() {
    close_language_file(&base);
    close_language_file(&large);
  }
  TestLanguages(const TestLanguages&) = delete;
  TestLanguages& operator=(const TestLanguages&) = delete;
  static void open(LanguageFile* file, const std::string& bytes) {
    file->stream = file_holding(bytes);
    file->index_stream = create_temp_file();
    build_temp_index(file);
  }
};
