// Fuzzes shrinkwell's scan, tail sharing and rewrite on an arbitrary binary,
// with and without an entry count, and checks the result: read by the
// format's rules, the condensed output gives every entry that the scan
// accepted its original string, and slot 0 to every entry it rejected.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "condense.h"
#include "fuzz_input.h"
#include "textbin.h"

namespace {

std::string string_at(const std::string& file, uint32_t offset) {
  if (offset >= file.size()) return "<outside>";
  size_t end = file.find('\0', offset);
  if (end == std::string::npos) return "<unended>";
  return file.substr(offset, end - offset + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t given_count = 0;
  size_t skip = 1;
  if ((data[0] & 1) && size >= 5) {  // an E option, kept small enough to pass the table check often
    std::memcpy(&given_count, data + 1, 4);
    given_count %= 4096;
    skip = 5;
  }
  std::string binary(reinterpret_cast<const char*>(data + skip), size - skip);
  std::FILE* input = file_holding(binary);
  std::FILE* output = std::tmpfile();
  CondenseResult result = condense(input, output, given_count, null_stream());
  std::string condensed = stream_bytes(output);
  if (result != CondenseResult::kCondensed) {
    if (!condensed.empty()) std::abort();  // nothing is written unless the rewrite is complete
  } else {
    uint32_t count = given_count;
    if (count == 0) count = entry_count(reinterpret_cast<const unsigned char*>(binary.data()));
    std::vector<EntryRecord> records(count);
    StepFailure failure = StepFailure::kNone;
    scan_entries(records.data(), count, binary.size(), input, null_stream(), &failure);
    if (condensed.size() < 4ull * count) std::abort();
    for (uint32_t i = 0; i < count; i++) {
      uint32_t slot = load_be32(reinterpret_cast<const unsigned char*>(condensed.data()) + 4ull * i);
      if (records[i].link != 0) {
        if (slot != 0) std::abort();
      } else if (string_at(condensed, slot) != string_at(binary, records[i].offset) ||
                 slot < 4ull * count) {
        std::abort();
      }
    }
  }
  std::fclose(output);
  std::fclose(input);
  return 0;
}
