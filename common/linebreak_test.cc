#include "linebreak.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "wrap.h"

namespace {

std::string utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// What the rules allow between characters of the classes values[0..n), as
// a string of '|' (a break allowed or needed) and '.' (none), one between
// each two.
std::string breaks_between(const std::vector<uint8_t>& values) {
  std::vector<BreakAction> before(values.size());
  find_line_breaks(values.data(), values.size(), before.data());
  std::string marks;
  for (size_t i = 1; i < before.size(); i++) marks += before[i] == BreakAction::kProhibited ? '.' : '|';
  return marks;
}

// ... between the characters that a script text shows.
std::string breaks_of(const std::string& text) {
  std::vector<uint8_t> values;
  walk_script_text(reinterpret_cast<const unsigned char*>(text.data()), 0, text.size(),
                   [&](const ScriptPiece& piece, size_t) {
                     if (shows_a_character(piece.kind)) values.push_back(piece_line_break_value(piece));
                   });
  return breaks_between(values);
}

}  // namespace

// Unicode's own test of the algorithm, from the installed Unicode
// Character Database, over the script text of each case. A case that holds
// a character below U+0020 (the tab, line feed and other controls end a
// script's text, whose line break is the \n escape) runs over the classes
// of its characters instead. Every case passes, those that hold a tailored
// character too (the ideographic space, in six): the tailorings change
// nothing there.
TEST(LineBreak, UnicodeLineBreakTest) {
  const std::string path = std::string(UNICODE_DATA_DIR) + "/auxiliary/LineBreakTest.txt";
  std::ifstream file(path);
  ASSERT_TRUE(file.is_open()) << path << ": cannot be read; install Debian's unicode-data (bash setup.sh test)";
  std::string line;
  std::getline(file, line);
  ASSERT_EQ(line, "# LineBreakTest-" LINEBREAK_UNICODE_VERSION ".txt")
      << path << " is not of the Unicode version that the table was generated from: run "
      << "common/make_linebreak_table.py, and bring the rules of linebreak.cc up to that version";
  size_t cases = 0, in_scripts = 0, failed = 0;
  for (size_t number = 2; std::getline(file, line); number++) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string word, text, expected;
    std::vector<uint8_t> values;
    bool control = false;
    while (words >> word) {
      if (word == "\xC3\x97" || word == "\xC3\xB7") {  // × and ÷
        if (!values.empty()) expected += word == "\xC3\x97" ? '.' : '|';
        continue;
      }
      const uint32_t c = static_cast<uint32_t>(std::stoul(word, nullptr, 16));
      values.push_back(line_break_value(c));
      control |= c < 0x20;
      text += c == kEscapeByte ? std::string("\\\\") : utf8(c);
    }
    if (values.empty()) continue;
    cases++;
    expected.pop_back();  // the break after the last character, always there (LB3)
    in_scripts += !control;
    const std::string got = control ? breaks_between(values) : breaks_of(text);
    if (got != expected && ++failed <= 20)
      ADD_FAILURE() << "LineBreakTest.txt:" << number << ": breaks " << got << ", expected " << expected << "\n"
                    << line;
  }
  EXPECT_EQ(failed, 0u);
  EXPECT_GT(in_scripts, 0u) << path << " holds no case";
  std::printf("LineBreakTest.txt: %zu cases, %zu of them in a script's text\n", cases, in_scripts);
}

// The tailorings and the rules that Japanese typesetting and a game's text
// need most, with '|' where the rules allow a break.
TEST(LineBreak, TailoredForJapaneseAndTheTextBox) {
  struct Case {
    const char* what;
    const char* text;  // '|' marks a break opportunity, and is no character
  };
  const Case cases[] = {
      {"between kana and kanji", "日|本|語|の|文"},
      {"never before closing punctuation, nor before small kana (CJ is NS, as in the strict rules)", "そ|う|で|す|か。|ちょっ|と！"},
      {"the strict rules: never before the long mark or an iteration mark", "ゴー|ル|ド|人々|こゝ"},
      {"never after opening punctuation", "「は|い」|（え）"},
      {"Latin letters within Japanese", "勇|者|は|Excalibur|を"},
      {"tailored: full-width digits are digits (NU, not ID) and full-width letters letters (AL, not ID), "
       "and a full-width comma between digits parts them (IS, not CL), as in an ASCII number", "ＨＰ１，０００|と|１２３４５|ゴー|ル|ド"},
      {"tailored: a full-width comma elsewhere closes (CL), as Unicode has it", "１，|あ|は，|い"},
      {"tailored: the ideographic space is a space (SP, not BA): a line breaks after a run of them", "は|い　　|い|い|え"},
      {"tailored: the full-width tilde, which Japanese Windows writes for the wave dash, is the "
       "wave dash's NS (not ID)", "あ～|い|１０～|２０"},
      {"an ellipsis and a dash pair stay", "えっ……|そ|ん|な|そ|れ|は|――|違|う"},
      {"a break after a hyphen", "state-|of-|the-|art"},
      {"no break before ? ! : ; after a space", "Tu |veux |partir ? |Oui !"},
      {"brackets hold their spaces", "Open |the |( left ) |door"},
      {"no break before . / ) after a space", "ext .gschema |while |(( EXP2 ));"},
      {"numbers", "$(12.50) |1,000|円 |-5"},
      {"the escaped backslash is a prefix (PR) and a raw code a letter", "\\\\100 |\\h8A81\\h8A81"},
  };
  for (const Case& c : cases) {
    std::string text, expected;
    bool marked = false;
    for (const char* p = c.text; *p != '\0';) {
      if (*p == '|') {
        marked = true;
        p++;
        continue;
      }
      if (!text.empty()) expected += marked ? '|' : '.';
      marked = false;
      // One shown character: a byte, a UTF-8 character, or an escape.
      const size_t size = *p == '\\' ? (p[1] == 'h' ? kHexEscapeSize : kEscapeSize)
                                     : valid_character_length(reinterpret_cast<const unsigned char*>(p), kCharacterMax);
      text.append(p, size);
      p += size;
    }
    EXPECT_EQ(breaks_of(text), expected) << c.what << ": " << c.text;
  }
}
