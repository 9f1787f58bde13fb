/*
 * Tests the condenser in two ways: small hand-built binaries whose output and log are spelled out
 * byte by byte, and generated ones compared with a slow but plain reference. For the second kind a
 * file is scanned into records, the records are copied, one copy is linked by reference_links and
 * the other by find_shared_tails, and then links, distances and written bytes must agree. The
 * reference relies on the same order as the real code: scan first, then link, then write, since
 * linking overwrites the file offsets that the scan left in the records. Files pass through
 * temporary streams, and the strings hold raw bytes with their terminators.
 */
#include "condense.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform.h"
#include "scratch.h"

namespace {

struct Condensed {
  CondenseResult result;
  std::string output;
  std::string log;
};

// Runs the whole of condense on in-memory bytes and hands back its result with all that it wrote
// to the output and the log. An entry_count of 0 lets condense take the count from the first
// offset.
Condensed run_condense(const std::string& input_bytes, uint32_t entry_count = 0) {
  std::FILE* input = file_holding(input_bytes);
  std::FILE* output = create_temp_file();
  std::FILE* log = create_temp_file();
  Condensed c{condense(input, output, entry_count, log), "", ""};
  c.output = stream_bytes(output);
  c.log = stream_bytes(log);
  std::fclose(input);
  std::fclose(output);
  std::fclose(log);
  return c;
}

// The first-match rule as the plain quadratic scan: each entry against every
// candidate in table order, each candidate's tail read anew.
void reference_links(std::vector<EntryRecord>& records, const std::string& file) {
  for (size_t i = 0; i < records.size(); i++) {
    // Passes over rejected entries (-1). Links are set in place as the loop goes, so the outcome
    // depends on table order: an entry linked earlier is no longer a candidate for later ones,
    // which also rules out cycles.
    if (records[i].link != 0) continue;
    std::string text = file.substr(records[i].offset, records[i].length);
    for (size_t j = 0; j < records.size(); j++) {
      // Equal lengths stay in, so duplicates link to each other. For "lo", "lo", "hello", entry 0
      // takes entry 1; entry 1 then can't take entry 0, which is linked, and goes on to "hello".
      if (j == i || records[j].link != 0 || records[j].length < records[i].length) continue;
      // Lengths count the terminator, so lining up the two ends compares terminator with
      // terminator. The candidate is standalone here, so its offset is still a position in the
      // file.
      size_t start = records[j].offset + records[j].length - records[i].length;
      if (file.compare(start, records[i].length, text) == 0) {
        records[i].link = static_cast<int32_t>(j + 1);
        // From here on the offset is a distance into the target: "lo" in "hello" gives 6 - 3 = 3.
        records[i].offset = static_cast<uint32_t>(records[j].length - records[i].length);
        break;
      }
    }
  }
}

// The condensed file as the three passes give it, following each chain.
std::string reference_output(const std::vector<EntryRecord>& records, const std::string& file) {
  // Zero-filled slots are the final value for rejected entries, which neither loop below touches.
  std::string out(4 * records.size(), '\0');
  for (size_t i = 0; i < records.size(); i++) {
    if (records[i].link != 0) continue;
    // The slot has to be set before the append, while the size of out is still the place where
    // this string will start.
    out.replace(4 * i, 4, be32(static_cast<uint32_t>(out.size())));
    out += file.substr(records[i].offset, records[i].length);
  }
  // A separate pass, because a link may lead to a later entry, whose slot must be filled before it
  // can be read.
  for (size_t i = 0; i < records.size(); i++) {
    if (records[i].link <= 0) continue;
    // Distances add up along the chain. With "lo", "lo", "hello", entry 0 has 0, entry 1 adds 3,
    // and the base 0x0C of "hello" gives 0x0F.
    uint32_t sum = records[i].offset;
    size_t target = static_cast<size_t>(records[i].link - 1);
    while (records[target].link > 0) {
      sum += records[target].offset;
      target = static_cast<size_t>(records[target].link - 1);
    }
    // Read as unsigned bytes, since a plain char of 0x80 or more could be sign-extended and spoil
    // the shifts.
    const unsigned char* slot = reinterpret_cast<const unsigned char*>(out.data() + 4 * target);
    uint32_t base = (uint32_t{slot[0]} << 24) | (uint32_t{slot[1]} << 16) | (uint32_t{slot[2]} << 8) | slot[3];
    out.replace(4 * i, 4, be32(base + sum));
  }
  return out;
}

// Gives the records as the scan leaves them, with file offsets and no links yet. The count comes
// from the caller and isn't derived from the first slot.
std::vector<EntryRecord> scanned(const std::string& file, uint32_t count) {
  std::vector<EntryRecord> records(count);
  std::FILE* input = file_holding(file);
  std::FILE* log = create_temp_file();
  StepFailure failure = StepFailure::kNone;
  scan_entries(records.data(), count, file.size(), input, log, &failure);
  std::fclose(input);
  std::fclose(log);
  return records;
}

}  // namespace

TEST(Condense, WorkedExamples) {
  // Expected strings that contain zero bytes are built with an explicit length, as a plain literal
  // would stop at the first one. In the last case "c" follows "bc" in the table yet points into
  // "abc" directly, at 0x14 + 2, since that is the lowest standalone match.
  struct Case {
    std::vector<std::string> texts;
    std::string output;
  } cases[] = {
      {{"lo", "lo", "hello"}, be32(0x0F) + be32(0x0F) + be32(0x0C) + std::string("hello\0", 6)},
      {{"", "", "ab"}, be32(0x0E) + be32(0x0E) + be32(0x0C) + std::string("ab\0", 3)},
      {{"hello", "lo", "ya"},
       be32(0x0C) + be32(0x0F) + be32(0x12) + std::string("hello\0ya\0", 9)},
      {{"x", "x", "x", "x"}, be32(0x10) + be32(0x10) + be32(0x10) + be32(0x10) + std::string("x\0", 2)},
      {{"same", "x", "same"}, be32(0x0E) + be32(0x0C) + be32(0x0E) + std::string("x\0same\0", 7)},
      {{"abc", "<0>", "bc", "c", "zc"},
       be32(0x14) + be32(0) + be32(0x15) + be32(0x16) + be32(0x18) + std::string("abc\0zc\0", 7)},
  };
  for (const Case& c : cases) {
    Condensed result = run_condense(text_binary(c.texts));
    EXPECT_EQ(result.result, CondenseResult::kCondensed) << c.texts[0];
    EXPECT_EQ(result.output, c.output) << c.texts[0];
    EXPECT_EQ(result.log, "") << c.texts[0];
    // Condensed again, with its entry count given, it comes out the same.
    Condensed again = run_condense(result.output, static_cast<uint32_t>(c.texts.size()));
    EXPECT_EQ(again.result, CondenseResult::kCondensed);
    EXPECT_EQ(again.output, c.output) << c.texts[0];
  }
}

TEST(Condense, ChecksAndScanProblems) {
  const std::string kTooFew = "Unfortunately, this file can not be condensed.\n";
  // The inputs sit on the edges of the checks. A count of 0xFFFFFFFF must give a table length of
  // 3FFFFFFFC, which needs more than 32 bits. In "rejected entries" the file has 26 (1A) bytes:
  // offset 99 lies beyond the end, but offset 26, equal to the size, is reported as a string
  // without an end, just like the unterminated "z" at 25. A slot of 0 is rejected without a log
  // line.
  struct Case {
    const char* what;
    std::string input;
    uint32_t entry_count;
    CondenseResult result;
    std::string log;
  } cases[] = {
      {"empty", "", 0, CondenseResult::kEmpty,
       "\n0\t0\tEither binary is empty or unable to read data.\n\tCrashing spectacularly...\n"},
      {"three bytes", "abc", 0, CondenseResult::kNoEntries,
       "\n0\t0\tEither table is empty or unable to read data.\n\tCrashing spectacularly...\n"},
      {"first slot 0", be32(0) + "xyz", 0, CondenseResult::kNoEntries,
       "\n0\t0\tEither table is empty or unable to read data.\n\tCrashing spectacularly...\n"},
      {"table overruns", be32(12) + "abcdef", 0, CondenseResult::kTableOverrun,
       "\nC\tA\tTable overruns filesize.\n\tCrashing spectacularly...\n"},
      {"a count of -1", be32(8) + "abcd", 0xFFFFFFFF, CondenseResult::kTableOverrun,
       "\n3FFFFFFFC\t8\tTable overruns filesize.\n\tCrashing spectacularly...\n"},
      {"one usable entry", be32(8) + be32(0) + std::string("ab\0", 3), 0,
       CondenseResult::kTooFewEntries, "\nB\t0\t" + kTooFew},
      {"rejected entries", be32(20) + be32(4) + be32(99) + be32(26) + be32(25) + std::string("ab\0x\0z", 6),
       0, CondenseResult::kTooFewEntries,
       "\n4\t4\tEntry points to table, not text.\n\n8\t63\tEntry points beyond the end of the "
       "file.\n\n1A\t5\tEnd of file reached when searching for a strlen.\n\n1A\t5\tEnd of file "
       "reached when searching for a strlen.\n\n1A\t0\t" + kTooFew},
      {"nothing shared", text_binary({"ab", "cd"}), 0, CondenseResult::kNothingShared, ""},
      {"an offset equal to the table's length counts", be32(8) + be32(8), 0,
       CondenseResult::kTooFewEntries,
       "\n8\t2\tEnd of file reached when searching for a strlen.\n\n8\t2\tEnd of file reached when "
       "searching for a strlen.\n\n8\t0\t" + kTooFew},
  };
  for (const Case& c : cases) {
    Condensed result = run_condense(c.input, c.entry_count);
    EXPECT_EQ(result.result, c.result) << c.what;
    EXPECT_EQ(result.log, c.log) << c.what;
    // None of these results may leave bytes in the output, not even a partial table.
    EXPECT_EQ(result.output, "") << c.what;
  }
}

TEST(Condense, StringsOf32766BytesAreTheLongestUsable) {
  // With terminators these take 32767 and 32768 bytes, and the first is the largest value that the
  // int16_t length can hold.
  std::string longest(32766, 'a'), too_long(32767, 'b');
  std::string input = text_binary({longest, "a", too_long});
  std::vector<EntryRecord> records = scanned(input, 3);
  EXPECT_EQ(records[0].length, 32767);
  EXPECT_EQ(records[1].length, 2);
  EXPECT_EQ(records[2].link, -1);
  Condensed result = run_condense(input);
  ASSERT_EQ(result.result, CondenseResult::kCondensed);
  // The string starts at 32781, after the 12-byte table and the two strings before it. The log
  // names the byte 32766 further on, 65547 or 1000B.
  uint32_t too_long_offset = 12 + 32767 + 2;
  EXPECT_EQ(result.log, "\n" + [&] {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%X\t7FFF\t", too_long_offset + 32766);
    return std::string(numbers);
  }() + "Entry is undisplayably large and will be ignored.\n");
  // "a" points at the last letter of the long string, 32767 - 2 = 32765 bytes in, and the rejected
  // string's bytes are left out.
  EXPECT_EQ(result.output, be32(12) + be32(12 + 32765) + be32(0) + longest + '\0');
}

// The fast matcher and writer agree with the quadratic scan and the chain
// walk on many random files: short texts over a small alphabet, so that
// tails, duplicates, empty texts and long chains abound, with rejected slots.
void agree_with_the_first_match_scan(int rounds, uint32_t seed) {
  std::mt19937 random(seed);
  for (int round = 0; round < rounds; round++) {
    // One round of more entries than a 16-bit link could name.
    size_t count = round == 1 ? 33000 : 2 + random() % (round % 50 == 0 ? 3000 : 40);
    int alphabet = 1 + static_cast<int>(random() % 3);
    std::vector<std::string> texts(count);
    for (std::string& text : texts) {
      size_t length = random() % (round % 7 == 0 ? 24 : 5);
      for (size_t k = 0; k < length; k++) text.push_back(static_cast<char>('a' + random() % alphabet));
      if (random() % 13 == 0) text = "<0>";
    }
    std::string file = text_binary(texts);
    if (round % 3 == 0) {  // slots into the table and past the end
      // Slots are overwritten in place, so the file size stays the same. Even slot 0 may be hit,
      // as the count is passed on separately.
      file.replace(4 * (random() % count), 4, be32(static_cast<uint32_t>(random() % (4 * count))));
      file.replace(4 * (random() % count), 4, be32(static_cast<uint32_t>(file.size() + 1 + random() % 9)));
    }
    uint32_t n = static_cast<uint32_t>(count);
    std::vector<EntryRecord> expected = scanned(file, n);
    std::vector<EntryRecord> actual = expected;
    uint32_t usable = 0;
    for (const EntryRecord& r : expected) usable += r.link == 0;
    // Such a file never reaches the matcher through condense, which stops with kTooFewEntries.
    if (usable < 2) continue;
    reference_links(expected, file);
    std::FILE* input = file_holding(file);
    std::FILE* log = create_temp_file();
    StepFailure failure = StepFailure::kNone;
    uint32_t linked = find_shared_tails(actual.data(), n, longest_length(actual.data(), n), input, log, &failure);
    uint32_t expected_linked = 0;
    for (size_t i = 0; i < count; i++) {
      ASSERT_EQ(actual[i].link, expected[i].link) << "round " << round << " entry " << i;
      ASSERT_EQ(actual[i].offset, expected[i].offset) << "round " << round << " entry " << i;
      expected_linked += expected[i].link > 0;
    }
    ASSERT_EQ(linked, expected_linked);
    // Without links condense reports kNothingShared and writes no file, so there is nothing to
    // compare.
    if (linked > 0) {
      std::FILE* output = create_temp_file();
      ASSERT_EQ(write_condensed(output, actual.data(), n, longest_length(actual.data(), n), input, log),
                WriteResult::kWritten);
      ASSERT_EQ(stream_bytes(output), reference_output(expected, file)) << "round " << round;
      std::fclose(output);
    }
    std::fclose(input);
    std::fclose(log);
  }
}

TEST(Condense, AgreesWithTheFirstMatchScan) { agree_with_the_first_match_scan(400, 4242); }

// With a hash that makes every text of a length collide, equal texts are
// still told apart from unequal ones by their bytes.
TEST(Condense, AgreesWithTheFirstMatchScanWhenEveryHashCollides) {
  // text_hash is a global that the other tests use too, so it has to be put back afterwards.
  auto saved = text_hash;
  text_hash = [](const unsigned char*, uint32_t) -> uint64_t { return 7; };
  agree_with_the_first_match_scan(150, 99);
  text_hash = saved;
}

TEST(Condense, ManyEntriesAndLongChains) {
  // 40,000 entries, past what a 16-bit link can name: every entry can be a
  // target, and a chain of equal texts is written in linear time.
  std::vector<std::string> texts;
  // Odd entries are all "same text". Even ones repeat after 1954 entries, not 977, because 977 is
  // odd and an odd step lands on an odd entry.
  for (int i = 0; i < 40000; i++) texts.push_back(i % 2 ? "same text" : "text " + std::to_string(i % 977));
  texts.push_back("the very same text");
  std::string file = text_binary(texts);
  uint32_t n = static_cast<uint32_t>(texts.size());
  std::vector<EntryRecord> records = scanned(file, n);
  std::FILE* input = file_holding(file);
  std::FILE* log = create_temp_file();
  StepFailure failure = StepFailure::kNone;
  find_shared_tails(records.data(), n, longest_length(records.data(), n), input, log, &failure);
  EXPECT_EQ(records[1].link, 4);  // the next "same text" in table order
  // By its turn the earlier copies are linked, which leaves the final entry as the one candidate.
  // The distance is 19 - 10 = 9.
  EXPECT_EQ(records[39999].link, 40001);  // the last one shares the tail of the final entry
  EXPECT_EQ(records[39999].offset, 9u);
  EXPECT_EQ(records[0].link, 977 * 2 + 1);  // "text 0" links to its next copy,
  EXPECT_EQ(records[977 * 2].link, 977 * 4 + 1);  // which links to the next one
  std::FILE* output = create_temp_file();
  ASSERT_EQ(write_condensed(output, records.data(), n, longest_length(records.data(), n), input, log),
            WriteResult::kWritten);
  std::string out = stream_bytes(output);
  std::string final_text = "the very same text";
  size_t at = out.find(final_text + '\0');
  ASSERT_NE(at, std::string::npos);
  // Entry 1 reaches the final text through 20,000 links. All but the last add 0, so its slot is
  // the place of that text plus 9.
  EXPECT_EQ(out.substr(4 * 1, 4), be32(static_cast<uint32_t>(at + 9)));
  std::fclose(output);
  std::fclose(input);
  std::fclose(log);
}
