/*
 * Checks is_option_word with a real scratch directory, because a word beginning with "/" is judged
 * by what the file system holds.
 */
#include "cmdline.h"

#include <gtest/gtest.h>

#include "scratch.h"

TEST(OptionWords, AbsoluteNamesOfExistingFilesAreNotOptions) {
  std::string dir = make_scratch_dir();
  write_file(dir + "/file.bin", "x");
  EXPECT_FALSE(is_option_word((dir + "/file.bin").c_str()));
  EXPECT_TRUE(is_option_word(dir.c_str()));  // a directory is not a file name
  EXPECT_TRUE(is_option_word((dir + "/missing").c_str()));
  // The slash words must not name existing files; a leading "-" decides without a lookup.
  for (const char* word : {"/Q", "/quiet", "/Nothing", "/L../lang/base.txt", "/E16", "/", "-",
                           "-h", "-/etc/passwd"})
    EXPECT_TRUE(is_option_word(word)) << word;
  for (const char* word : {"strings.bin", "", "q"}) EXPECT_FALSE(is_option_word(word)) << word;
}
