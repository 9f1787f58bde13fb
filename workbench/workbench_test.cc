#include "workbench.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check.h"
#include "dump.h"
#include "languages.h"
#include "support.h"
#include "textwrap.h"

namespace {

const std::string kA = "\xE3\x81\x82";      // base glyph 0: 80 80
const std::string kI = "\xE3\x81\x84";      // base glyph 1: 80 81
const std::string kSword = "\xE5\x89\xA3";  // large glyph 0: C0 80
const std::string kCat = "\xE7\x8C\xAB";    // in neither file

struct Languages : TestLanguages {
  Languages() : TestLanguages(language_file({kA, kI}), language_file({kSword})) {
    base.path = "japanese.txt";
    large.path = "japaneselarge.txt";
  }
};

// The script line of entry `number` holding `text`, as textdump writes it.
std::string line_of(uint32_t number, const std::string& text, bool in_series) {
  char field[kLineNumberFieldMax];
  return (in_series ? "" : std::string(field, format_line_number(number, field))) + text + "\r\n";
}

// textcheck's report on a script of that one line, without its summary.
std::string textcheck_report(const std::string& script, const CheckOptions& options, const LanguagePair& languages) {
  std::FILE* file = file_holding(script);
  std::FILE* out = create_temp_file();
  CheckCounts counts;
  EXPECT_EQ(check_script(file, "s.txt", options, languages, out, &counts), CheckResult::kChecked);
  std::string report = stream_bytes(out);
  std::fclose(out);
  std::fclose(file);
  return report.substr(0, report.rfind("s.txt: ", report.size() - 2));
}

// The same from check_entry_line, in textcheck's form.
std::string workbench_report(const EntryCheck& check) {
  std::string report;
  for (const EntryDiagnostic& d : check.diagnostics)
    report += diagnostic_line("s.txt", 1, d.column, d.severity, entry_lead(d.entry) + d.text);
  return report;
}

// Where a diagnostic is, in its text, and what it says.
struct Marked {
  size_t start, end;
  std::string text;
};

}  // namespace

// Each line alone in a script: textcheck's report of it is what the
// workbench's check of the entry says, column for column.
TEST(WorkbenchCheck, SaysWhatTextcheckSaysOfTheLine) {
  Languages languages;
  const std::string long_text = std::string(kScriptLineMax - 5, 'a') + "0001\tthe rest";
  struct Case {
    const char* what;
    std::string text;
    LineCheckLimits limits;
    bool in_series;
    std::vector<Marked> marked;  // the diagnostics' places in the text
  } cases[] = {
      {"a clean line", "Hello " + kA + "\\n\\l" + kSword, {}, false, {}},
      {"a missing character", "ab" + kCat + "c", {}, false, {{2, 5, ""}}},
      {"a character of the large set without its set change", "x" + kSword, {}, false, {{1, 4, ""}}},
      {"a base character after the large set's change", "\\l" + kA, {}, false, {{2, 5, ""}}},
      {"an over-long displayed line", "abcdef\\nabc", {4, 0}, false, {{4, 6, ""}}},
      {"too many displayed lines", "a\\nb\\nc", {0, 2}, false, {{0, 7, ""}}},
      {"an unknown escape", "ab\\q" + kA, {}, false, {{2, 4, ""}}},
      {"a bad \\h code", "\\h12G4x", {}, false, {{0, 6, ""}}},
      {"a \\h code that a reader runs on from", "\\h8100", {}, false, {{0, 6, ""}}},
      {"a tab that ends the text", "ab\tcd", {}, false, {{2, 5, ""}}},
      {"several in one line, in column order", kCat + "\\q\\h0041" + kSword, {2, 0}, false,
       {{0, 3, ""}, {3, 5, ""}, {5, 11, ""}, {11, 14, ""}, {11, 14, ""}}},
      {"in series", "ab" + kCat, {}, true, {{2, 5, ""}}},
      {"a line of 65,535 bytes and more", long_text, {}, false, {{kScriptLineMax - 5, kScriptLineMax - 5, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckOptions options;
    options.max_columns = static_cast<uint32_t>(c.limits.max_columns);
    options.max_lines = static_cast<uint32_t>(c.limits.max_lines);
    options.in_series = c.in_series;
    const std::string expected = textcheck_report(kBom + line_of(0, c.text, c.in_series), options, languages);
    EntryCheck check;
    ASSERT_TRUE(check_entry_line(0, c.text, c.in_series, c.limits, languages, &check));
    EXPECT_EQ(workbench_report(check), expected);
    ASSERT_EQ(check.diagnostics.size(), c.marked.size());
    for (size_t i = 0; i < c.marked.size(); i++) {
      EXPECT_EQ(check.diagnostics[i].position, c.marked[i].start) << i;
      EXPECT_EQ(check.diagnostics[i].end, c.marked[i].end) << i;
    }
  }
}

// The bytes of the entry packed, as textcheck's --sizes tells them; a line
// number past four digits moves every column on.
TEST(WorkbenchCheck, TellsTheEntrysBytesAndCountsColumnsInTheWholeLine) {
  Languages languages;
  EntryCheck check;
  ASSERT_TRUE(check_entry_line(0x12345, "ab" + kA + "\\l" + kSword + kCat, false, {}, languages, &check));
  EXPECT_EQ(check.bytes, 2u + 2 + 2 + 1);
  ASSERT_EQ(check.diagnostics.size(), 1u);
  EXPECT_EQ(check.diagnostics[0].column, 6u + 6 + 1);  // "12345\t", "ab", a glyph, "\l", a glyph
  EXPECT_EQ(check.diagnostics[0].position, 2u + 3 + 2 + 3);
}

// A character that the text's end cuts is told where it begins, and what it
// is about ends with the text, not past it.
TEST(WorkbenchCheck, ACharacterCutByTheTextsEndEndsWithTheText) {
  Languages languages;
  EntryCheck check;
  const std::string text = "ab" + kA.substr(0, 2);
  ASSERT_TRUE(check_entry_line(0, text, false, {}, languages, &check));
  ASSERT_FALSE(check.diagnostics.empty());
  EXPECT_EQ(check.diagnostics[0].position, 2u);
  for (const EntryDiagnostic& d : check.diagnostics) EXPECT_LE(d.end, text.size()) << d.text;
}

namespace {

std::string dumped(const std::string& binary, uint8_t flags, const LanguagePair& languages) {
  std::FILE* input = file_holding(binary);
  std::FILE* output = create_temp_file();
  std::FILE* err = create_temp_file();
  {
    Sink sink(output);
    EXPECT_EQ(transcribe(input, &sink, languages, &flags, err), TranscribeResult::kWritten);
  }
  std::string script = stream_bytes(output);
  for (std::FILE* file : {input, output, err}) std::fclose(file);
  return script;
}

std::vector<EntryText> entries_of(const ScriptText& read, const std::string& script) {
  std::vector<EntryText> entries;
  for (const ScriptEntry& entry : read.entries)
    entries.push_back({entry.number, std::string_view(script).substr(entry.start, entry.end - entry.start)});
  return entries;
}

}  // namespace

// Scripts that textdump wrote, read and written again: the same bytes.
TEST(WorkbenchScript, WritesBackWhatTextdumpWrote) {
  Languages languages;
  const std::string glyphs = "\x80\x80\x80\x81";
  std::string many_glyphs;  // a line past 65,535 bytes, which the reader cuts
  for (int i = 0; i < 30000; i++) many_glyphs += i % 2 ? "\x80\x81" : "\xC0\x80";
  const std::vector<std::string> binaries = {
      text_binary({"Hello", "a\nb", "<0>", glyphs + "\xC0\x80" "x\\y", "tab\there", "\xC0\x80\xC0\x80\n"}),
      text_binary({"", "", ""}),
      text_binary({"short", many_glyphs, "after"}),
  };
  const uint8_t kNumbered = kDumpStartFlags | bit(DumpFlag::kQuiet);
  const uint8_t kInSeries = static_cast<uint8_t>(kNumbered & ~bit(DumpFlag::kLineNumbers));
  for (const std::string& binary : binaries) {
    for (uint8_t flags : {kNumbered, kInSeries}) {
      const bool in_series = flags == kInSeries;
      const std::string script = dumped(binary, flags, languages);
      ScriptText read;
      ASSERT_TRUE(read_script_text(script, in_series, &read));
      EXPECT_TRUE(read.mark);
      EXPECT_TRUE(read.problem.empty()) << read.problem;
      EXPECT_TRUE(write_script_text(entries_of(read, script), in_series) == script) << in_series << " " << binary.size();
    }
  }
}

// The entries as textpack takes them: the later line of a number, in
// number order, the text to the line's end; a line of no entry is counted.
TEST(WorkbenchScript, ReadsTheEntriesAsTextpackDoes) {
  const std::string script = kBom + "0002\ttwo\r\n0000\tzero\r\n0002\tTwo\tand more\r\n40000000\tnone\r\n0001\r\n";
  ScriptText read;
  ASSERT_TRUE(read_script_text(script, false, &read));
  std::vector<std::string> texts;
  for (const EntryText& entry : entries_of(read, script))
    texts.push_back(std::to_string(entry.number) + "=" + std::string(entry.text));
  EXPECT_EQ(texts, (std::vector<std::string>{"0=zero", "1=", "2=Two\tand more"}));
  EXPECT_EQ(read.lines, 5u);
  EXPECT_EQ(read.no_entry, 1u);
  // Written as textdump would write them, with the number it never wrote.
  EXPECT_EQ(write_script_text(entries_of(read, script), false),
            kBom + "0000\tzero\r\n0001\t\r\n0002\tTwo\tand more\r\n");
}

TEST(WorkbenchScript, TellsWhatTextpackRefusesOrCannotRead) {
  struct Case {
    const char* what;
    std::string bytes;
    bool in_series, packs, has_problem, numbered;
  } cases[] = {
      {"a script", kBom + "0000\tx\r\n", false, true, false, true},
      {"no line numbers, read in series", kBom + "one\r\ntwo\r\n", true, true, false, false},
      {"no line numbers, not read in series", kBom + "one\r\ntwo\r\n", false, true, true, true},
      {"UTF-16", std::string("\xFF\xFE" "0\0" "0\0\t\0x\0\r\0\n\0", 14), false, false, true, true},
      {"lines that end in CR alone", kBom + "0000\tx\r0001\ty\r0002\tz\r", false, false, true, true},
      {"a text binary", text_binary({"a", "b"}), false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptText read;
    ASSERT_TRUE(read_script_text(c.bytes, c.in_series, &read));
    EXPECT_EQ(read.packs, c.packs);
    EXPECT_EQ(!read.problem.empty(), c.has_problem) << read.problem;
    EXPECT_EQ(read.numbered, c.numbered);
    if (!c.packs) {
      EXPECT_TRUE(read.entries.empty());
    }
  }
}

TEST(WorkbenchText, PiecesAsTheReaderSplitsThem) {
  size_t rest;
  const std::string text = "a" + kA + "\\n\\L\\s\\h8140\\\\\\q\tdropped";
  std::vector<std::pair<PieceKind, std::string>> pieces;
  for (const TextPiece& piece : text_pieces(text, &rest))
    pieces.push_back({piece.kind, text.substr(piece.start, piece.end - piece.start)});
  const std::vector<std::pair<PieceKind, std::string>> expected = {
      {PieceKind::kByte, "a"},         {PieceKind::kCharacter, kA},   {PieceKind::kLineBreak, "\\n"},
      {PieceKind::kLargeSet, "\\L"},   {PieceKind::kBaseSet, "\\s"},  {PieceKind::kHexBytes, "\\h8140"},
      {PieceKind::kBackslash, "\\\\"}, {PieceKind::kBadEscape, "\\q"}, {PieceKind::kBadEscape, "\tdropped"},
  };
  EXPECT_EQ(pieces, expected);
  EXPECT_EQ(rest, text.find('\t'));
}

TEST(WorkbenchText, TypedTextBecomesTheTextThatPacksToIt) {
  EXPECT_EQ(text_of_plain("a\\b\nc" + kA), "a\\\\b\\nc" + kA);
  // Packed, it gives the typed bytes back: the escapes are the reader's.
  size_t rest;
  const std::string text = text_of_plain("x\\\n\\n");
  std::string packed;
  for (const TextPiece& piece : text_pieces(text, &rest))
    packed += piece.kind == PieceKind::kBackslash   ? "\\"
              : piece.kind == PieceKind::kLineBreak ? "\n"
                                                    : text.substr(piece.start, piece.end - piece.start);
  EXPECT_EQ(packed, "x\\\n\\n");
}

TEST(WorkbenchText, LaysTheTextOutAsTheTextBoxShowsIt) {
  const std::string text = "ab\\l" + kSword + "\\h8140\\\\\\q\\ncd\\ne\tgone";
  const TextLayout layout = lay_out_text(text, {4, 2});
  std::vector<std::string> lines;
  for (const ShownLine& line : layout.lines) {
    std::string cells;
    for (const ShownCell& cell : line.cells) {
      cells += '[';
      cells.append(text, cell.start, cell.end - cell.start);
      cells += ']';
    }
    lines.push_back(cells + (line.over ? " over" : ""));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"[a][b][" + kSword + "][\\h8140][\\\\] over", "[c][d]", "[e]"}));
  EXPECT_TRUE(layout.over_columns);
  EXPECT_TRUE(layout.over_lines);
  EXPECT_EQ(layout.end, text.find('\t'));
  EXPECT_FALSE(lay_out_text(text, {0, 0}).over_columns);
}

namespace {

// textwrap's output and warnings for a script.
struct Wrapped {
  std::string script, warnings;
};

Wrapped textwrap_of(const std::string& script, const WrapLimits& limits) {
  std::FILE* file = file_holding(script);
  std::FILE* err = create_temp_file();
  WrapScriptOptions options;
  options.limits = limits;
  options.script_name = "s.txt";
  Wrapped w;
  wrap_script(file, options, &w.script, err);
  w.warnings = stream_bytes(err);
  std::fclose(err);
  std::fclose(file);
  return w;
}

}  // namespace

// Each entry wrapped alone gives textwrap's line of it; its warnings are
// textwrap's, and where none tells a long word the wrapped text's layout
// has no line over the columns.
TEST(WorkbenchWrap, WrapsAsTextwrapDoes) {
  const std::vector<std::string> texts = {
      "short",
      "a few words that will not fit",
      "  indented words\\nand a line",
      "unbreakablewordthatislong and more",
      kA + kA + kA + kA + kA + kA + kA + kA + kA,
      "one two three four five six seven eight",
      "\\lwith a set change kept across breaks",
      std::string(kScriptLineMax, 'x'),
  };
  const WrapLimits limits = {8, 3};
  for (size_t i = 0; i < texts.size(); i++) {
    SCOPED_TRACE(i);
    const std::string line = line_of(static_cast<uint32_t>(i), texts[i], false);
    const Wrapped expected = textwrap_of(kBom + line, limits);
    EntryWrap wrap;
    ASSERT_TRUE(wrap_entry_text(static_cast<uint32_t>(i), texts[i], false, limits, &wrap));
    EXPECT_EQ(kBom + line_of(static_cast<uint32_t>(i), wrap.text, false), expected.script);
    EXPECT_EQ(wrap.changed, expected.script != kBom + line);
    std::string warnings;
    for (const EntryWrap::Problem& problem : wrap.problems)
      warnings += "entry " + entry_name(i) + ": " + problem.message + "\n";
    std::string told;  // textwrap's warnings without their file, line and column
    for (size_t at = 0; at < expected.warnings.size();) {
      const size_t end = expected.warnings.find('\n', at) + 1;
      const std::string warning = expected.warnings.substr(at, end - at);
      told += warning.substr(warning.find("entry "));
      at = end;
    }
    EXPECT_EQ(warnings, told);
    const bool long_word = told.find("a word longer") != std::string::npos;
    if (texts[i].size() < kScriptLineMax) {
      EXPECT_EQ(lay_out_text(wrap.text, limits).over_columns, long_word);
    }
  }
}
