// The command lines: --help and --version in all six programs, and the
// companion programs' options, read the usual way by all.
#include <gtest/gtest.h>

#include "tools.h"

// Runs each command line in two spellings, in the same folder, and expects the same exit code,
// output, errors and out.pot from both.
TEST(CompanionOptions, TheUsualFormsMeanTheSame) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  write_file(dir + "/s.txt", kBom + "0000\tHello\r\n0001\tWorld\\q\r\n");
  // This name reads as an option unless it follows "--" or is written with "./" in front.
  write_file(dir + "/-q.txt", kBom + "0000\tDash\r\n");
  struct Case {
    const char* program;
    // The rows cover joined short options (-qn), a value joined to its letter (-w5), long names
    // cut short (--in-ser), and options after the file name. One row gives -Ljapanese.txt on one
    // side only: it names the default file, so nothing may change. Each args needs at least two
    // words, since the failure messages print args[0] and args[1].
    std::vector<std::string> args, same_as;
  } cases[] = {
      {TEXTCHECK_PATH, {"-qn", "s.txt"}, {"--quiet", "--in-series", "s.txt"}},
      {TEXTCHECK_PATH, {"s.txt", "-q"}, {"-q", "s.txt"}},
      {TEXTCHECK_PATH, {"-sLjapanese.txt", "s.txt"}, {"--sizes", "--language", "japanese.txt", "s.txt"}},
      {TEXTCHECK_PATH, {"--in-ser", "--budg=99", "s.txt"}, {"--in-series", "--budget=99", "s.txt"}},
      {TEXTCHECK_PATH, {"--", "-q.txt"}, {"./-q.txt"}},
      {TEXTPO_PATH, {"extract", "-nLjapanese.txt", "s.txt"}, {"extract", "-n", "--language=japanese.txt", "s.txt"}},
      {TEXTPO_PATH, {"-n", "extract", "s.txt", "-Ljapanese.txt"}, {"extract", "--in-series", "s.txt"}},
      {TEXTPO_PATH, {"extract", "-oout.pot", "s.txt"}, {"extract", "--output", "out.pot", "s.txt"}},
      {TEXTPO_PATH, {"extract", "--", "-q.txt"}, {"extract", "./-q.txt"}},
      {TEXTWRAP_PATH, {"-w5", "-l2", "s.txt"}, {"--width=5", "--lines", "2", "s.txt"}},
      {TEXTWRAP_PATH, {"s.txt", "-nw", "5"}, {"--in-series", "--wid=5", "s.txt"}},
      {TEXTWRAP_PATH, {"-w5", "-oout.pot", "s.txt"}, {"--width", "5", "--output=out.pot", "s.txt"}},
  };
  for (const Case& c : cases) {
    RunOptions options = tool_in(dir, c.program);
    // Fixes the time that a written catalogue may carry; otherwise two runs in different seconds
    // could differ.
    options.env = {"SOURCE_DATE_EPOCH=0"};
    options.args = c.args;
    RunResult one = run_program(options);
    // Must be read before the second run, which may write over out.pot. In rows that do not name
    // out.pot, both reads meet the same state and the comparison proves nothing.
    std::string first_output = read_file(dir + "/out.pot");
    options.args = c.same_as;
    RunResult other = run_program(options);
    EXPECT_EQ(one.exit_code, other.exit_code) << c.args[0] << " " << c.args[1];
    // Without this, two spellings that were both refused with status 2 would pass as equal.
    EXPECT_NE(one.exit_code, 2) << c.args[0] << " " << c.args[1] << ": " << one.err;
    // The names in the reports are the words as given.
    auto plain = [](std::string text) {
      // Drops the two characters "./", so that "./-q.txt" becomes "-q.txt" as in the other run.
      // Each pass shortens the text, so the loop ends.
      for (size_t at; (at = text.find("./-q.txt")) != std::string::npos;) text.replace(at, 2, "");
      return text;
    };
    EXPECT_EQ(plain(one.out), plain(other.out)) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(one.err, other.err) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(first_output, read_file(dir + "/out.pot"));
  }
}

// --help and --version, in all six programs: the program's help or its
// version line, status 0, at once: no question, no pause for a key (the
// seed's own help options keep theirs), no file opened or written.
TEST(AllPrograms, HelpAndVersionEndAtOnce) {
  std::string dir = make_scratch_dir();  // no language files, no inputs
  struct Case {
    const char* program;
    std::string name, help_start;
  } cases[] = {
      {TEXTDUMP_PATH, "textdump", "\nConverts Wrenfall text binary to UTF-8 text file\n"},
      {TEXTPACK_PATH, "textpack", "\nConverts UTF-8 text file to Wrenfall binary file\n"},
      {SHRINKWELL_PATH, "shrinkwell", "\nShrinkwell 0.1\tReduces WF text binaries to minimum size.\n"},
      {TEXTCHECK_PATH, "textcheck", "Usage: textcheck "},
      {TEXTPO_PATH, "textpo", "Usage: textpo "},
      {TEXTWRAP_PATH, "textwrap", "Usage: textwrap "},
  };
  for (const Case& c : cases) {
    // The second form puts --help after an input that does not exist, so help must win before any
    // file is opened. The first element spells out its type because the loop cannot deduce one
    // from bare braces.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"in.bin", "--help"}}) {
      RunOptions options = tool_in(dir, c.program);
      options.args = args;
      options.timeout_seconds = 10;
      RunResult run = run_program(options);
      EXPECT_FALSE(run.timed_out) << c.name;
      EXPECT_EQ(run.exit_code, 0) << c.name << " " << args[0];
      // rfind from position 0 can match only at the start, so this tests a prefix.
      EXPECT_EQ(run.out.rfind(c.help_start, 0), 0u) << c.name << ": " << run.out;
      EXPECT_EQ(run.out.back(), '\n') << c.name;
      // A pause for a key need not run into the timeout, because run_program closes an empty input
      // at once; the prompt's own words are looked for instead.
      EXPECT_EQ(run.out.find("to quit"), std::string::npos) << c.name << ": asks for a key";
      EXPECT_EQ(run.err, "") << c.name;
    }
    RunOptions options = tool_in(dir, c.program);
    options.args = {"--version"};
    options.timeout_seconds = 10;
    RunResult run = run_program(options);
    EXPECT_FALSE(run.timed_out) << c.name;
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.out, c.name + " " + kToolsVersion + "\n");
    EXPECT_EQ(run.err, "") << c.name;
  }
  // Checked once, after all the runs, so a file left by any of the six programs fails here.
  EXPECT_TRUE(list_dir(dir).empty());
}
