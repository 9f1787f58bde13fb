// Word wrap: the text of a script entry broken into displayed lines (the
// text between line breaks) that fit the game's text box.
//
// A displayed line is measured in the characters that the game shows, each
// one cell wide, as the game draws its glyphs: each byte, escaped
// backslash, raw code (\hXXXX) and character counts one; the set changes,
// line breaks and unknown escapes show nothing. A line that is too long is
// broken with the line-break escape at its last break opportunity that
// fits, by the Unicode line-breaking rules as linebreak.h tailors them
// (after a space, between two Japanese characters, never before closing
// punctuation or small kana nor after opening punctuation, ...). The spaces
// (U+0020 and U+3000) before a break are dropped there and not counted, as
// are spaces that pass the limit at the end of a displayed line; a displayed
// line never breaks after nothing but spaces (an indentation stays with the
// word after it). The line breaks that the text has stay, no escape is
// split, and the glyph set that a character is looked up in stays the same,
// since a set change lasts to the line's end whatever breaks come between.
// The game breaks a line at the line-break escape alone, so a character
// after which the rules require a break (U+2028 and the like) only allows
// one. A word longer than the limit (a run of characters with no break
// opportunity) is left whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "linebreak.h"
#include "script.h"
#include "script_reader.h"

// True for a piece that the game shows as one character of a displayed line.
inline bool shows_a_character(PieceKind kind) {
  return kind == PieceKind::kByte || kind == PieceKind::kBackslash || kind == PieceKind::kHexBytes ||
         kind == PieceKind::kCharacter;
}

struct WrapLimits {
  uint64_t columns = 0;  // characters of a displayed line, from 1
  uint64_t lines = 0;    // displayed lines of an entry; 0 for any number
};

struct WrapProblem {
  enum Kind { kLongWord, kTooManyLines } kind;
  size_t position;  // in the line: where the word begins, or the text
  uint64_t count;   // the word's characters, or the entry's displayed lines
};

struct WrappedText {
  std::string text;      // where changed: the line's bytes from the text's start to its end, wrapped
  size_t end = 0;        // where the text ends in the line, as textpack reads it
  size_t breaks = 0;     // line breaks put in
  bool changed = false;  // line breaks put in, or spaces dropped
  std::vector<WrapProblem> problems;  // in the order of their positions

  // Working room, kept from one text to the next: the characters of the
  // displayed line being broken, their line-breaking classes and what the
  // rules allow before each.
  struct Shown {
    uint32_t at;   // in the line
    uint32_t end;  // just past it
    bool space;    // U+0020 or U+3000 (SP): dropped at a break
  };
  std::vector<Shown> shown;
  std::vector<uint8_t> classes;
  std::vector<BreakAction> before;
};

// Wraps the text of `line` that begins at `start` to `limits` (columns from
// 1) into *wrapped.
void wrap_text(const ScriptLine& line, size_t start, const WrapLimits& limits, WrappedText* wrapped);

// What a problem says, for a warning: `lines_option` names the option that
// set the limit of lines.
std::string wrap_problem_text(const WrapProblem& problem, const WrapLimits& limits, const char* lines_option);

// What becomes of the line that `script` has read when textwrap wraps it.
enum class LineWrap {
  kAsItIs,    // it is not one entry's whole text as textpack reads it (a cut line, a line of no entry)
  kWrapped,   // *wrapped holds the wrap of its text (see WrappedText::changed) and its problems
  kTooLong,   // wrapped, the line would pass the 65,535 bytes that textpack reads: it stays as it is
};
LineWrap wrap_script_line(const ScriptReader& script, const WrapLimits& limits, WrappedText* wrapped);

// What textwrap says of a line that kTooLong leaves as it is.
std::string too_long_to_wrap_text();
