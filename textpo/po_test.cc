#include "po_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support.h"

namespace {

// `ok` has no initial value, so a Read means something only once read() has filled it; `error` is
// of use only where `ok` is false.
struct Read {
  bool ok;
  std::vector<PoMessage> messages;
  PoError error;
};

// Closes the file before returning, which the messages outlive because PoMessage owns its strings.
Read read(const std::string& text) {
  std::FILE* file = file_holding(text);
  Read r;
  r.ok = read_po(file, &r.messages, &r.error);
  std::fclose(file);
  return r;
}

}  // namespace

TEST(PoRead, MessagesCommentsAndStrings) {
  Read r = read(
      "# a translator comment\n"
      "msgid \"\"\n"
      "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\n"
      "#. extracted\n"
      "#: s.txt:1\n"
      "#, fuzzy, c-format\n"
      "#| msgid \"old\"\n"
      "msgctxt \"0001\"\n"
      "msgid \"\"\n"
      "\"Hello\\n\"\n"
      "  \"World\"\n"
      "msgstr \"Hallo\\nWelt\"\r\n"
      "msgctxt \"0002\"\n"
      "msgid \"esc \\t\\r\\a\\b\\f\\v\\\\\\\"\\'\\? \\101\\7 \\x41\\x4a! \\x414\"\n"
      "msgstr \"\"\n"
      "\n"
      "#~ msgctxt \"0009\"\n"
      "#~ msgid \"gone\"\n"
      "#~ msgstr \"weg\"\n"
      "\n"
      "msgid \"one\"\n"
      "msgid_plural \"many\"\n"
      "msgstr[0] \"eins\"\n"
      "msgstr[1] \"viele\"\n");
  ASSERT_TRUE(r.ok) << r.error.line << ": " << r.error.message;
  ASSERT_EQ(r.messages.size(), 4u);
  EXPECT_EQ(r.messages[0].id, "");
  EXPECT_EQ(r.messages[0].translation, "Content-Type: text/plain; charset=UTF-8\n");
  const PoMessage& hello = r.messages[1];
  EXPECT_TRUE(hello.has_context);
  EXPECT_EQ(hello.context, "0001");
  EXPECT_EQ(hello.id, "Hello\nWorld");
  EXPECT_EQ(hello.translation, "Hallo\nWelt");
  EXPECT_TRUE(hello.fuzzy);
  EXPECT_EQ(hello.line, 10u);
  EXPECT_EQ(hello.translation_line, 13u);
  EXPECT_EQ(r.messages[2].id, "esc \t\r\a\b\f\v\\\"'? A\7 AJ! A4");  // \x takes two digits at most
  EXPECT_FALSE(r.messages[2].fuzzy);
  EXPECT_TRUE(r.messages[3].plural);
  EXPECT_FALSE(r.messages[3].has_context);
  EXPECT_EQ(r.messages[3].translation, "eins");  // msgstr[0]
}

// A catalogue that an editor on Windows saved, every line ending in CR LF,
// blank ones and comments too, reads as with LF alone.
TEST(PoRead, LinesThatEndInCrLf) {
  const std::string lf =
      "# a translator comment\n"
      "msgid \"\"\n"
      "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\n"
      "#, fuzzy\n"
      "msgctxt \"0001\"\n"
      "msgid \"Hello\"\n"
      "msgstr \"Hallo\"\n"
      "\n"
      "msgctxt \"0002\"\n"
      "msgid \"\"\n"
      "\"two\\n\"\n"
      "\"lines\"\n"
      "msgstr \"zwei\"\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Read r = read(crlf);
  ASSERT_TRUE(r.ok) << r.error.line << ": " << r.error.message;
  ASSERT_EQ(r.messages.size(), 3u);
  EXPECT_TRUE(r.messages[1].fuzzy);
  EXPECT_EQ(r.messages[1].translation, "Hallo");
  EXPECT_FALSE(r.messages[2].fuzzy);
  EXPECT_EQ(r.messages[2].id, "two\nlines");
  EXPECT_EQ(r.messages[2].line, 11u);
}

TEST(PoRead, SyntaxErrorsNameTheirLine) {
  struct Case {
    std::string text;
    uint64_t line;
    std::string message;
  } cases[] = {
      {"msgid \"a\"\nmsgstr \"b\n", 2, "the string does not end on its line"},
      {"msgid \"a\"\nmsgfoo \"b\"\n", 2, "unknown keyword 'msgfoo'"},
      {"msgid \"a\"\nmsgstr \"b\"\n# comment\n\"orphan\"\n", 4, "a string without a keyword"},
      {"msgid \"a\"\n# comment\n\"b\"\nmsgstr \"\"\n", 3, "a string without a keyword"},
      {"msgid \"a\"\n#~ msgid \"b\n\"c\"\nmsgstr \"\"\n", 3, "a string without a keyword"},
      {"\"orphan\"\n", 1, "a string without a keyword"},
      {"msgid \"a\"\n\nmsgid \"b\"\nmsgstr \"\"\n", 3, "a second msgid in one message"},
      {"msgid \"a\"\n", 1, "msgid \"a\" has no msgstr"},
      {"msgstr \"a\"\n", 1, "msgstr before msgid"},
      {"msgid \"a\\q\"\nmsgstr \"\"\n", 1, "unknown escape '\\q'"},
      {"msgid \"a\" x\nmsgstr \"\"\n", 1, "something follows the string on its line"},
      {"msgid a\nmsgstr \"\"\n", 1, "a string must begin with '\"'"},
      {std::string("msgid \"a\"\nmsgstr \"\0\"\n", 20), 2, "a NUL byte"},
      {"msgid \"a\"\nmsgstr \"\xC3\x28\"\n", 2, "invalid UTF-8"},
      // A three-byte lead whose next bytes are not both continuation bytes.
      {"msgid \"a\"\nmsgstr \"\xE3\xC1\x81\"\n", 2, "invalid UTF-8"},
      {"msgid \"a\"\nmsgstr \"\xE3\x81\xC1\"\n", 2, "invalid UTF-8"},
      {"msgid \"a\"\nmsgstr \"\\xC3\"\n", 1, "invalid UTF-8 in the message's strings"},
      {"msgid \"a\"\nmsgstr \"\\x80\"\n", 1, "invalid UTF-8 in the message's strings"},
      {"msgid \"a\"\nmsgctxt \"0001\"\nmsgstr \"\"\n", 2, "msgctxt out of place"},
      {"msgid \"a\"\nmsgstr[0] \"b\"\n", 2, "msgstr[N] without msgid_plural"},
      {"msgid \"a\"\nmsgstr \"b\"\nmsgstr \"c\"\n", 3, "a second msgstr in one message"},
      {"msgid \"a\"\nmsgid_plural \"as\"\nmsgstr \"b\"\n", 3, "a plural message needs msgstr[N]"},
  };
  for (const Case& c : cases) {
    Read r = read(c.text);
    EXPECT_FALSE(r.ok) << c.message;
    EXPECT_EQ(r.error.line, c.line) << c.message;
    EXPECT_EQ(r.error.message, c.message);
  }
}

TEST(PoWrite, StringsReadBackAsTheyWere) {
  const std::string values[] = {"", "plain", "two\nlines", "ends\n", "\n", "a\nb\nc\n",
                                "quote \" backslash \\ tab \t cr \r bell \a",
                                "\xE3\x81\x82 \\l\xE5\x89\xA3 \\h8A81"};
  for (const std::string& value : values) {
    std::string po;
    append_po_string(&po, "msgctxt", "c");
    append_po_string(&po, "msgid", value);
    append_po_string(&po, "msgstr", value);
    Read r = read(po);
    ASSERT_TRUE(r.ok) << r.error.message << "\n" << po;
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].id, value);
    EXPECT_EQ(r.messages[0].translation, value);
  }
  // A line break that ends the value keeps it in one piece; any other
  // makes an empty first piece and one piece per line.
  const std::pair<std::string, std::string> written[] = {
      {"Hello\nWorld", "msgid \"\"\n\"Hello\\n\"\n\"World\"\n"},
      {"ends\n", "msgid \"ends\\n\"\n"},
      {"\n\nb", "msgid \"\"\n\"\\n\"\n\"\\n\"\n\"b\"\n"},
      {"a\n\n", "msgid \"\"\n\"a\\n\"\n\"\\n\"\n"},
      // The five escapes that every PO reader takes alike, and every other
      // byte as it is: BEL, BS, VT and FF, which some libraries do not
      // read back from gettext's \a \b \v \f, and DEL, which they do not
      // read back from \177.
      {"\a\b\t\v\f\r\"\\", "msgid \"\a\b\\t\v\f\\r\\\"\\\\\"\n"},
      {"\x01\x1B\x7F?'", "msgid \"\x01\x1B\x7F?'\"\n"},
      {std::string("a\0" "4", 3), "msgid \"a\\0004\"\n"},  // 0x00, which no PO file holds as it is
  };
  for (const auto& [value, expected] : written) {
    std::string po;
    EXPECT_TRUE(append_po_string(&po, "msgid", value));
    EXPECT_EQ(po, expected);
  }
  std::string po;
  EXPECT_FALSE(append_po_string(&po, "msgid", "a\xFF"));
  EXPECT_EQ(po, "msgid \"a\xFF\"\n");  // written all the same
}

// What the index notes of each string, which its readers trust in place of
// a look at the bytes.
TEST(PoRead, TheIndexNotesWhatAStringHolds) {
  // Each string is PO source, quotes included, so that one can span several pieces. The flags
  // describe the value after its escapes are read: \x0a counts as a line break, and \303\251 as
  // bytes from 0x80 up.
  const std::pair<std::string, uint8_t> strings[] = {
      {"\"plain \\\\ \\\" \xE3\x81\x82\"", 0},
      {"\"a\\nb\"", kPoLineBreak},
      {"\"\"\n\"a\\n\"\n\"b\"", kPoLineBreak},
      {"\"tab\\t\"", kPoControl},
      {"\"raw\ttab\"", kPoControl},
      {"\"octal \\001\"", kPoControl},
      {"\"x \\x0a\"", kPoLineBreak},
      {"\"\xC3\xA9\"", kPoOtherUtf8},
      {"\"\xF0\x9F\x98\x80\"", kPoOtherUtf8},
      {"\"\xEF\xBC\x81 \xE0\xA4\x85 \xED\x9E\xA3\"", 0},  // three bytes, whatever the lead
      {"\"\\303\\251\"", kPoOtherUtf8},
      {"\"\\n\\t\xC3\xA9\"", kPoLineBreak | kPoControl | kPoOtherUtf8},
  };
  for (const auto& [string, holds] : strings) {
    std::string text = "msgctxt \"0\"\nmsgid " + string + "\nmsgstr " + string + "\n";
    std::FILE* file = file_holding(text);
    WholeFile whole;
    ASSERT_TRUE(read_whole(file, 0, &whole));
    // The whole file is in memory by now, so index_po needs only `whole`.
    std::fclose(file);
    PoIndex index;
    PoError error;
    ASSERT_TRUE(index_po(whole, &index, &error)) << string << ": " << error.message;
    ASSERT_EQ(index.entries.size(), 1u);
    EXPECT_EQ(index.entries[0].id.holds, holds) << string;
    EXPECT_EQ(index.entries[0].translation.holds, holds) << string;
    // The context "0" is plain, so flags from the msgid or msgstr must not spill into it.
    EXPECT_EQ(index.entries[0].context.holds, 0) << string;
  }
}

// Obsolete messages are skipped and counted, one for each msgid of one.
TEST(PoRead, ObsoleteMessagesAreCounted) {
  const std::pair<std::string, uint64_t> files[] = {
      {"msgctxt \"0\"\nmsgid \"a\"\nmsgstr \"b\"\n", 0},
      {"#~ msgctxt \"0\"\n#~ msgid \"a\"\n#~ msgstr \"b\"\n\n#~ msgid \"c\"\n#~ msgstr \"d\"\n", 2},
      // The previous strings of an obsolete fuzzy message, a plural one, a
      // string of several pieces, and no blank after the mark.
      {"#, fuzzy\n#~| msgid \"old\"\n#~ msgid \"\"\n#~ \"a\\n\"\n#~ \"b\"\n#~ msgid_plural \"bs\"\n"
       "#~ msgstr[0] \"x\"\n#~msgid\"e\"\n#~msgstr\"f\"\n#~ msgidx\n",
       2},
  };
  for (const auto& [text, obsolete] : files) {
    std::FILE* file = file_holding(text);
    WholeFile whole;
    ASSERT_TRUE(read_whole(file, 0, &whole));
    std::fclose(file);
    PoIndex index;
    PoError error;
    ASSERT_TRUE(index_po(whole, &index, &error)) << text << ": " << error.message;
    EXPECT_EQ(index.obsolete, obsolete) << text;
    EXPECT_EQ(index.entries.size(), obsolete == 0 ? 1u : 0u) << text;
  }
}

TEST(PoRead, ALongStringAndTheEndOfTheFile) {
  std::string big(10 << 20, 'x');
  // The closing quote is the file's last byte, so the scan has to finish on the padding that
  // follows it.
  Read r = read("msgctxt \"0\"\nmsgid \"a\"\nmsgstr \"" + big + "\"");  // no last line break
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.messages[0].translation.size(), big.size());
  EXPECT_TRUE(is_utf8("\xF0\x9F\x98\x80", 4));
  // Decoded, these bytes would be U+D800, the first surrogate.
  EXPECT_FALSE(is_utf8("\xED\xA0\x80", 3));  // a surrogate
  // This would be U+0000 spread over three bytes.
  EXPECT_FALSE(is_utf8("\xE0\x80\x80", 3));  // overlong
}

