#include "line_check.h"

#include <algorithm>

#include "utf8.h"
#include "wrap.h"

namespace {

// Shows bytes of a script in a message: printable ASCII as it is, the rest
// as \r, \n, \t or \xNN.
std::string shown_bytes(const unsigned char* bytes, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; i++) {
    unsigned char b = bytes[i];
    if (b == '\r') text += "\\r";
    else if (b == '\n') text += "\\n";
    else if (b == '\t') text += "\\t";
    else if (b >= 0x20 && b < 0x7F) text += static_cast<char>(b);
    else text += format("\\x%02X", b);
  }
  return text;
}

const char* set_name(bool large) { return large ? "large" : "base"; }

// True for a character piece that is a valid UTF-8 character, whole in the
// text: the pieces that stand for glyphs.
inline bool is_valid_character(const ScriptPiece& piece, const unsigned char* b, size_t at, size_t end) {
  return piece.size != kThreeByteReading || (end - at >= kThreeByteReading && is_three_byte_character(b + at));
}

// The letters of the escapes that need no closer look: all but \h.
bool is_plain_escape(unsigned char letter) {
  switch (letter | 0x20) {
    case kLineBreakLetter: case kLargeSetLetter: case kBaseSetLetter: case kBaseSetLetterToo: return true;
    default: return letter == kBackslashLetter;
  }
}

}  // namespace

uint64_t LineChecker::column_of(size_t position) {
  if (position < cursor_byte_) cursor_byte_ = cursor_characters_ = 0;
  for (; cursor_byte_ < position; cursor_byte_++) cursor_characters_ += !is_continuation(line_->data[cursor_byte_]);
  return column_base_ + cursor_characters_ + 1;
}

// Adds a diagnostic about bytes [position, end) of the current line.
void LineChecker::report_at(size_t position, size_t end, Severity severity, std::string text) {
  found_->push_back({position, std::max(position, end), column_of(position), severity, std::move(text)});
}

// Marks bytes up to the end of the UTF-8 character that `from` lies in as
// explained, so that the pieces textpack cuts out of it are not reported again.
void LineChecker::explain_through(size_t from) {
  const ScriptLine& line = *line_;
  while (from < line.text_end && is_continuation(line.data[from])) from++;
  explained_until_ = std::max(explained_until_, from);
}

// A character that textpack did not find in the selected set: said in a
// translator's terms, with what to do.
void LineChecker::report_unknown_character(size_t at, size_t size, bool large) {
  const unsigned char* key = line_->data + at;
  const std::string character(reinterpret_cast<const char*>(key), size);
  const uint32_t code_point = code_point_of(key, size);
  const LanguageFile& other = *languages_[!large];
  uint32_t number;
  std::string text;
  const bool in_other = find_glyph(key, size, other, &number);
  if (in_other)
    text = format("'%s' (U+%04X) is in the %s language file \"%s\", not in the %s one that this part of the "
                  "text uses: write %.*s before it",
                  character.c_str(), code_point, set_name(!large), other.path.c_str(), set_name(large),
                  static_cast<int>(kEscapeSize), large ? kBaseSetEscape.data() : kLargeSetEscape.data());
  else
    text = format("the game cannot show '%s' (U+%04X): neither \"%s\" nor \"%s\" lists it, so textpack "
                  "leaves it out; add it to one of them on a line of its own (and its glyph to the game's "
                  "font), or write another letter",
                  character.c_str(), code_point, languages_[0]->path.c_str(), languages_[1]->path.c_str());
  report_at(at, at + size, Severity::kError, std::move(text));
  if (in_other) found_->back().mend = large ? SetChangeBefore::kBase : SetChangeBefore::kLarge;
}

// The character piece that textpack reads at `at`.
// Out of line: rare, and it keeps the walk over the text small.
[[gnu::noinline]] void LineChecker::check_character(const ScriptPiece& piece, size_t at, bool large, bool unknown) {
  if (at < explained_until_) return;
  const ScriptLine& line = *line_;
  const unsigned char* b = line.data;
  const size_t end = line.text_end;
  const unsigned char lead = b[at];
  if (line_is_cut_ && at + sequence_length(lead) > line.length && end == line.length) {
    // The cut falls inside this character: one error here, none for what
    // the rest of the line, read on its own, misreads.
    explain_through(at + kThreeByteReading);
    cut_inside_character_ = true;
    report_at(at, line.length, Severity::kError,
              "the line is longer than " + line_max_text() +
                  " bytes and textpack cuts it inside this character: the entry ends with the character's "
                  "first bytes, and the rest of the line is read as a line of its own, its characters misread");
    return;
  }
  if (is_valid_character(piece, b, at, end)) {
    if (unknown) report_unknown_character(at, piece.size, large);
    return;
  }
  explain_through(at + kThreeByteReading);
  report_at(at, std::min(at + kThreeByteReading, end), Severity::kError,
            format("invalid UTF-8: the byte 0x%02X begins no character, and textpack loses it and "
                   "the two bytes after it", lead));
}

// Out of line: rare, and it keeps the walk over the text small.
[[gnu::noinline]] void LineChecker::check_bad_escape(size_t at) {
  const ScriptLine& line = *line_;
  const unsigned char* b = line.data;
  if (at + 1 >= line.text_end || (b[at + 1] < 0x20 && at + 1 >= content_end(b, line.length))) {
    report_at(at, at + 1, Severity::kError,
              "a backslash at the end of the text writes nothing; write \\\\ for a backslash");
    return;
  }
  if (b[at + 1] < 0x20) {  // the escape takes it, and the text goes on
    const std::string what = b[at + 1] == '\t'   ? std::string("tab")
                             : b[at + 1] == '\r' ? std::string("carriage return")
                                                 : format("control byte 0x%02X", b[at + 1]);
    report_at(at, at + kEscapeSize, Severity::kError,
              "a backslash before a " + what + ": textpack takes the " + what +
                  " for the escape's letter, writes nothing for the two, and goes on with the text after "
                  "them; write \\\\ for a backslash");
    return;
  }
  size_t letter_end = at + 2;
  while (letter_end < line.text_end && is_continuation(b[letter_end])) letter_end++;
  std::string letter(reinterpret_cast<const char*>(b + at + 1), letter_end - at - 1);
  explain_through(at + kEscapeSize);
  report_at(at, letter_end, Severity::kError,
            format("unknown escape '\\%s': textpack writes nothing for it; write \\\\ for a backslash",
                   letter.c_str()));
}

// Out of line: rare, and it keeps the walk over the text small.
[[gnu::noinline]] void LineChecker::check_hex_escape(size_t at, uint16_t value) {
  const ScriptLine& line = *line_;
  const unsigned char* digits = line.data + at + kEscapeSize;
  size_t first = at + kEscapeSize;
  size_t available = first >= line.text_end ? 0 : std::min(kHexDigits, line.text_end - first);
  bool all_digits = available == kHexDigits;
  for (size_t i = 0; i < available; i++)
    all_digits = all_digits && hex_digit_value(digits[i]) >= 0;
  explain_through(at + kHexEscapeSize);
  const size_t end = std::min(at + kHexEscapeSize, line.text_end);
  if (!all_digits) {
    report_at(at, end, Severity::kError,
              format("\\h takes four hexadecimal digits, but here it reads \"%s\": textpack writes "
                     "the bytes %02X %02X",
                     shown_bytes(digits, available).c_str(), value >> 8, value & 0xFF));
    return;
  }
  const unsigned high = value >> 8, low = value & 0xFF;
  if (high >= kFirstGlyphByte && low == 0) {
    report_at(at, end, Severity::kError,
              format("\\h%.4s begins a two-byte code with 0x%02X, and readers take the 0x00 after it for "
                     "the code's second byte: the entry runs on into the next one",
                     reinterpret_cast<const char*>(digits), high));
  } else if (high != 0 && high < kFirstGlyphByte && low >= kFirstGlyphByte) {
    report_at(at, end, Severity::kError,
              format("\\h%.4s ends in 0x%02X, which begins a two-byte code: readers take the byte after "
                     "it with it, the next character or the entry's end",
                     reinterpret_cast<const char*>(digits), low));
  } else if (high == 0 || low == 0) {
    report_at(at, end, Severity::kWarning,
              format("\\h%.4s writes a 0x00 byte: every reader ends the entry there",
                     reinterpret_cast<const char*>(digits)));
  }
}

bool LineChecker::reported_unknown(size_t at, size_t* next) const {
  while (*next < problems_.size() && problems_[*next].second < at) ++*next;
  return *next < problems_.size() && problems_[*next].second == at &&
         problems_[*next].first == CompileProblem::kUnknownCharacter;
}

// Walks the text as textpack translates it. Returns where the text ended.
size_t LineChecker::check_text(size_t start) {
  const ScriptLine& line = *line_;
  const uint64_t max_columns = limits_.max_columns;
  bool large = false;
  uint64_t shown = 0, overflow_column = 0;  // of the displayed line
  size_t overflow_at = 0;
  uint64_t lines = 1;  // displayed lines of the entry
  auto display = [&](size_t at) {
    if (++shown == max_columns + 1 && max_columns > 0) {
      overflow_column = column_of(at);
      overflow_at = at;
    }
  };
  auto end_displayed_line = [&](size_t end) {
    if (overflow_column > 0) {
      found_->push_back({overflow_at, end, overflow_column, Severity::kWarning,
                         format("a displayed line of %llu characters, over the %llu of --max-columns",
                                static_cast<unsigned long long>(shown),
                                static_cast<unsigned long long>(max_columns))});
    }
    shown = overflow_column = 0;
  };
  size_t next_problem = 0;
  const unsigned char* b = line.data;
  const size_t end = line.text_end;
  size_t stop = walk_script_text(b, start, end, [&](const ScriptPiece& piece, size_t at) {
    switch (piece.kind) {
      case PieceKind::kByte:
      case PieceKind::kBackslash: break;
      case PieceKind::kLineBreak: end_displayed_line(at); lines++; return;
      case PieceKind::kLargeSet: large = true; return;
      case PieceKind::kBaseSet: large = false; return;
      case PieceKind::kHexBytes: check_hex_escape(at, piece.value); break;
      case PieceKind::kBadEscape: check_bad_escape(at); return;
      case PieceKind::kCharacter:
        // Most characters are whole valid ones that textpack found;
        // the rest are looked at closely.
        if (at < explained_until_ || !is_valid_character(piece, b, at, end) ||
            (next_problem < problems_.size() && reported_unknown(at, &next_problem)))
          check_character(piece, at, large, reported_unknown(at, &next_problem));
        break;
    }
    if (max_columns > 0 && shows_a_character(piece.kind)) display(at);
  });
  end_displayed_line(stop);
  if (limits_.max_lines > 0 && lines > limits_.max_lines)
    report_at(start, stop, Severity::kWarning,
              format("%llu displayed lines, over the %llu of --max-lines", static_cast<unsigned long long>(lines),
                     static_cast<unsigned long long>(limits_.max_lines)));
  return stop;
}

// What the reading of the line makes of it where that differs from what
// the line shows.
void LineChecker::report_line_event(LineEvent event, size_t at) {
  const ScriptLine& line = *line_;
  const unsigned char* b = line.data;
  switch (event) {
    case LineEvent::kContinuesCutLine:
      report_at(at, at, Severity::kError,
                "the line is longer than " + line_max_text() +
                    " bytes: textpack ends its entry before this character and reads the rest as a line of its own");
      break;
    case LineEvent::kNoLineNumber:
      report_at(at, text_start_, Severity::kError,
                "no line number: textpack reads 0 here, so this line replaces entry 0000");
      break;
    case LineEvent::kLineNumberOutOfRange: {
      size_t field = std::min<size_t>(text_start_, 24);
      while (field > 0 && b[field - 1] < 0x20) field--;
      report_at(at, text_start_, Severity::kError,
                format("line number %s is outside 0 to %s: no offset table can hold it, so textpack writes no file",
                       shown_bytes(b, field).c_str(), largest_line_number_text().c_str()));
      break;
    }
    case LineEvent::kFieldEndBeforeNumber:
      report_at(at, text_start_, Severity::kError,
                "the line starts with a tab: textpack reads the line number after it, and the entry's "
                "text is everything after the tab, the number included");
      break;
    case LineEvent::kNoTabAfterNumber:
      report_at(at, content_end(b, line.length), Severity::kError,
                "no tab after the line number (spaces in its place?): textpack takes the whole line for "
                "its number field, so the entry is empty");
      break;
    case LineEvent::kTextBeforeFieldEnd:
      report_at(at, text_start_ - 1, Severity::kError,
                format("\"%s\" between the line number and the tab is lost: the entry's text is only what "
                       "follows the tab",
                       shown_bytes(b + at, text_start_ - 1 - at).c_str()));
      break;
    case LineEvent::kTextEndsAtControlByte: {
      std::string what = b[at] == '\t'   ? std::string("a tab")
                         : b[at] == '\r' ? std::string("a carriage return")
                                         : format("the control byte 0x%02X", b[at]);
      report_at(at, content_end(b, line.length), Severity::kError,
                what + " ends the text here: textpack drops the rest of the line");
      break;
    }
    case LineEvent::kTextEndsAtZeroByte:
      report_at(at, content_end(b, line.length), Severity::kError,
                "a 0x00 byte ends the text here: textpack drops the rest of the line");
      break;
  }
}

// True when the text has nothing to report: printable ASCII, the escapes
// that need no look, and whole valid characters, up to the line end.
// Most lines of a script are such lines, and are passed over at once.
bool LineChecker::is_plain_text(size_t start) const {
  const ScriptLine& line = *line_;
  if (limits_.max_columns > 0 || limits_.max_lines > 0 || !problems_.empty() || line.text_end != line.length)
    return false;
  const unsigned char* b = line.data;
  const size_t end = content_end(b, line.length);
  for (size_t i = start; i < end;) {
    unsigned char x = b[i];
    if (kPlainBytes[x]) {
      i++;
    } else if (size_t n = x >= 0x80 ? valid_character_length(b + i, end - i) : 0; n != 0) {
      i += n;
    } else if (x == kEscapeByte && i + 1 < end && is_plain_escape(b[i + 1])) {
      i += kEscapeSize;
    } else {
      return false;
    }
  }
  return true;
}

void LineChecker::check_line(const ScriptReader& script, size_t text_stop, std::vector<LineDiagnostic>* found) {
  const ScriptLine& line = script.line();
  const size_t first_found = found->size();
  found_ = found;
  line_ = &line;
  text_start_ = script.parts().text_start;
  cursor_byte_ = cursor_characters_ = 0;
  explained_until_ = 0;
  if (!script.continues_cut_line()) column_base_ = 0;
  line_column_ = column_base_ + 1;
  line_is_cut_ = script.is_cut();
  // The text's end is told after what the text holds before it.
  LineEvent text_end = LineEvent::kContinuesCutLine;
  size_t text_end_at = SIZE_MAX;
  const bool after_cut_character = cut_inside_character_;
  cut_inside_character_ = false;
  if (after_cut_character) explained_until_ = line.text_end;  // told at the cut
  script.visit_events(text_stop, [&](LineEvent event, size_t at) {
    if (event == LineEvent::kContinuesCutLine && after_cut_character) return;
    if (event == LineEvent::kTextEndsAtControlByte || event == LineEvent::kTextEndsAtZeroByte) {
      text_end = event;
      text_end_at = at;
    } else {
      report_line_event(event, at);
    }
  });
  if (!is_plain_text(text_start_)) check_text(text_start_);
  if (text_end_at != SIZE_MAX) report_line_event(text_end, text_end_at);
  problems_.clear();
  if (found->size() - first_found > 1)
    std::stable_sort(found->begin() + static_cast<std::ptrdiff_t>(first_found), found->end(),
                     [](const LineDiagnostic& a, const LineDiagnostic& b) { return a.column < b.column; });
  // Where the line goes on in the next one that textpack reads, its columns do.
  if (line.data[line.length - 1] != '\n') column_base_ = column_of(line.length) - 1;
  line_ = nullptr;
  found_ = nullptr;
}
