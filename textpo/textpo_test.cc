#include "textpo.h"

#include <gtest/gtest.h>

#include <ctime>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "languages.h"
#include "po_messages.h"
#include "support.h"

namespace {

const std::string kA = "\xE3\x81\x82";      // base glyph 0
const std::string kSword = "\xE5\x89\xA3";  // large glyph 0

struct Extracted {
  bool ok;
  std::string po, err;
};

Extracted extract_catalogue(const std::string& script, const std::string& translation = "",
                            std::time_t created = 1766390400 /* 2025-12-22 08:00 UTC */) {
  TestLanguages languages(language_file({kA}), language_file({kSword}));
  std::FILE* file = file_holding(script);
  std::FILE* translated = translation.empty() ? nullptr : file_holding(translation);
  std::FILE* err = create_temp_file();
  ExtractOptions options;
  options.script_name = "s.txt";
  options.translation = translated;
  options.translation_name = "t.txt";
  options.created = created;
  Extracted e;
  e.ok = extract_po(file, options, &languages, &e.po, err) == ExtractResult::kExtracted;
  e.err = stream_bytes(err);
  for (std::FILE* f : {file, err}) std::fclose(f);
  if (translated != nullptr) std::fclose(translated);
  return e;
}

struct Applied {
  ApplyResult result;
  std::string script, err;
};

Applied apply_catalogue(const std::string& po, const std::string& script, bool untranslated_empty = false) {
  std::FILE* po_file = file_holding(po);
  std::FILE* script_file = file_holding(script);
  std::FILE* err = create_temp_file();
  ApplyOptions options;
  options.po_name = "t.po";
  options.script_name = "s.txt";
  options.untranslated_empty = untranslated_empty;
  Applied a;
  ApplyCounts counts;
  a.result = apply_po(po_file, script_file, options, &a.script, &counts, err);
  a.err = stream_bytes(err);
  if (a.result == ApplyResult::kApplied) a.err += apply_summary(counts, options);  // as the program ends
  for (std::FILE* f : {po_file, script_file, err}) std::fclose(f);
  return a;
}

// The messages part of a catalogue, after its header.
std::string messages_of(const std::string& po) {
  size_t end = po.find("\n\n");
  return end == std::string::npos ? "" : po.substr(end + 1);
}

}  // namespace

TEST(TextpoExtract, OneMessagePerEntryThatIsNotEmpty) {
  Extracted e = extract_catalogue(kBom + "0000\tHello\\nWorld\r\n0001\t\r\n0002\t" + kA + "\\l" + kSword +
                        " \\\\ \\h8A81 \"q\"\\N\r\n");
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(e.err, "");
  EXPECT_EQ(e.po.substr(0, 39), "# Messages of s.txt.\n#, fuzzy\nmsgid \"\"\n");
  EXPECT_NE(e.po.find("\"POT-Creation-Date: 2025-12-22 08:00+0000\\n\"\n"), std::string::npos);
  EXPECT_NE(e.po.find("\"Content-Type: text/plain; charset=UTF-8\\n\"\n"), std::string::npos);
  EXPECT_EQ(messages_of(e.po),
            "\n#. 12 bytes\n#: s.txt:1\nmsgctxt \"0000\"\nmsgid \"\"\n\"Hello\\n\"\n\"World\"\n"
            "msgstr \"\"\n"
            "\n#. 15 bytes\n#: s.txt:3\nmsgctxt \"0002\"\n"
            "msgid \"" + kA + "\\\\l" + kSword + " \\\\\\\\ \\\\h8A81 \\\"q\\\"\\n\"\nmsgstr \"\"\n");
}

// A message of several lines is written as gettext writes it, an empty first
// piece and a piece per line, whatever begins the line after a break.
TEST(TextpoExtract, AMessageOfSeveralLinesIsAPiecePerLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\\n b", "a\n b"},  {"a\\n!b", "a\n!b"},    {"\\n a", "\n a"},
      {"a \\n b \\n", "a \n b \n"}, {"a\\n\\n c", "a\n\n c"},
  };
  for (const auto& [text, message] : cases) {
    Extracted e = extract_catalogue(kBom + "0000\t" + text + "\r\n");
    ASSERT_TRUE(e.ok) << text;
    std::string msgid;
    append_po_string(&msgid, "msgid", message);
    EXPECT_NE(e.po.find("msgctxt \"0000\"\n" + msgid + "msgstr"), std::string::npos) << text << "\n" << e.po;
  }
}

// The creation date is the same on every system, for any time: the C
// library's calendar of Windows ends with the year 3000.
TEST(TextpoExtract, TheCreationDateOfAnyYear) {
  const struct {
    std::time_t created;
    const char* date;
  } cases[] = {
      {0, "1970-01-01 00:00"},
      {951782400, "2000-02-29 00:00"},
      {4107542399, "2100-02-28 23:59"},
      {32535215999, "3000-12-31 23:59"},
      {32535216000, "3001-01-01 00:00"},
      {253402300800, "10000-01-01 00:00"},
  };
  for (const auto& c : cases) {
    Extracted e = extract_catalogue(kBom + "0000\tHello\r\n", "", c.created);
    ASSERT_TRUE(e.ok);
    EXPECT_NE(e.po.find("\"POT-Creation-Date: " + std::string(c.date) + "+0000\\n\"\n"), std::string::npos)
        << c.date << "\n" << e.po;
  }
}

// gettext wants a translation to begin, and to end, with a line break where
// its source does: one that does not waits for review, marked fuzzy.
TEST(TextpoExtract, TranslationsWhoseLineBreaksDifferAreFuzzy) {
  const struct {
    const char* text;
    const char* translation;
    bool fuzzy;
  } cases[] = {
      {"A", "X", false},          {"A\\n", "X\\n", false}, {"\\nA", "\\nX", false}, {"A\\nB", "X", false},
      {"A", "\\nX", true},       {"\\nA", "X", true},      {"A", "X\\n", true},     {"A\\n", "X", true},
  };
  for (const auto& c : cases) {
    Extracted e = extract_catalogue(kBom + "0000\t" + c.text + "\r\n", kBom + "0000\t" + c.translation + "\r\n");
    ASSERT_TRUE(e.ok) << c.text;
    EXPECT_EQ(e.po.find("#, fuzzy\nmsgctxt \"0000\"") != std::string::npos, c.fuzzy) << c.text << " " << c.translation;
    EXPECT_EQ(e.err.find("marked fuzzy") != std::string::npos, c.fuzzy) << c.text << " " << c.translation;
  }
}

TEST(TextpoExtract, TranslationsAndTheLinesThatTextpackKeeps) {
  Extracted e = extract_catalogue(kBom + "0000\tA\r\n0001\tB\r\n0001\tC\\n\r\n",
                        kBom + "0001\tZ\r\n0000\tX\r\n");
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(e.po.find("#, fuzzy\nmsgid \"\""), std::string::npos);  // a translation, not a template
  EXPECT_NE(e.po.find("msgctxt \"0000\"\nmsgid \"A\"\nmsgstr \"X\"\n"), std::string::npos);
  // Entry 1's second line is the one textpack keeps; its translation lacks
  // the final line break, so it waits for review.
  EXPECT_NE(e.po.find("#: s.txt:3\n#, fuzzy\nmsgctxt \"0001\"\nmsgid \"C\\n\"\nmsgstr \"Z\"\n"),
            std::string::npos)
      << e.po;
  EXPECT_EQ(e.err,
            "s.txt:2: warning: entry 0001 is also on line 3, which replaces this one\n"
            "t.txt:1: warning: entry 0001: the translation begins or ends with a line break where "
            "the text does not (or the other way round): marked fuzzy\n");
  e = extract_catalogue(kBom + "0000\tA\xFF" "B\r\n");
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.err, "s.txt:1: error: entry 0000: the text is not UTF-8, which a PO file cannot hold\n");
  // Every such entry is named, and nothing else: a catalogue that cannot be
  // made has no warnings about its translations.
  e = extract_catalogue(kBom + "0000\tA\\n\r\n0001\t\xE3\x81\r\n0002\tC\r\n0003\t\xC3\x28\r\n",
                        kBom + "0000\tX\r\n");
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.po, "");
  EXPECT_EQ(e.err,
            "s.txt:2: error: entry 0001: the text is not UTF-8, which a PO file cannot hold\n"
            "s.txt:4: error: entry 0003: the text is not UTF-8, which a PO file cannot hold\n");
}

TEST(TextpoApply, TranslationsReplaceTheTexts) {
  const std::string script =
      kBom + "0000\tHello\r\n0001\tOld\r\n0002\tKeep me\r\n0003\tFuzzy\r\n0004\tx\ty\r\n0005\ty\r\n";
  const std::string po =
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
      "msgctxt \"0000\"\nmsgid \"Hello\"\nmsgstr \"Hallo\\nWelt\"\n\n"
      "msgctxt \"0001\"\nmsgid \"Older\"\nmsgstr \"Alt\"\n\n"
      "#, fuzzy\nmsgctxt \"0003\"\nmsgid \"Fuzzy\"\nmsgstr \"Unscharf\"\n\n"
      "msgctxt \"0004\"\nmsgid \"x\"\nmsgstr \"a\\tb\"\n\n"
      "msgctxt \"0009\"\nmsgid \"Gone\"\nmsgstr \"Weg\"\n\n"
      "msgid \"one\"\nmsgid_plural \"two\"\nmsgstr[0] \"eins\"\nmsgstr[1] \"zwei\"\n\n"
      // A control byte past a line break and a word of text; a context
      // that names its entry in another spelling.
      "msgctxt \"0005\"\nmsgid \"y\"\nmsgstr \"Eins\\nZwei drei vier\\001\"\n\n"
      "msgctxt \"00002\"\nmsgid \"Keep me\"\nmsgstr \"Nein\"\n";
  Applied a = apply_catalogue(po, script);
  EXPECT_EQ(a.result, ApplyResult::kApplied);
  EXPECT_EQ(a.script, kBom + "0000\tHallo\\nWelt\r\n0001\tOld\r\n0002\tNein\r\n0003\tFuzzy\r\n"
                             "0004\ta\tb\r\n0005\tEins\\nZwei drei vier\x01\r\n");
  EXPECT_EQ(a.err,
            "t.po:25: warning: a plural message: skipped, as an entry has one text\n"
            "t.po:9: warning: entry 0001: the message's msgid is not the script's text (the PO was "
            "made from another version: run msgmerge); the entry keeps its text\n"
            "t.po:19: warning: entry 0004: the translation holds a tab, which ends the entry there\n"
            "t.po:32: warning: entry 0005: the translation holds the control byte 0x01, which ends the entry "
            "there\n"
            "t.po:22: warning: the script holds no entry 0009 for this message\n"
            "t.po: 4 translations applied, 1 fuzzy translation skipped, 2 entries kept their text.\n");
  // Emptied, the entries are said to be so, in the warnings and the count.
  a = apply_catalogue(po, script, true);
  EXPECT_EQ(a.script, kBom + "0000\tHallo\\nWelt\r\n0001\t\r\n0002\tNein\r\n0003\t\r\n0004\ta\tb\r\n"
                             "0005\tEins\\nZwei drei vier\x01\r\n");
  EXPECT_NE(a.err.find("t.po:9: warning: entry 0001: the message's msgid is not the script's text (the PO was "
                       "made from another version: run msgmerge); the entry is left empty\n"),
            std::string::npos)
      << a.err;
  EXPECT_EQ(a.err.find("keeps its text"), std::string::npos) << a.err;
  EXPECT_NE(a.err.find("\nt.po: 4 translations applied, 1 fuzzy translation skipped, 2 entries left empty.\n"),
            std::string::npos)
      << a.err;
}

TEST(TextpoApply, ASyntaxErrorWritesNothing) {
  Applied a = apply_catalogue("msgid \"a\"\nmsgstr \"b\n", kBom + "0000\ta\r\n");
  EXPECT_EQ(a.result, ApplyResult::kSyntaxError);
  EXPECT_EQ(a.err, "t.po:2: error: the string does not end on its line\n");
  EXPECT_EQ(a.script, "");
}

// A file that cannot be read to its end is an error, not a shorter
// catalogue or translated script: a directory, which fopen opens on POSIX
// systems and whose reads fail, stands for a failing disk.
TEST(TextpoApply, AFileThatCannotBeReadWritesNothing) {
  std::FILE* directory = std::fopen(".", "rb");
  if (directory == nullptr) GTEST_SKIP() << "a directory cannot be opened as a file here";
  std::FILE* po = file_holding("msgctxt \"0000\"\nmsgid \"a\"\nmsgstr \"b\"\n");
  std::FILE* script = file_holding(kBom + "0000\ta\r\n");
  ApplyOptions options;
  options.po_name = "t.po";
  options.script_name = "s.txt";
  for (auto [po_file, script_file, name] : {std::tuple{po, directory, "s.txt"}, {directory, script, "t.po"}}) {
    std::FILE* err = create_temp_file();
    std::string out;
    ApplyCounts counts;
    EXPECT_EQ(apply_po(po_file, script_file, options, &out, &counts, err), ApplyResult::kUnreadable);
    std::string expected = std::string(name) + ": error: cannot be read: ";
    EXPECT_EQ(stream_bytes(err).substr(0, expected.size()), expected);
    EXPECT_EQ(out, "");
    std::fclose(err);
  }
  for (std::FILE* f : {po, script, directory}) std::fclose(f);
}

TEST(TextpoExtract, AScriptThatCannotBeReadWritesNothing) {
  std::FILE* directory = std::fopen(".", "rb");
  if (directory == nullptr) GTEST_SKIP() << "a directory cannot be opened as a file here";
  TestLanguages languages(language_file({kA}), language_file({kSword}));
  std::FILE* script = file_holding(kBom + "0000\ta\r\n");
  ExtractOptions options;
  options.script_name = "s.txt";
  options.translation_name = "t.txt";
  for (auto [script_file, translation, name] :
       {std::tuple{directory, static_cast<std::FILE*>(nullptr), "s.txt"}, {script, directory, "t.txt"}}) {
    options.translation = translation;
    std::FILE* err = create_temp_file();
    std::string po = "left over";
    EXPECT_EQ(extract_po(script_file, options, &languages, &po, err),
              ExtractResult::kUnreadable);
    std::string expected = std::string(name) + ": error: cannot be read: ";
    EXPECT_EQ(stream_bytes(err).substr(0, expected.size()), expected);
    EXPECT_EQ(po, "");
    std::fclose(err);
  }
  for (std::FILE* f : {script, directory}) std::fclose(f);
}

// Catalogues as the platforms and gettext's tools hand them back: messages
// in any order, a template's header, flags written without a space, entry
// numbers of eight digits.
TEST(TextpoApply, CataloguesAsOtherToolsWriteThem) {
  const std::string script = kBom + "0002\tc\r\n1000000A\tbig\r\n0000\ta\r\n0001\tb\r\n";
  const std::string po =
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=CHARSET\\n\"\n\n"
      "msgctxt \"0001\"\nmsgid \"b\"\nmsgstr \"B\"\n\n"
      "#, c-format,fuzzy\nmsgctxt \"0000\"\nmsgid \"a\"\nmsgstr \"A\"\n\n"
      "msgctxt \"1000000A\"\nmsgid \"big\"\nmsgstr \"BIG\"\n\n"
      "#,fuzzy\nmsgctxt \"0002\"\nmsgid \"c\"\nmsgstr \"C\"\n";
  Applied a = apply_catalogue(po, script);
  EXPECT_EQ(a.result, ApplyResult::kApplied);
  EXPECT_EQ(a.script, kBom + "0002\tc\r\n1000000A\tBIG\r\n0000\ta\r\n0001\tB\r\n");
  EXPECT_EQ(a.err, "t.po: 2 translations applied, 2 fuzzy translations skipped, 2 entries kept their text.\n");
  // An empty file is no script at all: told as such, not as one without line numbers.
  a = apply_catalogue(po, "");
  EXPECT_NE(a.result, ApplyResult::kApplied);
  EXPECT_EQ(a.script, "");
  EXPECT_EQ(a.err, "s.txt:1:1: error: the file is empty: a script holds a line for each entry\n");
}

// A translation that makes a line of more than the 65,535 bytes where
// textpack cuts lines is refused, and nothing is written; one of 65,535 goes
// in. Lines that name no entry go through as they stand.
TEST(TextpoApply, TheLongestLineAndLinesOfNoEntry) {
  for (size_t size : {65528, 65529}) {  // the line's bytes: "0000", the tab, the text, CR LF
    std::string po;
    append_po_string(&po, "msgctxt", "0000");
    append_po_string(&po, "msgid", "x");
    append_po_string(&po, "msgstr", std::string(size, 'y'));
    Applied a = apply_catalogue(po, kBom + "0000\tx\r\n");
    if (size == 65528) {
      EXPECT_EQ(a.result, ApplyResult::kApplied) << a.err;
      EXPECT_EQ(a.script, kBom + "0000\t" + std::string(size, 'y') + "\r\n");
    } else {
      EXPECT_EQ(a.result, ApplyResult::kSyntaxError);
      EXPECT_EQ(a.script, "");
      EXPECT_EQ(a.err, "t.po:3: error: entry 0000: the translation makes a script line of 65536 bytes, and textpack "
                       "cuts lines after 65,535: nothing is written\n");
    }
  }
  const std::string po = "msgctxt \"0000\"\nmsgid \"a\"\nmsgstr \"A\"\n\nmsgctxt \"0001\"\nmsgid \"b\"\nmsgstr \"B\"\n";
  Applied a = apply_catalogue(po, kBom + "0000\ta\r\n-1\tkept\r\n100000000\tbig\r\n0001\tb\r\n");
  EXPECT_EQ(a.result, ApplyResult::kApplied) << a.err;
  EXPECT_EQ(a.script, kBom + "0000\tA\r\n-1\tkept\r\n100000000\tbig\r\n0001\tB\r\n");
}

TEST(TextpoApply, ScriptsInSeriesComeOutNumbered) {
  std::FILE* po = file_holding("msgctxt \"0001\"\nmsgid \"B\"\nmsgstr \"Be\"\n");
  std::FILE* script = file_holding(kBom + std::string(20, 'A') + "\nB\n");
  ApplyOptions options;
  options.in_series = true;
  std::string out;
  ApplyCounts counts;
  EXPECT_EQ(apply_po(po, script, options, &out, &counts, stderr), ApplyResult::kApplied);
  EXPECT_EQ(counts.applied, 1u);
  EXPECT_EQ(out, kBom + "0000\t" + std::string(20, 'A') + "\r\n0001\tBe\r\n");
  std::fclose(po);
  std::fclose(script);
}

// Texts of every kind of piece, those that the two programs handle the
// usual way and those that they hand to the general one: extracted, made
// their own translations and applied, they come back as they were.
TEST(TextpoRoundTrip, EveryKindOfPieceComesBack) {
  const std::string lines[] = {
      "plain text",
      "\\\\ and \\\\\\\\ and \\\\n",
      "at the end\\n",
      "\\nat the start",
      "two\\nlines\\n and \\n\\n more",
      kA + "\\l" + kSword + "\\s" + kA + "\\L" + kSword + "\\f" + kA,
      "\\h8A81\\H0041 \\hzz\\q\\Z",
      "\"quoted\" \x7F",
      "\\h" + kA + "x",                      // hex digits that are a character's bytes
      "\xC3\xA9\\n and \xF0\x9F\x98\x80 x",  // two and four bytes, read as three by the script
      "\xE0\xA4\x85 \xED\x9E\xA3 \xEF\xBC\x81",
      std::string(200, 'x') + "\\n" + std::string(100, 'y'),
      "\\" + kA + " and \\\xC3\xA9 on",  // a backslash before a character that is no escape letter
  };
  std::string script = kBom;
  for (size_t i = 0; i < std::size(lines); i++) script += "000" + std::string(1, "0123456789ABCDEF"[i]) + "\t" + lines[i] + "\r\n";
  Extracted e = extract_catalogue(script);
  ASSERT_TRUE(e.ok) << e.err;
  EXPECT_EQ(e.err, "");
  // Each msgid is the line's text with its line-break escapes as line breaks.
  std::FILE* pot = file_holding(e.po);
  std::vector<PoMessage> messages;
  PoError error;
  ASSERT_TRUE(read_po(pot, &messages, &error)) << error.message;
  std::fclose(pot);
  ASSERT_EQ(messages.size(), std::size(lines) + 1);
  std::string po;
  for (const PoMessage& m : messages) {
    if (m.has_context) append_po_string(&po, "msgctxt", m.context);
    append_po_string(&po, "msgid", m.id);
    append_po_string(&po, "msgstr", m.id);
  }
  EXPECT_EQ(messages[5].id, "two\nlines\n and \n\n more");
  EXPECT_EQ(messages[13].id, "\\" + kA + " and \\\xC3\xA9 on");  // as written
  Applied a = apply_catalogue(po, script);
  EXPECT_EQ(a.result, ApplyResult::kApplied);
  EXPECT_EQ(a.err, "t.po: 13 translations applied.\n");
  EXPECT_EQ(a.script, script);
}

// Where two lines fill one entry, the game gets the later one's text: the
// message is matched with it and written there, and the earlier line is
// left as it was, as the warning says.
TEST(TextpoApply, TwoLinesForOneEntry) {
  const std::string script = kBom + "0000\tfirst\r\n0001\tx\r\n0000\tsecond\r\n";
  const std::string left = "s.txt:1: warning: entry 0000 is also on line 3, whose text the game gets: the message "
                           "is matched with that line, and this one is left as it was\n";
  std::string po;
  append_po_string(&po, "msgctxt", "0000");
  append_po_string(&po, "msgid", "second");
  append_po_string(&po, "msgstr", "zweite");
  Applied a = apply_catalogue(po, script);
  EXPECT_EQ(a.script, kBom + "0000\tfirst\r\n0001\tx\r\n0000\tzweite\r\n");
  EXPECT_EQ(a.err, left + "t.po: 1 translation applied, 1 entry kept its text.\n");
  a = apply_catalogue(po, script, true);
  EXPECT_EQ(a.script, kBom + "0000\tfirst\r\n0001\t\r\n0000\tzweite\r\n");
  EXPECT_EQ(a.err, left + "t.po: 1 translation applied, 1 entry left empty.\n");
  // A message of the earlier line's text is not the text that the game gets.
  po.clear();
  append_po_string(&po, "msgctxt", "0000");
  append_po_string(&po, "msgid", "first");
  append_po_string(&po, "msgstr", "erste");
  a = apply_catalogue(po, script);
  EXPECT_EQ(a.script, script);
  EXPECT_EQ(a.err, left +
                       "t.po:2: warning: entry 0000: the message's msgid is not the script's text (the PO was made "
                       "from another version: run msgmerge); the entry keeps its text\n"
                       "t.po: 0 translations applied, 2 entries kept their text.\n");
}

// A translation's bytes below 0x20 are told as textpack reads them, at the
// msgstr's line: a backslash before one takes it for the escape's letter
// and the text goes on; any other ends the entry there.
TEST(TextpoApply, ControlBytesInATranslation) {
  const std::string backslash_before = "t.po:3: warning: entry 0000: the translation holds a backslash before a ";
  const std::string goes_on =
      " for the escape's letter, writes nothing for the two, and goes on with the text after them\n";
  const struct {
    std::string translation, err;
  } cases[] = {
      {"a\\\tb", backslash_before + "tab: textpack takes the tab" + goes_on},
      {"a\\\rb", backslash_before + "carriage return: textpack takes the carriage return" + goes_on},
      {"a\\\x01" "b\\\x1F",
       backslash_before + "control byte 0x01: textpack takes the control byte 0x01" + goes_on + backslash_before +
           "control byte 0x1F: textpack takes the control byte 0x1F" + goes_on},
      {"a\tb", "t.po:3: warning: entry 0000: the translation holds a tab, which ends the entry there\n"},
      {"a\\\\\tb", "t.po:3: warning: entry 0000: the translation holds a tab, which ends the entry there\n"},
      {"a\\\tb\x02" "c", backslash_before + "tab: textpack takes the tab" + goes_on +
                           "t.po:3: warning: entry 0000: the translation holds the control byte 0x02, which ends "
                           "the entry there\n"},
      {"a\x02" "b\x03" "c", "t.po:3: warning: entry 0000: the translation holds the control byte 0x02, which ends "
                           "the entry there\n"},
      {"a\\\tb\\", backslash_before + "tab: textpack takes the tab" + goes_on},  // and one that ends it
      {"\\h\t041 and\nmore", ""},  // the escape takes the tab as its digits' white space, and the text goes on
  };
  for (const auto& c : cases) {
    std::string po;
    append_po_string(&po, "msgctxt", "0000");
    append_po_string(&po, "msgid", "x");
    append_po_string(&po, "msgstr", c.translation);
    Applied a = apply_catalogue(po, kBom + "0000\tx\r\n");
    EXPECT_EQ(a.err, c.err + "t.po: 1 translation applied.\n") << c.translation;
    std::string written;
    for (char b : c.translation) written += b == '\n' ? std::string("\\n") : std::string(1, b);
    EXPECT_EQ(a.script, kBom + "0000\t" + written + "\r\n") << c.translation;
  }
}

// A msgid is the entry's text only where it is the text's message to the
// byte; the bytes of the line tell most cases, the message the rest.
TEST(TextpoApply, AMsgidMatchesOnlyTheTextItIs) {
  struct Case {
    std::string text;   // the script line's, before its line end
    std::string msgid;  // the value
    bool same;
  };
  const Case cases[] = {
      {"a\\\\nb", "a\\\\nb", true},  // an escaped backslash, then n
      {"a\\\\nb", "a\\nb", false},
      {"a\\nb", "a\nb", true},
      {"a\\Nb", "a\nb", true},
      {"a\\nb", "a\\nb", false},
      {"a\\n", "a\n", true},
      {"a\\nb", "a\n", false},
      {"a\\\\\\nb", "a\\\\\nb", true},
      {"x\\h8A81y", "x\\h8A81", false},
      {"x\\h8A81y", "x\\h8A81y", true},
      {"x\\h8A", "x\\h8A", true},  // the escape takes the line end, the message does not
      {"x\\h8A", "x\\h8A\r\n", false},
      {"\\h" + kA + "x", "\\h" + kA + "x", true},
      {"\xC3\xA9\\n", "\xC3\xA9\n", true},  // a two-byte character, then the line break
      {"ab\\", "ab\\", true},  // the backslash takes the CR, the message does not
      {"ab\\", "ab\\\r", false},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"a\tb", "a", true},  // the text ends at the tab
  };
  for (const Case& c : cases) {
    std::string po;
    append_po_string(&po, "msgctxt", "0000");
    append_po_string(&po, "msgid", c.msgid);
    append_po_string(&po, "msgstr", "T");
    Applied a = apply_catalogue(po, kBom + "0000\t" + c.text + "\r\n");
    EXPECT_EQ(a.script, kBom + "0000\t" + (c.same ? "T" : c.text) + "\r\n") << c.text;
    EXPECT_EQ(a.err.find("is not the script's text") == std::string::npos, c.same) << c.text << "\n" << a.err;
  }
  // The script's own line end, a line feed that an escape takes, is no part
  // of the message.
  std::string po;
  append_po_string(&po, "msgctxt", "0000");
  append_po_string(&po, "msgid", "\\h8A81\\h41\\q\\");
  append_po_string(&po, "msgstr", "T");
  EXPECT_EQ(apply_catalogue(po, kBom + "0000\t\\h8A81\\h41\\q\\\n").script, kBom + "0000\tT\r\n");
}
