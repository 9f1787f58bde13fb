// What textdump, textpack and shrinkwell have in common, one table for each:
// the end of standard input at a question, a temporary index that cannot be
// made, and an output that cannot be written; and what all six programs do
// with a standard stream that they are started without.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tools.h"

namespace {

const std::string kEnded = "\nStandard input ended before a file could be opened.\n";
const std::string kCrash = "\tCrashing spectacularly...\n";

// Many entries, so that the output passes a limit of 1000 bytes.
std::string many_entries() {
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; i++) texts.push_back("entry number " + std::to_string(i));
  texts.push_back("number 7");  // a tail for shrinkwell to share
  return text_binary(texts);
}

std::string many_lines() {
  std::string script = kBom;
  for (int i = 0; i < 3000; i++) script += "0\tSome text of an entry\n";
  return script;
}

}  // namespace

TEST(ConsoleTools, TheEndOfInputAtAQuestionEndsTheRun) {
  struct Case {
    const char* program;
    bool language_files;
    std::string input_name, input;  // a file written beforehand, where named
    std::vector<std::string> args;
    std::string answers;
    int exit_code;
    std::string out, err;
  } cases[] = {
      {TEXTDUMP_PATH, false, "", "", {"in.bin"}, "", 3, "\nWhat's the path to the file \"japanese.txt\"? ", kEnded},
      {TEXTDUMP_PATH, true, "", "", {}, "missing", 3, "\ntext binary file? \ntext binary file? ", kEnded},
      {TEXTDUMP_PATH, true, "in.txt", text_binary({"x"}), {"in.txt"}, "", 3, "\noutput filename (.txt)? ", kEnded},
      {TEXTPACK_PATH, false, "", "", {}, "", 1, "\nWhat's the path to the file \"japanese.txt\"? ", kEnded},
      {TEXTPACK_PATH, true, "", "", {}, "", 1, "\nUTF-8 text file? ", kEnded},
      {TEXTPACK_PATH, true, "x.bin", kBom, {"x.bin"}, "", 1, "\noutput binary? ", kEnded},
      {SHRINKWELL_PATH, false, "", "", {}, "", 73, "\nInput binary filename? ",
       "\n0\t0\tStandard input ended before a file could be opened.\n" + kCrash},
      {SHRINKWELL_PATH, false, "", "", {"folder"}, "missing\n", 73, "\nInput binary filename? \nInput binary filename? ",
       "\n0\t0\tStandard input ended before a file could be opened.\n" + kCrash},
  };
  for (const Case& c : cases) {
    std::string dir = make_scratch_dir();
    if (c.language_files) write_test_language_files(dir);
    if (!c.input_name.empty()) write_file(dir + "/" + c.input_name, c.input);
    RunResult run = run_tool(dir, c.program, c.args, c.answers);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.program << " " << c.out;
    EXPECT_EQ(run.out, c.out) << c.program;
    EXPECT_EQ(run.err, c.err) << c.program << " " << c.out;
  }
}

// An answer written on Windows, from a file or a pipe, ends in CR LF: the
// name is what comes before them.
TEST(ConsoleTools, AnAnswerEndsBeforeItsCrLf) {
  struct Case {
    const char* program;
    std::string input_name, input, output_name;
  } cases[] = {
      {TEXTDUMP_PATH, "in.bin", text_binary({"Hello", "lo"}), "in.txt"},
      {TEXTPACK_PATH, "in.txt", kBom + "0000\tHello\r\n0001\tlo\r\n", "in.bin"},
      {SHRINKWELL_PATH, "in.bin", text_binary({"Hello", "lo"}), "in_slim.bin"},
  };
  for (const Case& c : cases) {
    std::string dir = make_scratch_dir();
    write_test_language_files(dir);
    write_file(dir + "/" + c.input_name, c.input);
    RunResult run = run_tool(dir, c.program, {}, c.input_name + "\r\n");
    EXPECT_EQ(run.exit_code, 0) << c.program << "\n" << run.out << run.err;
    EXPECT_TRUE(file_exists(dir + "/" + c.output_name)) << c.program;
  }
}

// The base language file's index fails where no temporary file can be made;
// the large one's where only one can (five descriptors on POSIX; on Windows,
// where no such limit exists, the test build makes one index).
TEST(ConsoleTools, ATemporaryIndexThatCannotBeMade) {
  struct Case {
    const char* program;
    std::string input_name, input, output_name;
    bool only_one;
    int exit_code;
    std::string err;
  } cases[] = {
      {TEXTDUMP_PATH, "in.bin", text_binary({"Hi"}), "in.txt", false, 1,
       "Unable to make a temporary index for \"FOLDER/japanese.txt\"\r"},
      {TEXTDUMP_PATH, "in.bin", text_binary({"Hi"}), "in.txt", true, 2,
       "Unable to make a temporary index for \"FOLDER/japaneselarge.txt\"\r"},
      {TEXTPACK_PATH, "in.txt", kBom + "0\tA\n", "in.bin", false, kExitMinusOne,
       "\nunable to create table for language file.\nPress -enter- to quit"},
      {TEXTPACK_PATH, "in.txt", kBom + "0\tA\n", "in.bin", true, kExitMinusOne,
       "\nunable to create table for language file.\nPress -enter- to quit"},
  };
  for (const Case& c : cases) {
    std::string dir = make_scratch_dir();
    write_test_language_files(dir);
    write_file(dir + "/" + c.input_name, c.input);
    RunOptions options = tool_in(dir, c.program);
    options.args = {c.input_name};
    if (!c.only_one) {
      options.env = no_temporary_folder(dir);
    } else {
#ifdef _WIN32
      options.env = {"WRENFALL_TEST_TEMP_FILES=1"};
#else
      options.open_files_limit = 5;
#endif
    }
    RunResult run = run_program(options);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.program << " " << c.only_one;
    // The language files are named as found: beside the program.
    std::string err = c.err;
    if (size_t at = err.find("FOLDER/"); at != std::string::npos)
      err.replace(at, 7, system_form(dir) + kPathSeparator);
    EXPECT_EQ(run.err, err) << c.program << " " << c.only_one;
    EXPECT_EQ(run.out, "") << c.program << " " << c.only_one;
    EXPECT_FALSE(file_exists(dir + "/" + c.output_name)) << c.program << " " << c.only_one;
  }
}

// A full disk, made by a file size limit: reported, never claimed as done;
// shrinkwell deletes its output.
TEST(ConsoleTools, AFailedWriteIsReportedNotClaimedAsSuccess) {
  struct Case {
    const char* program;
    std::string input_name, input, output_name;
    int exit_code;
    std::string err;
    bool output_left;
  } cases[] = {
      {TEXTDUMP_PATH, "in.bin", many_entries(), "in.txt", 4, "\nUnable to write the output file \"in.txt\".\n", true},
      {TEXTPACK_PATH, "in.txt", many_lines(), "in.bin", 1, "\nUnable to write the output file \"in.bin\".\n", true},
      {SHRINKWELL_PATH, "in.bin", many_entries(), "in_slim.bin", 87,
       "\n0\t0\tUnable to write the output file.\n" + kCrash, false},
  };
  for (const Case& c : cases) {
    std::string dir = make_scratch_dir();
    write_test_language_files(dir);
    write_file(dir + "/" + c.input_name, c.input);
    RunOptions options = tool_in(dir, c.program);
    options.args = {c.input_name};
    options.file_size_limit = 1000;
    RunResult run = run_program(options);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.program;
    EXPECT_EQ(run.err, c.err) << c.program;
    EXPECT_EQ(run.out.find("(be patient)\tDone!"), std::string::npos) << c.program;
    EXPECT_EQ(run.out.find("Shaznastic"), std::string::npos) << c.program;
    EXPECT_EQ(file_exists(dir + "/" + c.output_name), c.output_left) << c.program;
  }
}

// A standard stream that a program is started without (closed, as by
// `>&-`) fails like any other: what would go there is lost, or the run fails
// where that was its result, and no file that the run opens takes the
// stream's place (shrinkwell's log lines would land in its output, and
// textcheck's report or textpo's catalogue in a temporary index).
TEST(AllPrograms, AClosedStandardStreamFailsLikeAnyOther) {
  std::string dir = make_scratch_dir();
  for (const char* name : {"japanese.txt", "japaneselarge.txt", "sample.bin"})
    write_file(dir + "/" + name, read_file(std::string(EXAMPLES_DIR) + "/" + name));
  write_file(dir + "/s.txt", read_file(std::string(EXAMPLES_DIR) + "/sample_dump.txt"));
  // Entry 3 points past the end of the file: a line in the error log.
  write_file(dir + "/d.bin", be32(16) + be32(21) + be32(27) + be32(9999) + "Iron Sword" + '\0' + "d" + '\0');
  // Two lines of entry 0: a warning of textpo extract.
  write_file(dir + "/twice.txt", kBom + "0000\tA\r\n0000\tB\r\n");
  const std::string bad_descriptor = ": Bad file descriptor\n";
#ifdef _WIN32
  const int kLostWarnings = 1, kLostExtractWarnings = 0;
#else
  const int kLostWarnings = 2, kLostExtractWarnings = 2;
#endif
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::vector<int> closed;
    std::string output;  // a file that the run writes
    int exit_code;
    std::string err;     // where standard error is open
  } cases[] = {
      {TEXTDUMP_PATH, {"sample.bin"}, {1, 2}, "sample.txt", 0, ""},
      {TEXTDUMP_PATH, {"sample.bin"}, {0, 1, 2}, "sample.txt", 0, ""},
      {TEXTPACK_PATH, {"s.txt"}, {1, 2}, "s.bin", 0, ""},
      {SHRINKWELL_PATH, {"d.bin"}, {1, 2}, "d_slim.bin", 0, ""},
      {SHRINKWELL_PATH, {"d.bin"}, {0, 1}, "d_slim.bin", 0, "\nC\t270F\tEntry points beyond the end of the file.\n"},
      {TEXTCHECK_PATH, {"s.txt"}, {1}, "", 2, "textcheck: cannot write the report" + bad_descriptor},
      {TEXTCHECK_PATH, {"s.txt"}, {0, 2}, "", 0, ""},
      {TEXTPO_PATH, {"extract", "s.txt"}, {1}, "", 2, "textpo: standard output" + bad_descriptor},
      {TEXTPO_PATH, {"extract", "-o", "s.pot", "s.txt"}, {0, 1, 2}, "s.pot", 0, ""},
      // Standard error alone: the temporary index, which the run makes
      // first, does not take its place.
      {TEXTPO_PATH, {"extract", "-o", "t.pot", "twice.txt"}, {2}, "t.pot", kLostExtractWarnings, ""},
      {TEXTWRAP_PATH, {"-w", "10", "s.txt"}, {1}, "", 2, "textwrap: standard output" + bad_descriptor},
      // Its warnings lost: status 2, the script written all the same. (The
      // C runtime of Windows takes every write to a stream without a handle
      // as done: the warnings go unseen there, and the status is 1.)
      {TEXTWRAP_PATH, {"-w", "10", "-l", "1", "-o", "w.txt", "s.txt"}, {1, 2}, "w.txt", kLostWarnings, ""},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.program) + " " + c.args[0] + " closed " + std::to_string(c.closed.size());
    RunOptions options = tool_in(dir, c.program);
    options.args = c.args;
    options.env = {"SOURCE_DATE_EPOCH=0"};
    const RunResult normal = run_program(options);
    const std::string output = c.output.empty() ? "" : read_file(dir + "/" + c.output);
    const std::vector<std::string> files = list_dir(dir);
    if (!c.output.empty()) std::remove((dir + "/" + c.output).c_str());
    options.closed_streams = c.closed;
    const RunResult run = run_program(options);
    EXPECT_EQ(run.exit_code, c.exit_code) << what << ": " << run.err;
    EXPECT_EQ(run.err, c.err) << what;
    if (!c.output.empty()) {
      EXPECT_NE(output, "") << what;
      EXPECT_EQ(read_file(dir + "/" + c.output), output) << what;
    }
    EXPECT_EQ(list_dir(dir), files) << what;
    if (std::find(c.closed.begin(), c.closed.end(), 1) == c.closed.end()) {
      EXPECT_EQ(run.out, normal.out) << what;
    }
  }
}
