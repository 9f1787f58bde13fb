// textpo extract: a PO template of a script, one message per entry that is
// not empty (see messages.h for the message of an entry).
#include "textpo.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "diagnostic.h"
#include "messages.h"
#include "po.h"
#include "utf8.h"
#include "version.h"

namespace {

// The index of the last line of each line's entry in `reader` (see
// last_lines_of_entries).
std::vector<size_t> last_lines_of(const EntryReader& reader) {
  std::vector<uint64_t> entries;
  entries.reserve(reader.entries.size());
  for (const ScriptEntry& e : reader.entries) entries.push_back(e.entry);
  return last_lines_of_entries(entries);
}

// The words for line i of `reader` where textpack cuts it after 65,535
// bytes (once, at the line's first part), or an empty string.
std::string cut_warning(const EntryReader& reader, size_t i) {
  const std::vector<ScriptEntry>& entries = reader.entries;
  if (entries[i].continues_cut || i + 1 == entries.size() || !entries[i + 1].continues_cut) return "";
  return cut_line_text(entries[i].entry, entries[i + 1].entry);
}

// The entries whose line is the last to fill them: the ones textpack keeps.
std::vector<const ScriptEntry*> kept_entries(const EntryReader& reader, const std::string& name,
                                             std::FILE* err) {
  const std::vector<ScriptEntry>& entries = reader.entries;
  std::vector<const ScriptEntry*> kept;
  kept.reserve(entries.size());
  const std::vector<size_t> last = last_lines_of(reader);
  for (size_t i = 0; i < entries.size(); i++) {
    const ScriptEntry& e = entries[i];
    if (std::string cut = cut_warning(reader, i); !cut.empty())
      write_diagnostic(err, name, e.line, 0, Severity::kWarning, cut);
    if (e.entry == kNoEntry) continue;
    if (!last.empty() && last[i] != i) {
      const ScriptEntry& later = entries[last[i]];
      write_diagnostic(err, name, e.line, 0, Severity::kWarning,
                       also_on_line(e.entry, later.line, later.has_number, later.continues_cut) +
                           ", which replaces this one");
      continue;
    }
    const std::string_view message = reader.message(e);
    if (e.into_line_end && is_utf8(message.data(), message.size()))  // else an error names the entry
      write_diagnostic(err, name, e.line, 0, Severity::kWarning,
                       entry_lead(e.entry) +
                           "the text ends in an escape or a character that textpack reads on into the "
                           "line's end (textcheck tells more); the message leaves the line's end out");
    kept.push_back(&e);
  }
  return kept;
}

// The time `seconds` after 1970-01-01 00:00 UTC as a PO header writes it,
// "YYYY-MM-DD HH:MM+0000", in the proleptic Gregorian calendar. Worked out
// here rather than by gmtime, whose calendar ends with the year 3000 on
// Windows and where years pass 32 bits elsewhere, so that every time gives
// the same date on every system.
std::string utc_date(int64_t seconds) {
  constexpr int64_t kDay = 86400;
  int64_t days = seconds / kDay, rest = seconds % kDay;
  if (rest < 0) {
    rest += kDay;
    days--;
  }
  // Days from 0000-03-01, in eras of 400 years of 146,097 days, the leap
  // day last in each year.
  const int64_t from_march = days + 719468;
  const int64_t era = (from_march >= 0 ? from_march : from_march - 146096) / 146097;
  const int64_t day_of_era = from_march - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_from_march = (5 * day_of_year + 2) / 153;
  const int64_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
  const int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
  const int64_t year = year_of_era + era * 400 + (month <= 2);
  char date[64];
  std::snprintf(date, sizeof date, "%04lld-%02lld-%02lld %02lld:%02lld+0000", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest % 3600 / 60));
  return date;
}

std::string header(const ExtractOptions& options) {
  const std::string date = utc_date(static_cast<int64_t>(options.created));
  std::string h = "# Messages of " + options.script_name + ".\n";
  if (options.translation == nullptr) h += "#, fuzzy\n";
  std::string fields = "Project-Id-Version: " + options.script_name + "\n" +
                       "Report-Msgid-Bugs-To: \n" + "POT-Creation-Date: " + date + "\n" +
                       "PO-Revision-Date: " +
                       (options.translation == nullptr ? std::string("YEAR-MO-DA HO:MI+ZONE") : date) + "\n" +
                       "Last-Translator: FULL NAME <EMAIL@ADDRESS>\n" +
                       "Language-Team: LANGUAGE <LL@li.org>\n" + "Language: \n" + "MIME-Version: 1.0\n" +
                       "Content-Type: text/plain; charset=UTF-8\n" +
                       "Content-Transfer-Encoding: 8bit\n" + "X-Generator: textpo " + kToolsVersion + "\n";
  append_po_string(&h, "msgid", "");
  append_po_string(&h, "msgstr", fields);
  return h;
}


// The catalogue being written, with what its messages need.
struct CatalogueWriter {
  CatalogueWriter(const ExtractOptions& extract_options, std::FILE* error_stream)
      : options(extract_options), err(error_stream) {}

  const ExtractOptions& options;
  std::FILE* err;
  EntryReader reader;             // the script
  EntryReader translated_script;  // the --translation script
  std::unordered_map<uint64_t, const ScriptEntry*> translated;  // the last line of each entry
  std::string po;
  std::string warnings;  // told once the catalogue is whole; a failed one tells only its errors
  bool clean = true;     // no text that a PO file cannot hold
  bool sizes = true;     // the entries' sizes are known, for their comments

  // The translation of entry `e` from the translated script, or an empty
  // view; *line is where it stands there.
  std::string_view translation_of(const ScriptEntry& e, uint64_t* line) {
    if (translated.empty()) return {};  // no translated script, as for a template
    auto found = translated.find(e.entry);
    if (found == translated.end()) return {};
    *line = found->second->line;
    std::string_view t = translated_script.message(*found->second);
    if (is_utf8(t.data(), t.size())) return t;
    warnings += diagnostic_line(options.translation_name, *line, 0, Severity::kWarning,
                                entry_lead(e.entry) + "the translation is not UTF-8: left out");
    return {};
  }

  // gettext wants a translation to begin and end with a line break where
  // its source does; one that does not is left for review.
  bool breaks_differ(const ScriptEntry& e, std::string_view text, std::string_view translation) const {
    bool starts = e.po_form ? e.starts_with_break : text.front() == '\n';
    bool ends = e.po_form ? e.ends_with_break : text.back() == '\n';
    return starts != (translation.front() == '\n') || ends != (translation.back() == '\n');
  }

  void append_number(uint64_t value) {
    char digits[20];
    po.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
  }

  // The message of entry `e`, whose text is `text`.
  void write_message(const ScriptEntry& e, std::string_view text) {
    uint64_t translation_line = 0;
    std::string_view translation = translation_of(e, &translation_line);
    if (sizes) {
      po += "\n#. ";
      append_number(e.size);
      po += e.size == 1 ? " byte\n#: " : " bytes\n#: ";
    } else {
      po += "\n#: ";
    }
    po += options.script_name;
    po += ':';
    append_number(e.line);
    po += '\n';
    if (!translation.empty() && breaks_differ(e, text, translation)) {
      po += "#, fuzzy\n";
      warnings += diagnostic_line(options.translation_name, translation_line, 0, Severity::kWarning,
                                  entry_lead(e.entry) +
                                      "the translation begins or ends with a line break where the text "
                                      "does not (or the other way round): marked fuzzy");
    }
    char field[kLineNumberFieldMax];
    po += "msgctxt \"";
    po.append(field, format_line_number(static_cast<uint32_t>(e.entry), field) - 1);  // the entry's name
    po += "\"\n";
    if (e.po_form)
      po.append("msgid \"").append(text).append("\"\n");  // written so as its text was read
    else
      append_po_string(&po, "msgid", text);
    if (translation.empty())
      po += "msgstr \"\"\n";
    else
      append_po_string(&po, "msgstr", translation);
  }

  // The translated script's entries that the script does not have: their
  // translations have no message to go to.
  void report_untranslatable() {
    if (translated.empty()) return;
    std::unordered_set<uint64_t> script_entries;
    for (const ScriptEntry& e : reader.entries) script_entries.insert(e.entry);
    std::vector<const ScriptEntry*> missing;
    for (const auto& [entry, e] : translated)
      if (!script_entries.count(entry)) missing.push_back(e);
    std::sort(missing.begin(), missing.end(),
              [](const ScriptEntry* a, const ScriptEntry* b) { return a->line < b->line; });
    for (const ScriptEntry* e : missing)
      warnings += diagnostic_line(options.translation_name, e->line, 0, Severity::kWarning,
                                  "entry " + entry_name(e->entry) + " is not in the script: its translation is left out");
  }

  // The translated script's entries as textpack keeps them: the last line
  // of each; the others, and its cut lines, are told.
  void index_translations() {
    const std::vector<ScriptEntry>& entries = translated_script.entries;
    const std::vector<size_t> last = last_lines_of(translated_script);
    for (size_t i = 0; i < entries.size(); i++) {
      const ScriptEntry& e = entries[i];
      if (std::string cut = cut_warning(translated_script, i); !cut.empty())
        warnings += diagnostic_line(options.translation_name, e.line, 0, Severity::kWarning, cut);
      if (e.entry == kNoEntry) continue;
      if (!last.empty() && last[i] != i) {
        const ScriptEntry& later = entries[last[i]];
        warnings += diagnostic_line(options.translation_name, e.line, 0, Severity::kWarning,
                                    also_on_line(e.entry, later.line, later.has_number, later.continues_cut) +
                                        ", which replaces this one: this translation is left out");
        continue;
      }
      translated[e.entry] = &e;
    }
  }

  // Every entry that textpack keeps, in the script's order.
  void write_messages() {
    for (const ScriptEntry* e : kept_entries(reader, options.script_name, err)) {
      std::string_view text = reader.message(*e);  // the message, or its msgid string in PO form
      if (!e->po_form && !is_utf8(text.data(), text.size())) {
        write_diagnostic(err, options.script_name, e->line, 0, Severity::kError,
                         entry_lead(e->entry) + "the text is not UTF-8, which a PO file cannot hold");
        clean = false;  // no catalogue: only the other errors to find
      }
      if (clean && !text.empty()) write_message(*e, text);
    }
  }
};

}  // namespace

ExtractResult extract_po(std::FILE* script, const ExtractOptions& options, const LanguagePair* languages,
                         std::string* po, std::FILE* err) {
  po->clear();
  CatalogueWriter w(options, err);
  w.sizes = languages != nullptr;
  int error = 0;
  // A script in another encoding would make messages of its bytes misread.
  for (const auto& [file, name] : {std::pair{script, &options.script_name},
                                   std::pair{options.translation, &options.translation_name}}) {
    if (file == nullptr) continue;
    const EncodingRead encoding = read_script_encoding(file, *name, err);
    if (encoding == EncodingRead::kReadFailed) report_unreadable(err, *name, errno);
    if (encoding != EncodingRead::kUtf8) return ExtractResult::kUnreadable;
  }
  if (!(languages != nullptr ? read_entries_with_sizes(script, options.in_series, *languages, &w.reader, &error)
                             : read_entries(script, options.in_series, &w.reader, &error))) {
    report_unreadable(err, options.script_name, error);
    return ExtractResult::kUnreadable;
  }
  if (options.translation != nullptr) {
    if (!read_entries(options.translation, options.in_series, &w.translated_script, &error)) {
      report_unreadable(err, options.translation_name, error);
      return ExtractResult::kUnreadable;
    }
    w.index_translations();
  }
  w.po = header(options);
  // Room for the usual catalogue at once: the texts, and the comments, the
  // context and the keywords of each message.
  w.po.reserve(w.po.size() + w.reader.texts.size() + w.reader.entries.size() * (128 + options.script_name.size()));
  w.write_messages();
  if (!w.clean) return ExtractResult::kNotUtf8;
  w.report_untranslatable();
  *po = std::move(w.po);
  std::fputs(w.warnings.c_str(), err);
  return ExtractResult::kExtracted;
}
