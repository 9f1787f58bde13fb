#include "compile.h"

#include <gtest/gtest.h>

#include <string>

#include "reader.h"
#include "support.h"

namespace {

struct Counted {
  CountResult result;
  uint32_t count;
  uint64_t bad_line;
};

Counted count_of(const std::string& script, bool numbered) {
  std::FILE* file = file_holding(script);
  ByteReader reader(file);
  Counted c{CountResult::kCounted, 0xDEAD, 0};
  c.result = count_entries(&reader, 0, numbered, &c.count, &c.bad_line);
  std::fclose(file);
  return c;
}

}  // namespace

TEST(CompileCount, LargestLineNumberOrNumberOfLines) {
  struct Case {
    const char* what;
    std::string script;
    bool numbered;
    uint32_t count;
  } cases[] = {
      {"empty", "", true, 0},
      {"largest number", "0\tA\n5\tB\n3\tC\n", true, 5},
      {"numbers of either case, 0x and white space", "0\tA\n  0x1a\tB\n1B\tC\n", true, 0x1B},
      {"a final line break adds no line", "A\nB\nC\n", false, 3},
      {"a last line without a line break", "A\nB\nC", false, 3},
      {"an empty line is a line", "A\n\r\n", false, 2},
      {"a long line is two lines", std::string(65535 + 10, 'x'), false, 2},
      {"the text after the number plays no part", "2\t99\n", true, 2},
  };
  for (const Case& c : cases) {
    Counted counted = count_of(c.script, c.numbered);
    EXPECT_EQ(counted.result, CountResult::kCounted) << c.what;
    EXPECT_EQ(counted.count, c.count) << c.what;
  }
}

TEST(CompileCount, LineNumbersBeyondAnyTableAreRefused) {
  for (const char* line : {"-1\tA\n", "3FFFFFFF\tA\n", "FFFFFFFFFFFFFFFFFFFF\tA\n"}) {
    Counted counted = count_of(std::string("0\tA\n") + line, true);
    EXPECT_EQ(counted.result, CountResult::kOutOfRange) << line;
    EXPECT_EQ(counted.bad_line, 2u) << line;
  }
  EXPECT_EQ(count_of("3FFFFFFE\tA\n", true).count, 0x3FFFFFFEu);
}
