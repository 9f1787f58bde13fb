/*
 * Checks how file names are taken apart and how files are opened, measured and guarded against
 * being overwritten. The tests of names run tables of inputs and expected results, and print the
 * name of a row that fails. The tests of opening work on real files in a scratch directory. For
 * the output guard, a KnownFile record is built once with the identity of an open stream and once
 * with none, which sends names_one_of down different paths.
 */
#include "files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <utility>

#include "platform.h"

#include "scratch.h"

TEST(ReplaceEnding, TheLastDotOfTheWholeNameCounts) {
  struct Case {
    const char* name;
    const char* ending;
    const char* expected;
  } cases[] = {
      {"strings.txt", ".bin", "strings.bin"},  {"a.b.c", ".bin", "a.b.bin"},
      {"strings", ".bin", "strings.bin"},      {"old.texts/intro", ".bin", "old.bin"},
      {"text.bin", ".txt", "text.txt"},        {"data.old/strings", "_slim.bin", "data_slim.bin"},
      {"text.bin", "_slim.bin", "text_slim.bin"}, {"", ".txt", ".txt"},
  };
  // In "old.texts/intro" the last dot lies in the directory part, so everything from it on goes,
  // "/intro" included, and "old.bin" is left.
  for (const Case& c : cases) EXPECT_EQ(replace_ending(c.name, c.ending), c.expected) << c.name;
}

#ifndef _WIN32
// A pipe has no size to tell, unlike a file, even an empty one.
TEST(SizeOf, AFileHasASizeAndAPipeNone) {
  std::string dir = make_scratch_dir();
  write_file(dir + "/f", "four");
  write_file(dir + "/empty", "");
  for (const auto& [name, size] : {std::pair{"/f", 4}, std::pair{"/empty", 0}}) {
    std::FILE* file = open_input(dir + name);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(size_of(file), size) << name;
    std::fclose(file);
  }
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* pipe_end = fdopen(ends[0], "rb");
  ASSERT_NE(pipe_end, nullptr);
  EXPECT_EQ(size_of(pipe_end), -1);
  // The stream from fdopen owns ends[0], so fclose closes that descriptor too; the write end was
  // never wrapped and needs its own close.
  std::fclose(pipe_end);
  close(ends[1]);
}
#endif

TEST(OpenForReading, RefusesDirectoriesAndMissingFiles) {
  std::string dir = make_scratch_dir();
  write_file(dir + "/f", "x");
  std::FILE* file = open_input(dir + "/f");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // On Linux a plain open for reading succeeds on a directory and only the later read fails, so
  // this null needs more than the open itself.
  EXPECT_EQ(open_input(dir), nullptr);
  EXPECT_EQ(open_input(dir + "/missing"), nullptr);
  EXPECT_EQ(open_input(""), nullptr);
}

TEST(OpenOutput, RefusesANameOfAFileBeingRead) {
  std::string dir = make_scratch_dir();
  write_file(dir + "/in.txt", "keep");
  std::FILE* input = open_input(dir + "/in.txt");
  KnownFile ids[] = {{dir + "/in.txt", id_of(input)}};
  // Mode "w" empties a file as it opens it, so the refusal must come before the opening; reading
  // "keep" back below shows that it did.
  EXPECT_EQ(open_output(dir + "/in.txt", "w", ids, 1), nullptr);
  EXPECT_EQ(open_output(dir + "/./in.txt", "w", ids, 1), nullptr);
  EXPECT_EQ(read_file(dir + "/in.txt"), "keep");
  std::FILE* other = open_output(dir + "/out.txt", "w", ids, 1);
  EXPECT_NE(other, nullptr);
  std::fclose(other);
  EXPECT_EQ(open_output(dir, "w", ids, 1), nullptr);  // a directory
  std::fclose(input);
  // An identity that could not be read: the names still count, in any
  // spelling of the same path.
  KnownFile unknown[] = {{dir + "/in.txt", FileId{}}};
  EXPECT_TRUE(names_one_of(dir + "/in.txt", unknown, 1));
  EXPECT_TRUE(names_one_of(dir + "/./in.txt", unknown, 1));
  // Leaves the directory and enters it again by its last part: /tmp/ab becomes
  // /tmp/ab/../ab/in.txt.
  EXPECT_TRUE(names_one_of(dir + "/../" + last_path_component(dir.c_str()) + "/in.txt", unknown, 1));
  // out.txt was created above, so this false does not come from the name being missing.
  EXPECT_FALSE(names_one_of(dir + "/out.txt", unknown, 1));
}

TEST(ProgramPaths, DirectoryAndLastPartAsDirnameAndBasename) {
  struct Case {
    const char* path;
    const char* directory;
    const char* last;
  } cases[] = {
      {"", ".", "."},           {"/", "/", "/"},         {"textdump", ".", "textdump"},
      {"tools/", ".", "tools"}, {"a/b", "a", "b"},       {"a//b", "a", "b"},
      {"/a", "/", "a"},         {"/a/b/", "/a", "b"},    {"../x/y", "../x", "y"},
#ifdef _WIN32
      {"C:\\tools\\textdump.exe", "C:\\tools", "textdump.exe"},
      {"C:\\textdump.exe", "C:\\", "textdump.exe"},
      {"C:textdump.exe", "C:.", "textdump.exe"},
      {"D:/games/wf\\shrinkwell.exe", "D:/games/wf", "shrinkwell.exe"},
      {"\\\\server\\share\\t.exe", "\\\\server\\share", "t.exe"},
#endif
  };
  // For "a//b" the directory loop steps back over "b" and then over both separators, which leaves
  // "a". A trailing separator is dropped first, so "tools/" counts as a bare name with the
  // directory ".".
  for (const Case& c : cases) {
    EXPECT_EQ(program_directory(c.path), c.directory) << c.path;
    EXPECT_EQ(last_path_component(c.path), c.last) << c.path;
  }
}
