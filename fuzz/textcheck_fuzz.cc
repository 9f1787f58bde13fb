// Fuzzes textcheck's check of a script: an arbitrary script with arbitrary
// language files and options, and checks the report's summary against what
// the sizes must be.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "check.h"
#include "fuzz_input.h"
#include "languages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input = split_fuzz_input(data, size);
  if (names_a_huge_table(input.main)) return -1;
  TestLanguages languages(input.base, input.large);
  CheckOptions options;
  options.in_series = input.settings & 1;
  options.quiet = input.settings & 2;
  options.sizes = input.settings & 4;
  options.max_columns = input.settings >> 4;
  std::FILE* script = file_holding(input.main);
  std::FILE* original = nullptr;
  if (input.settings & 8) {  // the script's own bytes as the original binary
    original = file_holding(input.main);
    options.original = original;
    options.original_name = "original.bin";
  }
  CheckCounts counts;
  if (check_script(script, "fuzz.txt", options, languages, null_stream(),
                   &counts) == CheckResult::kChecked) {
    // A condensed file is never larger than the packed one, and a refused
    // script takes nothing.
    if (counts.condensed > counts.packed) std::abort();
    if (counts.entries == 0 && counts.packed != 0) std::abort();
  }
  if (original != nullptr) std::fclose(original);
  std::fclose(script);
  return 0;
}
