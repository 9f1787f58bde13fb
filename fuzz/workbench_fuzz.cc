// Fuzzes the page's workbench: an arbitrary script with arbitrary language
// files, read as the page opens it; its entries written back as textdump
// frames a script and read again give the same entries (and empty ones
// between them); and its first
// entries checked, laid out, split and wrapped as the page does at each
// keystroke, every position inside the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "languages.h"
#include "workbench.h"

namespace {

constexpr size_t kEntriesTried = 8;

std::vector<EntryText> entries_of(const ScriptText& read, std::string_view script) {
  std::vector<EntryText> entries;
  for (const ScriptEntry& e : read.entries) entries.push_back({e.number, script.substr(e.start, e.end - e.start)});
  return entries;
}

void try_entry(const EntryText& entry, bool in_series, const WrapLimits& limits, const LanguagePair& languages) {
  const size_t size = entry.text.size();
  EntryCheck check;
  if (!check_entry_line(entry.number, entry.text, in_series, {limits.columns, limits.lines}, languages, &check))
    std::abort();
  for (const EntryDiagnostic& d : check.diagnostics)
    if (d.position > d.end || d.end > size) std::abort();
  const TextLayout layout = lay_out_text(entry.text, limits);
  for (const ShownLine& line : layout.lines)
    for (const ShownCell& cell : line.cells)
      if (cell.start >= cell.end || cell.end > size) std::abort();
  size_t rest = 0, next = 0;
  for (const TextPiece& piece : text_pieces(entry.text, &rest)) {
    if (piece.start < next || piece.end > size) std::abort();
    next = piece.end;
  }
  if (rest > size) std::abort();
  EntryWrap wrap;
  if (!wrap_entry_text(entry.number, entry.text, in_series, limits, &wrap)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input = split_fuzz_input(data, size);
  if (names_a_huge_table(input.main)) return -1;
  TestLanguages languages(input.base, input.large);
  const bool in_series = input.settings & 1;
  ScriptText read;
  if (!read_script_text(input.main, in_series, &read)) std::abort();
  const std::vector<EntryText> entries = entries_of(read, input.main);
  // (A script whose numbers reach far would be written back as a line for
  // each number up to its largest: millions of them only slow the fuzzer.)
  const bool far = !entries.empty() && entries.back().number >= 0x10000;
  if (read.packs && read.problem.empty() && !far) {
    const bool series = !read.numbered;
    const std::string written = write_script_text(entries, series);
    ScriptText again;
    if (!read_script_text(written, series, &again)) std::abort();
    // The same entries, and empty ones for the numbers between them that
    // the script left out, as textdump writes them.
    size_t k = 0;
    for (const EntryText& back : entries_of(again, written)) {
      if (k < entries.size() && back.number == entries[k].number) {
        if (back.text != entries[k++].text) std::abort();
      } else if (!back.text.empty()) {
        std::abort();
      }
    }
    if (k != entries.size()) std::abort();
  }
  const WrapLimits limits = {1u + (input.settings >> 4), (input.settings >> 1) & 3u};
  for (size_t i = 0; i < entries.size() && i < kEntriesTried; i++) try_entry(entries[i], in_series, limits, languages);
  return 0;
}
