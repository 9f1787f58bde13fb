/*
 * Reads, writes, checks, lays out and wraps script text that is held in memory. Where the work
 * belongs to the readers of script files, the bytes go through a temporary file, and a single
 * entry's text is first made into a whole script line, so that it meets the same rules as a line
 * of a real script. Positions that come back count from the start of that line and are shifted to
 * the text before they are returned. The functions that return bool give false with errno set when
 * a file operation fails; what is wrong with the text itself is part of a successful result. No
 * state passes from one call to the next.
 */
#include "workbench.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "compile.h"
#include "encoding.h"
#include "file_kind.h"
#include "platform.h"
#include "reader.h"
#include "script_reader.h"
#include "sink.h"
#include "utf8.h"

namespace {

// A temporary file that holds `bytes`, read from its start; closed with the
// object. Null where it cannot be made or written, errno telling why.
class HeldBytes {
 public:
  explicit HeldBytes(std::string_view bytes) : file_(create_temp_file()) {
    if (file_ != nullptr && !bytes.empty() && !write_all(file_, bytes.data(), bytes.size())) {
      // Closing the file may change errno, so the reason of the failed write is kept across it.
      const int error = errno;
      std::fclose(file_);
      file_ = nullptr;
      errno = error;
    }
  }
  ~HeldBytes() {
    if (file_ != nullptr) std::fclose(file_);
  }
  // A copy would close the same stream a second time.
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  std::FILE* file() const { return file_; }

 private:
  std::FILE* file_;
};

// Appends as the script writers do, to a string.
struct StringOut {
  std::string* bytes;
  void append(const void* data, size_t size) { bytes->append(static_cast<const char*>(data), size); }
  void append(std::string_view text) { bytes->append(text); }
};

// The line of a script that holds `text` as entry `number`'s, as textdump
// writes it; *field is where the text begins.
std::string entry_line(uint32_t number, std::string_view text, bool in_series, size_t* field) {
  std::string line;
  StringOut out{&line};
  // In series the line gets no number, so whoever reads it back must be told the same: the callers
  // pass !in_series to the reader too.
  write_line_start(number, !in_series, &out);
  *field = line.size();
  line.append(text);
  write_line_end(&out);
  return line;
}

// A byte of the line as a byte of the text that begins at `field` in it.
size_t text_position(size_t position, size_t field) { return position > field ? position - field : 0; }

// What a check of an entry's line hears from the compile of it.
struct EntryLineCheck : CompileObserver {
  LineChecker* checker = nullptr;
  std::vector<EntryDiagnostic>* found = nullptr;
  std::vector<LineDiagnostic> line_found;  // of the line that the reader read
  uint64_t line_start = 0;                 // where that line begins in the entry's line
  bool first = true;
  uint64_t bytes = 0;

  // The position counts from the start of the line just read. It goes to the checker, not to
  // found, since diagnostics reach found only through check_line in line_done, which also shifts
  // them.
  void problem(CompileProblem problem, const ScriptLine&, size_t position) override {
    checker->add_problem(problem, position);
  }

  void line_done(const ScriptReader& script, const TranslatedLine& done) override {
    checker->check_line(script, done.text_stop, &line_found);
    for (LineDiagnostic& d : line_found) {
      // A long entry line may be read in several pieces, each with positions from 0. If the first
      // piece has 65,535 bytes, position 10 of the second becomes 65,545 in the entry's line.
      d.position += line_start;
      d.end += line_start;
      found->push_back({std::move(d), script.entry()});
    }
    // The diagnostics were moved from, so they are dropped before the vector serves the next line.
    line_found.clear();
    line_start += script.line().length;
    if (first) bytes = done.size;  // the entry's own string; the rest of a cut line fills others
    first = false;
  }
};

}  // namespace

// Works in three steps: judge the file's start, collect one range for each line that fills an
// entry, then keep the last line of each number, sorted. The ranges are offsets into `script`,
// which holds the same bytes as the temporary file.
bool read_script_text(std::string_view script, bool in_series, ScriptText* read) {
  *read = ScriptText{};
  HeldBytes held(script);
  if (held.file() == nullptr) return false;
  ScriptStart start;
  EncodingVerdict verdict;
  FileVerdict kind;
  if (!read_script_start(held.file(), &start) || !read_encoding(held.file(), &verdict) ||
      !read_file_verdict(held.file(), &kind))
    return false;
  read->mark = start.mark_whole;
  read->numbered = has_line_numbers(start, in_series);
  if (const std::string why = not_a_script(kind); !why.empty()) {
    read->problem = why;
    read->packs = false;
    // True, because a file of another kind is an answer and not a failure; the entries stay empty.
    return true;
  }
  if (verdict.encoding != ScriptEncoding::kUtf8) {
    read->problem = encoding_problem(verdict);
    read->packs = !is_unreadable_encoding(verdict.encoding);
    // Only an encoding that cannot be read at all ends here. With another one, or with line
    // numbers lacking, the problem is noted and the entries are still listed.
    if (!read->packs) return true;
  } else if (lacks_line_numbers(start, in_series)) {
    read->problem = no_line_numbers_text("N");
  }
  ByteReader input(held.file());
  ScriptReader reader(&input, start.first_line, read->numbered);
  std::vector<ScriptEntry> lines;  // one for each line that fills an entry
  bool taken = false;              // the line before filled an entry
  uint64_t editor_lines = 0;       // the lines that no cut line's rest continues
  // The position must be taken before next() moves the input on; taken later, it would not be the
  // line's first byte.
  for (uint64_t line_start = input.position(); reader.next(); line_start = input.position()) {
    read->lines++;
    const ScriptLine& line = reader.line();
    const size_t end = line_start + reader.content_end();
    if (reader.continues_cut_line()) {  // the rest of the editor's line
      // The rest belongs to the entry of the line before, so its range grows. Where that line
      // filled none, the rest is passed over and not counted in no_entry again.
      if (taken) lines.back().end = end;
      continue;
    }
    taken = reader.entry() != kNoEntry;
    if (!taken) {
      read->no_entry++;
      continue;
    }
    // In series, an editor's line is an entry, the rest of a cut line none.
    const uint64_t number = read->numbered ? reader.entry() : editor_lines;
    // Raised after use, so numbers in series begin at 0: the third line that fills an entry is
    // entry 2.
    editor_lines++;
    const size_t text_start = line_start + std::min(reader.parts().text_start, line.length);
    // The end is never before the start, so a line without text gives an empty range and the
    // subtraction below cannot wrap around. The flag is a placeholder until the UTF-8 test.
    lines.push_back({static_cast<uint32_t>(number), text_start, std::max(text_start, end), true});
  }
  if (reader.failed()) {
    errno = reader.error();
    return false;
  }
  std::vector<uint64_t> numbers(lines.size());
  for (size_t i = 0; i < lines.size(); i++) numbers[i] = lines[i].number;
  const std::vector<size_t> last = last_lines_of_entries(numbers);
  for (size_t i = 0; i < lines.size(); i++) {
    // For lines numbered 5, 7, 5, the first has last[0] = 2 and is skipped, and the third gives
    // entry 5. An empty `last` means that no line is replaced.
    if (!last.empty() && last[i] != i) continue;  // a later line of its number replaces it
    ScriptEntry entry = lines[i];
    entry.valid = is_valid_utf8(reinterpret_cast<const unsigned char*>(script.data()) + entry.start,
                                entry.end - entry.start);
    read->entries.push_back(entry);
  }
  std::stable_sort(read->entries.begin(), read->entries.end(),
                   [](const ScriptEntry& a, const ScriptEntry& b) { return a.number < b.number; });
  return true;
}

std::string write_script_text(const std::vector<EntryText>& entries, bool in_series) {
  std::vector<const EntryText*> by_number(entries.size());
  for (size_t i = 0; i < entries.size(); i++) by_number[i] = &entries[i];
  // Must be stable: entries of the same number keep their given order, which lets the loop below
  // take the last one as the later.
  std::stable_sort(by_number.begin(), by_number.end(),
                   [](const EntryText* a, const EntryText* b) { return a->number < b->number; });
  size_t size = kByteOrderMarkSize;
  for (const EntryText& entry : entries) size += entry.text.size() + kLineNumberFieldMax + kLineEnd.size();
  std::string script;
  script.reserve(size);
  StringOut out{&script};
  write_script_mark(&out);
  // Without entries the script is the mark alone, and back() below needs an element.
  if (entries.empty()) return script;
  const uint32_t count = by_number.back()->number + 1;
  size_t k = 0;
  // Every number from 0 to the highest gets a line, empty where no entry has it. Entries 1 "a", 3
  // "b", 1 "c" are sorted as a, c, b and give four lines: empty, "c", empty, "b". k passes the
  // last entry only on the highest number, where the loop ends.
  for (uint32_t number = 0;; number++) {
    while (k + 1 < by_number.size() && by_number[k + 1]->number == number) k++;  // the later one wins
    write_line_start(number, !in_series, &out);
    if (by_number[k]->number == number) script.append(by_number[k++]->text);
    write_line_end(&out);
    // Tested at the end because count may wrap: for the highest number 4,294,967,295 both sides
    // are 0 and the loop still stops, while a test of number < count at the top would write no
    // line.
    if (number + 1 == count) break;
  }
  return script;
}

std::vector<TextPiece> text_pieces(std::string_view text, size_t* rest_start) {
  std::vector<TextPiece> pieces;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t stop = walk_script_text(bytes, 0, text.size(), [&](const ScriptPiece& piece, size_t at) {
    // A piece that the text's end cuts can claim more bytes than are left, so its end is held to
    // the text.
    pieces.push_back({piece.kind, at, std::min(at + piece.size, text.size())});
  });
  *rest_start = stop;
  // What lies beyond the point where the walk stopped becomes one last piece, so that the pieces
  // reach the end of the text.
  if (stop < text.size()) pieces.push_back({PieceKind::kBadEscape, stop, text.size()});
  return pieces;
}

std::string text_of_plain(std::string_view plain) {
  // Two bytes without a closing zero, which is why append is given the size.
  static constexpr char kBackslashEscape[] = {kEscapeByte, kBackslashLetter};
  std::string text;
  text.reserve(plain.size() + plain.size() / 8);
  // Going byte by byte is enough for UTF-8: the bytes of a longer character are all 0x80 or above,
  // so none is mistaken for a line feed.
  for (char c : plain) {
    if (static_cast<unsigned char>(c) == kEscapeByte)
      text.append(kBackslashEscape, kEscapeSize);
    else if (c == '\n')
      text.append(kLineBreakEscape);
    else
      text += c;
  }
  return text;
}

// Compiles the entry as a one-line script into a temporary file that is thrown away; the findings
// come from the observer that listens meanwhile.
bool check_entry_line(uint32_t number, std::string_view text, bool in_series, const LineCheckLimits& limits,
                      const LanguagePair& languages, EntryCheck* check) {
  *check = EntryCheck{};
  size_t field;
  HeldBytes line(entry_line(number, text, in_series, &field));
  std::FILE* packed = create_temp_file();
  if (line.file() == nullptr || packed == nullptr) {
    const int error = errno;
    if (packed != nullptr) std::fclose(packed);
    errno = error;
    return false;
  }
  const LanguageFile* sets[2] = {&languages.base, &languages.large};
  LineChecker checker(sets, limits);
  EntryLineCheck e;
  e.checker = &checker;
  e.found = &check->diagnostics;
  ByteReader reader(line.file());
  bool written;
  {
    // The block ends the sink's life before the file under it is closed.
    Sink sink(packed);
    // Only a failed write fails the check; the other results leave `written` true.
    written = translate_lines(&reader, 0, {&sink, 0, !in_series, {sets[0], sets[1]}, &e}) !=
              TranslateResult::kWriteFailed;
  }
  const int error = reader.failed() ? reader.error() : errno;
  std::fclose(packed);
  if (reader.failed() || !written) {
    errno = error;
    return false;
  }
  // As positions in the text. A character that the text's end cuts is read
  // with the bytes that the line lacks: what it is about ends with the text.
  for (EntryDiagnostic& d : check->diagnostics) {
    // With a field of 3 bytes and a text of 5, position 10 becomes 7 and is held to 5, while
    // position 1, inside the number field, becomes 0.
    d.position = std::min(text_position(d.position, field), text.size());
    d.end = std::min(text_position(d.end, field), text.size());
  }
  check->bytes = e.bytes;
  return true;
}

TextLayout lay_out_text(std::string_view text, const WrapLimits& limits) {
  TextLayout layout;
  // A text without breaks, even an empty one, is one displayed line, and each break adds another.
  // The walk's back() relies on this first line.
  layout.lines.emplace_back();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  layout.end = walk_script_text(bytes, 0, text.size(), [&](const ScriptPiece& piece, size_t at) {
    if (piece.kind == PieceKind::kLineBreak)
      layout.lines.emplace_back();
    else if (shows_a_character(piece.kind))
      layout.lines.back().cells.push_back({at, std::min(at + piece.size, text.size()), piece.kind});
  });
  for (ShownLine& line : layout.lines) {
    // A limit of 0 is no limit, and a line of exactly `columns` cells still fits.
    line.over = limits.columns > 0 && line.cells.size() > limits.columns;
    layout.over_columns = layout.over_columns || line.over;
  }
  layout.over_lines = limits.lines > 0 && layout.lines.size() > limits.lines;
  return layout;
}

bool wrap_entry_text(uint32_t number, std::string_view text, bool in_series, const WrapLimits& limits,
                     EntryWrap* wrap) {
  *wrap = EntryWrap{};
  // Set first, so that the early returns below hand back the text unchanged.
  wrap->text = text;
  size_t field;
  const std::string line_bytes = entry_line(number, text, in_series, &field);
  HeldBytes line(line_bytes);
  if (line.file() == nullptr) return false;
  ByteReader input(line.file());
  ScriptReader reader(&input, 0, !in_series);
  if (!reader.next()) {
    if (reader.failed()) errno = reader.error();
    // No line and no error is a success with nothing to wrap.
    return !reader.failed();
  }
  WrappedText wrapped;
  switch (wrap_script_line(reader, limits, &wrapped)) {
    case LineWrap::kAsItIs: return true;
    case LineWrap::kTooLong:
      wrap->problems.push_back({0, too_long_to_wrap_text()});
      return true;
    case LineWrap::kWrapped: break;
  }
  for (const WrapProblem& problem : wrapped.problems)
    wrap->problems.push_back({text_position(problem.position, field), wrap_problem_text(problem, limits, "-l")});
  // The problems are already listed by now, since a text can fail to fit without any break being
  // added.
  if (!wrapped.changed) return true;
  const size_t content = reader.content_end();
  wrap->changed = true;
  wrap->text = wrapped.text;
  // The wrapped text stands for the bytes up to wrapped.end only. With an end of 15 and a content
  // end of 20, bytes 15 to 19 are added as they were; the test keeps the difference from wrapping
  // below zero.
  if (wrapped.end < content) wrap->text.append(line_bytes, wrapped.end, content - wrapped.end);
  return true;
}
