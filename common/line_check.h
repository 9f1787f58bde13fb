// The check of a script's lines as textpack reads and translates them:
// every place of a line where what textpack makes of it differs from what
// the line shows (a line number field that it reads otherwise, a text that
// ends before the line does, a line cut at 65,535 bytes), and where the game
// will show the text otherwise than it reads (a character that the selected
// language file lacks, invalid UTF-8, an escape that writes nothing or
// bytes that readers misread, a displayed line or an entry longer than the
// text box). Each is a diagnostic at its byte of the line, with its column
// as an editor counts it: in characters from 1, in the whole editor line
// (the rest of a cut line goes on counting from the cut).
//
// textcheck checks every line of a script this way, and the page's
// workbench the one line being typed, so that both say the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compile.h"
#include "diagnostic.h"
#include "langfile.h"
#include "script.h"
#include "script_reader.h"

struct LineCheckLimits {
  uint64_t max_columns = 0;  // characters of a displayed line; 0 for any number
  uint64_t max_lines = 0;    // displayed lines of an entry; 0 for any number
};

// The set change that mends a character read in the wrong set, where a
// tool offers to put it in: before the character, the escape of `kLarge`
// or `kBase`.
enum class SetChangeBefore : uint8_t { kNone, kLarge, kBase };

struct LineDiagnostic {
  size_t position;  // the byte of the line where it is
  size_t end;       // just past the bytes that it is about
  uint64_t column;  // the editor's column of `position`, from 1
  Severity severity;
  std::string text;
  SetChangeBefore mend = SetChangeBefore::kNone;
};

// Checks the lines of one script in the order that its reader reads them.
class LineChecker {
 public:
  // `languages` by the selected set: base, large.
  LineChecker(const LanguageFile* const languages[2], const LineCheckLimits& limits)
      : languages_{languages[0], languages[1]}, limits_(limits) {}
  LineChecker(const LineChecker&) = delete;
  LineChecker& operator=(const LineChecker&) = delete;

  // A problem that the translation of the line met (CompileObserver::problem).
  void add_problem(CompileProblem problem, size_t position) { problems_.push_back({problem, position}); }

  // Checks the line that `script` has read, whose text the translation
  // walked to `text_stop` (CompileObserver::line_done), and appends its
  // diagnostics to *found in the order of their columns.
  void check_line(const ScriptReader& script, size_t text_stop, std::vector<LineDiagnostic>* found);

  // The editor's column where the line last checked begins: 1, or past
  // the characters of the cut line before it.
  uint64_t line_column() const { return line_column_; }

 private:
  uint64_t column_of(size_t position);
  void report_at(size_t position, size_t end, Severity severity, std::string text);
  void explain_through(size_t from);
  void report_unknown_character(size_t at, size_t size, bool large);
  void check_character(const ScriptPiece& piece, size_t at, bool large, bool unknown);
  void check_bad_escape(size_t at);
  void check_hex_escape(size_t at, uint16_t value);
  bool reported_unknown(size_t at, size_t* next) const;
  size_t check_text(size_t start);
  void report_line_event(LineEvent event, size_t at);
  bool is_plain_text(size_t start) const;

  const LanguageFile* languages_[2];
  LineCheckLimits limits_;
  std::vector<std::pair<CompileProblem, size_t>> problems_;  // the translation's, for the current line
  std::vector<LineDiagnostic>* found_ = nullptr;
  // Where the current line stands in the editor's line: a line that textpack
  // cuts at 65,535 bytes goes on in the next one it reads.
  uint64_t column_base_ = 0;  // characters of the editor line before the current one
  uint64_t line_column_ = 1;
  bool cut_inside_character_ = false;  // the line before was cut inside a character, told there
  // Within the current line.
  const ScriptLine* line_ = nullptr;
  size_t text_start_ = 0;
  size_t cursor_byte_ = 0;  // the column of cursor_byte_ is known
  uint64_t cursor_characters_ = 0;
  size_t explained_until_ = 0;  // bytes that a diagnostic already covers
  bool line_is_cut_ = false;    // the reader cut the current line (ScriptReader::is_cut)
};
