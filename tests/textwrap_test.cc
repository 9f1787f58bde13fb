// textwrap, run as a program: its command line, and its scripts measured
// against textcheck and textpack.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tools.h"

namespace {

const std::string kA = "\xE3\x81\x82", kI = "\xE3\x81\x84", kSun = "\xE6\x97\xA5", kSword = "\xE5\x89\xA3";
const std::string kStop = "\xE3\x80\x82";
const std::string kIdeographicSpace = "\xE3\x80\x80";

RunResult textwrap(const std::string& dir, const std::vector<std::string>& args) {
  return run_tool(dir, TEXTWRAP_PATH, args);
}

// The entries of a text binary as byte strings, by their slots.
std::vector<std::string> entries_of(const std::string& binary) {
  std::vector<std::string> entries;
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4 && at + k < binary.size(); k++) v = v << 8 | static_cast<unsigned char>(binary[at + k]);
    return v;
  };
  const size_t count = binary.size() >= 4 ? be32(0) / 4 : 0;
  for (size_t e = 0; e < count && 4 * e + 4 <= binary.size(); e++) {
    const uint32_t offset = be32(4 * e);
    entries.push_back(offset == 0 || offset >= binary.size() ? "" : std::string(binary.c_str() + offset));
  }
  return entries;
}

// The lines of a script, without their line ends.
std::vector<std::string> lines_of(const std::string& script) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < script.size();) {
    size_t end = std::min(script.find('\n', at), script.size());
    lines.push_back(script.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A string without its line breaks and spaces (U+0020, U+3000).
std::string without_breaks(const std::string& text) {
  std::string kept;
  for (size_t i = 0; i < text.size(); i++) {
    if (text.compare(i, kIdeographicSpace.size(), kIdeographicSpace) == 0)
      i += kIdeographicSpace.size() - 1;
    else if (text[i] != '\n' && text[i] != ' ')
      kept += text[i];
  }
  return kept;
}

}  // namespace

TEST(TextwrapCommandLine, UsageFilesAndExitStatus) {
  std::string dir = make_scratch_dir();
  write_file(dir + "/s.txt", kBom + "0000\tThe quick brown fox\r\n0001\tshorter\r\n");
  RunResult run = textwrap(dir, {"--help"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.rfind("Usage: textwrap -w COLUMNS", 0), 0u) << run.out;
  run = textwrap(dir, {"--version"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, std::string("textwrap ") + kToolsVersion + "\n");
  const std::string try_help = "Try 'textwrap --help' for more information.\n";
  struct Usage {
    std::vector<std::string> args;
    std::string message;
  } usages[] = {
      {{"s.txt"}, "-w COLUMNS is missing: the characters of a displayed line"},
      {{}, "-w COLUMNS is missing: the characters of a displayed line"},
      {{"-w", "0", "s.txt"}, "option '--width' takes a number of columns from 1"},
      {{"-w", "x", "s.txt"}, "option '--width' takes a number of columns from 1"},
      {{"-w9", "-l", "-3", "s.txt"}, "option '--lines' takes a number of lines from 1"},
      {{"-w9", "-l", "0", "s.txt"}, "option '--lines' takes a number of lines from 1"},
      {{"-w9"}, "textwrap takes one SCRIPT"},
      {{"-w9", "s.txt", "s.txt"}, "textwrap takes one SCRIPT"},
      {{"-w9", "-o", "s.txt", "s.txt"}, "-o names the input file: s.txt"},
      {{"-w9", "-o", "./s.txt", "s.txt"}, "-o names the input file: ./s.txt"},
  };
  for (const Usage& u : usages) {
    run = textwrap(dir, u.args);
    EXPECT_EQ(run.exit_code, 2) << u.message;
    EXPECT_EQ(run.err, "textwrap: " + u.message + "\n" + try_help);
    EXPECT_EQ(run.out, "");
  }
  run = textwrap(dir, {"-w9", "nope.txt"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err.rfind("textwrap: nope.txt: ", 0), 0u) << run.err;
  // A script without line numbers needs -n, as textpack's N.
  write_file(dir + "/series.txt", kBom + "The quick brown fox\r\nshort\r\n");
  run = textwrap(dir, {"-w9", "series.txt"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "textwrap: series.txt: the script has no line numbers (no tab among its first 20 bytes): give -n "
                     "to read its lines as entries in series\n");
  run = textwrap(dir, {"-nw9", "series.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, kBom + "The quick\\nbrown fox\r\nshort\r\n");
  // -o: the file whole, and the status of what did not fit.
  run = textwrap(dir, {"-w5", "-o", "out.txt", "s.txt"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "s.txt:2:6: warning: entry 0001: a word longer than the 5 columns of a line: left whole\n");
  EXPECT_EQ(read_file(dir + "/out.txt"), kBom + "0000\tThe\\nquick\\nbrown\\nfox\r\n0001\tshorter\r\n");
}

// Where the breaks go and where a warning points, in the script's columns
// (characters, from the line's start); an empty script needs no -n.
TEST(TextwrapCommandLine, BreaksAndTheColumnsOfWarnings) {
  std::string dir = make_scratch_dir();
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> args;
    std::string wrapped, err;
  } cases[] = {
      {"spaces inside a displayed line stay", "0000\taa  bb cc\r\n", {"-w6"}, "0000\taa  bb\\ncc\r\n", ""},
      {"spaces at the text's end that fit stay", "0000\tabcd ef  \r\n", {"-w4"}, "0000\tabcd\\nef  \r\n", ""},
      {"a word of the width fits", "0000\tab abcde\r\n", {"-w5"}, "0000\tab\\nabcde\r\n", ""},
      {"a word one column too long is told where it begins", "0000\tab abcde\r\n", {"-w4"},
       "0000\tab\\nabcde\r\n", "s.txt:1:9: warning: entry 0000: a word longer than the 4 columns of a line: left whole\n"},
      {"the columns after a line break count from it", "0000\tabcd\\nef gh\r\n", {"-w5"},
       "0000\tabcd\\nef gh\r\n", ""},
      {"columns are characters, not bytes", "0000\t" + kA + kI + kA + " abcdefgh\r\n", {"-w6"},
       "0000\t" + kA + kI + kA + "\\nabcdefgh\r\n",
       "s.txt:1:10: warning: entry 0000: a word longer than the 6 columns of a line: left whole\n"},
      // Wrapping would bring the tab into the first bytes, where textpack
      // would take it for a sign of line numbers: the line stays.
      {"the first bytes keep whether they hold a tab", "aaaa" + std::string(20, ' ') + "bbbb\tccc\r\nxx yy\r\n",
       {"-n", "-w4"}, "aaaa" + std::string(20, ' ') + "bbbb\tccc\r\nxx\\nyy\r\n",
       "s.txt:1:1: warning: entry 0000: wrapped, the script's first bytes would change whether textpack reads line "
       "numbers: left as it is\n"},
  };
  for (const Case& c : cases) {
    write_file(dir + "/s.txt", kBom + c.script);
    std::vector<std::string> args = c.args;
    args.push_back("s.txt");
    RunResult run = textwrap(dir, args);
    EXPECT_EQ(run.exit_code, c.err.empty() ? 0 : 1) << c.what;
    EXPECT_EQ(run.out, kBom + c.wrapped) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
  // A line that wrapping would make longer than the 65,535 bytes where
  // textpack cuts lines stays as it is, told; one byte less, and it is
  // wrapped. A line that textpack cuts stays as it is, and so does its rest.
  for (size_t y : {25527, 25526}) {
    const std::string line = "0000\t" + std::string(40000, 'x') + " " + std::string(y, 'y') + "\r\n";
    write_file(dir + "/s.txt", kBom + line);
    RunResult run = textwrap(dir, {"-w50000", "s.txt"});
    if (line.size() == 65535) {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.out, kBom + line);
      EXPECT_EQ(run.err, "s.txt:1:6: warning: entry 0000: wrapped, the line would pass 65,535 bytes, where textpack "
                         "cuts it: left as it is\n");
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(run.out, kBom + "0000\t" + std::string(40000, 'x') + "\\n" + std::string(y, 'y') + "\r\n");
    }
  }
  // (The rest reads as a line of its own, entry 0005 here.)
  const std::string cut = "0000\t" + std::string(65530, 'x') + "0005\tab cd ef gh\r\n";
  write_file(dir + "/s.txt", kBom + cut + "0001\tij kl\r\n");
  RunResult cut_run = textwrap(dir, {"-w3", "s.txt"});
  EXPECT_EQ(cut_run.exit_code, 0) << cut_run.err;
  EXPECT_EQ(cut_run.out, kBom + cut + "0001\tij\\nkl\r\n");
  // A script of no bytes at all has no line to number.
  write_file(dir + "/empty.txt", "");
  RunResult run = textwrap(dir, {"-w4", "empty.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

TEST(TextwrapCommandLine, EveryOtherByteStaysAsItWas) {
  std::string dir = make_scratch_dir();
  const std::string script = kBom +
      "0000\tOne two three four five\r\n"           // wrapped
      "0002\t" + kA + kI + kSun + kA + kI + kStop + "\n"  // Japanese, a line feed alone
      "0001\tkept\\nas it is\ttab and the rest\r\n"  // ends at the tab: the rest stays
      "\r\n"                                          // no text
      "0003\tlast line without a line end";
  write_file(dir + "/s.txt", script);
  RunResult run = textwrap(dir, {"-w", "10", "-l", "2", "s.txt"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, kBom +
      "0000\tOne two\\nthree four\\nfive\r\n"
      "0002\t" + kA + kI + kSun + kA + kI + kStop + "\n"
      "0001\tkept\\nas it is\ttab and the rest\r\n"
      "\r\n"
      "0003\tlast line\\nwithout a\\nline end");
  EXPECT_EQ(run.err,
            "s.txt:1:6: warning: entry 0000: 3 displayed lines after wrapping, over the 2 of -l\n"
            "s.txt:5:6: warning: entry 0003: 3 displayed lines after wrapping, over the 2 of -l\n");
}

// Dropping ideographic spaces at breaks takes bytes from 0x80 up out of a
// script's first bytes; where most of those left begin no character, the
// wrapped script would read as another encoding: its lines there stay.
TEST(TextwrapCommandLine, TheFirstBytesStillReadAsUtf8) {
  std::string dir = make_scratch_dir();
  const std::string script =
      kBom + "0000\tab" + kIdeographicSpace + kIdeographicSpace + kIdeographicSpace + "cd" + std::string(8, '\x80') + "\r\n";
  write_file(dir + "/s.txt", script);
  RunResult run = textwrap(dir, {"-w", "3", "s.txt"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, script);
  EXPECT_EQ(run.err,
            "s.txt:1:6: warning: entry 0000: wrapped, the script's first bytes would no longer read as UTF-8: "
            "left as it is\n");
}

// Generated scripts: where textwrap gives no warning, textcheck finds no
// displayed line too long at the same width, nor too many lines; packing the wrapped script
// changes only the entries that were wrapped, and only by their breaks; and
// wrapping it again changes nothing.
TEST(TextwrapAgainstTheTools, WrappedScriptsFitAndPackAlike) {
  const std::vector<std::string> words = {
      "a", "the", "sword", "Wrenfall", "HP", kA + kI, kSun + kA + kI, kStop, "\\\\", "\\h8A81",
      "\\l" + kSword + "\\s", "supercalifragilistic", "state-of-the-art", "(", ")", "?", "Excalibur" + kA,
      "\xEF\xBC\x91\xEF\xBC\x8C\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90",  // １，０００
      "\xE2\x80\x95\xE2\x80\x95",                                  // ――
      kA + "\xE3\x81\xA3\xE2\x80\xA6\xE2\x80\xA6",                    // あっ……
      "\xE3\x80\x8C" + kA + "\xE3\x83\xBC\xE3\x80\x8D"};            // 「あー」
  std::mt19937 random(1225);
  auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  for (int round = 0; round < 100; round++) {
    const size_t width = 1 + below(24);
    std::string script = kBom;
    for (size_t e = 0, count = 1 + below(10); e < count; e++) {
      char field[16];
      std::snprintf(field, sizeof field, "%04zX\t", e);
      script += field;
      for (size_t k = below(12); k > 0; k--) {
        script += words[below(words.size())];
        script += below(4) == 0 ? "" : below(8) == 0 ? "\\n" : below(8) == 0 ? kIdeographicSpace : " ";
      }
      script += "\r\n";
    }
    write_file(dir + "/s.txt", script);
    const std::string w = std::to_string(width);
    RunResult wrapped = textwrap(dir, {"-w", w, "-l", "3", "-o", "wrapped.txt", "s.txt"});
    ASSERT_NE(wrapped.exit_code, 2) << wrapped.err;
    EXPECT_EQ(wrapped.exit_code == 0, wrapped.err.empty());
    // Again: nothing changes.
    RunResult again = textwrap(dir, {"-w", w, "-l", "3", "wrapped.txt"});
    EXPECT_EQ(again.out, read_file(dir + "/wrapped.txt")) << "width " << w << "\n" << script;
    // textcheck at the same width: a long line only where textwrap told one.
    RunResult checked = run_tool(dir, TEXTCHECK_PATH, {"--max-columns", w, "--max-lines", "3", "wrapped.txt"});
    if (wrapped.exit_code == 0) {
      EXPECT_EQ(checked.out.find("over the " + w + " of --max-columns"), std::string::npos) << checked.out;
      EXPECT_EQ(checked.out.find("of --max-lines"), std::string::npos) << checked.out;
    }
    // And textwrap tells of more lines than -l exactly where textcheck does.
    EXPECT_EQ(wrapped.err.find("over the 3 of -l") != std::string::npos,
              checked.out.find("over the 3 of --max-lines") != std::string::npos)
        << wrapped.err << checked.out;
    // Packed, an entry whose line textwrap left alone is the same, and any
    // other differs only by its breaks and the spaces that they replaced.
    run_tool(dir, TEXTPACK_PATH, {"-q", "s.txt"});
    run_tool(dir, TEXTPACK_PATH, {"-q", "wrapped.txt"});
    const std::vector<std::string> before = entries_of(read_file(dir + "/s.bin"));
    const std::vector<std::string> after = entries_of(read_file(dir + "/wrapped.bin"));
    const std::vector<std::string> lines_before = lines_of(script), lines_after = lines_of(read_file(dir + "/wrapped.txt"));
    ASSERT_EQ(before.size(), after.size());
    ASSERT_EQ(lines_before.size(), lines_after.size());
    for (size_t e = 0; e < before.size() && e < lines_before.size(); e++) {
      if (lines_before[e] == lines_after[e])
        EXPECT_EQ(after[e], before[e]) << "entry " << e;
      else
        EXPECT_EQ(without_breaks(after[e]), without_breaks(before[e])) << "entry " << e << " at width " << w;
    }
  }
}
