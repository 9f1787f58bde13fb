/*
 * Checks the entry count and the line translation on scripts held in files. The count tests share
 * a helper that opens each script afresh. The translation test builds a script and its expected
 * slot offsets side by side, writes the empty table, translates into the same sink, then compares
 * the file's table slot by slot.
 */
#include "compile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform.h"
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
  // Starting from 0xDEAD, a case that expects 0, such as the empty script, passes only if
  // count_entries stores its result.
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

// Slots are set through a window of the table that is written back in runs:
// lines in order and shuffled, over several windows, with numbers left out
// and numbers named twice, give each slot the offset of the last line that
// names it, and leave every other slot 0.
TEST(CompileTranslate, SlotsOfLinesInAnyOrder) {
  constexpr uint32_t kCount = 200000;  // a little over three windows
  std::mt19937 random(20261222);
  std::vector<uint32_t> numbers;
  for (uint32_t n = 0; n < kCount; n += 1 + random() % 3) numbers.push_back(n);
  numbers.push_back(kCount);
  // Even unshuffled, these repeats follow kCount, so the window must return to parts already
  // written and change single slots there without touching their neighbours.
  for (int i = 0; i < 5000; i++) numbers.push_back(numbers[random() % numbers.size()]);
  for (bool shuffled : {false, true}) {
    if (shuffled) std::shuffle(numbers.begin(), numbers.end(), random);
    std::string script;
    std::vector<uint32_t> expected(kCount + 1, 0);
    // The first string begins right behind the table, at 200001 * 4 = 800004; "A" and its
    // terminator then put the second at 800006.
    uint32_t offset = (kCount + 1) * kSlotSize;
    for (size_t i = 0; i < numbers.size(); i++) {
      char line[32];
      std::string text(1 + i % 5, 'A');
      script.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "%X\t", numbers[i])));
      script += text + "\n";
      expected[numbers[i]] = offset;
      offset += static_cast<uint32_t>(text.size()) + 1;
    }
    std::FILE* in = file_holding(script);
    std::FILE* out = create_temp_file();
    ByteReader reader(in);
    LanguageFile base, large;  // the texts hold no characters
    CompileObserver quiet;
    TranslateResult result;
    {
      Sink sink(out);
      // The table must be in place first: the strings are appended behind it, and the slots are
      // written back over its zeros.
      ASSERT_TRUE(write_empty_table(kCount, &sink));
      result = translate_lines(&reader, 0, {&sink, kCount, true, {&base, &large}, &quiet});
      ASSERT_TRUE(sink.flush());
    }
    EXPECT_EQ(result, TranslateResult::kTranslated);
    std::string binary = stream_bytes(out);
    // Checked before the slots are loaded, since a shorter file would let the loop read past its
    // end.
    ASSERT_EQ(binary.size(), offset) << shuffled;
    for (uint32_t n = 0; n <= kCount; n++)
      ASSERT_EQ(load_be32(reinterpret_cast<const unsigned char*>(binary.data()) + n * kSlotSize), expected[n])
          << "slot " << n << (shuffled ? ", shuffled" : ", in order");
    std::fclose(in);
    std::fclose(out);
  }
}
