// Damaged, truncated and hostile inputs, through the real programs: each run
// ends promptly with its code, and leaves no file but the ones it should.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tools.h"

namespace {

const std::vector<std::string> kLanguageFiles = {"japanese.txt", "japaneselarge.txt"};

// Builds the listing a run should leave: the given names plus the two language files. They are
// sorted so that the vector compares equal to what list_dir returns, whatever order the caller
// used.
std::vector<std::string> with_language_files(std::vector<std::string> names) {
  names.insert(names.end(), kLanguageFiles.begin(), kLanguageFiles.end());
  std::sort(names.begin(), names.end());
  return names;
}

// The entry's number is in decimal, followed by a space and a tab: past_end(2) starts with "2
// \tEntry".
std::string past_end(uint32_t entry) {
  return std::to_string(entry) + " \tEntry runs past the end of the file!\n";
}

}  // namespace

TEST(HostileInput, TextdumpOnDamagedBinaries) {
  // A binary opens with big-endian offsets, and the first is also the size of the table: be32(12)
  // claims 12 / 4 = 3 entries. An offset of 0 gives an empty entry without an error, as entry 1
  // shows in the second and fourth cases. There the table claims far more slots than the 8 bytes
  // hold, so the dump stops at slot 2, with an error for it but no script line.
  struct Case {
    const char* what;
    std::string binary;
    std::string script;
    std::string err;
  } cases[] = {
      {"every offset points past the end", be32(12) + be32(1000) + be32(0xFFFFFFFF),
       "0000\t\r\n0001\t\r\n0002\t\r\n", past_end(0) + past_end(1) + past_end(2)},
      {"a table that claims 2^30 entries", be32(0xFFFFFFFC) + be32(0), "0000\t\r\n0001\t\r\n",
       past_end(0) + past_end(2)},
      {"a string of 32,767 bytes", be32(4) + std::string(32767, 'a') + '\0',
       "0000\t" + std::string(32767, 'a') + "\r\n", ""},
      {"slot 1 holds 0 and byte 0 is not 0: entry 1 is still empty",
       std::string("\x01\0\0\0\0\0\0\0", 8), "0000\t\r\n0001\t\r\n", past_end(0) + past_end(2)},
      {"only glyph first bytes", be32(4) + std::string(9, '\xFF'), "0000\t\\l\\s\\l\\s\\l\\s\\l\\s\r\n",
       "0 \tUnknown Cxxx character!\n" + past_end(0)},
  };
  for (const Case& c : cases) {
    std::string dir = make_scratch_dir();
    write_test_language_files(dir);
    write_file(dir + "/in.bin", c.binary);
    RunResult run = run_tool(dir, TEXTDUMP_PATH, {"in.bin"});
    // Damage is told on stderr and does not fail the run, so the exit code alone would not show
    // it.
    EXPECT_EQ(run.exit_code, 0) << c.what;
    EXPECT_EQ(read_file(dir + "/in.txt"), kBom + c.script) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    // The whole folder is compared, so a stray file fails the test; that is why each case gets a
    // folder of its own.
    EXPECT_EQ(list_dir(dir), with_language_files({"in.bin", "in.txt"})) << c.what;
  }
}

// An empty line typed at a file question names no file: the question is
// asked again, and the next answer goes on with the run.
TEST(HostileInput, AnEmptyAnswerIsAskedAgain) {
  struct Case {
    const char* program;
    std::string input_name, input, question, output_name;
  } cases[] = {
      {TEXTDUMP_PATH, "in.bin", text_binary({"Hi"}), "\ntext binary file? ", "in.txt"},
      {TEXTPACK_PATH, "in.txt", kBom + "0\tHi\n", "\nUTF-8 text file? ", "in.bin"},
      {SHRINKWELL_PATH, "in.bin", text_binary({"Hi", "i"}), "\nInput binary filename? ",
       "in_slim.bin"},
  };
  for (const Case& c : cases) {
    std::string dir = make_scratch_dir();
    write_test_language_files(dir);
    write_file(dir + "/" + c.input_name, c.input);
    // Two empty lines and then the name make three questions in a row, which is the length
    // compared below; what the program prints after them is left out of the comparison.
    RunResult run = run_tool(dir, c.program, {"-q"}, "\n\n" + c.input_name + "\n");
    EXPECT_EQ(run.exit_code, 0) << c.program;
    EXPECT_EQ(run.out.substr(0, 3 * c.question.size()), c.question + c.question + c.question)
        << c.program;
    EXPECT_EQ(run.err, "") << c.program;
    EXPECT_TRUE(file_exists(dir + "/" + c.output_name)) << c.program;
  }
}

TEST(HostileInput, HugeAndLongLinedLanguageFiles) {
  std::string dir = make_scratch_dir();
  // 100,000 lines: glyph numbers stop at 8191; lines of 200 characters take
  // eleven reads each.
  std::vector<std::string> many(100000);
  for (size_t i = 0; i < many.size(); i++) many[i] = i == 9000 ? "\xE3\x81\x84" : "\xE3\x81\x82";
  write_file(dir + "/japanese.txt", language_file(many));
  write_file(dir + "/japaneselarge.txt",
             language_file({std::string(200, 'x'), "\xE5\x89\xA3" + std::string(197, 'y')}));
  write_file(dir + "/in.txt", kBom + "0\t\xE3\x81\x82\xE3\x81\x84\\l\xE5\x89\xA3\n");
  RunResult run = run_tool(dir, TEXTPACK_PATH, {"-q", "in.txt"});
  EXPECT_EQ(run.exit_code, 0);
  // い only stands past glyph 8191, so it is not found.
  EXPECT_EQ(run.err, "\nunrecognised text character\tskipping\nPress -enter- to continue");
  // 80 80 is glyph 0, and C0 8B is glyph 11 of the large file: its first line of 200 characters
  // takes the numbers 0 to 10, at 19 characters a read, so 剣 stands at 11. The skipped い leaves no
  // bytes.
  EXPECT_EQ(read_file(dir + "/in.bin"), be32(4) + std::string("\x80\x80\xC0\x8B\0", 5));
  // textdump names its output after its input, so under the old name it would write over in.txt.
  std::filesystem::rename(dir + "/in.bin", dir + "/glyphs.bin");
  run = run_tool(dir, TEXTDUMP_PATH, {"glyphs.bin"});
  EXPECT_EQ(run.exit_code, 0);
  // A glyph decodes to one read, not to its whole line: the 3 bytes of 剣 and 16 of the 197 letters
  // y make 19.
  EXPECT_EQ(read_file(dir + "/glyphs.txt"),
            kBom + "0000\t\xE3\x81\x82\\l\xE5\x89\xA3yyyyyyyyyyyyyyyy\r\n");
}

TEST(HostileInput, ShrinkwellOnDamagedBinaries) {
  struct Case {
    const char* what;
    std::string binary;
    int exit_code;
    // The numbers in the messages are hexadecimal. In the first case C is the file's size, 12, and
    // 64 is the offset 100 held at byte 4; in the third, B is 8 + 3 = 11 bytes.
    std::string err;
  } cases[] = {
      {"every offset points past the end", be32(12) + be32(100) + be32(0xFFFFFFFF), 78,
       "\nC\t3\tEnd of file reached when searching for a strlen.\n\n4\t64\tEntry points beyond the "
       "end of the file.\n\n8\tFFFFFFFF\tEntry points beyond the end of the file.\n\nC\t0\t"
       "Unfortunately, this file can not be condensed.\n"},
      {"a table that claims 2^30 entries", be32(0xFFFFFFFC) + "abcd", 84,
       "\nFFFFFFFC\t8\tTable overruns filesize.\n\tCrashing spectacularly...\n"},
      {"strings without terminators", be32(8) + be32(9) + "abc", 78,
       "\nB\t2\tEnd of file reached when searching for a strlen.\n\nB\t2\tEnd of file reached "
       "when searching for a strlen.\n\nB\t0\tUnfortunately, this file can not be condensed.\n"},
  };
  for (const Case& c : cases) {
    std::string dir = make_scratch_dir();
    write_file(dir + "/in.bin", c.binary);
    RunResult run = run_tool(dir, SHRINKWELL_PATH, {"in.bin"});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    // A failed run still leaves its output file, with nothing in it. The language files are absent
    // because shrinkwell runs without them.
    EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"in.bin", "in_slim.bin"})) << c.what;
    EXPECT_EQ(read_file(dir + "/in_slim.bin"), "") << c.what;
  }
}

TEST(HostileInput, TheEndOfInputAtTheLargeLanguageFileQuestion) {
  std::string dir = make_scratch_dir();
  write_file(dir + "/japanese.txt", language_file({"a"}));
  // The paths are held as std::string so that the == below compares their text and not two
  // pointers.
  for (const std::string& tool : {std::string(TEXTDUMP_PATH), std::string(TEXTPACK_PATH)}) {
    // There is no input file "in" either, but the language file is asked for first, so the missing
    // input is never mentioned.
    RunResult run = run_tool(dir, tool, {"in"});
    EXPECT_EQ(run.exit_code, tool == TEXTDUMP_PATH ? 3 : 1);
    EXPECT_EQ(run.out, "\nWhat's the path to the file \"japaneselarge.txt\"? ");
    EXPECT_EQ(run.err, "\nStandard input ended before a file could be opened.\n");
  }
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"japanese.txt"});
}
