// A script that an editor saved in another encoding, given to the programs
// that read scripts: each tells once what the file is and how to save it.
#include <gtest/gtest.h>

#include "tools.h"

namespace {

// Takes ASCII only: each character becomes its own byte followed by a zero high byte, so '0' gives
// 30 00. Without the mark, the zero bytes are the only sign of the encoding.
std::string utf16_little(const std::string& ascii, bool mark) {
  std::string out = mark ? "\xFF\xFE" : "";
  // The braces build a string of two characters. Appending a literal such as "\0" instead would
  // add nothing, as it would end at its zero byte.
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// The same widening with the zero byte first, so '0' gives 00 30.
std::string utf16_big(const std::string& ascii) {
  std::string out = "\xFE\xFF";
  for (char c : ascii) out += std::string{'\0', c};
  return out;
}

const std::string kLines = "0000\tHello\r\n0001\tWorld\r\n0002\tAgain\r\n";
// The "error: " in front is part of the expected text: textcheck, textwrap and textpo print it
// after the position, while the textpack test cuts it off.
const std::string kUtf16Little =
    "error: the file is saved as UTF-16 (little-endian, what Windows calls \"Unicode\"), not as UTF-8: save it "
    "again as \"UTF-8 with BOM\", with CR LF or LF line ends";
const std::string kUtf16Big =
    "error: the file is saved as UTF-16 (big-endian, \"Unicode big endian\"), not as UTF-8: save it again as "
    "\"UTF-8 with BOM\", with CR LF or LF line ends";
const std::string kCrLines =
    "error: the lines of the file end in CR alone, so every reader takes it for one long line: save it again "
    "with CR LF or LF line ends, as \"UTF-8 with BOM\"";

struct Saved {
  const char* what;
  std::string bytes;
  std::string error;  // textcheck's one diagnostic, after "s.txt:1:1: "
  // False for Shift-JIS alone: its tabs and line ends are still the plain ASCII bytes, so the
  // lines can be split and packed.
  bool refused;       // by textpack
};

// The byte order mark stands in a literal of its own because a hex escape takes in every hex digit
// after it: "\xBF0000" would be one escape too large for a char. In the Shift-JIS row the four
// digits and the tab fill columns 1 to 5, so the first bad byte is at column 6; the mark is not
// counted.
std::vector<Saved> saved_files() {
  return {
      {"UTF-16 with its mark", utf16_little(kLines, true), kUtf16Little, true},
      {"UTF-16 without a mark", utf16_little(kLines, false), kUtf16Little, true},
      {"UTF-16 big-endian", utf16_big(kLines), kUtf16Big, true},
      {"lines of CR alone", "\xEF\xBB\xBF" "0000\tHello\r0001\tWorld\r0002\tAgain\r", kCrLines, true},
      {"Shift-JIS", "\xEF\xBB\xBF" "0000\t\x82\xA0\x82\xA2\r\n0001\t\x82\xA4\x82\xA6\r\n",
       "error: the file is not UTF-8: most of its bytes from 0x80 up begin no UTF-8 character (the first at line "
       "1, column 6), so it was saved in another encoding, such as Shift-JIS or a Windows code page: save it "
       "again as \"UTF-8 with BOM\"",
       false},
  };
}

}  // namespace

TEST(OtherEncodings, TextcheckTellsThemOnceAtLineOne) {
  for (const Saved& f : saved_files()) {
    std::string dir = make_scratch_dir();
    write_test_language_files(dir);
    write_file(dir + "/s.txt", f.bytes);
    RunResult run = run_tool(dir, TEXTCHECK_PATH, {"s.txt"});
    EXPECT_EQ(run.exit_code, 1) << f.what;
    // A refused file counts no entries, while the Shift-JIS one still counts its two. Either way
    // there is 1 error, though the Shift-JIS text has eight bad bytes.
    const std::string summary = f.refused ? "s.txt: 0 entries, 0 bytes packed, 0 bytes condensed, 1 errors, 0 warnings\n"
                                          : "s.txt: 2 entries, 10 bytes packed, 9 bytes condensed, 1 errors, 0 warnings\n";
    // Compares the whole output, so a second diagnostic would fail the test.
    EXPECT_EQ(run.out, "s.txt:1:1: " + f.error + "\n" + summary) << f.what;
  }
}

TEST(OtherEncodings, TextpackRefusesThoseThatNoLineReadsRightAndWritesNoFile) {
  for (const Saved& f : saved_files()) {
    std::string dir = make_scratch_dir();
    write_test_language_files(dir);
    write_file(dir + "/s.txt", f.bytes);
    RunResult run = run_tool(dir, TEXTPACK_PATH, {"-Q", "s.txt"});
    // textpack words the same problem as part of a sentence, so the 7 characters of "error: " come
    // off here and a full stop is added below.
    const std::string problem = f.error.substr(std::string("error: ").size());
    if (f.refused) {
      EXPECT_EQ(run.exit_code, 1) << f.what;
      EXPECT_EQ(run.err, "\nThe script \"s.txt\" is not packed: " + problem + ".\n") << f.what;
      EXPECT_EQ(run.out, "") << f.what;
      EXPECT_FALSE(file_exists(dir + "/s.bin")) << f.what;
    } else {  // packed as it is, after a word of warning
      EXPECT_EQ(run.exit_code, 0) << f.what;
      // rfind from position 0 can match only at the start, so this checks a prefix and lets
      // further messages follow.
      EXPECT_EQ(run.err.rfind("\nThe script \"s.txt\" is packed as it is, but its characters will not be found: " +
                                  problem + ".\n",
                              0),
                0u)
          << f.what << run.err;
      EXPECT_TRUE(file_exists(dir + "/s.bin")) << f.what;
    }
  }
}

// Shift-JIS is refused here too, unlike in textpack, and the diagnostic goes to standard error
// with exit code 2.
TEST(OtherEncodings, TextwrapRefusesEveryOne) {
  for (const Saved& f : saved_files()) {
    std::string dir = make_scratch_dir();
    write_file(dir + "/s.txt", f.bytes);
    RunResult run = run_tool(dir, TEXTWRAP_PATH, {"-w", "4", "-o", "out.txt", "s.txt"});
    EXPECT_EQ(run.exit_code, 2) << f.what;
    EXPECT_EQ(run.err, "s.txt:1:1: " + f.error + "\n") << f.what;
    EXPECT_FALSE(file_exists(dir + "/out.txt")) << f.what;
  }
}

TEST(OtherEncodings, TextpoRefusesEveryOne) {
  for (const Saved& f : saved_files()) {
    std::string dir = make_scratch_dir();
    write_test_language_files(dir);
    write_file(dir + "/s.txt", f.bytes);
    write_file(dir + "/good.txt", "\xEF\xBB\xBF" "0000\tHello\r\n");
    write_file(dir + "/t.po", "msgctxt \"0000\"\nmsgid \"Hello\"\nmsgstr \"Salut\"\n");
    // The bad script takes each place a script can have here: source of extract, its translation,
    // and the script that apply fills. In the second run good.txt is valid, so the error has to
    // name s.txt.
    const struct {
      std::vector<std::string> args;
    } runs[] = {{{"extract", "-o", "out.pot", "s.txt"}},
                {{"extract", "-o", "out.pot", "--translation=s.txt", "good.txt"}},
                {{"apply", "-o", "out.txt", "t.po", "s.txt"}}};
    for (const auto& r : runs) {
      RunResult run = run_tool(dir, TEXTPO_PATH, r.args);
      EXPECT_EQ(run.exit_code, 2) << f.what << " " << r.args[0];
      EXPECT_EQ(run.err, "s.txt:1:1: " + f.error + "\n") << f.what << " " << r.args[0];
      // Both names are checked after each run, since extract would write out.pot and apply
      // out.txt.
      EXPECT_FALSE(file_exists(dir + "/out.pot") || file_exists(dir + "/out.txt")) << f.what;
    }
  }
}
