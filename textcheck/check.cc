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
#include "line_check.h"
#include "platform.h"
#include "reader.h"
#include "script.h"
#include "sink.h"
#include "textbin.h"
#include "version.h"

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
  uint64_t after_table;  // where its string begins, counted from the offset table's end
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
  r += severity_name(d.severity);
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

// The state of one script's check, which hears the compile of it.
struct Checker : CompileObserver {
  Checker(const CheckOptions& check_options, const LanguagePair& languages)
      : options(&check_options),
        languages{&languages.base, &languages.large},
        line_checker(this->languages, {check_options.max_columns, check_options.max_lines}) {}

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
  LineChecker line_checker;           // what each line holds
  std::vector<LineDiagnostic> found;  // ... for the current line
  bool within_line = false;           // its diagnostics are being added
  // The file is in another encoding, told once: what its reading finds
  // after that is the encoding's doing, and is not told.
  bool silenced = false;
  bool refused = false;  // no script at all (file_kind.h), told once: it is not read on
  uint64_t table_end = 0;  // of the packed file that the check builds (none past 64 MiB)

  void problem(CompileProblem problem, const ScriptLine&, size_t position) override {
    line_checker.add_problem(problem, position);
  }
  void line_done(const ScriptReader& script, const TranslatedLine& done) override;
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
  else if (c->within_line)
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

void report_script(Checker* c, Severity severity, const std::string& text) {
  add_diagnostic(c, {kWholeScript, 0, severity, text});
}

void Checker::line_done(const ScriptReader& script, const TranslatedLine& done) {
  line_checker.check_line(script, done.text_stop, &found);
  const uint64_t entry = script.entry(), editor_line = script.editor_line();
  lines.push_back({entry, editor_line, line_checker.line_column(), done.offset - table_end, done.size});
  if (found.empty()) return;
  within_line = true;
  for (LineDiagnostic& d : found) add_diagnostic(this, {editor_line, d.column, d.severity, std::move(d.text), entry});
  within_line = false;
  found.clear();
  write_held(this, &held);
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
    const uint64_t offset = table_bytes(static_cast<uint32_t>(count)) + c->lines[last_zero].after_table;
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

// The entries after the last that a line fills, `first` on, that have text
// in the original: the game will show nothing there. One warning, for the
// first of them to the last (entries empty in the original may lie between).
void check_lost_tail(Checker* c, ByteReader* binary, uint64_t original_entries, uint64_t first) {
  const int64_t size = size_of(c->options->original);
  const uint64_t slots = size > 0 ? static_cast<uint64_t>(size) / kSlotSize : 0;  // a table past the file holds none
  const uint64_t end = std::min(original_entries, slots);
  uint64_t first_lost = kNoEntry, last_lost = kNoEntry;
  for (uint64_t entry = first; entry < end; entry++) {
    if (entry_string_size(binary, entry) <= 1) continue;  // no more than its terminator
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
    uint64_t before = record.entry < original_entries ? entry_string_size(&binary, record.entry) : 0;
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
    c->table_end = table_bytes(built_count);
    written = write_empty_table(built_count, &sink) &&
              translate_lines(&reader, read_position,
                              {&sink, built_count, c->numbered, {&languages.base, &languages.large}, c}) !=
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
  Checker c(options, languages);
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
