// Fuzzes textpack's entry count and line translation: an arbitrary script
// with arbitrary language files and options; every pause meets the end of
// standard input.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"
#include "languages.h"
#include "pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input = split_fuzz_input(data, size);
  if (names_a_huge_table(input.main)) return -1;
  TestLanguages languages(input.base, input.large);
  uint8_t flags = kPackStartFlags;
  if (input.settings & 1) flags ^= bit(PackFlag::kLineNumbers);
  if (input.settings & 2) flags ^= bit(PackFlag::kVerbose);
  std::FILE* script = file_holding(input.main);
  std::FILE* keys = std::tmpfile();  // an empty standard input
  std::FILE* output = std::tmpfile();
  Console console{keys, null_stream(), null_stream()};
  {
    Sink sink(output);
    compile_script(script, &sink, &flags, languages, console);
  }
  std::fclose(output);
  std::fclose(keys);
  std::fclose(script);
  return 0;
}
