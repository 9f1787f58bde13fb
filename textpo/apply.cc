// textpo apply: a script with the translations of a PO file in place of
// its entries' texts.
#include "textpo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostic.h"
#include "file_kind.h"
#include "hex.h"
#include "messages.h"
#include "po.h"
#include "platform.h"
#include "reader.h"

namespace {

// The messages of a catalogue as they stand in its file, found by the entry
// that their msgctxt names, and whether an entry asked for them.
struct Catalogue {
  PoIndex po;
  // (entry, message) for each message that names an entry, sorted by entry
  // and then by place in the file; a catalogue in the script's order needs
  // no sort, and `next` follows the script through it without a search.
  std::vector<std::pair<uint64_t, size_t>> by_entry;
  size_t next = 0;
  std::vector<char> used;
  std::string_view translation;  // of the message last chosen
  uint8_t translation_holds = 0;  // what PoText::holds says of it
  uint64_t translation_line = 0;  // and the line of its msgstr
};

// Whether any message names `entry`, without moving Catalogue::next.
bool has_message(const Catalogue& c, uint64_t entry) {
  auto found = std::lower_bound(c.by_entry.begin(), c.by_entry.end(), std::make_pair(entry, size_t{0}));
  return found != c.by_entry.end() && found->first == entry;
}

// The entry that a context names: its number in hexadecimal digits of
// either case (as the script's own form, 000A, and a platform's 000a or
// 0000A alike), or -1 for any other context.
int64_t entry_of_context(std::string_view context) {
  size_t first = context.find_first_not_of('0');  // leading zeros name no other number
  if (context.empty() || (first != std::string_view::npos && context.size() - first > 8)) return -1;
  int64_t entry = 0;
  for (char c : context) {
    const int digit = hex_digit_value(static_cast<unsigned char>(c));
    if (digit < 0) return -1;
    entry = entry * 16 + digit;
  }
  return entry;
}

bool index_catalogue(Catalogue* c, const ApplyOptions& options, std::FILE* err) {
  const std::vector<PoEntry>& messages = c->po.entries;
  c->used.assign(messages.size(), 0);
  c->by_entry.reserve(messages.size());
  for (size_t i = 0; i < messages.size(); i++) {
    const PoEntry& m = messages[i];
    const char* name = options.po_name.c_str();
    unsigned long long line = m.line;
    if (!m.has_context && m.id.size == 0) {
      c->used[i] = 1;  // the header
      continue;
    }
    if (m.plural) {
      write_diagnostic(err, name, line, 0, Severity::kWarning,
                       m.has_context ? "a plural message for entry " + std::string(c->po.text(m.context)) +
                                           ": skipped, as an entry has one text"
                                     : std::string("a plural message: skipped, as an entry has one text"));
      c->used[i] = 1;
    } else if (!m.has_context) {
      write_diagnostic(err, name, line, 0, Severity::kWarning, "a message without msgctxt names no entry: skipped");
      c->used[i] = 1;
    } else if (m.context.size == 0) {
      write_diagnostic(err, name, line, 0, Severity::kWarning, "a message whose msgctxt is empty names no entry: skipped");
      c->used[i] = 1;
    } else {
      int64_t entry = entry_of_context(c->po.text(m.context));
      if (entry >= 0) c->by_entry.emplace_back(static_cast<uint64_t>(entry), i);
    }
  }
  if (!std::is_sorted(c->by_entry.begin(), c->by_entry.end()))
    std::sort(c->by_entry.begin(), c->by_entry.end());
  // Two messages for one entry (two translators' files joined, say): which
  // one is meant cannot be told, as msgfmt does not tell either.
  bool single = true;
  for (size_t k = 1; k < c->by_entry.size(); k++) {
    if (c->by_entry[k].first != c->by_entry[k - 1].first) continue;
    const PoEntry& earlier = messages[c->by_entry[k - 1].second];
    const PoEntry& later = messages[c->by_entry[k].second];
    write_diagnostic(err, options.po_name, later.line, 0, Severity::kError,
                     format("a second message for entry %s (the first is at line %llu): nothing is written",
                            entry_name(c->by_entry[k].first).c_str(), static_cast<unsigned long long>(earlier.line)));
    single = false;
  }
  return single;
}

// The messages of `entry` in c->by_entry: [*first, *last).
void messages_of(Catalogue* c, uint64_t entry, size_t* first, size_t* last) {
  const auto& list = c->by_entry;
  size_t at = c->next;
  if (at >= list.size() || list[at].first != entry) {
    auto found = std::lower_bound(list.begin(), list.end(), std::make_pair(entry, size_t{0}));
    at = static_cast<size_t>(found - list.begin());
  }
  size_t end = at;
  while (end < list.size() && list[end].first == entry) end++;
  *first = at;
  *last = c->next = end;
}

// The message of a script line's text, made only where a msgid is compared
// with it.
struct LineMessage {
  // Room for wrapping the line's translation (--wrap).
  ScriptLine wrap_view;
  WrappedText wrapped;

  const ScriptLine* line = nullptr;
  size_t start = 0;  // where the text begins
  std::string room;
  std::string_view message;
  bool made = false;

  void begin(const ScriptLine& l, size_t text_start) {
    line = &l;
    start = text_start;
    made = false;
  }
  std::string_view get() {
    if (!made) {
      room.clear();
      message = message_of(*line, start, &room);
      made = true;
    }
    return message;
  }
};

// True when the line's message is the msgid `id`.
bool is_message(const PoIndex& po, const PoText& id, LineMessage* message) {
  return po.text(id) == message->get();
}

// What an entry found in the catalogue.
enum class Found {
  kTranslation,  // a translation, in Catalogue::translation
  kFuzzy,        // a translation marked fuzzy, which is not taken
  kNothing,      // no message, one of another text, or one without a translation
};

// The translation of `entry`, whose line's message is *message. Warns
// where the message's source is not the entry's text.
Found translation_of(Catalogue* c, uint64_t entry, LineMessage* message, const ApplyOptions& options,
                     std::FILE* err) {
  size_t first, last;
  messages_of(c, entry, &first, &last);
  if (first == last) return Found::kNothing;
  const PoEntry* chosen = nullptr;
  for (size_t k = first; k < last; k++) {
    size_t m = c->by_entry[k].second;
    c->used[m] = 1;
    if (is_message(c->po, c->po.entries[m].id, message)) chosen = &c->po.entries[m];
  }
  const char* name = options.po_name.c_str();
  if (chosen == nullptr) {
    write_diagnostic(err, name, c->po.entries[c->by_entry[first].second].line, 0, Severity::kWarning,
                     entry_lead(entry) +
                         "the message's msgid is not the script's text (the PO was made from another "
                         "version: run msgmerge); the entry " +
                         (options.untranslated_empty ? "is left empty" : "keeps its text"));
    return Found::kNothing;
  }
  c->translation = c->po.text(chosen->translation);
  c->translation_holds = chosen->translation.holds;
  c->translation_line = chosen->translation_line;
  if (c->translation.empty()) return Found::kNothing;
  if (chosen->fuzzy) return Found::kFuzzy;
  // As msgfmt -c tells: a translation should begin and end with a line
  // break where its source does.
  const std::string_view id = c->po.text(chosen->id);
  if (!id.empty() && ((id.front() == '\n') != (c->translation.front() == '\n') ||
                      (id.back() == '\n') != (c->translation.back() == '\n')))
    write_diagnostic(err, name, c->translation_line, 0, Severity::kWarning,
                     entry_lead(entry) +
                         "the translation begins or ends with a line break where the msgid does not "
                         "(or the other way round)");
  return Found::kTranslation;
}

// The charset that the catalogue's header declares ("charset=..."), or an
// empty view where it declares none.
std::string_view declared_charset(std::string_view file) {
  const size_t at = file.find("charset=");
  if (at == std::string_view::npos) return {};
  const size_t start = at + 8;
  const size_t end = file.find_first_of("\\\" \t;\r\n", start);  // in the file or in the header's value
  return file.substr(start, (end == std::string_view::npos ? file.size() : end) - start);
}

bool is_utf8_name(std::string_view charset) {
  std::string lower;
  for (char c : charset) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return lower == "utf-8" || lower == "utf8" || lower == "charset";  // the last: a template's placeholder
}

// Reads the PO file whole and indexes its messages by the entries that they
// name. Returns kApplied when it is read, or the failure, reported.
ApplyResult read_catalogue(std::FILE* po, const ApplyOptions& options, Catalogue* catalogue, std::FILE* err) {
  WholeFile file;  // the index keeps the strings: the file goes once it is read
  PoError error;
  FileVerdict kind;
  if (!read_file_verdict(po, &kind)) {
    report_unreadable(err, options.po_name, errno);
    return ApplyResult::kUnreadable;
  }
  if (const std::string why = not_a_po_file(kind); !why.empty()) {  // a script or a game file given in its place
    write_diagnostic(err, options.po_name, 1, 1, Severity::kError, why);
    return ApplyResult::kSyntaxError;
  }
  // Editors on Windows start a file with a byte order mark; it is no part of
  // the catalogue.
  unsigned char first[kByteOrderMarkSize];
  bool failed = false;
  const bool marked = read_at(po, 0, first, kByteOrderMarkSize, &failed) == kByteOrderMarkSize &&
                      std::memcmp(first, kByteOrderMark, kByteOrderMarkSize) == 0;
  if (failed || !read_whole(po, marked ? kByteOrderMarkSize : 0, &file)) {
    report_unreadable(err, options.po_name, errno);
    return ApplyResult::kUnreadable;
  }
  if (marked) write_diagnostic(err, options.po_name, 0, 0, Severity::kNote, "the byte order mark at its start is skipped");
  auto other_charset = [&](std::string_view charset) {
    if (charset.empty() || is_utf8_name(charset)) return false;
    write_diagnostic(err, options.po_name, 0, 0, Severity::kError,
                     "the catalogue is in " + std::string(charset) +
                         ", and textpo reads UTF-8 only: convert it first, with msgconv -t UTF-8 " +
                         options.po_name + " -o NEW.po");
    return true;
  };
  if (!index_po(file, &catalogue->po, &error)) {
    // A catalogue in another charset is no UTF-8: its header, the first
    // message, tells which.
    const std::string_view view = file.view();
    if (other_charset(declared_charset(view.substr(0, view.find("\n\n"))))) return ApplyResult::kSyntaxError;
    if (error.message.find("invalid UTF-8") != std::string::npos)
      error.message += ": the file is not in UTF-8; convert it first, with msgconv -t UTF-8";
    write_diagnostic(err, options.po_name, error.line, 0, Severity::kError, error.message);
    return ApplyResult::kSyntaxError;
  }
  const std::vector<PoEntry>& messages = catalogue->po.entries;
  for (const PoEntry& m : messages)  // the header: the message of no context and an empty msgid
    if (!m.has_context && m.id.size == 0 && other_charset(declared_charset(catalogue->po.text(m.translation))))
      return ApplyResult::kSyntaxError;
  if (messages.empty()) {
    write_diagnostic(err, options.po_name, 0, 0, Severity::kError, "holds no message");
    return ApplyResult::kSyntaxError;
  }
  if (messages.size() == 1 && !messages[0].has_context && messages[0].id.size == 0)
    write_diagnostic(err, options.po_name, 0, 0, Severity::kWarning, "holds only its header: nothing is translated");
  if (!index_catalogue(catalogue, options, err)) return ApplyResult::kSyntaxError;
  return ApplyResult::kApplied;
}

// Wraps the translation that was just written at (*out)[at...] to the
// limits of --wrap, and tells what does not fit at the msgstr's line.
void wrap_translation(const Catalogue& c, uint64_t entry, size_t at, const ApplyOptions& options,
                      LineMessage* room, std::string* out, std::FILE* err) {
  ScriptLine& view = room->wrap_view;
  view.data = reinterpret_cast<const unsigned char*>(out->data() + at);
  view.length = view.text_end = out->size() - at;
  WrappedText& wrapped = room->wrapped;
  wrap_text(view, 0, options.wrap, &wrapped);
  for (const WrapProblem& problem : wrapped.problems)
    write_diagnostic(err, options.po_name, c.translation_line, 0, Severity::kWarning,
                     entry_lead(entry) + wrap_problem_text(problem, options.wrap, "--lines"));
  if (!wrapped.changed) return;
  const std::string rest(out->data() + at + wrapped.end, view.length - wrapped.end);  // past the text's end
  out->resize(at);
  *out += wrapped.text;
  *out += rest;
}

// Tells how textpack reads the bytes below 0x20 of a translation just
// written in script form, text[0..size): a backslash before one makes it
// the escape's letter, and the text goes on; any other ends the entry there.
void tell_control_bytes(const Catalogue& c, uint64_t entry, const unsigned char* text, size_t size,
                        const ApplyOptions& options, std::FILE* err) {
  auto what = [](unsigned char b) {
    return b == '\t'   ? std::string("tab")
           : b == '\r' ? std::string("carriage return")
                       : format("control byte 0x%02X", b);
  };
  auto warn = [&](const std::string& message) {
    write_diagnostic(err, options.po_name, c.translation_line, 0, Severity::kWarning,
                     entry_lead(entry) + message);
  };
  const size_t stop = walk_script_text(text, 0, size, [&](const ScriptPiece& piece, size_t at) {
    if (piece.kind != PieceKind::kBadEscape || at + 1 >= size || text[at + 1] >= 0x20) return;
    const std::string letter = what(text[at + 1]);
    warn("the translation holds a backslash before a " + letter + ": textpack takes the " + letter +
         " for the escape's letter, writes nothing for the two, and goes on with the text after them");
  });
  if (stop < size)
    warn("the translation holds " + std::string(text[stop] == '\t' ? "a " : "the ") + what(text[stop]) +
         ", which ends the entry there");
}

// Appends the translation last chosen in script form, wrapped where --wrap
// asks, and tells how textpack reads the bytes below 0x20 in it.
void write_translation(const Catalogue& c, uint64_t entry, const ApplyOptions& options, LineMessage* room,
                       std::string* out, std::FILE* err) {
  const size_t at = out->size();
  if ((c.translation_holds & (kPoLineBreak | kPoControl)) == 0) {
    out->append(c.translation);  // no byte below 0x20: the script holds it as it stands
  } else {
    int ending = -1;
    out->resize(at + kEscapeSize * c.translation.size());
    out->resize(static_cast<size_t>(write_script_text(out->data() + at, c.translation, &ending) - out->data()));
    if (ending >= 0)
      tell_control_bytes(c, entry, reinterpret_cast<const unsigned char*>(out->data() + at), out->size() - at,
                         options, err);
  }
  if (options.wrap.columns > 0) wrap_translation(c, entry, at, options, room, out, err);
}

// The lines of the script as a first reading finds them: the entry that
// each fills, and which of them are the rest of a line cut after 65,535
// bytes, so that each line is known for what follows it.
struct ScriptLayout {
  struct Line {
    uint64_t editor_line;
    bool continues_cut;  // the rest of a line cut after 65,535 bytes
    bool has_number;     // digits where its line number stands, or a script in series
  };
  std::vector<uint64_t> entries;
  std::vector<Line> lines;
  std::vector<size_t> last;  // last_lines_of_entries

  bool cut(size_t i) const { return i + 1 < lines.size() && lines[i + 1].continues_cut; }
  bool replaced(size_t i) const { return !last.empty() && last[i] != i; }
};

// The script's layout; false, with errno set, where a read failed.
bool read_layout(std::FILE* script, const ScriptStart& start, bool numbered, ScriptLayout* layout) {
  ByteReader input(script);
  ScriptReader lines(&input, start.first_line, numbered);
  while (lines.next()) {
    layout->entries.push_back(lines.entry());
    layout->lines.push_back({lines.editor_line(), lines.continues_cut_line(), !numbered || lines.parts().has_number});
  }
  if (lines.failed()) {
    errno = lines.error();
    return false;
  }
  layout->last = last_lines_of_entries(layout->entries);
  return true;
}

enum class LineWritten { kWhole, kTooLong };

// The script being written, and what it needs from line to line.
struct ScriptWriter {
  Catalogue* catalogue;
  const ApplyOptions& options;
  const ScriptLayout& layout;
  std::string* out;
  std::FILE* err;
  LineMessage message;
  ApplyCounts* counts;

  // Appends the line as it stands: where textpack cuts it, its bytes
  // without a line end, so that its rest, which follows, is read as before.
  void append_as_it_stands(const ScriptReader& script, size_t index) {
    const ScriptLine& line = script.line();
    const char* bytes = reinterpret_cast<const char*>(line.data);
    if (layout.cut(index)) {
      out->append(bytes, line.length);
      return;
    }
    out->append(bytes, content_end(line.data, line.length));
    *out += kLineEnd;
  }

  // Appends line `index`, which `script` has read, with its translation
  // where it has one, and then its line end. A line that a later line of
  // its entry replaces, and one of no entry, go through as they stand; so
  // does an untranslated line that textpack cuts, and the rest of one. A
  // translation that would make a line that textpack cuts is refused
  // (kTooLong, told).
  LineWritten translate_line(const ScriptReader& script, size_t index) {
    const ScriptLine& line = script.line();
    const uint64_t entry = script.entry();
    if (layout.cut(index) && !script.continues_cut_line())
      write_diagnostic(err, options.script_name, script.editor_line(), 0, Severity::kWarning,
                       cut_line_text(entry, layout.entries[index + 1]));
    if (entry == kNoEntry) {
      append_as_it_stands(script, index);
      return LineWritten::kWhole;
    }
    if (layout.replaced(index)) {
      const ScriptLayout::Line& later = layout.lines[layout.last[index]];
      if (has_message(*catalogue, entry))
        write_diagnostic(err, options.script_name, script.editor_line(), 0, Severity::kWarning,
                         also_on_line(entry, later.editor_line, later.has_number, later.continues_cut) +
                             ", whose text the game gets: the message is matched with that line, and this one "
                             "is left as it was");
      append_as_it_stands(script, index);
      return LineWritten::kWhole;
    }
    message.begin(line, script.parts().text_start);
    const Found found = translation_of(catalogue, entry, &message, options, err);
    if (found != Found::kTranslation) {
      if (found == Found::kFuzzy) counts->fuzzy++;
      const bool has_text = !message.get().empty();
      counts->kept += has_text;
      if (!options.untranslated_empty || !has_text) {
        if (layout.cut(index) || script.continues_cut_line()) {
          append_as_it_stands(script, index);
          return LineWritten::kWhole;
        }
      }
    }
    const size_t line_start = out->size();
    char field[kLineNumberFieldMax];
    out->append(field, format_line_number(static_cast<uint32_t>(entry), field));
    const size_t end = script.content_end(), text_start = script.parts().text_start;
    if (found == Found::kTranslation) {
      counts->applied++;
      write_translation(*catalogue, entry, options, &message, out, err);
    } else if (!options.untranslated_empty && text_start < end) {
      out->append(reinterpret_cast<const char*>(line.data) + text_start, end - text_start);
    }
    *out += kLineEnd;
    if (out->size() - line_start <= kScriptLineMax) return LineWritten::kWhole;
    write_diagnostic(err, options.po_name, catalogue->translation_line, 0, Severity::kError,
                     entry_lead(entry) +
                         format("the translation makes a script line of %llu bytes, and textpack cuts lines after "
                                "%s: nothing is written",
                                static_cast<unsigned long long>(out->size() - line_start), line_max_text().c_str()));
    return LineWritten::kTooLong;
  }
};

// Warns of each message that no entry of the script asked for.
void report_unused(const Catalogue& catalogue, const ApplyOptions& options, std::FILE* err) {
  for (size_t i = 0; i < catalogue.po.entries.size(); i++) {
    if (catalogue.used[i]) continue;
    const PoEntry& m = catalogue.po.entries[i];
    write_diagnostic(err, options.po_name, m.line, 0, Severity::kWarning,
                     "the script holds no entry " + std::string(catalogue.po.text(m.context)) + " for this message");
  }
}

// "N things", the noun in the singular for one.
std::string counted(uint64_t n, const char* one, const char* many) {
  return format("%llu %s", static_cast<unsigned long long>(n), n == 1 ? one : many);
}

}  // namespace

std::string apply_summary(const ApplyCounts& counts, const ApplyOptions& options) {
  std::string text = counted(counts.applied, "translation", "translations") + " applied";
  if (counts.fuzzy > 0) text += ", " + counted(counts.fuzzy, "fuzzy translation", "fuzzy translations") + " skipped";
  if (counts.kept > 0 && options.untranslated_empty)
    text += ", " + counted(counts.kept, "entry", "entries") + " left empty";
  else if (counts.kept > 0)
    text += ", " + counted(counts.kept, "entry kept its", "entries kept their") + " text";
  if (counts.obsolete > 0)
    text += ", " + counted(counts.obsolete, "obsolete message", "obsolete messages") + " ignored";
  return options.po_name + ": " + text + ".\n";
}

ApplyResult apply_po(std::FILE* po, std::FILE* script, const ApplyOptions& options,
                     std::string* script_out, ApplyCounts* counts, std::FILE* err) {
  *counts = ApplyCounts{};
  Catalogue catalogue;
  if (ApplyResult read = read_catalogue(po, options, &catalogue, err); read != ApplyResult::kApplied) return read;
  ScriptStart start;
  if (!read_script_start(script, &start)) {
    report_unreadable(err, options.script_name, errno);
    return ApplyResult::kUnreadable;
  }
  // A script in another encoding would have its texts replaced on a misreading.
  if (const EncodingRead encoding = read_script_encoding(script, options.script_name, err);
      encoding != EncodingRead::kUtf8) {
    if (encoding == EncodingRead::kReadFailed) report_unreadable(err, options.script_name, errno);
    return ApplyResult::kUnreadable;
  }
  // A script without line numbers read as textpack reads it without N would
  // come out as entries of nothing but their numbers' remains.
  if (lacks_line_numbers(start, options.in_series)) {
    write_diagnostic(err, options.script_name, 0, 0, Severity::kError, no_line_numbers_text("-n"));
    return ApplyResult::kSyntaxError;
  }
  const bool numbered = has_line_numbers(start, options.in_series);
  ScriptLayout layout;
  if (!read_layout(script, start, numbered, &layout)) {
    report_unreadable(err, options.script_name, errno);
    return ApplyResult::kUnreadable;
  }
  ByteReader input(script);
  ScriptReader lines(&input, start.first_line, numbered);
  std::string& out = *script_out;
  out.assign(reinterpret_cast<const char*>(kByteOrderMark), kByteOrderMarkSize);
  ScriptWriter writer{&catalogue, options, layout, &out, err, {}, counts};
  bool too_long = false;
  for (size_t index = 0; lines.next(); index++)
    too_long = writer.translate_line(lines, index) == LineWritten::kTooLong || too_long;
  if (too_long) {
    out.clear();
    return ApplyResult::kSyntaxError;
  }
  if (lines.failed()) {
    out.clear();
    report_unreadable(err, options.script_name, lines.error());
    return ApplyResult::kUnreadable;
  }
  report_unused(catalogue, options, err);
  counts->obsolete = catalogue.po.obsolete;
  return ApplyResult::kApplied;
}
