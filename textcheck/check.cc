#include "check.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cerrno>
#include <cstring>
#include <vector>

#include "compile.h"
#include "condense.h"
#include "diagnostic.h"
#include "encoding.h"
#include "file_kind.h"
#include "files.h"
#include "json.h"
#include "hex.h"
#include "platform.h"
#include "reader.h"
#include "script.h"
#include "sink.h"
#include "textbin.h"
#include "utf8.h"
#include "version.h"
#include "wrap.h"

namespace {

// The largest offset table that textcheck builds to work out the condensed
// size; a larger one only comes from a line number far beyond the lines.
constexpr uint64_t kLargestBuiltTable = uint64_t{64} << 20;
constexpr uint64_t kWholeScript = 0;  // the line of a diagnostic about the whole script

struct Diagnostic {
  uint64_t line;    // from 1, or kWholeScript
  uint64_t column;  // from 1
  Severity severity;
  std::string text;
  uint64_t entry = kNoEntry;  // the entry it is about, which leads the text report's message
};

// One line of the script as textpack reads it.
struct LineRecord {
  uint64_t entry;        // the entry it fills, or kNoEntry
  uint64_t editor_line;
  uint64_t column;       // where it begins in the editor's line
  uint64_t size;         // bytes of its string, terminator included
};

// What a script's check found about the whole of it, for the end of its report.
struct BudgetVerdict {
  bool checked = false;
  bool condensed = false;  // the budget is for the condensed size
  uint64_t used = 0;       // the bytes measured against it
};

struct OriginalTotals {
  bool compared = false;
  uint64_t entries = 0, bytes = 0, grew = 0;
};

// The report, as text (the compilers' form) or as a SARIF 2.1.0 log, one run
// for each script, that CI services and editors read.
class ReportWriter {
 public:
  ReportWriter(std::FILE* out, const std::string& name, const CheckOptions& options)
      : out_(out), name_(name), options_(options), json_(options.format == ReportFormat::kJson) {}

  void begin();
  void diagnostic(const Diagnostic& d);
  // The end of a script's report; `lines` for --sizes.
  void end(const CheckCounts& counts, const BudgetVerdict& budget, const OriginalTotals& original,
           const std::vector<LineRecord>& lines);
  // The end of a run whose check could not be finished.
  void end_failed();
  // What the script's first bytes show: its kind, and whether textpack takes
  // three bytes of it for a byte order mark (where not, textpack asks).
  void set_start(FileKind kind, bool mark_taken) {
    kind_ = kind;
    mark_taken_ = mark_taken;
  }
  // textpack makes no game file of the script: it refuses it, or stops.
  void set_no_file() { packs_ = false; }

 private:
  std::FILE* out_;
  const std::string& name_;
  const CheckOptions& options_;
  bool json_;
  size_t results_ = 0;
  FileKind kind_ = FileKind::kScript;
  bool mark_taken_ = false;
  bool packs_ = true;
};

std::string bytes_text(uint64_t n) {
  return format("%llu byte%s", static_cast<unsigned long long>(n), n == 1 ? "" : "s");
}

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

const char* sarif_level(Severity severity) {
  switch (severity) {
    case Severity::kNote: return "note";
    case Severity::kWarning: return "warning";
    case Severity::kError: break;
  }
  return "error";
}

std::string signed_change(uint64_t now, uint64_t before) {
  return now >= before ? format("+%llu", static_cast<unsigned long long>(now - before))
                       : format("-%llu", static_cast<unsigned long long>(before - now));
}

const std::string& tool_object() {
  static const std::string tool =
      "{\"tool\":{\"driver\":{\"name\":\"textcheck\",\"version\":" + json_string(kToolsVersion) + "}},";
  return tool;
}

void ReportWriter::begin() {
  if (!json_) return;
  std::string run = tool_object() +
                    "\"columnKind\":\"unicodeCodePoints\",\"artifacts\":[{\"location\":{\"uri\":" +
                    json_string(uri_reference(name_)) + "}}],\"results\":[";
  std::fputs(run.c_str(), out_);
}

void ReportWriter::diagnostic(const Diagnostic& d) {
  if (!json_) {
    const std::string lead = entry_lead(d.entry);
    write_diagnostic(out_, name_, d.line, d.column, d.severity, lead + d.text);
    return;
  }
  std::string r = results_++ > 0 ? "," : "";
  r += "{\"level\":\"";
  r += sarif_level(d.severity);
  r += "\",\"message\":{\"text\":" + json_string(d.text) + "},\"locations\":[{\"physicalLocation\":{";
  r += "\"artifactLocation\":{\"uri\":" + json_string(uri_reference(name_)) + ",\"index\":0}";
  if (d.line != kWholeScript) {
    r += format(",\"region\":{\"startLine\":%llu", static_cast<unsigned long long>(d.line));
    if (d.column > 0) r += format(",\"startColumn\":%llu", static_cast<unsigned long long>(d.column));
    r += "}";
  }
  r += "}}]";
  if (d.entry != kNoEntry) r += ",\"properties\":{\"entry\":" + json_string(entry_name(d.entry)) + "}";
  r += "}";
  std::fputs(r.c_str(), out_);
}

void ReportWriter::end(const CheckCounts& counts, const BudgetVerdict& budget, const OriginalTotals& original,
                       const std::vector<LineRecord>& lines) {
  const bool sizes = options_.sizes && !options_.quiet;
  if (!json_) {
    if (sizes) {
      for (const LineRecord& record : lines) {
        if (record.entry == kNoEntry) continue;
        std::fprintf(out_, "%s:%llu: entry %s: %s\n", name_.c_str(), static_cast<unsigned long long>(record.editor_line),
                     entry_name(record.entry).c_str(), bytes_text(record.size).c_str());
      }
    }
    if (original.compared && !options_.quiet)
      std::fprintf(out_, "%s: against %s (%llu entries, %llu bytes): packed %s, condensed %s, %llu entries grew\n",
                   name_.c_str(), options_.original_name.c_str(), static_cast<unsigned long long>(original.entries),
                   static_cast<unsigned long long>(original.bytes), signed_change(counts.packed, original.bytes).c_str(),
                   signed_change(counts.condensed, original.bytes).c_str(),
                   static_cast<unsigned long long>(original.grew));
    std::fprintf(out_, "%s: %llu entries, %llu bytes packed, %llu bytes condensed, %llu errors, %llu warnings\n",
                 name_.c_str(), static_cast<unsigned long long>(counts.entries),
                 static_cast<unsigned long long>(counts.packed), static_cast<unsigned long long>(counts.condensed),
                 static_cast<unsigned long long>(counts.errors), static_cast<unsigned long long>(counts.warnings));
    return;
  }
  auto number = [](uint64_t n) { return std::to_string(n); };
  std::string e = "],\"invocations\":[{\"executionSuccessful\":true}],\"properties\":{\"script\":" + json_string(name_);
  e += ",\"fileKind\":\"" + std::string(file_kind_name(kind_)) + "\",\"byteOrderMark\":" + (mark_taken_ ? "true" : "false") +
       ",\"packs\":" + (packs_ ? "true" : "false");
  e += ",\"entries\":" + number(counts.entries) + ",\"packedBytes\":" + number(counts.packed) +
       ",\"condensedBytes\":" + number(counts.condensed) + ",\"errors\":" + number(counts.errors) +
       ",\"warnings\":" + number(counts.warnings);
  if (options_.has_budget) {
    e += ",\"budget\":{\"bytes\":" + number(options_.budget) + ",\"of\":\"" +
         (options_.budget_condensed ? "condensed" : "packed") + "\",\"checked\":" + (budget.checked ? "true" : "false");
    if (budget.checked)
      e += ",\"usedBytes\":" + number(budget.used) + ",\"over\":" + (budget.used > options_.budget ? "true" : "false");
    e += "}";
  }
  if (original.compared)
    e += ",\"original\":{\"name\":" + json_string(options_.original_name) + ",\"entries\":" + number(original.entries) +
         ",\"bytes\":" + number(original.bytes) + ",\"entriesGrew\":" + number(original.grew) + "}";
  std::fputs(e.c_str(), out_);
  if (sizes) {
    std::fputs(",\"sizes\":[", out_);
    bool first = true;
    for (const LineRecord& record : lines) {
      if (record.entry == kNoEntry) continue;
      std::fprintf(out_, "%s{\"line\":%llu,\"entry\":\"%s\",\"bytes\":%llu}", first ? "" : ",",
                   static_cast<unsigned long long>(record.editor_line), entry_name(record.entry).c_str(),
                   static_cast<unsigned long long>(record.size));
      first = false;
    }
    std::fputs("]", out_);
  }
  std::fputs("}}", out_);
}

void ReportWriter::end_failed() {
  if (json_) std::fputs("],\"invocations\":[{\"executionSuccessful\":false}]}", out_);
}

// The state of one script's check, handed to the compile as its events.
struct Checker {
  const CheckOptions* options;
  const LanguageFile* languages[2];
  bool numbered = false;
  // The report, written as the check goes: the diagnostics of the line being
  // checked are held until its end, to be written in column order; those of
  // the whole script (a handful at most) come after the lines'.
  ReportWriter* report = nullptr;
  CheckCounts* counts = nullptr;
  BudgetVerdict budget;
  OriginalTotals original_totals;
  std::vector<Diagnostic> held;
  std::vector<Diagnostic> whole_script;
  std::vector<LineRecord> lines;
  std::vector<std::pair<CompileProblem, size_t>> problems;  // textpack's reports for the current line
  // Where the current line stands among the editor's lines (the reader's
  // count): a line that textpack cuts at 65,535 bytes goes on in the next
  // one it reads.
  uint64_t editor_line = 1;
  uint64_t column_base = 0;  // characters of the editor line before the current one
  // Within the current line.
  const ScriptLine* line = nullptr;
  size_t text_start = 0;
  uint64_t entry = kNoEntry;
  size_t cursor_byte = 0;       // the column of cursor_byte is known
  uint64_t cursor_characters = 0;
  size_t explained_until = 0;   // bytes that a diagnostic already covers
  bool line_is_cut = false;           // the reader cut the current line (ScriptReader::is_cut)
  bool cut_inside_character = false;  // the line before was cut inside a character, told there
  // The file is in another encoding, told once: what its reading finds
  // after that is the encoding's doing, and is not told.
  bool silenced = false;
  bool refused = false;  // no script at all (file_kind.h), told once: it is not read on
};

// Counts a diagnostic and holds it for the report; with -q a warning or a
// note is only counted, since the report will not show it.
void add_diagnostic(Checker* c, Diagnostic d) {
  if (c->silenced) return;
  if (d.severity == Severity::kError) c->counts->errors++;
  if (d.severity == Severity::kWarning) c->counts->warnings++;
  if (c->options->quiet && d.severity != Severity::kError) return;
  if (d.line == kWholeScript)
    c->whole_script.push_back(std::move(d));
  else if (c->line != nullptr)  // within a line
    c->held.push_back(std::move(d));
  else  // before the lines, or after them (found in the order of the entries)
    c->report->diagnostic(d);
}

// Writes the diagnostics held, in the order of their lines and columns.
void write_held(Checker* c, std::vector<Diagnostic>* held) {
  std::stable_sort(held->begin(), held->end(), [](const Diagnostic& a, const Diagnostic& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  for (const Diagnostic& d : *held) c->report->diagnostic(d);
  held->clear();
}

uint64_t column_of(Checker* c, size_t position) {
  if (position < c->cursor_byte) c->cursor_byte = c->cursor_characters = 0;
  for (; c->cursor_byte < position; c->cursor_byte++)
    c->cursor_characters += !is_continuation(c->line->data[c->cursor_byte]);
  return c->column_base + c->cursor_characters + 1;
}

// Adds a diagnostic at byte `position` of the current line, led by its entry.
void report_at(Checker* c, size_t position, Severity severity, const std::string& text) {
  add_diagnostic(c, {c->editor_line, column_of(c, position), severity, text, c->entry});
}

void report_script(Checker* c, Severity severity, const std::string& text) {
  add_diagnostic(c, {kWholeScript, 0, severity, text});
}

// Marks bytes up to the end of the UTF-8 character that `from` lies in as
// explained, so that the pieces textpack cuts out of it are not reported again.
void explain_through(Checker* c, size_t from) {
  const ScriptLine& line = *c->line;
  while (from < line.text_end && is_continuation(line.data[from])) from++;
  c->explained_until = std::max(c->explained_until, from);
}

const char* set_name(bool large) { return large ? "large" : "base"; }

// A character that textpack did not find in the selected set: said in a
// translator's terms, with what to do.
void report_unknown_character(Checker* c, size_t at, size_t size, bool large) {
  const unsigned char* key = c->line->data + at;
  const std::string character(reinterpret_cast<const char*>(key), size);
  const uint32_t code_point = code_point_of(key, size);
  const LanguageFile& other = *c->languages[!large];
  uint32_t number;
  std::string text;
  if (find_glyph(key, size, other, &number))
    text = format("'%s' (U+%04X) is in the %s language file \"%s\", not in the %s one that this part of the "
                  "text uses: write %s before it",
                  character.c_str(), code_point, set_name(!large), other.path.c_str(), set_name(large),
                  large ? "\\s" : "\\l");
  else
    text = format("the game cannot show '%s' (U+%04X): neither \"%s\" nor \"%s\" lists it, so textpack "
                  "leaves it out; add it to one of them on a line of its own (and its glyph to the game's "
                  "font), or write another letter",
                  character.c_str(), code_point, c->languages[0]->path.c_str(), c->languages[1]->path.c_str());
  report_at(c, at, Severity::kError, text);
}

// True for a character piece that is a valid UTF-8 character, whole in the
// text: the pieces that stand for glyphs.
inline bool is_valid_character(const ScriptPiece& piece, const unsigned char* b, size_t at, size_t end) {
  return piece.size != kThreeByteReading || (end - at >= kThreeByteReading && is_three_byte_character(b + at));
}

// The character piece that textpack reads at `at`.
// Out of line: rare, and it keeps the walk over the text small.
[[gnu::noinline]] void check_character(Checker* c, const ScriptPiece& piece, size_t at, bool large, bool unknown) {
  if (at < c->explained_until) return;
  const ScriptLine& line = *c->line;
  const unsigned char* b = line.data;
  const size_t end = line.text_end;
  const unsigned char lead = b[at];
  if (c->line_is_cut && at + sequence_length(lead) > line.length && end == line.length) {
    // The cut falls inside this character: one error here, none for what
    // the rest of the line, read on its own, misreads.
    explain_through(c, at + kThreeByteReading);
    c->cut_inside_character = true;
    report_at(c, at, Severity::kError,
              "the line is longer than " + line_max_text() +
                  " bytes and textpack cuts it inside this character: the entry ends with the character's "
                  "first bytes, and the rest of the line is read as a line of its own, its characters misread");
    return;
  }
  if (is_valid_character(piece, b, at, end)) {
    if (unknown) report_unknown_character(c, at, piece.size, large);
    return;
  }
  explain_through(c, at + kThreeByteReading);
  report_at(c, at, Severity::kError,
            format("invalid UTF-8: the byte 0x%02X begins no character, and textpack loses it and "
                   "the two bytes after it", lead));
}

// Out of line: rare, and it keeps the walk over the text small.
[[gnu::noinline]] void check_bad_escape(Checker* c, size_t at) {
  const ScriptLine& line = *c->line;
  const unsigned char* b = line.data;
  if (at + 1 >= line.text_end || (b[at + 1] < 0x20 && at + 1 >= content_end(b, line.length))) {
    report_at(c, at, Severity::kError, "a backslash at the end of the text writes nothing; write \\\\ for a backslash");
    return;
  }
  if (b[at + 1] < 0x20) {  // the escape takes it, and the text goes on
    const std::string what = b[at + 1] == '\t'   ? std::string("tab")
                             : b[at + 1] == '\r' ? std::string("carriage return")
                                                 : format("control byte 0x%02X", b[at + 1]);
    report_at(c, at, Severity::kError,
              "a backslash before a " + what + ": textpack takes the " + what +
                  " for the escape's letter, writes nothing for the two, and goes on with the text after "
                  "them; write \\\\ for a backslash");
    return;
  }
  size_t letter_end = at + 2;
  while (letter_end < line.text_end && is_continuation(b[letter_end])) letter_end++;
  std::string letter(reinterpret_cast<const char*>(b + at + 1), letter_end - at - 1);
  explain_through(c, at + kEscapeSize);
  report_at(c, at, Severity::kError,
            format("unknown escape '\\%s': textpack writes nothing for it; write \\\\ for a backslash",
                   letter.c_str()));
}

// Out of line: rare, and it keeps the walk over the text small.
[[gnu::noinline]] void check_hex_escape(Checker* c, size_t at, uint16_t value) {
  const ScriptLine& line = *c->line;
  const unsigned char* digits = line.data + at + kEscapeSize;
  size_t first = at + kEscapeSize;
  size_t available = first >= line.text_end ? 0 : std::min(kHexDigits, line.text_end - first);
  bool all_digits = available == kHexDigits;
  for (size_t i = 0; i < available; i++)
    all_digits = all_digits && hex_digit_value(digits[i]) >= 0;
  explain_through(c, at + kHexEscapeSize);
  if (!all_digits) {
    report_at(c, at, Severity::kError,
              format("\\h takes four hexadecimal digits, but here it reads \"%s\": textpack writes "
                     "the bytes %02X %02X",
                     shown_bytes(digits, available).c_str(), value >> 8, value & 0xFF));
    return;
  }
  const unsigned high = value >> 8, low = value & 0xFF;
  if (high >= kFirstGlyphByte && low == 0) {
    report_at(c, at, Severity::kError,
              format("\\h%.4s begins a two-byte code with 0x%02X, and readers take the 0x00 after it for "
                     "the code's second byte: the entry runs on into the next one",
                     reinterpret_cast<const char*>(digits), high));
  } else if (high != 0 && high < kFirstGlyphByte && low >= kFirstGlyphByte) {
    report_at(c, at, Severity::kError,
              format("\\h%.4s ends in 0x%02X, which begins a two-byte code: readers take the byte after "
                     "it with it, the next character or the entry's end",
                     reinterpret_cast<const char*>(digits), low));
  } else if (high == 0 || low == 0) {
    report_at(c, at, Severity::kWarning,
              format("\\h%.4s writes a 0x00 byte: every reader ends the entry there",
                     reinterpret_cast<const char*>(digits)));
  }
}

bool reported_unknown(Checker* c, size_t at, size_t* next) {
  while (*next < c->problems.size() && c->problems[*next].second < at) ++*next;
  return *next < c->problems.size() && c->problems[*next].second == at &&
         c->problems[*next].first == CompileProblem::kUnknownCharacter;
}

// Walks the text as textpack translates it. Returns where the text ended.
size_t check_text(Checker* c, size_t start) {
  const ScriptLine& line = *c->line;
  const uint64_t max_columns = c->options->max_columns;
  bool large = false;
  uint64_t shown = 0, overflow_column = 0;  // of the displayed line
  uint64_t lines = 1;  // displayed lines of the entry
  auto display = [&](size_t at) {
    if (++shown == max_columns + 1 && max_columns > 0) overflow_column = column_of(c, at);
  };
  auto end_displayed_line = [&]() {
    if (overflow_column > 0) {
      add_diagnostic(c, {c->editor_line, overflow_column, Severity::kWarning,
                         format("a displayed line of %llu characters, over the %llu of --max-columns",
                                static_cast<unsigned long long>(shown), static_cast<unsigned long long>(max_columns)),
                         c->entry});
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
      case PieceKind::kLineBreak: end_displayed_line(); lines++; return;
      case PieceKind::kLargeSet: large = true; return;
      case PieceKind::kBaseSet: large = false; return;
      case PieceKind::kHexBytes: check_hex_escape(c, at, piece.value); break;
      case PieceKind::kBadEscape: check_bad_escape(c, at); return;
      case PieceKind::kCharacter:
        // Most characters are whole valid ones that textpack found;
        // the rest are looked at closely.
        if (at < c->explained_until || !is_valid_character(piece, b, at, end) ||
            (next_problem < c->problems.size() && reported_unknown(c, at, &next_problem)))
          check_character(c, piece, at, large, reported_unknown(c, at, &next_problem));
        break;
    }
    if (max_columns > 0 && shows_a_character(piece.kind)) display(at);
  });
  end_displayed_line();
  if (c->options->max_lines > 0 && lines > c->options->max_lines)
    report_at(c, start, Severity::kWarning,
              format("%llu displayed lines, over the %llu of --max-lines", static_cast<unsigned long long>(lines),
                     static_cast<unsigned long long>(c->options->max_lines)));
  return stop;
}

// What the reading of the line makes of it where that differs from what
// the line shows.
void report_line_event(Checker* c, LineEvent event, size_t at) {
  const ScriptLine& line = *c->line;
  const unsigned char* b = line.data;
  switch (event) {
    case LineEvent::kContinuesCutLine:
      report_at(c, at, Severity::kError,
                "the line is longer than " + line_max_text() +
                    " bytes: textpack ends its entry before this character and reads the rest as a line of its own");
      break;
    case LineEvent::kNoLineNumber:
      report_at(c, at, Severity::kError, "no line number: textpack reads 0 here, so this line replaces entry 0000");
      break;
    case LineEvent::kLineNumberOutOfRange: {
      size_t field = std::min<size_t>(c->text_start, 24);
      while (field > 0 && b[field - 1] < 0x20) field--;
      report_at(c, at, Severity::kError,
                format("line number %s is outside 0 to %s: no offset table can hold it, so textpack writes no file",
                       shown_bytes(b, field).c_str(), largest_line_number_text().c_str()));
      break;
    }
    case LineEvent::kFieldEndBeforeNumber:
      report_at(c, at, Severity::kError,
                "the line starts with a tab: textpack reads the line number after it, and the entry's "
                "text is everything after the tab, the number included");
      break;
    case LineEvent::kNoTabAfterNumber:
      report_at(c, at, Severity::kError,
                "no tab after the line number (spaces in its place?): textpack takes the whole line for "
                "its number field, so the entry is empty");
      break;
    case LineEvent::kTextBeforeFieldEnd:
      report_at(c, at, Severity::kError,
                format("\"%s\" between the line number and the tab is lost: the entry's text is only what "
                       "follows the tab",
                       shown_bytes(b + at, c->text_start - 1 - at).c_str()));
      break;
    case LineEvent::kTextEndsAtControlByte: {
      std::string what = b[at] == '\t'   ? std::string("a tab")
                         : b[at] == '\r' ? std::string("a carriage return")
                                         : format("the control byte 0x%02X", b[at]);
      report_at(c, at, Severity::kError, what + " ends the text here: textpack drops the rest of the line");
      break;
    }
    case LineEvent::kTextEndsAtZeroByte:
      report_at(c, at, Severity::kError, "a 0x00 byte ends the text here: textpack drops the rest of the line");
      break;
  }
}

void on_problem(void* context, CompileProblem problem, const ScriptLine&, size_t position) {
  static_cast<Checker*>(context)->problems.push_back({problem, position});
}

// The letters of the escapes that need no closer look: all but \h.
bool is_plain_escape(unsigned char letter) {
  switch (letter | 0x20) {
    case kLineBreakLetter: case kLargeSetLetter: case kBaseSetLetter: case kBaseSetLetterToo: return true;
    default: return letter == kBackslashLetter;
  }
}

// True when the text has nothing to report: printable ASCII, the escapes
// that need no look, and whole valid characters, up to the line end.
// Most lines of a script are such lines, and are passed over at once.
bool is_plain_text(const Checker& c, const ScriptLine& line, size_t start) {
  if (c.options->max_columns > 0 || c.options->max_lines > 0 || !c.problems.empty() || line.text_end != line.length) return false;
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

void on_line(void* context, const ScriptReader& script, size_t text_stop, uint64_t, uint64_t size) {
  Checker* c = static_cast<Checker*>(context);
  const ScriptLine& line = script.line();
  c->line = &line;
  c->text_start = script.parts().text_start;
  c->cursor_byte = c->cursor_characters = 0;
  c->explained_until = 0;
  c->editor_line = script.editor_line();
  if (!script.continues_cut_line()) c->column_base = 0;
  c->entry = script.entry();
  c->line_is_cut = script.is_cut();
  c->lines.push_back({c->entry, c->editor_line, c->column_base + 1, size});
  // The text's end is told after what the text holds before it.
  LineEvent text_end = LineEvent::kContinuesCutLine;
  size_t text_end_at = SIZE_MAX;
  const bool after_cut_character = c->cut_inside_character;
  c->cut_inside_character = false;
  if (after_cut_character) c->explained_until = line.text_end;  // told at the cut
  script.visit_events(text_stop, [&](LineEvent event, size_t at) {
    if (event == LineEvent::kContinuesCutLine && after_cut_character) return;
    if (event == LineEvent::kTextEndsAtControlByte || event == LineEvent::kTextEndsAtZeroByte) {
      text_end = event;
      text_end_at = at;
    } else {
      report_line_event(c, event, at);
    }
  });
  if (!is_plain_text(*c, line, c->text_start)) check_text(c, c->text_start);
  if (text_end_at != SIZE_MAX) report_line_event(c, text_end, text_end_at);
  c->problems.clear();
  write_held(c, &c->held);
  // Where the line goes on in the next one that textpack reads, its columns do.
  if (line.data[line.length - 1] != '\n') c->column_base = column_of(c, line.length) - 1;
}

// The lines in the order of their entries, lines of one entry in line order.
std::vector<size_t> lines_by_entry(const Checker& c) {
  std::vector<size_t> order(c.lines.size());
  bool sorted = true;
  for (size_t i = 0; i < order.size(); i++) {
    order[i] = i;
    sorted = sorted && (i == 0 || c.lines[i - 1].entry <= c.lines[i].entry);
  }
  if (!sorted)  // a script in entry order, as textdump writes it, needs no sort
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return c.lines[a].entry < c.lines[b].entry; });
  return order;
}

// "entry 0005" or "entries 0005 to 0006", and the pronoun for them.
std::string entries_text(uint64_t first, uint64_t last, const char** them) {
  *them = first == last ? "it" : "them";
  if (first == last) return "entry " + entry_name(first);
  return "entries " + entry_name(first) + " to " + entry_name(last);
}

// The entries below the highest line number that no line fills: slots that
// stay 0, so that the game shows nothing there. Each run of them is told at
// the first line of the entry after it, which a deleted line or two joined
// ones leave there. Entry 0 is told on its own (check_entries).
void check_gaps(Checker* c, const std::vector<size_t>& order) {
  uint64_t next = 1;  // the lowest entry from 1 on that no line before has filled
  for (size_t k = 0; k < order.size(); k++) {
    const LineRecord& record = c->lines[order[k]];
    if (record.entry == kNoEntry) break;  // the last in the order
    if (record.entry > next) {
      const char* them;
      const std::string entries = entries_text(next, record.entry - 1, &them);
      add_diagnostic(c, {record.editor_line, record.column, Severity::kWarning,
                         format("%s: no line fills %s, so %s empty in the game; was a line deleted, or "
                                "joined to the one before?",
                                entries.c_str(), them, them[0] == 'i' ? "it will be" : "they will be")});
    }
    next = std::max(next, record.entry + 1);
  }
}

// Two lines that fill the same entry, an entry 0 whose string does not
// come first, as readers need it to, and entries that no line fills.
void check_entries(Checker* c) {
  if (!c->numbered || c->lines.empty()) return;
  std::vector<size_t> order = lines_by_entry(*c);
  check_gaps(c, order);
  for (size_t k = 1; k < order.size(); k++) {
    const LineRecord& earlier = c->lines[order[k - 1]];
    const LineRecord& later = c->lines[order[k]];
    if (later.entry != earlier.entry || later.entry == kNoEntry) continue;
    add_diagnostic(c, 
        {later.editor_line, later.column, Severity::kError,
         format("also on line %llu: this line replaces it, and the earlier string still takes %s",
                static_cast<unsigned long long>(earlier.editor_line), bytes_text(earlier.size).c_str()),
         later.entry});
  }
  size_t last_zero = SIZE_MAX;
  for (size_t i = 0; i < c->lines.size(); i++)
    if (c->lines[i].entry == 0) last_zero = i;
  if (last_zero == SIZE_MAX) {
    report_script(c, Severity::kError, "no line fills entry 0000: its slot stays 0, and every reader sees no entries");
  } else if (last_zero != 0) {
    uint64_t count = 0;
    for (const LineRecord& record : c->lines)
      if (record.entry != kNoEntry) count = std::max(count, record.entry);
    uint64_t offset = table_bytes(static_cast<uint32_t>(count));
    for (size_t i = 0; i < last_zero; i++) offset += c->lines[i].size;
    if (offset / kSlotSize == count + 1) return;  // close enough behind the table
    add_diagnostic(c, 
        {c->lines[last_zero].editor_line, c->lines[last_zero].column, Severity::kError,
         format("its string does not come first: readers take the entry count from its "
                "offset and see %llu entries instead of %llu",
                static_cast<unsigned long long>(offset / kSlotSize),
                static_cast<unsigned long long>(count + 1)),
         0});
  }
}

// The size of the entry `entry` in a text binary: its string and terminator,
// or 0 for a slot of 0 or one outside the file.
uint64_t original_size(ByteReader* binary, uint64_t entry) {
  unsigned char slot[kSlotSize];
  if (binary->read_at(entry * kSlotSize, slot, kSlotSize) != kSlotSize) return 0;
  uint32_t offset = load_be32(slot);
  if (offset == 0) return 0;
  binary->seek(offset);
  uint64_t size = 0;
  for (int b; (b = binary->get()) != EOF;) {
    size++;
    if (b == 0) break;
  }
  return size;
}

// The entries after the last that a line fills, `first` on, that have text
// in the original: the game will show nothing there. One warning, for the
// first of them to the last (entries empty in the original may lie between).
void check_lost_tail(Checker* c, ByteReader* binary, uint64_t original_entries, uint64_t first) {
  const int64_t size = size_of(c->options->original);
  const uint64_t slots = size > 0 ? static_cast<uint64_t>(size) / kSlotSize : 0;  // a table past the file holds none
  const uint64_t end = std::min(original_entries, slots);
  uint64_t first_lost = kNoEntry, last_lost = kNoEntry;
  for (uint64_t entry = first; entry < end; entry++) {
    if (original_size(binary, entry) <= 1) continue;  // no more than its terminator
    if (first_lost == kNoEntry) first_lost = entry;
    last_lost = entry;
  }
  if (first_lost == kNoEntry) return;
  const char* them;
  const std::string entries = entries_text(first_lost, last_lost, &them);
  report_script(c, Severity::kWarning,
                format("%s: no line of the script fills %s, and the original has text there, so the game will "
                       "show nothing for %s; was a line deleted?",
                       entries.c_str(), them, them));
}

// Notes each entry that grew against the original and sets *totals to the
// totals line. Returns false, errno set, when the original cannot be read.
bool compare_with_original(Checker* c) {
  ByteReader binary(c->options->original);
  unsigned char first[kSlotSize];
  uint64_t original_entries = 0;
  if (binary.read_at(0, first, kSlotSize) == kSlotSize) original_entries = entry_count(first);
  // The lines whose strings textpack keeps, in the script's order.
  std::vector<uint64_t> entries(c->lines.size());
  for (size_t i = 0; i < entries.size(); i++) entries[i] = c->lines[i].entry;
  const std::vector<size_t> last = last_lines_of_entries(entries);
  std::vector<size_t> kept;
  uint64_t past_last_entry = 0;
  for (size_t i = 0; i < entries.size(); i++) {
    if (entries[i] == kNoEntry || (!last.empty() && last[i] != i)) continue;
    kept.push_back(i);
    past_last_entry = std::max(past_last_entry, entries[i] + 1);
  }
  check_lost_tail(c, &binary, original_entries, past_last_entry);
  uint64_t grew = 0;
  for (size_t k : kept) {
    const LineRecord& record = c->lines[k];
    uint64_t before = record.entry < original_entries ? original_size(&binary, record.entry) : 0;
    if (record.size <= before) continue;
    grew++;
    add_diagnostic(c, 
        {record.editor_line, record.column, Severity::kNote,
         format("takes %s, %llu more than in the original", bytes_text(record.size).c_str(),
                static_cast<unsigned long long>(record.size - before)),
         record.entry});
  }
  if (binary.failed()) {
    errno = binary.error();
    return false;
  }
  int64_t size = size_of(c->options->original);
  if (size < 0) return false;
  c->original_totals = {true, original_entries, static_cast<uint64_t>(size), grew};
  return true;
}

// The byte order mark and the tab test, as textpack makes them. Returns the
// position where the first line begins; sets *read_failed when the script's
// first bytes cannot be read.
uint64_t check_start(Checker* c, std::FILE* script, bool* read_failed, ScriptEncoding* encoding) {
  ScriptStart start;
  EncodingVerdict verdict;
  FileVerdict kind;
  *read_failed = !read_script_start(script, &start) || !read_encoding(script, &verdict) ||
                 !read_file_verdict(script, &kind);
  if (*read_failed) return 0;
  c->report->set_start(kind.kind, start.mark_taken);
  if (const std::string why = not_a_script(kind); !why.empty()) {  // textpack refuses it
    add_diagnostic(c, {1, 1, Severity::kError, why});
    c->silenced = c->refused = true;
    return 0;
  }
  *encoding = verdict.encoding;
  if (*encoding != ScriptEncoding::kUtf8) {
    add_diagnostic(c, {1, 1, Severity::kError, encoding_problem(verdict)});
    c->silenced = true;
  }
  c->numbered = has_line_numbers(start, c->options->in_series);
  if (c->options->in_series && c->numbered)
    report_script(c, Severity::kWarning,
                  format("a tab among the first %u bytes: textpack reads line numbers even with N",
                         static_cast<unsigned>(kTabTestBytes)));
  if (!start.mark_taken) {
    add_diagnostic(c, {1, 1, Severity::kWarning,
                              "no byte order mark: textpack asks before it compiles this script, "
                              "and ends unless answered Y (or given Q)"});
    return 0;
  }
  if (!start.mark_whole)
    add_diagnostic(c, {1, 1, Severity::kWarning,
                              "the first byte is 0xEF, so textpack takes three bytes for a byte "
                              "order mark, but they are not one: what they hold is lost"});
  return start.first_line;
}


// The script compiled as textpack compiles it, into a temporary file.
struct PackedScript {
  std::FILE* file = nullptr;
  uint32_t count = 0;        // the entry count
  bool refused = false;      // textpack writes no file for the script
  bool built = false;        // the packed file was built: a table of at most kLargestBuiltTable
  uint64_t table_size = 0;   // of the table that textpack writes
  uint64_t strings = 0;      // bytes of the strings after the table
};

// Compiles the script from `read_position` into packed->file, the
// compiler's events going to the checker. On any result but kChecked the
// file is closed and errno tells why.
CheckResult compile_into_temp_file(Checker* c, std::FILE* script, uint64_t read_position,
                                   const LanguagePair& languages, PackedScript* packed) {
  ByteReader reader(script);
  uint64_t bad_line = 0;
  packed->refused =
      count_entries(&reader, read_position, c->numbered, &packed->count, &bad_line) != CountResult::kCounted;
  packed->table_size = table_bytes(packed->count);
  // A script that textpack refuses, or one with a huge table, is translated
  // for its problems only.
  packed->built = !packed->refused && packed->table_size <= kLargestBuiltTable;
  const uint32_t built_count = packed->built ? packed->count : 0;
  if (reader.failed()) {
    errno = reader.error();
    return CheckResult::kScriptUnreadable;
  }
  packed->file = create_temp_file();
  if (packed->file == nullptr) return CheckResult::kNoTempFile;
  bool written;
  {
    Sink sink(packed->file);
    const CompileEvents events{c, on_problem, on_line};
    written = write_empty_table(built_count, &sink) &&
              translate_lines(&reader, read_position,
                              {&sink, built_count, c->numbered, {&languages.base, &languages.large}, &events}) !=
                  TranslateResult::kWriteFailed &&
              sink.flush();
    packed->strings = sink.length() - table_bytes(built_count);
  }
  if (!reader.failed() && written) return CheckResult::kChecked;
  int error = reader.failed() ? reader.error() : errno;
  std::fclose(packed->file);
  errno = error;
  return reader.failed() ? CheckResult::kScriptUnreadable : CheckResult::kNoTempFile;
}

// The sizes of what textpack and shrinkwell write, and closes the packed
// file. Where the condenser cannot run (no memory, a failed read of the
// packed file), no size is given: kNoCondensedSize, errno telling why.
CheckResult measure(PackedScript* packed, CheckCounts* counts) {
  counts->entries = packed->refused ? 0 : uint64_t{packed->count} + 1;
  counts->packed = packed->refused ? 0 : packed->table_size + packed->strings;
  counts->condensed = counts->packed;  // shrinkwell leaves no output: the packed file stays
  uint64_t size;
  CondenseResult condensed = CondenseResult::kNothingShared;
  if (packed->built && counts->packed <= kLargestOffset + 1) condensed = condensed_size(packed->file, 0, &size);
  int error = condensed == CondenseResult::kReadFailed ? errno : ENOMEM;
  std::fclose(packed->file);
  switch (condensed) {
    case CondenseResult::kCondensed: counts->condensed = size; break;
    case CondenseResult::kNoMemory:
    case CondenseResult::kNoRecords:
    case CondenseResult::kReadFailed: errno = error; return CheckResult::kNoCondensedSize;
    default: break;
  }
  return CheckResult::kChecked;
}

// The problems of the whole script's sizes: its table, 4 GiB, the budget.
void check_sizes(Checker* c, const PackedScript& packed, const CheckCounts& counts) {
  const CheckOptions& options = *c->options;
  if (packed.refused && !c->numbered)
    report_script(c, Severity::kError, "more lines than an offset table can hold: textpack writes no file");
  if (!packed.refused && !packed.built)
    report_script(c, Severity::kWarning,
                  format("the offset table takes %llu bytes: textcheck builds none over 64 MiB, so "
                         "the condensed size given is the packed one",
                         static_cast<unsigned long long>(packed.table_size)));
  if (counts.packed > kLargestOffset + 1)
    report_script(c, Severity::kError, "the packed file would pass 4 GiB, beyond what 32-bit offsets reach");
  if (!options.has_budget) return;
  if (options.budget_condensed && !packed.built && !packed.refused) {
    report_script(c, Severity::kWarning,
                  "the budget for the condensed size is not checked: textcheck cannot tell that size "
                  "for so large a table");
    return;
  }
  uint64_t used = options.budget_condensed ? counts.condensed : counts.packed;
  c->budget = {true, options.budget_condensed, used};
  if (used > options.budget)
    report_script(c, Severity::kError,
                  format("%s %s, %llu over the budget of %llu", bytes_text(used).c_str(),
                         options.budget_condensed ? "condensed" : "packed",
                         static_cast<unsigned long long>(used - options.budget),
                         static_cast<unsigned long long>(options.budget)));
}

// The end of the report: the diagnostics of the whole script, then the
// sizes, the totals against the original and the summary.
void write_report(Checker* c, CheckCounts* counts) {
  write_held(c, &c->whole_script);
  c->report->end(*counts, c->budget, c->original_totals, c->lines);
}

// The check of one script, its report written as it goes.
CheckResult check_into_report(Checker* c, std::FILE* script, const LanguagePair& languages, CheckCounts* counts) {
  bool start_failed = false;
  ScriptEncoding encoding = ScriptEncoding::kUtf8;
  const uint64_t read_position = check_start(c, script, &start_failed, &encoding);
  if (start_failed) return CheckResult::kScriptUnreadable;
  if (c->refused || is_unreadable_encoding(encoding)) {  // textpack refuses it and writes no file
    counts->entries = counts->packed = counts->condensed = 0;
    c->report->set_no_file();
    write_report(c, counts);
    return CheckResult::kChecked;
  }
  PackedScript packed;
  if (CheckResult compiled = compile_into_temp_file(c, script, read_position, languages, &packed);
      compiled != CheckResult::kChecked)
    return compiled;
  c->line = nullptr;  // the lines are done
  check_entries(c);
  if (CheckResult measured = measure(&packed, counts); measured != CheckResult::kChecked) return measured;
  check_sizes(c, packed, *counts);
  if (packed.refused || counts->packed > kLargestOffset + 1) c->report->set_no_file();  // textpack stops
  if (c->options->original != nullptr && !compare_with_original(c)) return CheckResult::kOriginalUnreadable;
  write_report(c, counts);
  return CheckResult::kChecked;
}

}  // namespace

CheckResult check_script(std::FILE* script, const std::string& name, const CheckOptions& options,
                         const LanguagePair& languages, std::FILE* out, CheckCounts* counts) {
  Checker c;
  c.options = &options;
  c.languages[0] = &languages.base;
  c.languages[1] = &languages.large;
  ReportWriter report(out, name, options);
  c.report = &report;
  c.counts = counts;
  report.begin();
  const CheckResult result = check_into_report(&c, script, languages, counts);
  if (result != CheckResult::kChecked) report.end_failed();
  return result;
}

void begin_json_report(std::FILE* out) {
  std::fputs("{\"version\":\"2.1.0\",\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"runs\":[", out);
}

void write_json_run_separator(std::FILE* out) { std::fputc(',', out); }

void end_json_report(std::FILE* out) { std::fputs("]}\n", out); }

void write_json_unusable_file(std::FILE* out, const std::string& name, const std::string& message, const char* kind) {
  std::string run = tool_object() + "\"invocations\":[{\"executionSuccessful\":false,\"toolExecutionNotifications\":[{" +
                    "\"level\":\"error\",\"message\":{\"text\":" + json_string(message) +
                    "},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":" +
                    json_string(uri_reference(name)) + "}}}]";
  if (kind != nullptr) run += std::string(",\"properties\":{\"fileKind\":\"") + kind + "\"}";
  run += "}]}]}";
  std::fputs(run.c_str(), out);
}
