// textdump, run as a program in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "tools.h"

namespace {

// A glyph code takes two bytes here: 80 80 dumps as base glyph 0, 80 82 as base glyph 2 and C0 81
// as large glyph 1. The expected scripts are built from these strings, so they have to agree with
// the language files that the tests put in the folder.
const std::string kA = "\xE3\x81\x82";         // base glyph 0
const std::string kI = "\xE3\x81\x84";         // base glyph 1
const std::string kSunMoon = "\xE6\x97\xA5\xE6\x9C\x88";  // base glyph 2
const std::string kSword = "\xE5\x89\xA3";     // large glyph 0
const std::string kShield = "\xE7\x9B\xBE";    // large glyph 1
const std::string kClosing = "\n\nShaznastic!  Your output is in in.txt";
const std::string kErrorsMessage =
    "\nA couple errors occured in there.\nTry revising the script to avoid them.";

struct Dumped {
  RunResult run;
  std::string script;  // in.txt after the byte order mark, or "<missing>"
};

// Runs the tool in a fresh folder on one binary. The input name goes after the options, and no
// output name is given, so the tool derives in.txt from in.bin. The byte order mark is checked
// here once and cut off, which lets the cases compare bare lines.
Dumped dump(const std::string& binary, std::vector<std::string> args = {}) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  write_file(dir + "/in.bin", binary);
  args.push_back("in.bin");
  Dumped result{run_tool(dir, TEXTDUMP_PATH, args), "<missing>"};
  std::string script = read_file(dir + "/in.txt");
  // The existence test keeps two outcomes apart: a run that wrote no file leaves "<missing>",
  // while one that wrote the mark and no lines gives "".
  if (file_exists(dir + "/in.txt")) {
    EXPECT_EQ(script.substr(0, 3), kBom);
    result.script = script.substr(3);
  }
  return result;
}

// The explicit length keeps 0x00 bytes inside the text; building a string from the pointer alone
// would stop at the first one.
std::string s(const char* bytes, size_t n) { return std::string(bytes, n); }

}  // namespace

// Pins how codes turn into script text. Example: C0 80 C0 81 gives one \l and two glyphs, because
// the set is already the large one at the second code. In C0 81 41 the plain A forces \s first.
// The set is forgotten between entries, so the third line of the base set case needs its own \l.
TEST(TextdumpTranscription, EntriesBecomeLines) {
  struct Case {
    const char* what;
    // Literals such as "\xC0\x81" "A" are split on purpose: a hexadecimal escape takes in every
    // hex digit that follows, so \x81A would be read as a single escape.
    std::vector<std::string> texts;
    std::string script;
  } cases[] = {
      {"ASCII, line break, backslash, control bytes",
       {"Hi", "A\nB", "\\", s("\x01\x7F\t", 3)},
       "0000\tHi\r\n0001\tA\\nB\r\n0002\t\\\r\n" + s("0003\t\x01\x7F\t\r\n", 10)},
      {"8xxx glyphs, one line holding two characters",
       {"\x80\x80\x80\x81", "\x80\x82!"},
       "0000\t" + kA + kI + "\r\n0001\t" + kSunMoon + "!\r\n"},
      {"Cxxx glyphs: one \\l for a run of C0 codes, \\s before what follows",
       {"\xC0\x80\xC0\x81", "\xC0\x81" "A", "\xC0\x80\x80\x80"},
       "0000\t\\l" + kSword + kShield + "\r\n0001\t\\l" + kShield + "\\sA\r\n0002\t\\l" + kSword +
           "\\s" + kA + "\r\n"},
      {"every entry starts in the base set",
       {"\xC0\x80", "A", "\xC0\x81"},
       "0000\t\\l" + kSword + "\r\n0001\tA\r\n0002\t\\l" + kShield + "\r\n"},
      {"a second byte 0x00 does not end the entry",
       {s("\x80\x00" "A", 3)},
       "0000\t" + kA + "A\r\n"},
      {"an empty glyph line is found and writes nothing",
       {"a\x80\x83z"},
       "0000\taz\r\n"},
      {"empty texts", {"", ""}, "0000\t\r\n0001\t\r\n"},
  };
  for (const Case& c : cases) {
    Dumped d = dump(text_binary(c.texts));
    EXPECT_EQ(d.run.exit_code, 0) << c.what;
    EXPECT_EQ(d.script, c.script) << c.what;
    EXPECT_EQ(d.run.err, "") << c.what;
    EXPECT_EQ(d.run.out, kClosing) << c.what;
  }
}

// A missing glyph costs its own text and nothing else: the x after 80 84 survives, and the run
// still ends with exit code 0. The switch escapes are written even when the glyph is not found,
// which is why entry 2 dumps as \l\s with nothing between them.
TEST(TextdumpTranscription, MissingGlyphsAreReportedPerEntry) {
  // Base glyph 4 is the slot at the end of the file; 5 lies past the index.
  Dumped d = dump(text_binary({"\x80\x84x", "ok", "\xC1\x80\x80\x85", "\xC0\x82"}));
  EXPECT_EQ(d.run.exit_code, 0);
  EXPECT_EQ(d.script, "0000\tx\r\n0001\tok\r\n0002\t\\l\\s\r\n0003\t\\l\r\n");
  // Entry 2 meets its Cxxx code first, yet its 8xxx message is expected first, so the order of
  // messages within an entry does not follow the order of the codes.
  EXPECT_EQ(d.run.err,
            "0 \tUnknown 8xxx character!\n"
            "2 \tUnknown 8xxx character!\n2 \tUnknown Cxxx character!\n"
            "3 \tUnknown Cxxx character!\n");
  EXPECT_EQ(d.run.out, kClosing + kErrorsMessage);
}

TEST(TextdumpTranscription, OptionsChangeTheLines) {
  // The second text is five bytes but counts as 0x3 under S: two glyphs and a z. With F both
  // glyphs are dropped and the count falls to 0x1. The third text is a code past the index; it
  // writes nothing, counts 0x0 and, unless glyphs are off or the run is quiet, causes the error
  // output.
  std::string binary = text_binary({"A\nB", "\x80\x80\xC0\x81z", "\x80\x85"});
  struct Case {
    // Options are told by their first letter, in either case and after either sign: -quiet acts as
    // Q and /Nothing as N. Unknown letters and a bare sign change nothing, so the last row expects
    // the same result as the first.
    std::vector<std::string> args;
    std::string script, err, out;
  } cases[] = {
      {{"-n"}, "A\\nB\r\n" + kA + "\\l" + kShield + "\\sz\r\n\r\n",
       "2 \tUnknown 8xxx character!\n", kClosing + kErrorsMessage},
      {{"/S"},
       "0000\tA\\nB\r\nstrlen\t0x3\r\n0001\t" + kA + "\\l" + kShield +
           "\\sz\r\nstrlen\t0x3\r\n0002\t\r\nstrlen\t0x0\r\n",
       "2 \tUnknown 8xxx character!\n", kClosing + kErrorsMessage},
      {{"-quiet"}, "0000\tA\\nB\r\n0001\t" + kA + "\\l" + kShield + "\\sz\r\n0002\t\r\n", "", ""},
      {{"-F", "-s"},
       "0000\tA\\nB\r\nstrlen\t0x3\r\n0001\tz\r\nstrlen\t0x1\r\n0002\t\r\nstrlen\t0x0\r\n", "",
       kClosing},
      {{"/Nothing", "-x", "-", "/"}, "A\\nB\r\n" + kA + "\\l" + kShield + "\\sz\r\n\r\n",
       "2 \tUnknown 8xxx character!\n", kClosing + kErrorsMessage},
  };
  for (const Case& c : cases) {
    Dumped d = dump(binary, c.args);
    EXPECT_EQ(d.run.exit_code, 0) << c.args[0];
    EXPECT_EQ(d.script, c.script) << c.args[0];
    EXPECT_EQ(d.run.err, c.err) << c.args[0];
    EXPECT_EQ(d.run.out, c.out) << c.args[0];
  }
}

// The first slot gives both the first text's offset and the table's length, in slots of four
// bytes. An offset of 6 leaves room for one whole slot, and the two bytes before the text are
// passed over. With a first offset of 12 there are three slots; 14 then points into the middle of
// ABC and reads just C.
TEST(TextdumpTranscription, TheTableDecidesWhatIsRead) {
  struct Case {
    const char* what;
    std::string binary, script;
  } cases[] = {
      {"first offset 0: no entries", be32(0) + "junk", ""},
      {"first offset 6 gives one entry", be32(6) + s("\0\0Hi\0", 5), "0000\tHi\r\n"},
      {"a zero slot is an empty entry", be32(8) + be32(0) + s("Hi\0", 3),
       "0000\tHi\r\n0001\t\r\n"},
      {"shared bytes are read from each slot", be32(12) + be32(14) + be32(12) + s("ABC\0", 4),
       "0000\tABC\r\n0001\tC\r\n0002\tABC\r\n"},
  };
  for (const Case& c : cases) {
    Dumped d = dump(c.binary);
    EXPECT_EQ(d.run.exit_code, 0) << c.what;
    EXPECT_EQ(d.script, c.script) << c.what;
    EXPECT_EQ(d.run.err, "") << c.what;
    EXPECT_EQ(d.run.out, kClosing) << c.what;
  }
}

// A file that is no text binary is told for what it is, and nothing is
// written.
TEST(TextdumpTranscription, AFileOfAnotherKindIsRefused) {
  // The length is given because the data holds 0x00 bytes. It is the start of a PNG file, up to
  // the end of the IHDR fields.
  const std::string picture = s("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x02\0\0\0\x02\0\x08\x06\0\0\0", 29);
  const struct {
    const char* what;
    std::string bytes, told;
  } cases[] = {
      {"an empty file", "", "the file is empty"},
      {"a file shorter than one slot", s("\x00\x08", 2), "this is not a game text file: it does not begin"},
      {"a script", kBom + "0000\tHello\r\n", "this looks like a script, not a game text file: give it to textpack"},
      {"a PO file", "msgid \"\"\nmsgstr \"\"\n", "this is a PO file, not a game text file"},
      {"a language file", language_file({kA, kI}), "this looks like a language file"},
      {"a picture", picture, "this is not a game text file: it does not begin"},
  };
  for (const auto& c : cases) {
    Dumped d = dump(c.bytes);
    EXPECT_EQ(d.run.exit_code, 7) << c.what;
    EXPECT_EQ(d.script, "<missing>") << c.what;
    // rfind with position 0 can match only at the very start, so the message has to begin with
    // this text while its remaining words stay free.
    EXPECT_EQ(d.run.err.rfind("\nThe file \"in.bin\" is not converted: " + c.told, 0), 0u) << c.what << d.run.err;
    EXPECT_EQ(d.run.out, "") << c.what;
  }
}

TEST(TextdumpTranscription, TruncatedInputEndsEntriesAtTheEndOfTheFile) {
  // Entry 1 is cut inside a glyph code after a Cxxx glyph, entry 2 points
  // past the end, entry 3 is a lone first byte of a code.
  std::string binary = be32(16) + be32(19) + be32(999) + be32(21) + s("Hi\0\xC0\x80\xC0", 6);
  Dumped d = dump(binary, {"-s"});
  EXPECT_EQ(d.run.exit_code, 0);
  EXPECT_EQ(d.script, "0000\tHi\r\nstrlen\t0x2\r\n0001\t\\l" + kSword +
                          "\r\nstrlen\t0x1\r\n0002\t\r\nstrlen\t0x0\r\n0003\t\r\nstrlen\t0x0\r\n");
  EXPECT_EQ(d.run.err,
            "1 \tEntry runs past the end of the file!\n2 \tEntry runs past the end of the file!\n"
            "3 \tEntry runs past the end of the file!\n");
  EXPECT_EQ(d.run.out, kClosing + kErrorsMessage);

  // A slot outside the file ends the transcription; quiet mode says nothing.
  std::string short_table = be32(12) + s("Hi\0", 3);
  d = dump(short_table);
  EXPECT_EQ(d.script, "0000\t\r\n");
  EXPECT_EQ(d.run.err,
            "0 \tEntry runs past the end of the file!\n1 \tEntry runs past the end of the file!\n");
  EXPECT_EQ(d.run.out, kClosing + kErrorsMessage);
  // Quiet mode drops the messages but not the work: the script must be the same as in the run
  // before.
  d = dump(short_table, {"-q"});
  EXPECT_EQ(d.script, "0000\t\r\n");
  EXPECT_EQ(d.run.err, "");
  EXPECT_EQ(d.run.out, "");
  EXPECT_EQ(d.run.exit_code, 0);
}

TEST(TextdumpConsole, HelpComesFirstAndOpensNothing) {
  std::string dir = make_scratch_dir();  // no language files here
  // The help option stands behind another option and an input that does not exist, so options have
  // to be looked through before a file is opened. The line break on the input answers the closing
  // prompt.
  RunResult run = run_tool(dir, TEXTDUMP_PATH, {"-q", "in.bin", "-?", "-x"}, "\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out,
            "\nConverts Wrenfall text binary to UTF-8 text file"
            "\n  /Q or -Q\t+\tquiet mode"
            "\n  /N or -N\t+\tremove line numbers"
            "\n  /F or -F\t+\tdisable output of 8/Cxxx characters"
            "\n  /L or -lname\t+\tallows you to name the language files to be used"
            "\n  /H, /?, -H, or -?\tdisplay this help message"
            "\n\n\tPress -enter- to quit");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(list_dir(dir).empty());
  EXPECT_EQ(run_tool(dir, TEXTDUMP_PATH, {"/h"}).exit_code, 0);  // input already at its end
}

TEST(TextdumpConsole, QuestionsAskUntilAFileOpens) {
  std::string dir = make_scratch_dir();
  write_file(dir + "/base.txt", language_file({"\xE3\x81\x82"}));
  write_file(dir + "/baselarge.txt", language_file({"\xE5\x89\xA3"}));
  write_file(dir + "/folder.bin", text_binary({"\x80\x80\xC0\x80"}));
  std::filesystem::create_directory(dir + "/folder.txt");
  // No language file under the default name, no input name, a directory as
  // input, then an output name that is a directory.
  RunResult run = run_tool(dir, TEXTDUMP_PATH, {},
                           "base.txt\nmissing.bin\nfolder.txt\nfolder.bin\nfolder.txt\nout.txt\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "\nWhat's the path to the file \"japanese.txt\"? "
            "\ntext binary file? \ntext binary file? \ntext binary file? "
            "\noutput filename (.txt)? \noutput filename (.txt)? "
            "\n\nShaznastic!  Your output is in out.txt");
  EXPECT_EQ(read_file(dir + "/out.txt"), kBom + "0000\t\xE3\x81\x82\\l\xE5\x89\xA3\r\n");
  EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"base.txt", "baselarge.txt", "folder.bin",
                                                     "folder.txt", "out.txt"}));
}

TEST(TextdumpConsole, TheLanguageOptionNamesBothFiles) {
  std::string dir = make_scratch_dir();
  write_file(dir + "/font.dat", language_file({"b"}));
  write_file(dir + "/fontlarge.txt", language_file({"L"}));
  write_file(dir + "/in.bin", text_binary({"\x80\x80\xC0\x80"}));
  // The later option wins over -Lnope, whose file does not exist. The large file's name is made
  // from the base name by putting large.txt in place of the extension: font.dat leads to
  // fontlarge.txt.
  RunResult run = run_tool(dir, TEXTDUMP_PATH, {"-Lnope", "/lfont.dat", "in.bin"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read_file(dir + "/in.txt"), kBom + "0000\tb\\lL\r\n");
  // An empty name goes straight to the question; the large file is asked for
  // under its own question.
  run = run_tool(dir, TEXTDUMP_PATH, {"-L", "in.bin"}, "fontlarge.txt\nfont.dat\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "\nWhat's the path to the file \"japanese.txt\"? "
                     "\nWhat's the path to the file \"japaneselarge.txt\"? " + kClosing);
  EXPECT_EQ(read_file(dir + "/in.txt"), kBom + "0000\tL\\lb\r\n");
}

TEST(TextdumpConsole, TheOutputNeverReplacesAFileThatIsRead) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  std::string binary = text_binary({"Hi"});
  write_file(dir + "/in.txt", binary);
  // Read before the run, so that the comparison afterwards shows the list untouched even though
  // its name was offered as the output.
  const std::string large = read_file(dir + "/japaneselarge.txt");
  // The input's own name is already in.txt, so the derived output would be the input. The first
  // two answers are the language files in use and bring the question back; out.txt ends it.
  RunResult run = run_tool(dir, TEXTDUMP_PATH, {"in.txt"}, "japanese.txt\njapaneselarge.txt\nout.txt\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "\noutput filename (.txt)? \noutput filename (.txt)? \noutput filename (.txt)? "
                     "\n\nShaznastic!  Your output is in out.txt");
  EXPECT_EQ(read_file(dir + "/japaneselarge.txt"), large);
  EXPECT_EQ(read_file(dir + "/in.txt"), binary);
  EXPECT_EQ(read_file(dir + "/out.txt"), kBom + "0000\tHi\r\n");
  EXPECT_NE(read_file(dir + "/japanese.txt"), kBom);
}

TEST(TextdumpConsole, AbsoluteInputNamesAreFileNames) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  write_file(dir + "/in.bin", text_binary({"Hi"}));
  RunResult run = run_tool(dir, TEXTDUMP_PATH, {dir + "/in.bin"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "\n\nShaznastic!  Your output is in " + dir + "/in.txt");
  EXPECT_EQ(read_file(dir + "/in.txt"), kBom + "0000\tHi\r\n");
  // On systems with / paths, an absolute name starts like an option. A name under a directory
  // beginning with h or s could be taken for /H or /S, so both are tried where such a directory
  // exists. Going down into it and back with /.. reaches the same input.
  for (char letter : {'h', 's'}) {
    std::string top = top_directory_starting_with(letter);
    if (top.empty()) continue;
    std::string name = top + "/.." + dir + "/in.bin";
    // The old output has to go first: help also ends with exit code 0, so only a newly written
    // in.txt proves that the name was opened as a file.
    std::filesystem::remove(dir + "/in.txt");
    run = run_tool(dir, TEXTDUMP_PATH, {name});
    EXPECT_EQ(run.exit_code, 0) << name;
    EXPECT_EQ(run.out, "\n\nShaznastic!  Your output is in " + top + "/.." + dir + "/in.txt");
    EXPECT_EQ(read_file(dir + "/in.txt"), kBom + "0000\tHi\r\n") << name;
  }
  // An absolute name that does not exist is still an option (here N).
  run = run_tool(dir, TEXTDUMP_PATH, {"/no/such/file", "in.bin"});
  EXPECT_EQ(read_file(dir + "/in.txt"), kBom + "Hi\r\n");
}

// The bundled sample is what its generator writes, and dumps to the script
// kept beside it.
TEST(TextdumpSample, TheSampleBinaryAndItsScript) {
  std::string dir = make_scratch_dir();
  write_file(dir + "/japanese.txt", read_file(EXAMPLES_DIR "/japanese.txt"));
  write_file(dir + "/japaneselarge.txt", read_file(EXAMPLES_DIR "/japaneselarge.txt"));
  // The generator runs on copies in the scratch folder, so the bundled sample is only read. Its
  // success is asserted because the dump below needs the sample.bin it makes.
  RunOptions make = tool_in(dir, MAKE_SAMPLE_PATH);
  make.args = {"japanese.txt", "japaneselarge.txt", "sample.bin"};
  ASSERT_EQ(run_program(make).exit_code, 0);
  EXPECT_EQ(read_file(dir + "/sample.bin"), read_file(EXAMPLES_DIR "/sample.bin"));
  RunResult run = run_tool(dir, TEXTDUMP_PATH, {"sample.bin"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir + "/sample.txt"), read_file(EXAMPLES_DIR "/sample_dump.txt"));
}
