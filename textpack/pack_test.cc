/*
 * Checks read_pack_options with a table of word lists, comparing the flags, names and help setting
 * that each list yields.
 */
#include "pack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the words by value because argv needs writable char pointers. They point into `words`,
// which lives until the return, and the options hold their own string copies. The program's name
// fills argv[0], which the reader skips.
PackOptions options_of(std::vector<std::string> words) {
  std::vector<char*> argv;
  static char program[] = "textpack";
  argv.push_back(program);
  for (std::string& word : words) argv.push_back(word.data());
  return read_pack_options(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

// The last case shows help ending the reading: Q turns 0x05 into 0x01, then "/?" returns, so "-n"
// flips nothing and "in.txt" stays the script's name.
TEST(PackOptions, WordsAndTheirSecondCharacter) {
  struct Case {
    std::vector<std::string> words;
    uint8_t flags;
    std::string script_name, language_name;
    bool help;
  } cases[] = {
      {{}, bit(PackFlag::kLineNumbers) | bit(PackFlag::kVerbose), "", "", false},
      {{"-n"}, bit(PackFlag::kVerbose), "", "", false},
      {{"-n", "/N"}, bit(PackFlag::kLineNumbers) | bit(PackFlag::kVerbose), "", "", false},  // each N inverts
      {{"/quiet", "a.txt", "b.txt"}, bit(PackFlag::kLineNumbers), "b.txt", "", false},
      {{"-Lfont.dat", "/lother"}, bit(PackFlag::kLineNumbers) | bit(PackFlag::kVerbose), "", "other", false},
      {{"-", "/", "-x", "in.txt"}, bit(PackFlag::kLineNumbers) | bit(PackFlag::kVerbose), "in.txt", "", false},
      {{"-q", "in.txt", "/?", "-n", "later.txt"}, bit(PackFlag::kLineNumbers), "in.txt", "", true},
  };
  for (const Case& c : cases) {
    PackOptions options = options_of(c.words);
    std::string what = c.words.empty() ? "(none)" : c.words[0];
    EXPECT_EQ(options.flags, c.flags) << what;
    EXPECT_EQ(options.script_name, c.script_name) << what;
    EXPECT_EQ(options.language_name, c.language_name) << what;
    EXPECT_EQ(options.help, c.help) << what;
  }
}
