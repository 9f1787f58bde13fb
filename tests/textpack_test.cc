// textpack, run as a program in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "tools.h"

namespace {

// The codes beside these strings are what the packer has to write for them; the expected binaries
// below spell them out as bytes.
const std::string kA = "\xE3\x81\x82";      // base glyph 0: 80 80
const std::string kI = "\xE3\x81\x84";      // base glyph 1: 80 81
const std::string kSword = "\xE5\x89\xA3";  // large glyph 0: C0 80
const std::string kShield = "\xE7\x9B\xBE"; // large glyph 1: C0 81
// This text is expected once for each character that is not found, so tests repeat it to count the
// misses. The pause it announces does not hang a run whose input is at its end.
const std::string kUnknownCharacter =
    "\nunrecognised text character\tskipping\nPress -enter- to continue";
const std::string kBadEscape =
    "\nimproper!\tUnknown \"\\\" code.  Write \"\\\\\" to display \"\\\".\nPress -enter- to "
    "continue";

std::string s(const char* bytes, size_t n) { return std::string(bytes, n); }

// An empty binary and "<missing>" mean different things: "" is an output that was created and then
// left without a byte, "<missing>" a run that stopped before creating one.
struct Packed {
  RunResult run;
  std::string binary;  // in.bin, or "<missing>"
};

// Packs one script in a fresh folder. The script is written exactly as given, so callers add kBom
// themselves unless the lack of a mark is what they test. The input string feeds the tool's
// questions and pauses.
Packed pack(const std::string& script, std::vector<std::string> args = {},
            const std::string& input = "") {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  write_file(dir + "/in.txt", script);
  args.push_back("in.txt");
  Packed result{run_tool(dir, TEXTPACK_PATH, args, input), "<missing>"};
  if (file_exists(dir + "/in.bin")) result.binary = read_file(dir + "/in.bin");
  return result;
}

// A table of `slots` slots with the given (slot, offset) pairs filled.
std::string table(size_t slots, std::vector<std::pair<size_t, uint32_t>> filled) {
  // Slots start as zero because that is what the tool leaves in a slot no line names. For example,
  // table(19, {{18, 76}}) is 76 bytes long with the offset 76 at byte 72, so the first text
  // follows the table directly.
  std::string bytes(4 * slots, '\0');
  for (auto [slot, offset] : filled) bytes.replace(4 * slot, 4, be32(offset));
  return bytes;
}

}  // namespace

// Line numbers are hexadecimal, and the highest one sets the table's size: 0012 is slot 18, which
// takes 19 slots, so the text begins at 4 * 19 = 76. Texts are stored in the order of the lines,
// not of the numbers. With 1, 1, 0 the texts lie at 8, 10 and 12; slot 1 ends up with 10, and the
// first text stays in the file with no slot pointing at it.
TEST(TextpackTranslation, NumberedLinesBecomeEntries) {
  struct Case {
    const char* what;
    // A \h escape takes up to four characters and writes two bytes, high byte first. \h8A81 gives
    // 8A 81, \h41 gives 00 41, and \hzz12 gives 00 00 with all four characters used up. A 0x00
    // written this way does not end the text, unlike a raw 0x00 byte in the script.
    std::string script;  // after the byte order mark
    std::string binary;
    // The empty default makes silence part of a case: rows that name no message fail if the tool
    // prints one.
    std::string err = "";
  } cases[] = {
      {"one line", "0000\tHello\r\n", be32(4) + s("Hello\0", 6)},
      {"the line number picks the slot", "0012\tHello\r\n",
       table(19, {{18, 76}}) + s("Hello\0", 6)},
      {"escapes in either case", "0\ta\\\\b\\nc\\Nd\r\n", be32(4) + s("a\\b\nc\nd\0", 8)},
      {"glyphs of both sets", "0\t" + kA + "\\l" + kSword + "\\s" + kI + "\\F" + kA + "\\L" + kShield + "\n",
       be32(4) + s("\x80\x80\xC0\x80\x80\x81\x80\x80\xC0\x81\0", 11)},
      {"every line starts in the base set", "0\t\\l" + kSword + "\n1\t" + kA + "\n",
       table(2, {{0, 8}, {1, 11}}) + s("\xC0\x80\0\x80\x80\0", 6)},
      {"hexadecimal escapes write two bytes", "0\t\\h8A81\\H0041\\hzz12x\\h41\r\n",
       be32(4) + s("\x8A\x81\0\x41\0\0x\0\x41\0", 10)},
      {"a character missing from its file", "0\t\xE9\x9B\xBBx\\l" + kA + "\n", be32(4) + s("x\0", 2),
       kUnknownCharacter + kUnknownCharacter},
      {"a backslash that begins no escape", "0\ta\\qb\\\n", be32(4) + s("ab\0", 3),
       kBadEscape + kBadEscape},
      {"a tab or control byte ends the text", "0\tA\tB\n1\tC\x01" "D\n2\tE\x7F" "F\n",
       table(3, {{0, 12}, {1, 14}, {2, 16}}) + s("A\0C\0E\x7F" "F\0", 8)},
      {"a 0x00 byte ends the text", s("0\tA\0B\r\n", 7), be32(4) + s("A\0", 2)},
      {"a two- or four-byte character that no list holds loses nothing after it",
       "0\t\xC3\xA9xy\xF0\x9F\x98\x80z\n", be32(4) + s("xyz\0", 4), kUnknownCharacter + kUnknownCharacter},
      {"bytes that begin no character are read three at a time", "0\t\xC3xy\x80zwv\n", be32(4) + s("v\0", 2),
       kUnknownCharacter + kUnknownCharacter},
      {"a repeated number points at the later line", "1\tA\n1\tB\n0\tC\n",
       table(2, {{0, 12}, {1, 10}}) + s("A\0B\0C\0", 6)},
      {"numbers that no line names keep 0", "0\tA\n5\tB\n3\tC\n",
       table(6, {{0, 24}, {5, 26}, {3, 28}}) + s("A\0B\0C\0", 6)},
      {"a line that is only its number", "0\tA\n5\n",
       table(6, {{0, 24}, {5, 26}}) + s("A\0\0", 3)},
      {"a space does not end the number field", "0\tA\n0012 Hello\n",
       table(19, {{0, 76}, {18, 78}}) + s("A\0\0", 3)},
      {"an empty line is entry 0", "1\tA\r\n\r\n", table(2, {{0, 10}, {1, 8}}) + s("A\0\0", 3)},
      {"a last line without a line break", "0\tA\n1\tB", table(2, {{0, 8}, {1, 10}}) + s("A\0B\0", 4)},
      {"a hexadecimal escape past the end of the text", "0\t\\h4", be32(4) + s("\0\x04\0", 3)},
      {"0x prefix and sign in the number", " +0x1\tA\n", table(2, {{1, 8}}) + s("A\0", 2)},
  };
  // Unknown characters and bad escapes are skipped, not fatal, so exit code 0 is expected even in
  // the rows that expect messages.
  for (const Case& c : cases) {
    Packed p = pack(kBom + c.script);
    EXPECT_EQ(p.run.exit_code, 0) << c.what;
    EXPECT_EQ(p.binary, c.binary) << c.what;
    EXPECT_EQ(p.run.err, c.err) << c.what;
  }
}

// Without line numbers the table gets one slot more than there are entries, and that last slot
// stays 0: three lines make four slots, so the first text starts at 16. In the last row the first
// text is 20 bytes and its end, which puts the second at 12 + 21 = 33. Its tab comes too late in
// the script to switch line numbers on.
TEST(TextpackTranslation, LinesInSeries) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string script;
    std::string binary;
  } cases[] = {
      {"N without tabs: the lines fill the slots in order", {"-n"}, "A\r\nB\r\nC\r\n",
       table(4, {{0, 16}, {1, 18}, {2, 20}}) + s("A\0B\0C\0", 6)},
      {"a tab among the first 20 bytes keeps line numbers in use", {"-n"}, "1\tA\n0\tB\n",
       table(2, {{1, 8}, {0, 10}}) + s("A\0B\0", 4)},
      {"N twice is no N", {"-n", "/N"}, "1\tA\n", table(2, {{1, 8}}) + s("A\0", 2)},
      {"in series a tab ends the text", {"-n"}, std::string(20, 'x') + "\nA\tB\n",
       table(3, {{0, 12}, {1, 33}}) + std::string(20, 'x') + s("\0A\0", 3)},
  };
  for (const Case& c : cases) {
    Packed p = pack(kBom + c.script, c.args);
    EXPECT_EQ(p.run.exit_code, 0) << c.what;
    EXPECT_EQ(p.binary, c.binary) << c.what;
  }
}

// A script of more entries than one window of the table's slots.
TEST(TextpackTranslation, ManyEntries) {
  std::vector<std::string> texts;
  std::string script = kBom;
  // The numbers run up to 1116F, so they also go past four hex digits: %04X pads the small ones
  // and grows to five digits from 10000 on.
  for (int e = 0; e < 70000; e++) {
    texts.push_back(std::string("e").append(std::to_string(e)));
    char field[16];
    std::snprintf(field, sizeof field, "%04X\t", e);
    script += field + texts.back() + "\r\n";
  }
  Packed p = pack(script);
  EXPECT_EQ(p.run.exit_code, 0) << p.run.err;
  // text_binary builds the expected file from the same texts, so every offset and every text is
  // compared, not just the count.
  EXPECT_EQ(p.binary, text_binary(texts));
}

TEST(TextpackTranslation, ALongLineIsCutAfter65535Bytes) {
  // With 70000 bytes on one line, the first 65535 become entry 0 and the remaining 4465 become
  // entry 1. Nothing is lost, but the line takes two slots. The table has three slots, so the
  // texts start at 12 and at 12 + 65536, the extra byte being the first text's end.
  std::string long_text(70000, 'a');
  Packed p = pack(kBom + long_text + "\n", {"-n"});
  ASSERT_EQ(p.run.exit_code, 0);
  std::string expected = table(3, {{0, 12}, {1, 12 + 65536}}) + std::string(65535, 'a') + '\0' +
                         std::string(70000 - 65535, 'a') + '\0';
  EXPECT_EQ(p.binary, expected);
}

TEST(TextpackConsole, ProgressMessagesOfAVerboseRun) {
  Packed p = pack(kBom + "0\tA\n1A\tB\n");
  EXPECT_EQ(p.run.exit_code, 0);
  EXPECT_EQ(p.run.out,
            "\nTesting for BOM...\nDetermining if line numbers present...\tyes\nAllocating "
            "offset table...\twritting 26 entries\tDone!\nBeginning transcription... (be "
            "patient)\tDone!\n");
  // 1A is 26, and the message names this highest number. The table itself has 27 slots because
  // numbering starts at 0; the last four bytes are the two texts with their ends.
  EXPECT_EQ(p.binary.size(), 27u * 4 + 4);
  p = pack(kBom + "A\n", {"-n", "-Q"});
  EXPECT_EQ(p.run.out, "");
  p = pack(kBom + "A\n", {"-n"});
  EXPECT_NE(p.run.out.find("present...\tno\n"), std::string::npos);
}

// The tab test reads the script's first 20 bytes, mark included: after a
// 16-character line number the tab is the 20th byte.
TEST(TextpackConsole, ATabAsTheTwentiethByteMeansLineNumbers) {
  std::string script = kBom + "0000000000000001\tA\n";
  // Guards the premise of the test: the mark's three bytes and sixteen digits put the tab at index
  // 19. If the mark or the number changed length, the checks below would no longer test the
  // boundary.
  ASSERT_EQ(script.find('\t'), 19u);
  Packed p = pack(script);
  EXPECT_NE(p.run.out.find("present...\tyes\n"), std::string::npos);
  EXPECT_EQ(p.binary, table(2, {{1, 8}}) + s("A\0", 2));
  p = pack(script, {"-n"});  // N, but a tab was found: still numbered
  EXPECT_NE(p.run.out.find("present...\tyes\n"), std::string::npos);
  EXPECT_EQ(p.binary, table(2, {{1, 8}}) + s("A\0", 2));
  // One more digit moves the tab to index 20, outside the bytes that are tested, so N takes
  // effect. The digits are then ordinary text and the tab ends it: 17 characters and the end byte
  // make 18, and the A is dropped.
  p = pack(kBom + "00000000000000001\tA\n", {"-n"});  // the tab is the 21st byte
  EXPECT_NE(p.run.out.find("present...\tno\n"), std::string::npos);
  EXPECT_EQ(p.binary, table(2, {{0, 8}}) + s("00000000000000001\0", 18));
}

TEST(TextpackConsole, TheByteOrderMarkQuestion) {
  const std::string kQuestion =
      "\nTesting for BOM...\n\aThis file doesn't have a UTF-8 BOM.\nIf it is straight ANSI text "
      "or a UTF-8 file that doesn't have a BOM, it will still work.\n\nType 'Y' to continue "
      "anyway, or any other phrase to quit.";
  // Any answer but Y ends the run; the output has been created by then.
  for (const char* answer : {"n\n", "", "N"}) {
    Packed p = pack("0\tA\n", {}, answer);
    EXPECT_EQ(p.run.exit_code, 1) << answer;
    EXPECT_EQ(p.run.out, kQuestion) << answer;
    EXPECT_EQ(p.binary, "") << answer;
  }
  // "yes": y is enough, and the rest of the line answers the next pause.
  Packed p = pack("0\t\\qA\n", {}, "yes\n");
  EXPECT_EQ(p.run.exit_code, 0);
  // Only the beginning is compared, because progress messages follow the question once the run
  // goes on.
  EXPECT_EQ(p.run.out.substr(0, kQuestion.size()), kQuestion);
  EXPECT_EQ(p.binary, be32(4) + s("A\0", 2));
  // Quiet: no question, and the first byte is text.
  p = pack("0\tA\n", {"-q"});
  EXPECT_EQ(p.run.out, "");
  EXPECT_EQ(p.binary, be32(4) + s("A\0", 2));
  // A first byte 0xEF takes three bytes for the mark, whatever they are.
  p = pack("\xEF\x41\x42" "0\tA\n");
  EXPECT_EQ(p.binary, be32(4) + s("A\0", 2));
  // A script of nothing but its mark, answered nothing: the count is 0.
  p = pack(kBom);
  EXPECT_EQ(p.run.exit_code, 0);
  // The table is then a single slot holding 0, a first offset that textdump reads as no entries.
  EXPECT_EQ(p.binary, be32(0));
}

// A file that is no script is refused before the question and before an
// output is made.
TEST(TextpackConsole, AFileOfAnotherKindIsRefused) {
  const struct {
    const char* what;
    std::string bytes, told;
  } cases[] = {
      {"an empty file", "", "the file is empty"},
      {"a PO file", "# A template\nmsgid \"\"\nmsgstr \"\"\n", "this is a PO file, not a script"},
      {"a text binary", text_binary({"Hello", "World"}),
       "this looks like a game text file (a text binary), not a script: give it to textdump"},
      {"a picture", s("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x02\0\0\0\x02\0\x08\x06\0\0\0", 29),
       "this file holds no text"},
  };
  for (const auto& c : cases) {
    // The input already agrees to go on without a mark, so the refusal cannot come from the
    // question. The empty output checked below shows that the question was not even asked.
    Packed p = pack(c.bytes, {}, "Y");
    EXPECT_EQ(p.run.exit_code, 1) << c.what;
    // This must be "<missing>" and not "": the answer N to the byte order mark question leaves an
    // empty in.bin, whereas this refusal has to come before the output is created.
    EXPECT_EQ(p.binary, "<missing>") << c.what;
    EXPECT_EQ(p.run.out, "") << c.what;
    EXPECT_EQ(p.run.err.rfind("\nThe script \"in.txt\" is not packed: " + c.told, 0), 0u) << c.what << p.run.err;
  }
}

// A language file that holds a script's lines, or is a text binary, a PO
// file or empty, is refused by every program that reads language files, with
// what it is; a glyph list of long lines is still one.
TEST(LanguageFiles, AFileOfAnotherKindIsRefused) {
  const std::string script = kBom + "0000\tHello\r\n0001\tWorld\r\n";
  const struct {
    const char* what;
    // One file of each pair is good and the other is not, so told_name also proves that the
    // message blames the right one.
    std::string base, large, told_name, told;
  } cases[] = {
      {"a script as the base file", script, language_file({kSword}), "japanese.txt",
       "this looks like a script, not a language file: its lines begin with line numbers"},
      {"a text binary as the large file", language_file({kA}), text_binary({"Hi", "There"}), "japaneselarge.txt",
       "this looks like a game text file (a text binary), not a language file"},
      {"an empty base file", "", language_file({kSword}), "japanese.txt",
       "the file is empty: a language file lists one glyph to a line, after a byte order mark"},
      {"a PO file as the large file", language_file({kA}), "msgid \"\"\nmsgstr \"\"\n", "japaneselarge.txt",
       "this is a PO file, not a language file"},
  };
  for (const auto& c : cases) {
    std::string dir = make_scratch_dir();
    write_file(dir + "/japanese.txt", c.base);
    write_file(dir + "/japaneselarge.txt", c.large);
    write_file(dir + "/in.txt", kBom + "0000\tHi\r\n");
    write_file(dir + "/in.bin", text_binary({"Hi"}));
    const std::string beside = system_form(dir) + kPathSeparator + c.told_name;  // found beside the program
    const std::string unable = "\nUnable to read the file \"" + beside + "\": " + c.told + ".\n";
    // Quiet mode does not hide this message: the reason still goes to the error output.
    RunResult packed = run_tool(dir, TEXTPACK_PATH, {"-q", "in.txt"});
    EXPECT_EQ(packed.exit_code, 1) << c.what;
    EXPECT_EQ(packed.err, unable) << c.what;
    RunResult dumped = run_tool(dir, TEXTDUMP_PATH, {"-q", "in.bin"});
    EXPECT_EQ(dumped.exit_code, 5) << c.what;
    EXPECT_EQ(dumped.err, unable) << c.what;
    RunResult checked = run_tool(dir, TEXTCHECK_PATH, {"in.txt"});
    EXPECT_EQ(checked.exit_code, 2) << c.what;
    EXPECT_EQ(checked.err, "textcheck: " + beside + ": " + c.told + "\n") << c.what;
    // The same four names before and after show that the refusals added no file and removed none.
    EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"in.bin", "in.txt", "japanese.txt", "japaneselarge.txt"}))
        << c.what;
  }
  // The report for machines names the file and its kind.
  std::string dir = make_scratch_dir();
  write_file(dir + "/japanese.txt", script);
  write_file(dir + "/japaneselarge.txt", language_file({kSword}));
  write_file(dir + "/in.txt", kBom + "0000\tHi\r\n");
  // The JSON report goes to standard output. Here the language file is named by the option, so the
  // report gives japanese.txt as it was typed, not the full path used when the file is found
  // beside the program.
  RunResult checked = run_tool(dir, TEXTCHECK_PATH, {"--format=json", "--language=japanese.txt", "in.txt"});
  EXPECT_EQ(checked.exit_code, 2);
  EXPECT_NE(checked.out.find("\"invocations\":[{\"executionSuccessful\":false,\"toolExecutionNotifications\":[{"
                             "\"level\":\"error\",\"message\":{\"text\":\"this looks like a script, not a "
                             "language file: its lines begin with line numbers\"},\"locations\":[{\"physicalLocation\":"
                             "{\"artifactLocation\":{\"uri\":\"japanese.txt\"}}}],\"properties\":{\"fileKind\":"
                             "\"script\"}}]}]}]}\n"),
            std::string::npos)
      << checked.out;
  // Long lines without line numbers are a glyph list's all the same.
  write_file(dir + "/japanese.txt", language_file({std::string(200, 'x'), kA}));
  EXPECT_EQ(run_tool(dir, TEXTPACK_PATH, {"-q", "in.txt"}).exit_code, 0);
}

TEST(TextpackConsole, HelpComesFirstAndOpensNothing) {
  std::string dir = make_scratch_dir();
  // The help option comes last, after a script that does not exist. If names were handled first,
  // the run would ask for another script instead of printing the help.
  RunResult run = run_tool(dir, TEXTPACK_PATH, {"in.txt", "-n", "/?"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out,
            "\nConverts UTF-8 text file to Wrenfall binary file"
            "\n\t/N or -N\tignore line numbers - entries in series"
            "\n\t/Q or -Q\tdon't complain if file lacks BOM"
            "\n  /L or -lname\t+\tallows you to name the language files to be used"
            "\n\t/H, /?, -H, or -?\tdisplay this help message"
            "\npress enter to quit");
  EXPECT_TRUE(list_dir(dir).empty());
}

TEST(TextpackConsole, QuestionsAndOutputNames) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  write_file(dir + "/x.bin", kBom + "0\tA\n");
  std::filesystem::create_directory(dir + "/folder");
  // The derived name of x.bin is x.bin itself: the output question comes.
  RunResult run = run_tool(dir, TEXTPACK_PATH, {"-q", "missing.txt"},
                           "folder\nx.bin\njapanese.txt\nfolder\nout.bin\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "\nUTF-8 text file? \nUTF-8 text file? \noutput binary? \noutput binary? "
                     "\noutput binary? ");
  // The script must come through unchanged, since its own name was the first candidate for the
  // output.
  EXPECT_EQ(read_file(dir + "/x.bin"), kBom + "0\tA\n");
  EXPECT_EQ(read_file(dir + "/out.bin"), be32(4) + s("A\0", 2));
  // Names without a dot, and a dot only in a folder name.
  write_file(dir + "/notes", kBom + "0\tA\n");
  std::filesystem::create_directory(dir + "/old.texts");
  write_file(dir + "/old.texts/intro", kBom + "0\tB\n");
  EXPECT_EQ(run_tool(dir, TEXTPACK_PATH, {"-q", "notes"}).exit_code, 0);
  // Of two names the later one is the script. Its last dot lies in the folder name, and the
  // extension is replaced from there: old.texts/intro gives old.bin beside the folder, not a file
  // inside it.
  EXPECT_EQ(run_tool(dir, TEXTPACK_PATH, {"-q", "notes", "old.texts/intro"}).exit_code, 0);
  EXPECT_EQ(read_file(dir + "/notes.bin"), be32(4) + s("A\0", 2));
  EXPECT_EQ(read_file(dir + "/old.bin"), be32(4) + s("B\0", 2));
}

TEST(TextpackConsole, AbsoluteScriptNamesAreFileNames) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  write_file(dir + "/in.txt", kBom + "0\tA\n");
  std::vector<std::string> names = {dir + "/in.txt"};
  for (char letter : {'h', 's'}) {
    std::string top = top_directory_starting_with(letter);
    // Such a name begins with /h or /s and so looks like an option, but the /.. leads back to the
    // same script. A system without a matching directory simply tests fewer names.
    if (!top.empty()) names.push_back(top + "/.." + dir + "/in.txt");
  }
  for (const std::string& name : names) {
    // Removing the earlier binary makes each name prove itself. Had /h been taken for the help
    // option, the run would still end with 0, but in.bin would not be there.
    std::filesystem::remove(dir + "/in.bin");
    RunResult run = run_tool(dir, TEXTPACK_PATH, {"-q", name});
    EXPECT_EQ(run.exit_code, 0) << name;
    EXPECT_EQ(read_file(dir + "/in.bin"), be32(4) + s("A\0", 2)) << name;
  }
}

TEST(TextpackFaults, LineNumbersBeyondAnyTable) {
  // The limit follows from 32-bit offsets: 3FFFFFFE needs 3FFFFFFF slots, or FFFFFFFC bytes, while
  // one more slot makes 100000000 bytes, which no offset can express. 100000005 would become a
  // harmless looking 5 if it were cut to 32 bits, and -1 checks that a sign does not get round the
  // range test.
  for (const char* number : {"FFFFFFFF", "-1", "100000005", "3FFFFFFF"}) {
    Packed p = pack(kBom + "0\tA\n" + number + "\tB\n");
    EXPECT_EQ(p.run.exit_code, 1) << number;
    EXPECT_EQ(p.run.err,
              "\nLine 2 of the script has a line number outside 0 to 3FFFFFFE, which no offset "
              "table can hold.\n")
        << number;
    // The output has been created by now but must still be empty, and the missing "writting" shows
    // that the run stopped before it announced a table.
    EXPECT_EQ(p.binary, "") << number;
    EXPECT_EQ(p.run.out.find("writting"), std::string::npos);
  }
}

TEST(TextpackFaults, AFailedWriteIsReported) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  std::string script = kBom;
  // All lines carry the number 0, so the table is a single slot and fits the limit. The texts come
  // to 3000 * 22 = 66000 bytes, so the failure falls in the transcription and not in the table.
  for (int i = 0; i < 3000; i++) script += "0\tSome text of an entry\n";
  write_file(dir + "/in.txt", script);
  RunOptions options = tool_in(dir, TEXTPACK_PATH);
  options.args = {"in.txt"};
  options.file_size_limit = 1000;
  RunResult run = run_program(options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "\nUnable to write the output file \"in.bin\".\n");
  // The two checks belong together: the transcription has to have begun, and it must not claim to
  // be done.
  EXPECT_EQ(run.out.find("(be patient)\tDone!"), std::string::npos);
  EXPECT_NE(run.out.find("(be patient)"), std::string::npos);
}

// A short script's strings all wait in the output's buffer until the last
// flush: its failure is reported too.
TEST(TextpackFaults, AFailedLastFlushIsReported) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  // The table is 8 bytes and each text 601 with its end, 1210 in all. That is just over the limit
  // of 1024 set below, while the table alone is well within it.
  write_file(dir + "/in.txt", kBom + "0\t" + std::string(600, 'a') + "\n1\t" + std::string(600, 'b') + "\n");
  RunOptions options = tool_in(dir, TEXTPACK_PATH);
  options.args = {"in.txt"};
  options.file_size_limit = 1024;
  RunResult run = run_program(options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "\nUnable to write the output file \"in.bin\".\n");
  EXPECT_EQ(run.out.find("(be patient)\tDone!"), std::string::npos);
}

// A table that cannot be written stops the run before "Done!", whether it
// fits the output's buffer or not.
TEST(TextpackFaults, AFailedTableWriteStopsBeforeDone) {
  // Number 100 means 257 slots or 1028 bytes, only four over the limit, and 10000 means 65537
  // slots or 262148 bytes. The small table shows a failure that appears when buffered bytes are
  // flushed, the large one a failure during the writing.
  for (const char* number : {"100", "10000"}) {
    std::string dir = make_scratch_dir();
    write_test_language_files(dir);
    write_file(dir + "/in.txt", kBom + number + "\tA\n");
    RunOptions options = tool_in(dir, TEXTPACK_PATH);
    options.args = {"in.txt"};
    options.file_size_limit = 1024;
    RunResult run = run_program(options);
    // The script's number is hexadecimal and the message's is decimal, so 100 has to appear as
    // 256.
    uint32_t count = static_cast<uint32_t>(std::stoul(number, nullptr, 16));
    EXPECT_EQ(run.exit_code, 1) << number;
    EXPECT_EQ(run.out, "\nTesting for BOM...\nDetermining if line numbers present...\tyes\n"
                       "Allocating offset table...\twritting " + std::to_string(count) + " entries")
        << number;
    EXPECT_EQ(run.err, "\nUnable to write the output file \"in.bin\".\n") << number;
  }
}

// A script that textdump wrote compiles back to the same text binary.
TEST(TextpackRoundTrip, DumpThenPackGivesTheSameBinary) {
  std::string dir = make_scratch_dir();
  write_file(dir + "/japanese.txt", read_file(EXAMPLES_DIR "/japanese.txt"));
  write_file(dir + "/japaneselarge.txt", read_file(EXAMPLES_DIR "/japaneselarge.txt"));
  std::string sample = read_file(EXAMPLES_DIR "/sample.bin");
  // Without this check a sample that could not be read might compare equal to an output that is
  // just as empty.
  ASSERT_FALSE(sample.empty());
  write_file(dir + "/sample.bin", sample);
  ASSERT_EQ(run_tool(dir, TEXTDUMP_PATH, {"sample.bin"}).exit_code, 0);
  // The new name makes the packer write again.bin. Under the old name it would aim at sample.bin,
  // which already holds the expected bytes, and a run that wrote nothing could pass.
  std::filesystem::rename(dir + "/sample.txt", dir + "/again.txt");
  RunResult run = run_tool(dir, TEXTPACK_PATH, {"again.txt"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir + "/again.bin"), sample);
}

// Glyphs whose lines are characters of two, three or four bytes (and a set
// that holds an ASCII line beside them) dump to their characters and pack
// back to the same codes; a character that no list holds is told once and
// takes nothing after it with it.
TEST(TextpackRoundTrip, GlyphsOfEveryCharacterLength) {
  const std::vector<std::string> base = {"x", "\xC3\xA9", "\xC3\x9F", "\xD0\x96", "\xCE\xBB", "\xE3\x81\x82",
                                         "\xF0\x9F\x98\x80"};
  const std::vector<std::string> large = {"\xC3\xB1", "\xCE\xA9", "\xE5\x89\xA3", "\xF0\xA0\x80\x8B"};
  std::string entry0 = "Caf", entry1 = "\\l";
  // The loop starts at 1 because glyph 0 is the ASCII line x. The second byte of a code is 80 plus
  // the glyph number, and the ! after each code shows at once if a character's length was
  // misjudged and its neighbour taken along.
  for (size_t n = 1; n < base.size(); n++) entry0 += s("\x80", 1) + static_cast<char>(0x80 + n) + "!";
  std::string codes1;
  for (size_t n = 0; n < large.size(); n++) codes1 += s("\xC0", 1) + static_cast<char>(0x80 + n);
  // Two slots take 8 bytes, so entry 0 starts there. It is 3 + 6 * 3 = 21 bytes long, and with its
  // end byte entry 1 starts at 30.
  const std::string binary = be32(8) + be32(static_cast<uint32_t>(8 + entry0.size() + 1)) + entry0 + s("\0", 1) +
                             codes1 + s("\0", 1);
  std::string dir = make_scratch_dir();
  write_file(dir + "/japanese.txt", language_file(base));
  write_file(dir + "/japaneselarge.txt", language_file(large));
  write_file(dir + "/game.bin", binary);
  RunResult dumped = run_tool(dir, TEXTDUMP_PATH, {"game.bin"});
  ASSERT_EQ(dumped.exit_code, 0) << dumped.err;
  std::string script = read_file(dir + "/game.txt");
  EXPECT_NE(script.find("0000\tCaf\xC3\xA9!\xC3\x9F!\xD0\x96!\xCE\xBB!\xE3\x81\x82!\xF0\x9F\x98\x80!\r\n"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("0001\t\\l\xC3\xB1\xCE\xA9\xE5\x89\xA3\xF0\xA0\x80\x8B\r\n"), std::string::npos) << script;
  std::filesystem::rename(dir + "/game.txt", dir + "/again.txt");
  RunResult packed = run_tool(dir, TEXTPACK_PATH, {"-Q", "again.txt"});
  EXPECT_EQ(packed.exit_code, 0);
  EXPECT_EQ(packed.err, "");
  EXPECT_EQ(read_file(dir + "/again.bin"), binary);

  // The same script against lists that lack every character but the kana.
  write_file(dir + "/japanese.txt", language_file({"\xE3\x81\x82"}));
  write_file(dir + "/japaneselarge.txt", language_file({}));
  packed = run_tool(dir, TEXTPACK_PATH, {"-Q", "again.txt"});
  EXPECT_EQ(packed.exit_code, 0);
  std::string told;
  // Five of the six glyphs in entry 0 and all four in entry 1 are now unknown, and each is told
  // once whatever its length in bytes.
  for (int k = 0; k < 5 + 4; k++) told += kUnknownCharacter;
  EXPECT_EQ(packed.err, told);
  // The kana is now glyph 0, so its code changes to 80 80. Entry 0 keeps Caf, all six ! and that
  // code, 11 bytes and the end, which puts entry 1 at 8 + 12. Entry 1 is left with nothing but its
  // end byte.
  EXPECT_EQ(read_file(dir + "/again.bin"), be32(8) + be32(8 + 12) + "Caf!!!!" + s("\x80\x80", 2) + "!!" +
                                                s("\0", 1) + s("\0", 1));
}
