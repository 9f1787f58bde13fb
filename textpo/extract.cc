// textpo extract: a PO template of a script, one message per entry that is
// not empty (see messages.h for the message of an entry).
#include "textpo.h"

#include <charconv>
#include <cstring>
#include <ctime>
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

std::string header(const ExtractOptions& options) {
  char date[32] = "";
  std::tm* utc = std::gmtime(&options.created);
  if (utc != nullptr) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M+0000", utc);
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
