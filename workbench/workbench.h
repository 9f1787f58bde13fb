// The workbench: what the web page's translation view asks of the script
// code while a person translates entry by entry. Not a program: the page
// calls these routines through a few exported functions (exports.cc) and
// web/workbench.js, and each routine is the programs' own code for its step,
// so that the page says and makes what they would:
//
//   read_script_text   the entries of a script, as textpack's reader takes them
//   write_script_text  a script from entries, framed as textdump writes one
//   text_pieces        a text split as the script reader splits it
//   text_of_plain      a typed text as a script's text
//   check_entry_line   textcheck's diagnostics of one entry's line
//   lay_out_text       the text as the game's text box shows it
//   wrap_entry_text    textwrap's wrap of one entry's text
//
// A "text" is an entry's text as a script holds it after the line number
// field (escapes as written: "\n", "\l", "\h8140", "\\"), in UTF-8, and a
// position is a byte of it. Routines that read a line through the script
// reader give it a temporary file; they return false, errno set, when that
// file cannot be made or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "langfile.h"
#include "line_check.h"
#include "script.h"
#include "wrap.h"

// One entry of a script that has been read: its text is bytes [start, end)
// of the script.
struct ScriptEntry {
  uint32_t number;
  size_t start, end;
  bool valid;  // the text is valid UTF-8
};

struct ScriptText {
  std::vector<ScriptEntry> entries;  // in number order
  bool numbered = true;  // the lines begin with line numbers (see has_line_numbers)
  bool mark = false;     // the script starts with a whole byte order mark
  bool packs = true;     // textpack packs it (it refuses a file that is no script, UTF-16, lines of CR alone)
  std::string problem;   // why its entries cannot be taken as they stand, in textcheck's words; or empty
  uint64_t lines = 0;    // the lines that the reader read
  uint64_t no_entry = 0; // ... of them with a line number that no offset table can hold, which fill no entry
};

// Reads `script` as textpack reads it, `in_series` as its N does: each line
// fills the entry of its line number (or, in series, of its place), the
// later of two lines of one number wins. An entry's text is all of its
// line after the line number field, up to the line end: where textpack's
// text ends sooner (at a tab, a control byte), check_entry_line tells it,
// and a line that textpack cuts at 65,535 bytes stays one entry here,
// whole, with what the reader takes for the lines after the cut (in series,
// the entries after it keep their numbers as an editor counts the lines).
bool read_script_text(std::string_view script, bool in_series, ScriptText* read);

struct EntryText {
  uint32_t number;
  std::string_view text;
};

// The script of `entries` (any order; the later of two of one number wins)
// as textdump writes one: the byte order mark, then a line for each number
// from 0 to the largest, its line number field unless `in_series`, its text
// (empty for a number without an entry), CR LF.
std::string write_script_text(const std::vector<EntryText>& entries, bool in_series);

struct TextPiece {
  PieceKind kind;
  size_t start, end;
};

// The pieces of `text` as the script reader walks it, then, where the text
// ends before its last byte (a tab, a control byte: textpack drops the
// rest), that rest as one piece of kind kBadEscape after *rest_start, which
// is text.size() when there is none.
std::vector<TextPiece> text_pieces(std::string_view text, size_t* rest_start);

// The text that makes `plain`, a string as a person typed it with 0x0A for
// a line break: each backslash written as its escape, each line break as
// its escape.
std::string text_of_plain(std::string_view plain);

struct EntryDiagnostic : LineDiagnostic {
  uint64_t entry;  // of the line that textpack reads there: past a cut at 65,535 bytes, another
};

struct EntryCheck {
  // As textcheck reports them for the entry's line, in its order; each
  // position and end is a byte of the text (0 for a place before it).
  std::vector<EntryDiagnostic> diagnostics;
  uint64_t bytes = 0;  // of the entry's string packed, terminator included
};

// Checks the line that holds `text` as entry `number`'s (in series: with no
// line number field) exactly as textcheck checks that line of a script:
// the same diagnostics, with the same columns, counted in the whole line.
bool check_entry_line(uint32_t number, std::string_view text, bool in_series, const LineCheckLimits& limits,
                      const LanguagePair& languages, EntryCheck* check);

struct ShownCell {
  size_t start, end;
  PieceKind kind;  // kByte, kBackslash, kHexBytes or kCharacter
};

struct ShownLine {
  std::vector<ShownCell> cells;
  bool over = false;  // more cells than the columns
};

struct TextLayout {
  std::vector<ShownLine> lines;  // the displayed lines, split at the line breaks
  bool over_columns = false;     // a line is over
  bool over_lines = false;       // more lines than the limit
  size_t end = 0;                // where the text ends as textpack reads it
};

// The text as the game's text box shows it: a cell for each piece that
// shows a character (shows_a_character), up to where the text ends.
// `limits.columns` 0 or `limits.lines` 0: no such limit.
TextLayout lay_out_text(std::string_view text, const WrapLimits& limits);

struct EntryWrap {
  std::string text;      // the wrapped text, or the text as it was
  bool changed = false;  // line breaks put in, or spaces dropped
  struct Problem {
    size_t position;  // a byte of the text as it was
    std::string message;
  };
  std::vector<Problem> problems;  // textwrap's warnings for the line, without their lead
};

// Wraps the text of entry `number`'s line as textwrap wraps that line of a
// script (see wrap_script_line); the warnings' words name the lines'
// limit "-l", as textwrap's do.
bool wrap_entry_text(uint32_t number, std::string_view text, bool in_series, const WrapLimits& limits,
                     EntryWrap* wrap);
