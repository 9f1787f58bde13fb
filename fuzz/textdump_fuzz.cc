// Fuzzes textdump's transcription: an arbitrary text binary with arbitrary
// language files and options.
#include <cstdint>

#include "dump.h"
#include "fuzz_input.h"
#include "languages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input = split_fuzz_input(data, size);
  TestLanguages languages(input.base, input.large);
  // Settings 0 keeps the start flags; bits 1 and 4 set a flag, 2 and 8 clear one, so 0x0A turns
  // off line numbers and glyph output.
  uint8_t flags = kDumpStartFlags;
  if (input.settings & 1) flags |= bit(DumpFlag::kQuiet);
  if (input.settings & 2) flags &= static_cast<uint8_t>(~bit(DumpFlag::kLineNumbers));
  if (input.settings & 4) flags |= bit(DumpFlag::kShowStrlen);
  if (input.settings & 8) flags &= static_cast<uint8_t>(~bit(DumpFlag::kGlyphOutput));
  std::FILE* binary = file_holding(input.main);
  {
    // No output is compared, so a run fails only by crashing or by a sanitizer's report.
    Sink sink(null_stream());
    transcribe(binary, &sink, languages, &flags, null_stream());
  }
  std::fclose(binary);
  return 0;
}
