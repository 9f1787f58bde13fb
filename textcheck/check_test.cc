/*
 * Runs check_script over small scripts built in memory and compares its text report and its counts
 * with the expected ones. check() puts the script and the report into temporary files, lends the
 * checker a fixed pair of tiny language files, and returns what was written; diagnostics_of() does
 * the same and cuts off the summary line. Messages are compared word for word, so a change of
 * wording, column or order in the checker has to be made here too. The expected sizes follow from
 * the packed layout: a table with a four-byte slot per entry, then each string with a 0x00 after
 * it.
 */
#include "check.h"

#include <gtest/gtest.h>

#include <string>

#include "languages.h"
#include "support.h"

namespace {

// Each of these three characters takes three bytes in a script but one column in the report, which
// keeps byte offsets and columns apart in the tests. kA and kSword pack to two bytes each.
const std::string kA = "\xE3\x81\x82";      // base glyph 0
const std::string kSword = "\xE5\x89\xA3";  // large glyph 0
const std::string kCat = "\xE7\x8C\xAB";    // in neither file

struct Checked {
  std::string report;
  CheckCounts counts;
};

// Starts from fresh files on each call, so no state passes from one check to the next except what
// the caller puts into `options`, such as an open original, which stays the caller's to close.
Checked check(const std::string& script, const CheckOptions& options = {}) {
  // The order matters: a character's place in its list is its glyph number. The base list also has
  // a line of two characters and an empty line, which no script in these tests uses.
  TestLanguages languages(language_file({kA, "\xE3\x81\x84", "\xE6\x97\xA5\xE6\x9C\x88", ""}),
                          language_file({kSword, "\xE7\x9B\xBE"}));
  // The messages quote these paths, so they are set to fixed names that the expected texts can
  // contain.
  languages.base.path = "japanese.txt";
  languages.large.path = "japaneselarge.txt";
  std::FILE* file = file_holding(script);
  std::FILE* out = create_temp_file();
  Checked c;
  // An EXPECT and not an ASSERT, because an ASSERT returns without a value and cannot stand in a
  // function that returns one. After a failure here the partial report is still handed back,
  // without its summary line.
  EXPECT_EQ(check_script(file, "s.txt", options, languages, out, &c.counts), CheckResult::kChecked);
  // The report has to be read back before the stream is closed.
  c.report = stream_bytes(out);
  std::fclose(out);
  std::fclose(file);
  return c;
}

// The report without its summary line.
std::string diagnostics_of(const std::string& script, const CheckOptions& options = {}) {
  // Searches from the end, because other lines about the whole script, such as the budget error or
  // the comparison with the original, also begin with "s.txt: " and have to stay in the result. On
  // an empty report the start position wraps round to a huge value, which rfind takes as the whole
  // string, and nothing is found.
  std::string report = check(script, options).report;
  size_t summary = report.rfind("s.txt: ", report.size() - 2);
  // A match counts only at the start of a line; one inside a message sends the search further
  // back. The test for 0 comes before both uses of `summary - 1`, so neither can wrap.
  while (summary != std::string::npos && summary > 0 && report[summary - 1] != '\n')
    summary = report.rfind("s.txt: ", summary - 1);
  // With no summary line the whole report is returned, so a check that stopped early shows up as a
  // difference in the comparison.
  return summary == std::string::npos ? report : report.substr(0, summary);
}

}  // namespace

TEST(Check, ACleanScriptGetsOnlyItsSummary) {
  // Two slots make 8 bytes, "Hello" and its end 6, and the second entry 5: two bytes for each of
  // its characters and one for the end, while \l adds nothing. That is 19, and no string is the
  // tail of another, so condensing saves nothing.
  Checked c = check(kBom + "0000\tHello\r\n0001\t" + kA + "\\l" + kSword + "\r\n");
  EXPECT_EQ(c.report, "s.txt: 2 entries, 19 bytes packed, 19 bytes condensed, 0 errors, 0 warnings\n");
  // Shared tails: "lo" is the tail of "Hello".
  c = check(kBom + "0000\tHello\r\n0001\tlo\r\n");
  // Packed: 8 for the table, 6 for "Hello" and 3 for "lo", 17 in all. Condensed, the second slot
  // points into the first string, so the 3 bytes of "lo" go and 14 remain.
  EXPECT_EQ(c.report, "s.txt: 2 entries, 17 bytes packed, 14 bytes condensed, 0 errors, 0 warnings\n");
}

// Each script has its problem at a known column. A number of four digits and the tab fill columns
// 1 to 5, so an entry's text begins at column 6; after one kA the next character is at column 7,
// though it is the ninth byte of the line. The line number is read as hexadecimal as far as its
// digits go: "strlen" gives 0, and the "B" after a leading tab gives entry 000B, which leaves 0001
// to 000A unfilled.
TEST(Check, EachProblemWhereItIs) {
  // The start of an error in entry 0000; the position before it is written out in each case.
  const std::string e0 = "error: entry 0000: ";
  // Shared by the cases whose character is in neither language file. The names in it are the paths
  // that check() sets.
  const std::string kNeither =
      ": neither \"japanese.txt\" nor \"japaneselarge.txt\" lists it, so textpack leaves it out; add it to one of "
      "them on a line of its own (and its glyph to the game's font), or write another letter\n";
  struct Case {
    const char* what;
    // A literal is split after a \x escape where a letter from A to F follows, since C++ would
    // read that letter as one more digit of the escape. The script with a 0x00 byte passes its
    // length, 10, because a plain literal would end at that byte.
    std::string lines;  // after the byte order mark
    // The whole output but the summary; empty when nothing is to be told. Some numbers in it are
    // computed: with entry 0001 first, the table takes 8 bytes and "ABCDEFGH" 9, so entry 0000
    // starts at 17, and 17 / 4 gives the 4 entries that readers see. The largest line number is
    // 3FFFFFFE because one more would need 40000000 slots (hexadecimal) of four bytes, which is
    // 2^32 and no longer fits a 32-bit offset.
    std::string report;
  } cases[] = {
      {"a character in neither file, after a multi-byte one", "0000\t" + kA + kCat + "\r\n",
       "s.txt:1:7: " + e0 + "the game cannot show '" + kCat + "' (U+732B)" + kNeither},
      {"a large glyph in the base set", "0000\tx" + kSword + "\r\n",
       "s.txt:1:7: " + e0 + "'" + kSword +
           "' (U+5263) is in the large language file \"japaneselarge.txt\", not in the base one that this "
           "part of the text uses: write \\l before it\n"},
      {"a base glyph in the large set", "0000\t\\l" + kA + "\r\n",
       "s.txt:1:8: " + e0 + "'" + kA +
           "' (U+3042) is in the base language file \"japanese.txt\", not in the large one that this part "
           "of the text uses: write \\s before it\n"},
      {"a two-byte character, and the byte after it kept", "0000\t\xC3\xA9x\r\n",
       "s.txt:1:6: " + e0 + "the game cannot show '\xC3\xA9' (U+00E9)" + kNeither},
      {"a four-byte character, reported once", "0000\t\xF0\x9F\x98\x80z\r\n",
       "s.txt:1:6: " + e0 + "the game cannot show '\xF0\x9F\x98\x80' (U+1F600)" + kNeither},
      {"invalid UTF-8", "0000\tab\xFF" "cd\r\n",
       "s.txt:1:8: " + e0 + "invalid UTF-8: the byte 0xFF begins no character, and textpack loses it "
           "and the two bytes after it\n"},
      {"an unknown escape", "0000\t" + kA + "\\q\r\n",
       "s.txt:1:7: " + e0 + "unknown escape '\\q': textpack writes nothing for it; write \\\\ for a "
           "backslash\n"},
      {"a backslash at the end of the text", "0000\tA\\\r\n",
       "s.txt:1:7: " + e0 + "a backslash at the end of the text writes nothing; write \\\\ for a "
           "backslash\n"},
      {"\\h with too few digits", "0000\t\\h4\r\n",
       "s.txt:1:6: " + e0 + "\\h takes four hexadecimal digits, but here it reads \"4\\r\\n\": textpack "
           "writes the bytes 00 04\n"},
      {"\\h with other characters", "0000\t\\hzz12\r\n",
       "s.txt:1:6: " + e0 + "\\h takes four hexadecimal digits, but here it reads \"zz12\": textpack "
           "writes the bytes 00 00\n"},
      {"\\h that writes 0x00", "0000\t\\h0041\\h8A81\r\n",
       "s.txt:1:6: warning: entry 0000: \\h0041 writes a 0x00 byte: every reader ends the entry "
           "there\n"},
      {"\\h whose low byte is 0x00", "0000\tA\\h4100\r\n",
       "s.txt:1:7: warning: entry 0000: \\h4100 writes a 0x00 byte: every reader ends the entry "
           "there\n"},
      {"a tab inside the text", "0000\t" + kA + "A\tB\r\n",
       "s.txt:1:8: " + e0 + "a tab ends the text here: textpack drops the rest of the line\n"},
      {"a control byte", "0000\tA\x01" "B\r\n",
       "s.txt:1:7: " + e0 + "the control byte 0x01 ends the text here: textpack drops the rest of the "
           "line\n"},
      {"a 0x00 byte", std::string("0000\tA\0B\r\n", 10),
       "s.txt:1:7: " + e0 + "a 0x00 byte ends the text here: textpack drops the rest of the line\n"},
      {"a line number no table can hold", "0000\tA\r\nFFFFFFFF\tB\r\n",
       "s.txt:2:1: error: line number FFFFFFFF is outside 0 to 3FFFFFFE: no offset table can hold "
           "it, so textpack writes no file\n"},
      {"a line number one past the largest", "0000\tA\r\n3FFFFFFF\tB\r\n",
       "s.txt:2:1: error: line number 3FFFFFFF is outside 0 to 3FFFFFFE: no offset table can hold "
           "it, so textpack writes no file\n"},
      {"an empty text at the file's end, without a line end", "0000\tA\r\n0001\t", ""},
      {"a line without a number", "0000\tA\r\nstrlen\t0x1\r\n",
       "s.txt:2:1: " + e0 + "no line number: textpack reads 0 here, so this line replaces entry 0000\n"
           "s.txt:2:1: " + e0 + "also on line 1: this line replaces it, and the earlier string still "
           "takes 2 bytes\n"},
      {"a number used twice", "0000\tA\r\n0001\tBC\r\n0001\tD\r\n",
       "s.txt:3:1: error: entry 0001: also on line 2: this line replaces it, and the earlier string "
           "still takes 3 bytes\n"},
      {"no tab after the number", "0000\tA\r\n0001 B\r\n",
       "s.txt:2:1: error: entry 0001: no tab after the line number (spaces in its place?): textpack "
           "takes the whole line for its number field, so the entry is empty\n"},
      {"a line that starts with a tab", "0000\tA\r\n\t10 gold\r\n",
       "s.txt:2:1: error: entry 0010: the line starts with a tab: textpack reads the line number "
           "after it, and the entry's text is everything after the tab, the number included\n"
           "s.txt:2:1: warning: entries 0001 to 000F: no line fills them, so they will be empty in the game; was a "
           "line deleted, or joined to the one before?\n"},
      {"a tab and a letter", "0000\tA\r\n\tB\r\n",
       "s.txt:2:1: error: entry 000B: the line starts with a tab: textpack reads the line number "
           "after it, and the entry's text is everything after the tab, the number included\n"
           "s.txt:2:1: warning: entries 0001 to 000A: no line fills them, so they will be empty in the game; was a "
           "line deleted, or joined to the one before?\n"},
      {"text between the number and the tab", "0000\tA\r\n0001 Hello\tWorld\r\n",
       "s.txt:2:5: error: entry 0001: \" Hello\" between the line number and the tab is lost: the "
           "entry's text is only what follows the tab\n"},
      {"\\h that ends in a code's first byte", "0000\tA\\h4180\r\n",
       "s.txt:1:7: " + e0 + "\\h4180 ends in 0x80, which begins a two-byte code: readers take the "
           "byte after it with it, the next character or the entry's end\n"},
      {"\\h that makes a code of a byte and 0x00", "0000\tA\\h8100\r\n",
       "s.txt:1:7: " + e0 + "\\h8100 begins a two-byte code with 0x81, and readers take the 0x00 "
           "after it for the code's second byte: the entry runs on into the next one\n"},
      {"a backslash before a tab in mid-line", "0000\tA\\\tB\r\n",
       "s.txt:1:7: " + e0 + "a backslash before a tab: textpack takes the tab for the escape's "
           "letter, writes nothing for the two, and goes on with the text after them; write \\\\ "
           "for a backslash\n"},
      {"entry 0 not first", "0001\tABCDEFGH\r\n0000\tB\r\n",
       "s.txt:2:1: error: entry 0000: its string does not come first: readers take the entry "
           "count from its offset and see 4 entries instead of 2\n"},
      {"no entry 0", "0001\tA\r\n",
       "s.txt: error: no line fills entry 0000: its slot stays 0, and every reader sees no "
           "entries\n"},
  };
  // Compares everything but the summary, so an extra message fails a case as surely as a lost one.
  // `what` names the case that failed.
  for (const Case& c : cases) EXPECT_EQ(diagnostics_of(kBom + c.lines), c.report) << c.what;
}

// Covers what is decided from the first bytes of a script, before its entries are read: whether
// there is a byte order mark, and whether lines carry numbers.
TEST(Check, TheScriptsStart) {
  EXPECT_EQ(diagnostics_of("0000\tA\r\n"),
            "s.txt:1:1: warning: no byte order mark: textpack asks before it compiles this script, "
            "and ends unless answered Y (or given Q)\n");
  // The bytes EF, 'A' and 'B' are taken for the mark, so "0000" still begins the first line and
  // nothing else is reported. The literal is split so that "AB" is not read as part of the \x
  // escape.
  EXPECT_EQ(diagnostics_of("\xEF" "AB0000\tA\r\n"),
            "s.txt:1:1: warning: the first byte is 0xEF, so textpack takes three bytes for a byte "
            "order mark, but they are not one: what they hold is lost\n");
  CheckOptions in_series;
  in_series.in_series = true;
  // The twenty letters keep the tab out of the first 20 bytes, so the script really is read in
  // series. The tab in the second line then ends its text, and that line is entry 0001 by its
  // place alone.
  EXPECT_EQ(diagnostics_of(kBom + std::string(20, 'A') + "\r\nB\tC\r\n", in_series),
            "s.txt:2:2: error: entry 0001: a tab ends the text here: textpack drops the rest of the "
            "line\n");
  // Here the tab is the second byte after the mark, so the line's number is read in spite of
  // in_series.
  EXPECT_EQ(diagnostics_of(kBom + "0\tA\r\n", in_series),
            "s.txt: warning: a tab among the first 20 bytes: textpack reads line numbers even with "
            "N\n");
}

TEST(Check, ALineCutAt65535BytesStaysOneLine) {
  // The number and tab take 5 bytes and the letters 65,530, together exactly 65,535, so the cut
  // falls just before kCat, at column 65,536.
  std::string script = kBom + "0000\t" + std::string(65530, 'q') + kCat + "\r\n" + "0001\tB\r\n";
  std::string report = diagnostics_of(script);
  // The cut falls before the character: the rest is a line of its own,
  // whose "number" is the character.
  EXPECT_NE(report.find("s.txt:1:65536: error: entry 0000: the line is longer than 65,535 bytes: "
                        "textpack ends its entry before this character and reads the rest as a "
                        "line of its own\n"),
            std::string::npos)
      << report;
  // The rest of the line starts with kCat, which is no digit, so its number reads as 0. That makes
  // it a second line for entry 0000, hence the message looked for next, at the same place.
  EXPECT_NE(report.find("s.txt:1:65536: error: entry 0000: no line number"), std::string::npos);
  EXPECT_NE(report.find("s.txt:1:65536: error: entry 0000: also on line 1"), std::string::npos);
  EXPECT_EQ(report.find("s.txt:2:"), std::string::npos) << report;
}

// A cut inside a character is one error, at that character, whatever the
// rest of the line holds: read on its own, each of its characters is misread.
TEST(Check, ALineCutInsideACharacterIsOneError) {
  // A hundred characters after the cut: if each misread one were reported, the error count below
  // would show it.
  std::string many;
  for (int i = 0; i < 100; i++) many += kA;
  const std::string cut =
      "error: entry 0000: the line is longer than 65,535 bytes and textpack cuts it inside this "
      "character: the entry ends with the character's first bytes, and the rest of the line is read "
      "as a line of its own, its characters misread\n";
  CheckOptions in_series;
  in_series.in_series = true;
  // 65,534 letters leave room for only the first of kCat's three bytes. In series the rest needs
  // no number and simply becomes the next entry, so the cut is the single error.
  Checked c = check(kBom + std::string(65534, 'q') + kCat + many + "\r\n", in_series);
  EXPECT_EQ(c.counts.errors, 1u) << c.report;
  // Position 0 means that the cut is the first thing reported, not merely that it is somewhere in
  // the report.
  EXPECT_EQ(c.report.find("s.txt:1:65535: " + cut), 0u) << c.report;
  // Numbered, the rest is a line without a number.
  c = check(kBom + "0000\t" + std::string(65529, 'q') + kCat + many + "\r\n0001\tB\r\n");
  EXPECT_EQ(c.report.find("s.txt:1:65535: " + cut), 0u) << c.report;
  EXPECT_NE(c.report.find("s.txt:1:65536: error: entry 0000: no line number"), std::string::npos) << c.report;
  EXPECT_EQ(c.counts.errors, 4u) << c.report;  // the cut, no number, entry 0000 twice and so not first
}

// The displayed line's length is told at its end, after the escape that
// stands past the column where it overflows.
TEST(Check, TwoProblemsOfALineComeInColumnOrder) {
  CheckOptions options;
  options.max_columns = 5;
  // The text starts at column 6, so F, the sixth character, is at 11 and the backslash at 12. The
  // escape is not counted as a displayed character.
  EXPECT_EQ(diagnostics_of(kBom + "0000\tABCDEF\\q\r\n", options),
            "s.txt:1:11: warning: entry 0000: a displayed line of 6 characters, over the 5 of --max-columns\n"
            "s.txt:1:12: error: entry 0000: unknown escape '\\q': textpack writes nothing for it; write \\\\ "
            "for a backslash\n");
}

TEST(Check, SizesBudgetsAndColumns) {
  // The first entry takes 13 bytes: 5 for "Hello", 1 for \n, 6 for "World!" and 1 for the end. The
  // second takes 5, and with a table of 8 bytes the total is 26, which is 6 over the budget of 20.
  // "Hello" just fits the 5 columns; the '!' of "World!", at column 18, is the first character
  // past them.
  std::string script = kBom + "0000\tHello\\nWorld!\r\n0001\t" + kA + kA + "\r\n";
  CheckOptions options;
  options.sizes = true;
  options.has_budget = true;
  options.budget = 20;
  options.max_columns = 5;
  options.max_lines = 1;
  Checked c = check(script, options);
  EXPECT_EQ(c.report,
            "s.txt:1:6: warning: entry 0000: 2 displayed lines, over the 1 of --max-lines\n"
            "s.txt:1:18: warning: entry 0000: a displayed line of 6 characters, over the 5 of "
            "--max-columns\n"
            "s.txt: error: 26 bytes packed, 6 over the budget of 20\n"
            "s.txt:1: entry 0000: 13 bytes\n"
            "s.txt:2: entry 0001: 5 bytes\n"
            "s.txt: 2 entries, 26 bytes packed, 26 bytes condensed, 1 errors, 2 warnings\n");
  options.budget_condensed = true;
  // A size equal to the budget passes; only a larger one is an error.
  options.budget = 26;
  // Quiet hides the warnings and also the size lines, though options.sizes is still set; the
  // summary goes on counting both warnings.
  options.quiet = true;
  c = check(script, options);
  EXPECT_EQ(c.report, "s.txt: 2 entries, 26 bytes packed, 26 bytes condensed, 0 errors, 2 warnings\n");
  // The limit of lines alone, on a line that holds nothing else to tell.
  options = CheckOptions();
  options.max_lines = 1;
  EXPECT_EQ(diagnostics_of(kBom + "0000\tone\\ntwo\r\n0001\tthree\r\n", options),
            "s.txt:1:6: warning: entry 0000: 2 displayed lines, over the 1 of --max-lines\n");
}

// A table over 64 MiB is not built, so the condensed size is not known: a
// budget for it is not checked on a guess; one for the packed size is.
TEST(Check, NoCondensedBudgetOnAGuess) {
  // The number is hexadecimal: entry 1000000 needs 16,777,217 slots, or 67,108,868 bytes, just 4
  // more than 64 MiB.
  const std::string script = kBom + "0000\tA\r\n1000000\tB\r\n";
  CheckOptions options;
  options.has_budget = true;
  options.budget = 100;
  options.budget_condensed = true;
  Checked c = check(script, options);
  // The skipped budget is a warning and not an error, so it does not make the script fail.
  EXPECT_EQ(c.counts.errors, 0u) << c.report;
  EXPECT_NE(c.report.find("s.txt: warning: the budget for the condensed size is not checked"), std::string::npos)
      << c.report;
  options.budget_condensed = false;
  c = check(script, options);
  // The packed size can be worked out without building the table, so the same budget of 100 bytes
  // now gives an error.
  EXPECT_EQ(c.counts.errors, 1u) << c.report;
}

TEST(Check, AScriptThatTextpackRefusesTakesNoBytes) {
  // No table can hold the number -1, so textpack writes no file, and the valid entry 0000 counts
  // for nothing either.
  Checked c = check(kBom + "0000\tA\r\n-1\tB\r\n");
  EXPECT_EQ(c.counts.entries, 0u);
  EXPECT_EQ(c.counts.packed, 0u);
  EXPECT_EQ(c.counts.condensed, 0u);
  EXPECT_EQ(c.counts.errors, 1u);
}

TEST(Check, ComparedWithTheOriginal) {
  // The original takes 17 bytes: 8 for the table, 6 for "Hello" and 3 for "Hi".
  std::FILE* original = file_holding(text_binary({"Hello", "Hi"}));
  CheckOptions options;
  options.original = original;
  options.original_name = "orig.bin";
  // Entry 0000 takes exactly what it took (6 bytes): no note.
  Checked c = check(kBom + "0000\tHowdy\r\n0001\tHi there\r\n0002\tnew\r\n", options);
  // The script packs to 12 + 6 + 9 + 4 = 31 bytes, 14 more than the original's 17: one more slot
  // (4), 6 more for entry 0001 and 4 for entry 0002. An entry that the original lacks is compared
  // with 0 bytes.
  EXPECT_EQ(c.report,
            "s.txt:2:1: note: entry 0001: takes 9 bytes, 6 more than in the original\n"
            "s.txt:3:1: note: entry 0002: takes 4 bytes, 4 more than in the original\n"
            "s.txt: against orig.bin (2 entries, 17 bytes): packed +14, condensed +14, 2 entries grew\n"
            "s.txt: 3 entries, 31 bytes packed, 31 bytes condensed, 0 errors, 0 warnings\n");
  // options.original points to a closed stream from here until it is set again below, so no check
  // may run in between.
  std::fclose(original);
  // A slot of 0 in the original is an entry of no bytes; of an entry's two
  // lines, the one that textpack keeps is compared, the later one.
  original = file_holding(text_binary({"Hello", "<0>", "Hi"}));
  options.original = original;
  c = check(kBom + "0000\tHello\r\n0001\tHi\r\n0002\tHi there\r\n0002\tHo\r\n", options);
  // The original takes 12 + 6 + 3 = 21 bytes. The replaced "Hi there" keeps its 9 bytes in the
  // script's 33, but entry 0002 is compared by "Ho", 3 bytes against 3, and gets no note. Notes
  // come after the errors, whatever their line numbers.
  EXPECT_EQ(c.report,
            "s.txt:4:1: error: entry 0002: also on line 3: this line replaces it, and the earlier string still takes "
            "9 bytes\n"
            "s.txt:2:1: note: entry 0001: takes 3 bytes, 3 more than in the original\n"
            "s.txt: against orig.bin (3 entries, 21 bytes): packed +12, condensed +12, 1 entries grew\n"
            "s.txt: 3 entries, 33 bytes packed, 33 bytes condensed, 1 errors, 0 warnings\n");
  std::fclose(original);
}

// An entry that no line fills is empty in the game: told once for each run
// of them, at the line after the run; with the original, also the entries
// past the script's last that the original has text for.
TEST(Check, EntriesThatNoLineFillsAreTold) {
  const std::string gap = ", so it will be empty in the game; was a line deleted, or joined to the one before?\n";
  const std::string gaps = ", so they will be empty in the game; was a line deleted, or joined to the one before?\n";
  const struct {
    const char* what;
    std::string lines;
    std::string diagnostics;
  } cases[] = {
      {"a deleted line", "0000\tA\r\n0001\tB\r\n0003\tD\r\n",
       "s.txt:3:1: warning: entry 0002: no line fills it" + gap},
      {"two lines joined", "0000\tA\r\n0001\tB0002\tC\r\n0003\tD\r\n",
       "s.txt:2:11: error: entry 0001: a tab ends the text here: textpack drops the rest of the line\n"
       "s.txt:3:1: warning: entry 0002: no line fills it" + gap},
      {"a run, told once", "0000\tA\r\n0001\tB\r\n0005\tF\r\n0009\tJ\r\n",
       "s.txt:3:1: warning: entries 0002 to 0004: no line fills them" + gaps +
           "s.txt:4:1: warning: entries 0006 to 0008: no line fills them" + gaps},
      {"lines out of order", "0003\tD\r\n0000\tA\r\n0001\tB\r\n",
       "s.txt:1:1: warning: entry 0002: no line fills it" + gap},
      {"every entry filled", "0000\tA\r\n0002\tC\r\n0001\tB\r\n0001\tB\r\n",
       "s.txt:4:1: error: entry 0001: also on line 3: this line replaces it, and the earlier string still takes "
       "2 bytes\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(diagnostics_of(kBom + c.lines), c.diagnostics) << c.what;
}

TEST(Check, EntriesThatTheOriginalHasAndNoLineFills) {
  // Seven slots make 28 bytes and the strings 11, an empty one taking 1 for its end: 39 in all.
  // The same stream serves the three checks below, so a check must not depend on where the one
  // before left it.
  std::FILE* original = file_holding(text_binary({"A", "B", "C", "", "E", "", ""}));
  CheckOptions options;
  options.original = original;
  options.original_name = "orig.bin";
  options.in_series = true;
  const std::string lost = ": no line of the script fills them, and the original has text there, so the game will "
                           "show nothing for them; was a line deleted?\n";
  // A line deleted in series moves the rest up: the last entries are lost.
  EXPECT_EQ(diagnostics_of(kBom + "A\r\nC\r\n", options),
            "s.txt: warning: entries 0002 to 0004" + lost +
                "s.txt: against orig.bin (7 entries, 39 bytes): packed -23, condensed -23, 0 entries grew\n");
  // The blank line fills entry 0003, and only 0005 and 0006 are left, which are empty in the
  // original too. Condensing saves one byte, as the empty string can share another string's end.
  EXPECT_EQ(diagnostics_of(kBom + "A\r\nB\r\nC\r\n\r\nE\r\n", options),  // only empty ones left
            "s.txt: against orig.bin (7 entries, 39 bytes): packed -6, condensed -7, 0 entries grew\n");
  options.in_series = false;
  // The numbered script packs to 39 - 27 = 12 bytes, the two lines in series above to 16: reading
  // in series adds four bytes, as much as one slot.
  EXPECT_EQ(diagnostics_of(kBom + "0000\tA\r\n0001\tB\r\n", options),
            "s.txt: warning: entries 0002 to 0004" + lost +
                "s.txt: against orig.bin (7 entries, 39 bytes): packed -27, condensed -27, 0 entries grew\n");
  std::fclose(original);
}
