#include "wrap.h"

#include "diagnostic.h"
#include "utf8.h"

namespace {

// The displayed lines of a text as they are, and whether one passes the limit.
struct Measure {
  size_t end = 0;  // where the text ends
  uint64_t lines = 1;
  bool too_long = false;
};

Measure measure(const ScriptLine& line, size_t start, uint64_t columns) {
  Measure m;
  uint64_t column = 0;
  m.end = walk_script_text(line.data, start, line.text_end, [&](const ScriptPiece& piece, size_t) {
    if (piece.kind == PieceKind::kLineBreak) {
      m.too_long |= column > columns;
      column = 0;
      m.lines++;
    } else if (shows_a_character(piece.kind)) {
      column++;
    }
  });
  m.too_long |= column > columns;
  return m;
}

// The breaking of one text, a displayed line at a time.
struct Wrapper {
  Wrapper(const WrapLimits& wrap_limits, WrappedText* wrapped_text)
      : limits(wrap_limits), wrapped(wrapped_text), shown(wrapped_text->shown) {}

  const WrapLimits& limits;
  WrappedText* wrapped;
  std::vector<WrappedText::Shown>& shown;  // the characters of the current displayed line
  size_t shown_count = 0;
  // Where line breaks go, with the spaces that they replace, and where spaces
  // that pass the limit at a displayed line's end are dropped.
  struct Edit {
    size_t at, dropped;
    bool line_break;
  };
  std::vector<Edit> edits;
  size_t breaks = 0;

  void tell_long(size_t at) { wrapped->problems.push_back({WrapProblem::kLongWord, at, limits.columns}); }

  // The first of the spaces that end at shown[end - 1], one run of bytes
  // in the line (the break's edit takes them out at once), from `first` on;
  // `end` itself where shown[end - 1] is no space. `until` is where the run
  // must reach, or 0 for anywhere.
  size_t spaces_before(size_t end, size_t first, size_t until) const {
    size_t run = end;
    while (run > first && shown[run - 1].space &&
           (run == end ? until == 0 || shown[run - 1].end == until : shown[run - 1].end == shown[run].at))
      run--;
    return run;
  }

  // True for a break opportunity before shown[k] in the displayed line
  // that begins at shown[first] with something besides spaces before it;
  // sets *kept to the characters before the spaces that a break there drops.
  bool can_break(size_t k, size_t first, size_t* kept) const {
    return wrapped->before[k] != BreakAction::kProhibited && (*kept = spaces_before(k, first, 0)) > first;
  }

  // Breaks the displayed line of `shown` that begins at `start` and ends at
  // `end`, where it is too long.
  void displayed_line(size_t start, size_t end) {
    const size_t n = shown_count;
    const uint64_t limit = limits.columns;
    if (n <= limit) return;
    std::vector<BreakAction>& before = wrapped->before;
    if (before.size() < n) before.resize(n);
    find_line_breaks(wrapped->classes.data(), n, before.data());
    size_t first = 0;        // the first character of the current displayed line
    size_t line_at = start;  // where it begins
    bool told = false;       // that it does not fit
    for (;;) {
      // The first character past the limit that is no space (spaces there
      // are dropped, at a break or at the end).
      size_t over = first + limit;
      while (over < n && shown[over].space) over++;
      if (over >= n) break;
      // The line breaks at its last opportunity up to that character; a
      // word longer than a line stays whole, to the opportunity after it.
      size_t kept = 0;
      size_t at = over;
      while (at > first && !can_break(at, first, &kept)) at--;
      if (at == first) {
        size_t word = first;
        while (shown[word].space) word++;
        tell_long(shown[word].at);
        told = true;
        for (at = over + 1; at < n && !can_break(at, first, &kept);) at++;
        if (at == n) break;
      }
      if (kept - first > limit && !told) tell_long(line_at);  // spaces that a set change parts
      const size_t from = kept < at ? shown[kept].at : shown[at - 1].end;
      edits.push_back({from, shown[at - 1].end - from, true});
      breaks++;
      first = at;
      line_at = shown[at - 1].end;
      told = false;
    }
    if (n - first > limit) {  // the spaces at its end go
      const size_t run = spaces_before(n, first, end);
      if (run < n) edits.push_back({shown[run].at, end - shown[run].at, false});
      if (run - first > limit && !told) tell_long(line_at);
    }
  }

  // Walks the text, breaking each displayed line that is too long.
  void wrap(const ScriptLine& line, size_t start) {
    // Room for every character of the text at once.
    const size_t most = line.text_end - start;
    if (shown.size() < most) {
      shown.resize(most);
      wrapped->classes.resize(most);
    }
    uint8_t* classes = wrapped->classes.data();
    size_t line_at = start;
    walk_script_text(line.data, start, line.text_end, [&](const ScriptPiece& piece, size_t at) {
      if (piece.kind == PieceKind::kLineBreak) {
        displayed_line(line_at, at);
        shown_count = 0;
        line_at = at + piece.size;
      } else if (shows_a_character(piece.kind)) {
        const uint8_t value = piece_line_break_value(piece);
        classes[shown_count] = value;
        shown[shown_count++] = {static_cast<uint32_t>(at), static_cast<uint32_t>(at + piece.size),
                                line_break_class_of(value) == LineBreakClass::kSP};
      }
    });
    displayed_line(line_at, wrapped->end);
  }
};

}  // namespace

void wrap_text(const ScriptLine& line, size_t start, const WrapLimits& limits, WrappedText* wrapped) {
  wrapped->problems.clear();
  wrapped->text.clear();
  const Measure m = measure(line, start, limits.columns);
  wrapped->end = m.end;
  Wrapper w(limits, wrapped);
  if (m.too_long) w.wrap(line, start);
  const uint64_t lines = m.lines + w.breaks;
  if (limits.lines > 0 && lines > limits.lines)
    wrapped->problems.insert(wrapped->problems.begin(), {WrapProblem::kTooManyLines, start, lines});
  // The text with its edits; a text without any stays in the line.
  wrapped->breaks = w.breaks;
  wrapped->changed = !w.edits.empty();
  if (!wrapped->changed) return;
  const char* bytes = reinterpret_cast<const char*>(line.data);
  std::string& text = wrapped->text;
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

LineWrap wrap_script_line(const ScriptReader& script, const WrapLimits& limits, WrappedText* wrapped) {
  if (script.entry() == kNoEntry || script.continues_cut_line() || script.is_cut()) return LineWrap::kAsItIs;
  const ScriptLine& line = script.line();
  const size_t start = script.parts().text_start;
  wrap_text(line, start, limits, wrapped);
  const size_t length = start + wrapped->text.size() + (line.length - wrapped->end);
  return wrapped->changed && length > kScriptLineMax ? LineWrap::kTooLong : LineWrap::kWrapped;
}

std::string too_long_to_wrap_text() {
  return "wrapped, the line would pass " + line_max_text() + " bytes, where textpack cuts it: left as it is";
}
