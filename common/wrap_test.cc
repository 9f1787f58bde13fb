/*
 * Runs word wrap on short texts and compares the resulting bytes, problems and positions. Each
 * text is turned into a script line that starts at position 0, and the helper gives back one
 * string to compare whether or not the wrap changed anything. The first test covers where breaks
 * fall and wraps each result a second time; the second covers what is reported and where the text
 * ends.
 */
#include "wrap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A script line holding `text` and a CR LF, as a reader takes it.
struct Line {
  explicit Line(const std::string& text) : bytes(text + "\r\n") {
    // The pointer borrows the buffer of bytes, so a Line must outlive every use of line and must
    // not be copied: the copy would still point into the first one's buffer.
    line.data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Takes in the CR LF as well, so the walk itself must stop at the CR for the expected texts to
    // hold.
    line.length = line.text_end = bytes.size();
  }
  std::string bytes;
  ScriptLine line;
};

// The wrapping of `text`, with `text` in place of a wrapped text where it
// did not change.
WrappedText wrapped(const std::string& text, uint64_t columns, uint64_t lines = 0) {
  Line l(text);
  WrappedText w;
  wrap_text(l.line, 0, {columns, lines}, &w);
  if (!w.changed) w.text = text.substr(0, w.end);
  // The Line goes away here; the result holds copied text and positions, no pointer into its
  // bytes.
  return w;
}

const std::string kA = "\xE3\x81\x82", kI = "\xE3\x81\x84", kU = "\xE3\x81\x86";  // あいう
const std::string kStop = "\xE3\x80\x82", kComma = "\xE3\x80\x81";                // 。、
const std::string kOpen = "\xE3\x80\x8C", kClose = "\xE3\x80\x8D";                // 「」
const std::string kSmallTsu = "\xE3\x81\xA3", kLong = "\xE3\x83\xBC";             // っー
const std::string kSword = "\xE5\x89\xA3";

}  // namespace

TEST(Wrap, BreaksAtTheLastOpportunityBeforeTheLimit) {
  struct Case {
    const char* what;
    std::string text;
    uint64_t columns;
    // Breaks are written as the two bytes backslash and n, since the wrap inserts the escape, not
    // a newline byte.
    std::string expected;
  };
  // For the fox case at 10 columns, character 10 is the b of "brown", the first past the limit
  // that is no space. A break is allowed before it, the space at 9 is dropped, and the 9
  // characters left fit.
  const Case cases[] = {
      {"fits", "Hello world", 11, "Hello world"},
      {"English, the space dropped", "The quick brown fox", 10, "The quick\\nbrown fox"},
      {"a run of spaces dropped whole", "abcde   fgh", 5, "abcde\\nfgh"},
      {"a space at the limit", "abcde fghij", 5, "abcde\\nfghij"},
      {"a leading space is no opportunity", " abcdef", 3, " abcdef"},
      {"spaces past the limit at a line's end go", "abcde  \\nfg  ", 5, "abcde\\nfg  "},
      {"the text's own breaks stay", "one two\\nthree four", 9, "one two\\nthree\\nfour"},
      {"Japanese, between characters", kA + kI + kU + kA + kI, 3, kA + kI + kU + "\\n" + kA + kI},
      {"never before closing punctuation", kA + kI + kU + kStop + kA, 3,
       kA + kI + "\\n" + kU + kStop + kA},
      {"never before small kana or the long mark", kA + kI + kSmallTsu + kLong + kU, 2,
       kA + "\\n" + kI + kSmallTsu + kLong + "\\n" + kU},
      {"never after opening punctuation", kA + kOpen + kI + kClose + kComma + kU, 2,
       kA + "\\n" + kOpen + kI + kClose + kComma + "\\n" + kU},
      {"between a Latin letter and a Japanese character", "HP" + kA, 2, "HP\\n" + kA},
      {"an escape is never split", "ab\\\\cd ef", 5, "ab\\\\cd\\nef"},
      {"a raw code counts one", "\\h8A81\\h8A81\\h8A81 x", 3, "\\h8A81\\h8A81\\h8A81\\nx"},
      {"a set change goes with the character after it", kA + "\\l" + kSword + kA, 1,
       kA + "\\n\\l" + kSword + "\\n" + kA},
      {"a word longer than the limit stays whole", "abcdefgh ij", 4, "abcdefgh\\nij"},
      {"a limit of one", "a b c", 1, "a\\nb\\nc"},
      {"a limit of one, Japanese", kA + kI, 1, kA + "\\n" + kI},
      {"the text ends at a control byte", "aaa bbb\tccc ddd", 3, "aaa\\nbbb"},
      // Where the line-breaking rules part from a break at every space and
      // between every two Japanese characters.
      {"an indentation stays with its word, never a line of spaces", "      indented text", 6,
       "      indented\\ntext"},
      {"Latin letters within Japanese", "勇者はExcaliburを手に入れた", 6, "勇者は\\nExcalibur\\nを手に入れた"},
      {"Latin letters within Japanese, then the long mark", "これはPostgreSQLのデータベースです", 6,
       "これは\\nPostgreSQL\\nのデータベー\\nスです"},
      {"an ellipsis stays with what it follows", "えっ……そんな", 3, "えっ……\\nそんな"},
      {"a pair of dashes is never parted", "それは――違う", 3, "それは\\n――違\\nう"},
      {"a break after a dash", "left—forever", 8, "left—\\nforever"},
      {"a break after a hyphen", "state-of-the-art", 12, "state-of-\\nthe-art"},
      {"no break before ? or ! after a space", "Tu veux vraiment partir ? Oui !", 23,
       "Tu veux vraiment\\npartir ? Oui !"},
      {"no break after an opening bracket and its space", "Open the ( left ) door", 10,
       "Open the\\n( left )\\ndoor"},
      {"ideographic spaces are dropped at a break", "はい　　　　　いいえ", 5, "はい\\nいいえ"},
      {"full-width numbers stay whole", "１２３４５６７８ゴールド", 5, "１２３４５６７８\\nゴールド"},
      {"a full-width number with a comma stays whole", "ＨＰ１，０００", 4, "ＨＰ１，０００"},
      {"no break before a full stop after a space", "拡張子は .gschema", 8, "拡張子\\nは .gschema"},
      {"no break before a closing bracket after a space", "while (( EXP2 )); do", 13,
       "while\\n(( EXP2 ));\\ndo"},
      {"a character that requires a break only allows one: the game breaks at \\n alone", "ab\u2028cd", 5,
       "ab\u2028cd"},
      {"... where the line is too long", "ab\u2028cd", 3, "ab\u2028\\ncd"},
  };
  // The second wrap reads each inserted escape as a line break and counts columns anew; a long
  // word still has no opportunity inside it.
  for (const Case& c : cases) {
    WrappedText w = wrapped(c.text, c.columns);
    EXPECT_EQ(w.text, c.expected) << c.what;
    // Wrapping again changes nothing.
    EXPECT_EQ(wrapped(w.text, c.columns).text, w.text) << c.what;
  }
}

TEST(Wrap, TellsWhatDoesNotFit) {
  // The first long word begins at 3 and runs to the break before "ij" at 12. The last begins at 15
  // and reaches the end of the text, where it must not be told a second time.
  WrappedText w = wrapped("ab abcdefgh ij abcdefgh", 4);
  ASSERT_EQ(w.problems.size(), 2u);
  EXPECT_EQ(w.problems[0].kind, WrapProblem::kLongWord);
  EXPECT_EQ(w.problems[0].position, 3u);
  EXPECT_EQ(w.problems[1].position, 15u);
  // Two breaks make three displayed lines, one over the limit of 2.
  w = wrapped("one two three", 5, 2);
  ASSERT_EQ(w.problems.size(), 1u);
  EXPECT_EQ(w.problems[0].kind, WrapProblem::kTooManyLines);
  EXPECT_EQ(w.problems[0].count, 3u);
  // Exactly two displayed lines: reaching the limit is no problem.
  EXPECT_TRUE(wrapped("one two", 5, 2).problems.empty());
  // A word is told where it begins: past an indentation, at a number.
  w = wrapped("      indented text", 6);
  ASSERT_EQ(w.problems.size(), 1u);
  EXPECT_EQ(w.problems[0].position, 6u);
  // Positions count bytes but columns count characters: this number is five characters in fifteen
  // bytes, so it passes 4 columns.
  w = wrapped("HP \xEF\xBC\x91\xEF\xBC\x8C\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90", 4);  // HP １，０００
  ASSERT_EQ(w.problems.size(), 1u);
  EXPECT_EQ(w.problems[0].position, 3u);
  // What follows the text's end is no part of it: the caller keeps it.
  w = wrapped("ab cd\tef gh", 2);
  EXPECT_EQ(w.text, "ab\\ncd");
  // Measured in the input, not in the wrapped text, which has 6 bytes because a two-byte escape
  // replaced one space.
  EXPECT_EQ(w.end, 5u);
  EXPECT_EQ(w.breaks, 1u);
}
