#include "pack.h"

#include <gtest/gtest.h>

#include <string>

#include "reader.h"
#include "support.h"

namespace {

struct Counted {
  PackResult result;
  uint32_t count;
  std::string err;
};

Counted count_of(const std::string& script, uint8_t flags) {
  std::FILE* file = file_holding(script);
  std::FILE* err = std::tmpfile();
  ByteReader reader(file);
  Counted c{PackResult::kCompiled, 0xDEAD, ""};
  c.result = count_entries(&reader, 0, flags, &c.count, Console{stdin, stdout, err});
  c.err = stream_bytes(err);
  std::fclose(err);
  std::fclose(file);
  return c;
}

}  // namespace

TEST(PackCount, LargestLineNumberOrNumberOfLines) {
  const uint8_t kNumbered = kLineNumbers, kInSeries = 0, kNWithTab = kTabFound;
  struct Case {
    const char* what;
    std::string script;
    uint8_t flags;
    uint32_t count;
  } cases[] = {
      {"empty", "", kNumbered, 0},
      {"largest number, compared unsigned", "0\tA\n5\tB\n3\tC\n", kNumbered, 5},
      {"numbers of either case, 0x and white space", "0\tA\n  0x1a\tB\n1B\tC\n", kNumbered, 0x1B},
      {"a final line break adds no line", "A\nB\nC\n", kInSeries, 3},
      {"a last line without a line break", "A\nB\nC", kInSeries, 3},
      {"an empty line is a line", "A\n\r\n", kInSeries, 2},
      {"N with a tab found: numbered", "0\tA\n7\tB\n", kNWithTab, 7},
      {"a long line is two lines", std::string(65535 + 10, 'x'), kInSeries, 2},
      {"the text after the number plays no part", "2\t99\n", kNumbered, 2},
  };
  for (const Case& c : cases) {
    Counted counted = count_of(c.script, c.flags);
    EXPECT_EQ(counted.result, PackResult::kCompiled) << c.what;
    EXPECT_EQ(counted.count, c.count) << c.what;
    EXPECT_EQ(counted.err, "") << c.what;
  }
}

TEST(PackCount, LineNumbersBeyondAnyTableAreRefused) {
  for (const char* line : {"-1\tA\n", "3FFFFFFF\tA\n", "FFFFFFFFFFFFFFFFFFFF\tA\n"}) {
    Counted counted = count_of(std::string("0\tA\n") + line, kLineNumbers);
    EXPECT_EQ(counted.result, PackResult::kOutOfRange) << line;
    EXPECT_EQ(counted.err,
              "\nLine 2 of the script has a line number outside 0 to 3FFFFFFE, which no offset "
              "table can hold.\n")
        << line;
  }
  EXPECT_EQ(count_of("3FFFFFFE\tA\n", kLineNumbers).count, 0x3FFFFFFEu);
}
