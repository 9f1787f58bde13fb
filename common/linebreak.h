// Line breaking: where a text may break between two characters, by the
// Unicode line-breaking algorithm (Unicode Standard Annex #14, rules LB2 to
// LB31, with numbers as its Example 7 of section 8.2 has them), tailored
// for Japanese typesetting and a game's text box:
//
// - the strict rules: no break before small kana, the long sound mark,
//   iteration marks and the other NS characters (CJ is taken for NS);
// - full-width digits are digits (NU) and full-width Latin letters letters
//   (AL), so that full-width numbers and words stay whole, and a full-width
//   comma or full stop between two digits parts them as a comma does (IS);
//   elsewhere it closes (CL), as the ideographic ones do;
// - the ideographic space U+3000 is a space (SP), like U+0020;
// - the full-width tilde is the wave dash's NS, as Japanese Windows writes
//   the wave dash with it.
//
// The classes come from Unicode's LineBreak.txt through the table that
// make_linebreak_table.py generates (linebreak_table.h). In a script's
// text, the escaped backslash is U+005C, and a raw code (\hXXXX) and bytes
// that begin no valid character are letters (AL), as LB1 takes unknown
// characters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "linebreak_table.h"
#include "script.h"
#include "utf8.h"

constexpr uint32_t kCodePointLimit = 0x110000;

// The class of code point c, with its flags (kLineBreakWide,
// kLineBreakPictographic) above kLineBreakClassBits.
inline uint8_t line_break_value(uint32_t c) {
  if (c >= kCodePointLimit) return static_cast<uint8_t>(LineBreakClass::kAL);
  const uint32_t block = kLineBreakBlocks[c >> kLineBreakBlockBits];
  return kLineBreakClasses[(block << kLineBreakBlockBits) | (c & ((1u << kLineBreakBlockBits) - 1))];
}

inline LineBreakClass line_break_class_of(uint8_t value) {
  return static_cast<LineBreakClass>(value & kLineBreakClassBits);
}

// The class and flags of a piece that shows a character (shows_a_character).
inline uint8_t piece_line_break_value(const ScriptPiece& piece) {
  switch (piece.kind) {
    case PieceKind::kByte: return line_break_value(piece.value);
    case PieceKind::kBackslash: return line_break_value(kEscapeByte);
    case PieceKind::kCharacter:
      if (piece.size != kThreeByteReading) return line_break_value(code_point_of(piece.key, piece.size));
      if (is_three_byte_character(piece.key)) return line_break_value(three_byte_bits(piece.key));
      break;
    default: break;
  }
  return static_cast<uint8_t>(LineBreakClass::kAL);
}

// What the rules say between two characters.
enum class BreakAction : uint8_t {
  kProhibited,
  kAllowed,
  kMandatory,  // after BK, CR, LF or NL (LB4, LB5)
};

// Fills before[0..count) from the classes of a text's characters,
// values[0..count) as line_break_value gives them: before[i] is what the
// rules allow between characters i - 1 and i, and before[0] is kProhibited
// (LB2). After the last character a break is always allowed (LB3).
void find_line_breaks(const uint8_t* values, size_t count, BreakAction* before);
