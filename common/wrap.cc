#include "wrap.h"

#include <array>
#include <string_view>

#include "diagnostic.h"
#include "utf8.h"

namespace {

// Ideographs, kana and the CJK punctuation and full-width forms: between
// two of them a line may break.
bool is_cjk(uint32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Closing punctuation, the prolonged sound mark, iteration marks and small
// kana: a line never begins with one.
constexpr std::u16string_view kNoBreakBefore =
    u"、。，．・：；？！ー‐゠–〜～…‥」』）〕〉》】〙〗〟’”｝］｠｣々〻ゝゞヽヾ"
    u"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ、。，．！？）：；｡､･ｰ";
// Opening punctuation: a line never ends with one.
constexpr std::u16string_view kNoBreakAfter = u"「『（〔〈《【〘〖〝‘“｛［｟｢（";

// What each character of the ranges that hold those marks allows, by a
// table for each range: kNoBreakBefore and kNoBreakAfter as bits.
enum : uint8_t { kNotBefore = 1, kNotAfter = 2 };
struct BreakRules {
  struct Range {
    uint32_t first;
    std::array<uint8_t, 0x100> rules;
  };
  std::array<Range, 4> ranges = {{{0x2000, {}}, {0x3000, {}}, {0x3100, {}}, {0xFF00, {}}}};

  constexpr void mark(std::u16string_view set, uint8_t rule) {
    for (char16_t c : set)
      for (Range& range : ranges)
        if (c >= range.first && c < range.first + 0x100) range.rules[c - range.first] |= rule;
  }
  constexpr uint8_t of(uint32_t c) const {
    for (const Range& range : ranges)
      if (c >= range.first && c < range.first + 0x100) return range.rules[c - range.first];
    return 0;
  }
};
constexpr BreakRules kBreakRules = [] {
  BreakRules rules;
  rules.mark(kNoBreakBefore, kNotBefore);
  rules.mark(kNoBreakAfter, kNotAfter);
  return rules;
}();

// The state of one text's wrapping, piece by piece.
struct Wrapper {
  Wrapper(const WrapLimits& wrap_limits, std::vector<WrapProblem>* problems_out, size_t start)
      : limits(wrap_limits), problems(problems_out), after_shown(start), line_start(start) {}

  const WrapLimits& limits;
  std::vector<WrapProblem>* problems;
  // Where line breaks go, with the spaces that they replace, and where spaces
  // that pass the limit at a displayed line's end are dropped.
  struct Edit {
    size_t at, dropped;
    bool line_break;
  };
  std::vector<Edit> edits;
  size_t breaks = 0;
  uint64_t column = 0;  // characters shown in the current displayed line
  uint64_t lines = 1;
  // The last break opportunity of the current displayed line.
  bool can_break = false;
  size_t break_at = 0, dropped = 0;
  uint64_t break_column = 0;  // characters before it
  size_t after_shown = 0;     // just past the last piece shown
  bool last_was_space = false;
  uint32_t last_cjk = 0;      // the last piece shown, where it is a CJK character
  size_t word_start = SIZE_MAX;  // of the characters since the last opportunity
  bool told_long_word = false;
  size_t line_start = 0;      // where the current displayed line begins
  bool told_in_line = false;  // that the current displayed line does not fit

  void tell_long(size_t at) {
    problems->push_back({WrapProblem::kLongWord, at, limits.columns});
    told_long_word = told_in_line = true;
  }

  // The end of a displayed line at `at` (a line break, or the text's end):
  // spaces at its very end that pass the limit go, as they would at a
  // break, and a line that passes it all the same is told.
  void end_displayed_line(size_t at) {
    if (column > limits.columns && can_break && dropped > 0 && break_at + dropped == at) {
      edits.push_back({break_at, dropped, false});
      column -= dropped;
    }
    if (column > limits.columns && !told_in_line) tell_long(line_start);
    column = 0;
    can_break = last_was_space = told_long_word = told_in_line = false;
    last_cjk = 0;
    word_start = SIZE_MAX;
  }

  void opportunity(size_t at, size_t drop) {
    can_break = true;
    break_at = at;
    dropped = drop;
    break_column = column;
    word_start = SIZE_MAX;
    told_long_word = false;
  }

  void space(size_t at) {
    if (last_was_space && can_break && break_at + dropped == at)
      dropped++;  // a run of spaces, all dropped at a break
    else if (column > 0)
      opportunity(at, 1);
    column++;
    last_was_space = true;
    last_cjk = 0;
    after_shown = at + 1;
  }

  // A character shown past the limit: the line breaks at its last
  // opportunity, or the word is told.
  [[gnu::noinline]] void overflow() {
    if (can_break) {
      if (break_column > limits.columns && !told_in_line) tell_long(line_start);  // spaces before the break
      edits.push_back({break_at, dropped, true});
      breaks++;
      column -= break_column + dropped;
      lines++;
      can_break = told_in_line = false;
      line_start = break_at + dropped;
    }
    if (column + 1 > limits.columns && !told_long_word) tell_long(word_start);
  }

  void shown(const ScriptPiece& piece, size_t at) {
    uint32_t c = 0;
    if (piece.kind == PieceKind::kCharacter && is_three_byte_character(piece.key)) c = three_byte_bits(piece.key);
    if (!is_cjk(c)) c = 0;
    if (c != 0 && last_cjk != 0 && !(kBreakRules.of(c) & kNotBefore) && !(kBreakRules.of(last_cjk) & kNotAfter))
      opportunity(after_shown, 0);
    if (word_start == SIZE_MAX) word_start = at;
    if (column + 1 > limits.columns) overflow();
    column++;
    last_was_space = false;
    last_cjk = c;
    after_shown = at + piece.size;
  }

  void visit(const ScriptPiece& piece, size_t at) {
    if (piece.kind == PieceKind::kLineBreak) {
      end_displayed_line(at);
      lines++;
      line_start = at + piece.size;
    } else if (shows_a_character(piece.kind)) {
      if (piece.kind == PieceKind::kByte && piece.value == ' ')
        space(at);
      else
        shown(piece, at);
    }
  }
};

}  // namespace

void wrap_text(const ScriptLine& line, size_t start, const WrapLimits& limits, WrappedText* wrapped) {
  wrapped->problems.clear();
  Wrapper w(limits, &wrapped->problems, start);
  wrapped->end = walk_script_text(line.data, start, line.text_end,
                                  [&](const ScriptPiece& piece, size_t at) { w.visit(piece, at); });
  w.end_displayed_line(wrapped->end);
  if (limits.lines > 0 && w.lines > limits.lines)
    wrapped->problems.insert(wrapped->problems.begin(), {WrapProblem::kTooManyLines, start, w.lines});
  // The text with its edits; a text without any stays in the line.
  const char* bytes = reinterpret_cast<const char*>(line.data);
  std::string& text = wrapped->text;
  text.clear();
  wrapped->breaks = w.breaks;
  wrapped->changed = !w.edits.empty();
  if (!wrapped->changed) return;
  size_t from = start;
  for (const Wrapper::Edit& edit : w.edits) {
    text.append(bytes + from, edit.at - from);
    if (edit.line_break) text += kLineBreakEscape;
    from = edit.at + edit.dropped;
  }
  text.append(bytes + from, wrapped->end - from);
}

std::string wrap_problem_text(const WrapProblem& problem, const WrapLimits& limits, const char* lines_option) {
  if (problem.kind == WrapProblem::kLongWord)
    return format("a word longer than the %llu columns of a line: left whole",
                  static_cast<unsigned long long>(limits.columns));
  return format("%llu displayed lines after wrapping, over the %llu of %s",
                static_cast<unsigned long long>(problem.count), static_cast<unsigned long long>(limits.lines),
                lines_option);
}
