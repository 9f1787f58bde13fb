// shrinkwell, run as a program in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "tools.h"

namespace {

const std::string kCrash = "\tCrashing spectacularly...\n";
// Must stay below kCrash: objects at namespace scope are initialised in the order they are defined
// within a file, and this one copies it.
const std::string kInputEnded = "\n0\t0\tStandard input ended before a file could be opened.\n" + kCrash;

// lo, lo, hello: entry 0 reaches hello's bytes through entry 1.
const std::string kInput = be32(12) + be32(15) + be32(18) + std::string("lo\0lo\0hello\0", 12);
// hello now starts at 12, right after the three slots, and both lo entries point at 15, its last
// two letters. 24 bytes become 18. The explicit length 6 keeps the closing zero byte, which a
// plain literal would lose in the conversion.
const std::string kCondensed = be32(15) + be32(15) + be32(12) + std::string("hello\0", 6);

}  // namespace

TEST(ShrinkwellConsole, HelpEndsAtOnceWith63) {
  std::string dir = make_scratch_dir();
  for (const char* help : {"-h", "/H", "-?"}) {
    // The help option stands between other options and an input that does not exist, so the run
    // shows that help wins over the log named before it and the output named after it.
    RunResult run = run_tool(dir, SHRINKWELL_PATH, {"-Llog.txt", "in.bin", help, "-Oout.bin"});
    EXPECT_EQ(run.exit_code, 63) << help;
    EXPECT_EQ(run.out,
              "\nShrinkwell 0.1\tReduces WF text binaries to minimum size."
              "\nusage: " + std::string(kShrinkwellName) + " <filename.ext> [options]"
              "\noptions can be preceeded with either a '-' or '/', upper or lower case"
              "\n\tO<filename.txt>\toptional output filename"
              "\n\tL<filename.txt>\toptional error log filename"
              "\n\tE#\tfile contains # entries"
              "\n\tH or ?\tThis help message\n")
        << help;
    EXPECT_EQ(run.err, "");
  }
  // Neither log.txt nor out.bin may have been created, although -L was read before the help
  // option.
  EXPECT_TRUE(list_dir(dir).empty());
}

TEST(ShrinkwellConsole, CondensesAndNamesTheOutput) {
  std::string dir = make_scratch_dir();
  // write_file creates no folders and reports no failure, so the folder has to be there before the
  // third case writes into it.
  std::filesystem::create_directory(dir + "/data.old");
  struct Case {
    const char* input;
    const char* output;
  } cases[] = {{"text.bin", "text_slim.bin"}, {"strings", "strings_slim.bin"},
               {"data.old/strings", "data_slim.bin"}};
  // The output name is the input name cut at its last dot, plus _slim.bin. In data.old/strings
  // that dot is in the folder's name, so the result is data_slim.bin in the scratch folder itself.
  for (const Case& c : cases) {
    write_file(dir + "/" + c.input, kInput);
    RunResult run = run_tool(dir, SHRINKWELL_PATH, {c.input});
    EXPECT_EQ(run.exit_code, 0) << c.input;
    EXPECT_EQ(run.out, "") << c.input;
    EXPECT_EQ(run.err, "") << c.input;
    EXPECT_EQ(read_file(dir + "/" + c.output), kCondensed) << c.input;
    EXPECT_EQ(read_file(dir + "/" + c.input), kInput) << c.input;
  }
}

TEST(ShrinkwellConsole, PromptsAndTheEndOfInput) {
  std::string dir = make_scratch_dir();
  write_file(dir + "/in.bin", kInput);
  std::filesystem::create_directory(dir + "/folder");
  // "-O" and a space: an empty output name, and the name after it is the input.
  RunResult run = run_tool(dir, SHRINKWELL_PATH, {"-O", "in.bin"}, "folder\nin.bin\nout.bin\n");
  EXPECT_EQ(run.exit_code, 0);
  // One prompt for the empty name, then one for each refused answer: folder is a directory and
  // in.bin is the input. out.bin is accepted.
  EXPECT_EQ(run.out, "\nOutput filename? \nOutput filename? \nOutput filename? ");
  EXPECT_EQ(read_file(dir + "/out.bin"), kCondensed);
  EXPECT_EQ(read_file(dir + "/in.bin"), kInput);

  // An output that names the input is refused in the same way when given as an option. No answer
  // follows the prompt, so the run ends with 73 and the input keeps its bytes.
  run = run_tool(dir, SHRINKWELL_PATH, {"in.bin", "-Oin.bin"});
  EXPECT_EQ(run.exit_code, 73);
  EXPECT_EQ(run.out, "\nOutput filename? ");
  EXPECT_EQ(read_file(dir + "/in.bin"), kInput);
}

TEST(ShrinkwellConsole, TheErrorLog) {
  std::string dir = make_scratch_dir();
  // The first slot puts the end of the table at byte 12, but the file has only 4 + 6 = 10 bytes.
  // The log shows these two numbers in hexadecimal, C and A.
  write_file(dir + "/in.bin", be32(12) + "abcdef");
  std::filesystem::create_directory(dir + "/folder");
  // A log that names the input, then a directory, are refused.
  RunResult run = run_tool(dir, SHRINKWELL_PATH, {"-Lin.bin", "in.bin"}, "folder\nlog.txt\n");
  EXPECT_EQ(run.exit_code, 84);
  EXPECT_EQ(run.out, "\nCouldn't open in.bin\n\tError log filename? \nCouldn't open folder\n\tError log filename? ");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir + "/log.txt"), "\nC\tA\tTable overruns filesize.\n" + kCrash);
  EXPECT_EQ(read_file(dir + "/in.bin"), be32(12) + "abcdef");
  EXPECT_EQ(read_file(dir + "/in_slim.bin"), "");  // the output stays behind, empty
  // The output may not be the log either.
  write_file(dir + "/in.bin", kInput);
  run = run_tool(dir, SHRINKWELL_PATH, {"in.bin", "/llog.txt", "-olog.txt"}, "out.bin\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "\nOutput filename? ");
  // The run before left its message in log.txt, so an empty file shows that opening the log clears
  // it.
  EXPECT_EQ(read_file(dir + "/log.txt"), "");
  EXPECT_EQ(read_file(dir + "/out.bin"), kCondensed);
  // The end of input at the log prompt is logged to standard error.
  run = run_tool(dir, SHRINKWELL_PATH, {"in.bin", "-Lfolder"});
  EXPECT_EQ(run.exit_code, 73);
  EXPECT_EQ(run.err, kInputEnded);
}

TEST(ShrinkwellChecks, FailuresAndTheirExitCodes) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> args;
    int exit_code;
    // The numbers are hexadecimal. With -E-1 the count becomes FFFFFFFF, and at 4 bytes a slot the
    // table needs 3FFFFFFFC bytes, against the 18 (24) of kInput. A count past 32 bits is shown
    // itself, beside the limit FFFFFFFF: 4294967308 is 2^32 + 12, so 10000000C.
    std::string err;
    // Whether an empty output file remains. Counts over the limit leave none, and neither does the
    // successful run that found nothing to share.
    bool output_left;
  } cases[] = {
      {"empty", "", {}, 83, "\n0\t0\tEither binary is empty or unable to read data.\n" + kCrash, true},
      {"three bytes", "abc", {}, 69, "\n0\t0\tEither table is empty or unable to read data.\n" + kCrash, true},
      {"first slot 0, -E0", be32(0) + "ab", {"-E0"}, 69,
       "\n0\t0\tEither table is empty or unable to read data.\n" + kCrash, true},
      {"first slot 0, -Ex", be32(0) + "ab", {"-Ex"}, 69,
       "\n0\t0\tEither table is empty or unable to read data.\n" + kCrash, true},
      {"12 in 10 bytes", be32(12) + "abcdef", {}, 84, "\nC\tA\tTable overruns filesize.\n" + kCrash, true},
      {"-E-1", kInput, {"-E-1"}, 84, "\n3FFFFFFFC\t18\tTable overruns filesize.\n" + kCrash, true},
      // The same on every system, where strtoul reads 32 or 64 bits: no count
      // of more than 32 bits wraps round to a small one.
      {"-E4294967308", kInput, {"-E4294967308"}, 84,
       "\n10000000C\tFFFFFFFF\tEntry count is more than an offset table can hold.\n" + kCrash, false},
      {"-E0x100000000", kInput, {"-E0x100000000"}, 84,
       "\n100000000\tFFFFFFFF\tEntry count is more than an offset table can hold.\n" + kCrash, false},
      {"-E-4294967308", kInput, {"-E-4294967308"}, 84,
       "\n10000000C\tFFFFFFFF\tEntry count is more than an offset table can hold.\n" + kCrash, false},
      {"past 64 bits", kInput, {"-E99999999999999999999"}, 84,
       "\nFFFFFFFFFFFFFFFF\tFFFFFFFF\tEntry count is more than an offset table can hold.\n" + kCrash, false},
      {"-E-4294967295 is 1", kInput, {"-E-4294967295"}, 78, "\n18\t0\tUnfortunately, this file can not be condensed.\n", true},
      {"one usable entry", be32(8) + be32(0) + std::string("ab\0", 3), {}, 78,
       "\nB\t0\tUnfortunately, this file can not be condensed.\n", true},
      {"nothing to share", be32(8) + be32(11) + std::string("ab\0cd\0", 6), {}, 0, "", false},
  };
  for (const Case& c : cases) {
    // A folder for each case, so that an in_slim.bin left by one case cannot satisfy the check of
    // the next.
    std::string dir = make_scratch_dir();
    write_file(dir + "/in.bin", c.input);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "in.bin");
    RunResult run = run_tool(dir, SHRINKWELL_PATH, args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    // read_file returns an empty string for a missing file too, so this check is what tells an
    // empty output from none.
    EXPECT_EQ(file_exists(dir + "/in_slim.bin"), c.output_left) << c.what;
    if (c.output_left) {
      EXPECT_EQ(read_file(dir + "/in_slim.bin"), "") << c.what;
    }
  }
}

TEST(ShrinkwellChecks, TheEntryCountOption) {
  // Sixteen entries whose first slot does not tell the count.
  std::string table, strings;
  for (int i = 0; i < 16; i++) {
    // The strings begin after 16 slots of 4 bytes, at 64. Each offset is taken before its string
    // is added: 64, 67, 69, 72 and so on.
    table += be32(static_cast<uint32_t>(64 + strings.size()));
    strings += (i % 2 ? std::string("x\0", 2) : std::string("ax\0", 3));
  }
  std::string input = table + strings;
  // Slot 0 held 64, from which the count of 16 could be worked out. With 0 there, the count has to
  // come from -E.
  input.replace(0, 4, be32(0));
  // The same count, 16, in hexadecimal, decimal and octal.
  for (const char* option : {"-E0x10", "-E16", "/e020"}) {
    std::string dir = make_scratch_dir();
    write_file(dir + "/in.bin", input);
    RunResult run = run_tool(dir, SHRINKWELL_PATH, {option, "in.bin"});
    EXPECT_EQ(run.exit_code, 0) << option;
    std::string out = read_file(dir + "/in_slim.bin");
    EXPECT_EQ(out.size(), 64u + 3) << option;  // one "ax" holds every x
    // A slot of 0 points at no string and is copied as it is.
    EXPECT_EQ(out.substr(0, 4), be32(0)) << option;
    // Entry 1 is "x", found one byte into the "ax" at 64.
    EXPECT_EQ(out.substr(4, 4), be32(65)) << option;
  }
}

TEST(ShrinkwellChecks, ACondensedFileCondensedAgainWithItsCount) {
  std::string dir = make_scratch_dir();
  write_file(dir + "/in.bin", kInput);
  // An ASSERT, because the second run reads the file that this one writes.
  ASSERT_EQ(run_tool(dir, SHRINKWELL_PATH, {"in.bin"}).exit_code, 0);
  // The first slot of the condensed file is 15 while its table is 12 bytes long, so the slot no
  // longer gives the table's size and -E3 states the count. The result is the same bytes again:
  // condensing twice changes nothing more.
  RunResult run = run_tool(dir, SHRINKWELL_PATH, {"in_slim.bin", "-E3", "-Oagain.bin"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read_file(dir + "/again.bin"), kCondensed);
}

// A leading slash also introduces an option, so an absolute path could be mistaken for one. The
// letters h, o, l and e are those of the options.
TEST(ShrinkwellConsole, AbsoluteInputNamesAreFileNames) {
  std::string dir = make_scratch_dir();
  write_file(dir + "/in.bin", kInput);
  std::vector<std::string> names = {dir + "/in.bin"};
  for (char letter : {'h', 'o', 'l', 'e'}) {
    std::string top = top_directory_starting_with(letter);
    // Going into a top folder and back out makes a name that starts with an option letter: for
    // /home, it begins /home/.. and continues with the scratch path. Letters without such a folder
    // are left out.
    if (!top.empty()) names.push_back(top + "/.." + dir + "/in.bin");
  }
  for (const std::string& name : names) {
    // Removes the output of the round before, which would otherwise pass for this round's. In the
    // first round there is nothing to remove, which is no error.
    std::filesystem::remove(dir + "/in_slim.bin");
    RunResult run = run_tool(dir, SHRINKWELL_PATH, {name});
    EXPECT_EQ(run.exit_code, 0) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_EQ(read_file(dir + "/in_slim.bin"), kCondensed) << name;
  }
  // An absolute name that does not exist stays an option (here E, ignored).
  RunResult run = run_tool(dir, SHRINKWELL_PATH, {"/etc-no-such-file"});
  EXPECT_EQ(run.out, "\nInput binary filename? ");
}

TEST(ShrinkwellFaults, NoMemoryForTheRecords) {
#ifdef WRENFALL_SANITIZED
  // GTEST_SKIP returns from the test, so nothing below it runs in such a build.
  GTEST_SKIP() << "an address-space limit leaves a sanitized program no room to start";
#endif
  std::string dir = make_scratch_dir();
  // A sparse file of 4 GiB whose first slot claims 2^30 - 1 entries.
  {
    std::string name = dir + "/huge.bin";
    write_file(name, be32(0xFFFFFFFC));
    // The file is made exactly as long as the table that its first slot claims, FFFFFFFC bytes, so
    // the check for a table that overruns the file passes and the run gets as far as allocating.
    std::filesystem::resize_file(name, 0xFFFFFFFCull);
  }
  RunOptions options = tool_in(dir, SHRINKWELL_PATH);
  options.args = {"huge.bin"};
  // 512 MiB, far below the nearly 8 GiB that the records need.
  options.address_space_limit = 512L << 20;
  RunResult run = run_program(options);
  EXPECT_EQ(run.exit_code, 65);
  // FFFFFFFC / 4 gives 3FFFFFFF entries, and 1FFFFFFF8 is that count times 8 bytes.
  EXPECT_EQ(run.err, "\n3FFFFFFF\t1FFFFFFF8\tUnable to allocate a thingamabubber.\n" + kCrash);
  EXPECT_TRUE(file_exists(dir + "/huge_slim.bin"));  // empty, as the checks before the scan leave it
  EXPECT_EQ(read_file(dir + "/huge_slim.bin"), "");
  // Scratch folders are otherwise cleared only by a later run, and this file could take up to 4
  // GiB where sparse files are not supported.
  std::filesystem::remove(dir + "/huge.bin");
}
