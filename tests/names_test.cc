// File names as users give them, and the temporary files that runs make:
// on both systems, with the forms that only Windows has.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tools.h"

namespace {

const std::string kJapan = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本

// The tools' temporary files go into `dir`, which must exist.
std::vector<std::string> temporary_folder(const std::string& dir) {
#ifdef _WIN32
  return {"TMP=" + dir, "TEMP=" + dir};
#else
  return {"TMPDIR=" + dir};
#endif
}

}  // namespace

TEST(FileNames, JapaneseNamesOnTheCommandLineTypedAndDerived) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  std::string binary = text_binary({"Hi"});
  write_file(dir + "/" + kJapan + ".bin", binary);
  // On the command line, and the output's name made from it.
  RunResult run = run_tool(dir, TEXTDUMP_PATH, {"-Q", kJapan + ".bin"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read_file(dir + "/" + kJapan + ".txt"), kBom + "0000\tHi\r\n");
  // Typed at the question for the input.
  write_file(dir + "/" + kJapan + "2.txt", kBom + "0000\tHi\r\n");
  run = run_tool(dir, TEXTPACK_PATH, {"-Q"}, kJapan + "2.txt\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.find("\nUTF-8 text file? "), 0u);
  EXPECT_EQ(read_file(dir + "/" + kJapan + "2.bin"), binary);
  run = run_tool(dir, SHRINKWELL_PATH, {kJapan + ".bin", "-O" + kJapan + "_slim.bin"});
  EXPECT_TRUE(file_exists(dir + "/" + kJapan + "_slim.bin"));
  EXPECT_EQ(run.out, "");
}

// The tools kept in one folder and the work in another: the programs find
// the default language files where they lie, and take every name given (on
// the command line, with the L option, typed at a question) from the folder
// they were started in, never from their own. The tools' folder holds files
// of the same names, which no run may read or write.
TEST(FileNames, NamesAreTakenFromTheFolderOfTheRun) {
  const std::string dir = make_scratch_dir();
  const std::string tools = dir + "/tools", work = dir + "/work";
  std::filesystem::create_directory(tools);
  std::filesystem::create_directory(work);
  write_test_language_files(tools);
  write_file(tools + "/s.txt", kBom + "0000\tnot this one\r\n");
  write_file(tools + "/game.bin", text_binary({"not this one"}));
  const std::vector<std::string> in_tools = list_dir(tools);
  write_file(work + "/s.txt", kBom + "0000\t\xE3\x81\x82!\r\n");  // base glyph 0
  write_file(work + "/game.bin", text_binary({"\x80\x81" "A"}));      // base glyph 1
  write_file(work + "/font.txt", language_file({"\xE3\x81\x8B", "\xE3\x81\x8D"}));  // か, き
  write_file(work + "/fontlarge.txt", language_file({"\xE5\x89\xA3"}));
  auto run_in_work = [&](const char* program, const std::vector<std::string>& args, const std::string& input) {
    RunOptions options = tool_in(tools, program);
    options.cwd = work;
    options.args = args;
    options.input = input;
    return run_program(options);
  };

  // PROGRAMS/textcheck s.txt && PROGRAMS/textpack s.txt: one script.
  RunResult run = run_in_work(TEXTCHECK_PATH, {"-q", "s.txt"}, "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string binary = text_binary({"\x80\x80!"});
  EXPECT_NE(run.out.find(", " + std::to_string(binary.size()) + " bytes packed"), std::string::npos) << run.out;
  run = run_in_work(TEXTPACK_PATH, {"-q", "s.txt"}, "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(work + "/s.bin"), binary);
  // Typed at the question, likewise.
  std::filesystem::remove(work + "/s.bin");
  run = run_in_work(TEXTPACK_PATH, {"-q"}, "s.txt\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(work + "/s.bin"), binary);

  run = run_in_work(TEXTDUMP_PATH, {"-q", "game.bin"}, "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(work + "/game.txt"), kBom + "0000\t\xE3\x81\x84" "A\r\n");
  // The L option names a language file of the working folder.
  run = run_in_work(TEXTDUMP_PATH, {"-q", "-Lfont.txt", "game.bin"}, "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(work + "/game.txt"), kBom + "0000\t\xE3\x81\x8D" "A\r\n");
  run = run_in_work(TEXTPACK_PATH, {"-q", "-Lfont.txt", "game.txt"}, "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(work + "/game.bin"), text_binary({"\x80\x81" "A"}));

  EXPECT_EQ(list_dir(tools), in_tools);
}

// A path longer than the 260 characters that Windows once allowed: read,
// written, and replaced whole, by the name the system writes.
TEST(FileNames, PathsLongerThan260Characters) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  std::string deep = dir;
  while (system_form(dir).size() + (deep.size() - dir.size()) < 300) deep += "/" + std::string(40, 'd');
  std::filesystem::create_directories(deep);
  // The test's own removal of the folder, which on Windows takes only
  // shorter paths, gets it back to its first level.
  struct Cleanup {
    std::string top, deep;
    ~Cleanup() {
      std::error_code ignored;
      for (const char* name : {"/in.bin", "/in.pot", "/in.txt"}) std::filesystem::remove(deep + name, ignored);
      for (std::string level = deep; level.size() > top.size(); level.resize(level.rfind('/')))
        std::filesystem::remove(level, ignored);
    }
  } cleanup{dir, deep};
  const std::string folder = system_form(deep) + kPathSeparator;
  ASSERT_GT(folder.size(), 260u);
  const std::string binary = text_binary({"Hi", "lo"});
  write_file(deep + "/in.bin", binary);
  RunResult run = run_tool(dir, TEXTDUMP_PATH, {"-Q", folder + "in.bin"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(deep + "/in.txt"), kBom + "0000\tHi\r\n0001\tlo\r\n");
  std::filesystem::remove(deep + "/in.bin");
  run = run_tool(dir, TEXTPACK_PATH, {"-Q", folder + "in.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(deep + "/in.bin"), binary);
  run = run_tool(dir, TEXTCHECK_PATH, {folder + "in.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  write_file(deep + "/in.pot", "old");
  run = run_tool(dir, TEXTPO_PATH, {"extract", "-o", folder + "in.pot", folder + "in.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(read_file(deep + "/in.pot").find("msgid \"lo\""), std::string::npos);
#ifndef _WIN32
  // (The test's own listing of a folder on Windows takes only shorter paths.)
  EXPECT_EQ(list_dir(folder), (std::vector<std::string>{"in.bin", "in.pot", "in.txt"}));
#endif
}

TEST(TemporaryFiles, NoneIsLeftBehind) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  std::string temp = dir + "/temp";
  std::filesystem::create_directory(temp);
  write_file(dir + "/in.bin", text_binary({"Hi", "lo"}));
  write_file(dir + "/in.txt", kBom + "0000\tHi\r\n0001\tlo\r\n");
  struct Run {
    const char* program;
    std::vector<std::string> args;
  } runs[] = {
      {TEXTDUMP_PATH, {"-Q", "in.bin"}},
      {TEXTPACK_PATH, {"-Q", "in.txt"}},
      {TEXTCHECK_PATH, {"in.txt"}},
      {TEXTPO_PATH, {"extract", "-o", "in.pot", "in.txt"}},
  };
  for (const Run& r : runs) {
    RunOptions options = tool_in(dir, r.program);
    options.args = r.args;
    options.env = temporary_folder(temp);
    options.input = "y\n";
    RunResult run = run_program(options);
    EXPECT_EQ(run.exit_code, 0) << r.program << "\n" << run.err;
    EXPECT_EQ(list_dir(temp), std::vector<std::string>()) << r.program;
  }
  // Nor beside the files that textcheck and textpo write whole.
  for (const std::string& name : list_dir(dir)) EXPECT_NE(name.find(".wrenfall-"), 0u) << name;
}

// A temporary folder that cannot be used is told with the system's reason;
// a folder given as the script is told as a folder before any temporary
// file is needed.
TEST(TemporaryFiles, AFolderThatCannotBeUsedIsToldWithItsReason) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  write_file(dir + "/in.txt", kBom + "0000\tHi\r\n");
  std::filesystem::create_directory(dir + "/folder");
  const std::string base = system_form(dir) + kPathSeparator + "japanese.txt";
  struct Run {
    const char* program;
    std::vector<std::string> args;
    std::string err;
  } runs[] = {
      {TEXTCHECK_PATH, {"in.txt"}, "textcheck: cannot make a temporary index for " + base + ": No such file or directory\n"},
      {TEXTPO_PATH, {"extract", "in.txt"}, "textpo: a temporary index for " + base + ": No such file or directory\n"},
      {TEXTWRAP_PATH, {"-w", "9", "folder"}, "textwrap: folder: Is a directory\n"},
      // Standard input, a pipe, is read whole into a temporary file first.
      {TEXTWRAP_PATH, {"-w", "9", "-"}, "textwrap: -: No such file or directory\n"},
  };
  for (const Run& r : runs) {
    RunOptions options = tool_in(dir, r.program);
    options.args = r.args;
    options.env = no_temporary_folder(dir);
    options.input = kBom + "0000\tHi\r\n";
    RunResult run = run_program(options);
    EXPECT_EQ(run.exit_code, 2) << r.program;
    EXPECT_EQ(run.err, r.err) << r.program;
    EXPECT_EQ(run.out, "") << r.program;
  }
}

#ifdef _WIN32
TEST(FileNames, DriveLettersAndBackslashes) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  write_file(dir + "/in.bin", text_binary({"Hi"}));
  std::string folder = system_form(dir);
  ASSERT_EQ(folder.substr(1, 2), ":\\");
  // Started by its own path in Windows form from another folder, the
  // program finds the language files beside itself; the input's full name,
  // in Windows form, names the output's.
  RunOptions options = tool_in(dir, TEXTDUMP_PATH);
  options.argv0 = folder + "\\textdump.exe";
  options.cwd = dir + "/..";
  options.args = {"-Q", folder + "\\in.bin"};
  RunResult run = run_program(options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(dir + "/in.txt"), kBom + "0000\tHi\r\n");
  // A name with the drive letter and forward slashes, and one relative to
  // the drive's root, reach the same file.
  std::filesystem::remove(dir + "/in.txt");
  std::string slashes = folder;
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  run = run_tool(dir, TEXTDUMP_PATH, {"-Q", slashes + "/in.bin"});
  EXPECT_EQ(read_file(dir + "/in.txt"), kBom + "0000\tHi\r\n");
  std::filesystem::remove(dir + "/in.txt");
  run = run_tool(dir, TEXTDUMP_PATH, {"-Q", folder.substr(2) + "\\in.bin"});
  EXPECT_EQ(read_file(dir + "/in.txt"), kBom + "0000\tHi\r\n");
}
#endif
