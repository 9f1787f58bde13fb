// textpo extract: a PO template of a script, one message per entry that is
// not empty (see messages.h for the message of an entry).
#include "textpo.h"

#include <charconv>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <vector>

#include "diagnostic.h"
#include "messages.h"
#include "po.h"
#include "utf8.h"
#include "version.h"

namespace {

// Moves the bytes before w in *buffer, of *room bytes, into a buffer twice
// as large, or larger where `most` bytes at w need it; returns where w
// stands then.
char* grow(std::unique_ptr<char[]>* buffer, size_t* room, char* w, size_t most) {
  size_t used = static_cast<size_t>(w - buffer->get());
  *room = std::max(2 * *room, used + most);
  std::unique_ptr<char[]> larger(new char[*room]);
  std::memcpy(larger.get(), buffer->get(), used);
  *buffer = std::move(larger);
  return buffer->get() + used;
}

// Makes room for `most` bytes at w in *buffer, of *room bytes, which grows
// where they could pass its end; returns where w stands then.
inline char* make_room(std::unique_ptr<char[]>* buffer, size_t* room, char* w, size_t most) {
  return *room - static_cast<size_t>(w - buffer->get()) >= most ? w : grow(buffer, room, w, most);
}

// The entries whose line is the last to fill them: the ones textpack keeps.
std::vector<const ScriptEntry*> kept_entries(const EntryReader& reader, const std::string& name,
                                             std::FILE* err) {
  const std::vector<ScriptEntry>& entries = reader.entries;
  std::vector<const ScriptEntry*> kept;
  kept.reserve(entries.size());
  bool rising = true;  // as textdump writes them: no entry twice
  for (size_t i = 1; i < entries.size() && rising; i++)
    rising = entries[i - 1].entry < entries[i].entry && entries[i].entry != kNoEntry;
  std::unordered_map<uint64_t, size_t> last;
  if (!rising)
    for (size_t i = 0; i < entries.size(); i++)
      if (entries[i].entry != kNoEntry) last[entries[i].entry] = i;
  for (size_t i = 0; i < entries.size(); i++) {
    const ScriptEntry& e = entries[i];
    if (e.entry == kNoEntry) continue;
    size_t winner = rising ? i : last[e.entry];
    if (winner != i) {
      write_diagnostic(err, name, e.line, 0, Severity::kWarning,
                       format("entry %s is also on line %llu, which replaces this one", entry_name(e.entry).c_str(),
                              static_cast<unsigned long long>(entries[winner].line)));
      continue;
    }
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

}  // namespace

ExtractResult extract_po(std::FILE* script, const ExtractOptions& options, const LanguagePair& languages,
                         std::string* po, std::FILE* err) {
  po->clear();
  EntryReader reader;
  int error = 0;
  if (!read_entries_with_sizes(script, options.in_series, languages, &reader, &error)) {
    report_unreadable(err, options.script_name, error);
    return ExtractResult::kUnreadable;
  }
  EntryReader translated_script;
  std::unordered_map<uint64_t, const ScriptEntry*> translated;  // the last line of each entry
  if (options.translation != nullptr) {
    if (!read_entries(options.translation, options.in_series, &translated_script, &error)) {
      report_unreadable(err, options.translation_name, error);
      return ExtractResult::kUnreadable;
    }
    for (const ScriptEntry& e : translated_script.entries)
      if (e.entry != kNoEntry) translated[e.entry] = &e;
  }
  std::vector<const ScriptEntry*> kept = kept_entries(reader, options.script_name, err);
  const std::string& name = options.script_name;
  // The catalogue is written into a buffer that grows where a message could
  // pass its end; its first room holds the usual messages without a copy.
  constexpr size_t kLinesAroundMax = 128;  // the comments, the context and the keywords
  std::string h = header(options);
  size_t room = h.size() + reader.texts.size() + kept.size() * (kLinesAroundMax + name.size());
  std::unique_ptr<char[]> buffer(new char[room]);
  std::memcpy(buffer.get(), h.data(), h.size());
  char* w = buffer.get() + h.size();
  auto room_for = [&](size_t most) { w = make_room(&buffer, &room, w, most); };
  auto put = [&w](std::string_view text) {
    std::memcpy(w, text.data(), text.size());
    w += text.size();
  };
  auto put_number = [&w](uint64_t value) { w = std::to_chars(w, w + 20, value).ptr; };
  auto put_line = [&w](uint64_t line) { w = std::to_chars(w, w + 20, line).ptr; };
  bool clean = true;
  std::string warnings;  // told once the catalogue is whole; a failed one tells only its errors
  auto report_not_utf8 = [&](const ScriptEntry& e) {
    write_diagnostic(err, name, e.line, 0, Severity::kError,
                     "entry " + entry_name(e.entry) + ": the text is not UTF-8, which a PO file cannot hold");
    clean = false;
  };
  for (const ScriptEntry* e : kept) {
    std::string_view text = reader.message(*e);  // the message, or its msgid string in PO form
    bool utf8 = e->po_form || is_utf8(text.data(), text.size());
    if (!clean || !utf8) {  // no catalogue: only the other errors to find
      if (!utf8) report_not_utf8(*e);
      continue;
    }
    if (text.empty()) continue;
    std::string_view translation;
    const ScriptEntry* translated_entry = nullptr;
    if (!translated.empty()) {
      auto found = translated.find(e->entry);
      if (found != translated.end()) {
        translated_entry = found->second;
        std::string_view t = translated_script.message(*translated_entry);
        if (is_utf8(t.data(), t.size()))
          translation = t;
        else
          warnings += diagnostic_line(options.translation_name, translated_entry->line, 0, Severity::kWarning,
                                      "entry " + entry_name(e->entry) + ": the translation is not UTF-8: left out");
      }
    }
    room_for(kLinesAroundMax + name.size() + (e->po_form ? text.size() : po_string_room(0, text.size())) +
              po_string_room(0, translation.size()));
    put("\n#. ");
    put_number(e->size);
    put(" bytes\n#: ");
    put(name);
    *w++ = ':';
    put_line(e->line);
    *w++ = '\n';
    if (!translation.empty()) {
      // gettext wants a translation to begin and end with a line break
      // where its source does; one that does not is left for review.
      bool starts = e->po_form ? e->starts_with_break : text.front() == '\n';
      bool ends = e->po_form ? e->ends_with_break : text.back() == '\n';
      if (starts != (translation.front() == '\n') || ends != (translation.back() == '\n')) {
        put("#, fuzzy\n");
        warnings += diagnostic_line(options.translation_name, translated_entry->line, 0, Severity::kWarning,
                                    "entry " + entry_name(e->entry) +
                                        ": the translation begins or ends with a line break where the text "
                                        "does not (or the other way round): marked fuzzy");
      }
    }
    put("msgctxt \"");
    w += format_line_number(static_cast<uint32_t>(e->entry), w) - 1;  // without its tab
    if (e->po_form) {
      put("\"\nmsgid \"");
      put(text);
      put("\"\n");
    } else {
      put("\"\n");
      w = write_po_string(w, "msgid", text);
    }
    if (translation.empty())
      put("msgstr \"\"\n");
    else
      w = write_po_string(w, "msgstr", translation);
  }
  if (!clean) return ExtractResult::kNotUtf8;
  po->assign(buffer.get(), static_cast<size_t>(w - buffer.get()));
  std::fputs(warnings.c_str(), err);
  return ExtractResult::kExtracted;
}

