#include "textpo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "compile.h"
#include "diagnostic.h"
#include "files.h"
#include "platform.h"
#include "po.h"
#include "reader.h"
#include "scan.h"
#include "script.h"
#include "sink.h"
#include "textbin.h"
#include "utf8.h"
#include "version.h"

namespace {

// One line of a script as textpack reads it, with what a message needs.
struct ScriptEntry {
  uint64_t entry;        // the entry it fills, or kNoEntry
  uint64_t line;         // the editor's line, from 1
  size_t message_begin = 0, message_size = 0;  // its text in EntryReader::texts, in message form
  uint64_t size = 0;     // the bytes of its string in the binary
  // Where the size was worked out, the usual text is kept in PO form instead:
  // the msgid's string as it stands between its quotes.
  bool po_form = false;
  bool starts_with_break = false, ends_with_break = false;  // of the message, in PO form
};

// The text of a line in message form: the line-break escape becomes a line
// break, everything else stays as it is written, up to where textpack ends
// the text. A text without line breaks is its own message, a view of the
// line; any other is built at the end of *room.
std::string_view message_of(const ScriptLine& line, size_t start, std::string* room) {
  const char* bytes = reinterpret_cast<const char*>(line.data);
  size_t run = start;  // the bytes since the last line break go over at once
  size_t begin = room->size();
  bool built = false;
  size_t stop = walk_script_text(line.data, start, line.text_end,
                                 [&](const ScriptPiece& piece, size_t at) {
    if (piece.kind != PieceKind::kLineBreak) return;
    room->append(bytes + run, at - run);
    room->push_back('\n');
    run = at + kEscapeSize;
    built = true;
  });
  if (!built) return std::string_view(bytes + start, stop - start);
  if (stop > run) room->append(bytes + run, stop - run);
  return std::string_view(*room).substr(begin);
}

// Writes a message's text in script form at w, which has room for
// kEscapeSize bytes for each of its bytes: each line break becomes the
// escape. Returns the end, and in *ending the first byte that would end the
// entry's text there (one below 0x20 but the line break), or -1.
char* write_script_text(char* w, std::string_view message, int* ending) {
  *ending = -1;
  for (unsigned char c : message) {
    if (c == '\n') {
      std::memcpy(w, kLineBreakEscape.data(), kEscapeSize);
      w += kEscapeSize;
      continue;
    }
    if (c < 0x20 && *ending < 0) *ending = c;
    *w++ = static_cast<char>(c);
  }
  return w;
}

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

// The message of a text written as a msgid's string while the text is
// walked, piece by piece: each piece's bytes as the message holds them,
// escaped for PO. A piece that the usual texts do not hold (a character
// that is not UTF-8 or that the text's end cuts, an escape with a byte
// below 0x20 or from 0x80 up) leaves `usual` false, and the caller writes
// the message the general way.
struct PoFormOfText {
  const unsigned char* text;
  size_t end;  // the text's end (ScriptLine::text_end)
  PoStringWriter out;
  bool usual = true;
  size_t first_break = SIZE_MAX;     // where the first line-break escape begins
  size_t last_break_end = SIZE_MAX;  // just past the last

  // True when text[at..at+n) lies in the text and needs no escape in PO.
  bool plain(size_t at, size_t n) const {
    if (at + n > end) return false;
    for (size_t i = 0; i < n; i++)
      if (text[at + i] >= 0x80 || kPoEscapedBytes[text[at + i]]) return false;
    return true;
  }

  [[gnu::always_inline]] void operator()(const ScriptPiece& piece, size_t at) {
    switch (piece.kind) {
      case PieceKind::kByte: out.put(static_cast<unsigned char>(piece.value)); break;
      case PieceKind::kBackslash: out.put_plain("\\\\\\\\", 4); break;  // two backslashes, each escaped
      case PieceKind::kLineBreak:  // the walk goes on from a byte from 0x20 up
        out.line_break(at + kEscapeSize < end && text[at + kEscapeSize] >= 0x20);
        if (first_break == SIZE_MAX) first_break = at;
        last_break_end = at + kEscapeSize;
        break;
      case PieceKind::kLargeSet:
      case PieceKind::kBaseSet:  // the backslash escaped, the letter as it is
        out.put_plain("\\\\", 2);
        out.put_plain(text + at + 1, 1);
        break;
      case PieceKind::kHexBytes:
        if (!plain(at + 1, kHexEscapeSize - 1)) {
          usual = false;
          break;
        }
        out.put_plain("\\\\", 2);
        out.put_plain(text + at + 1, kHexEscapeSize - 1);
        break;
      case PieceKind::kBadEscape:
        if (at + kEscapeSize > end || text[at + 1] < 0x20 || text[at + 1] >= 0x80) {
          usual = false;
          break;
        }
        out.put_plain("\\\\", 2);
        out.put(text[at + 1]);
        break;
      case PieceKind::kCharacter:  // what the text's end cuts off reads as 0x00
        if (!is_three_byte_character(piece.key)) {
          usual = false;
          break;
        }
        out.put_plain(piece.key, kCharacterSize);
        break;
    }
  }
};

// Reads the entries of a script line by line, as textpack reads them.
struct EntryReader {
  // Where set, each entry's size in the binary is worked out as well.
  const GlyphSets* glyph_sets = nullptr;
  bool numbered = false;
  uint64_t editor_line = 1;
  uint64_t lines = 0;
  std::vector<ScriptEntry> entries;
  std::string texts;  // the entries' messages, one after another
  std::unique_ptr<char[]> po_room;  // a line's msgid string, written as its text is walked

  std::string_view message(const ScriptEntry& e) const {
    return std::string_view(texts).substr(e.message_begin, e.message_size);
  }

  // The entry that a line with these parts fills, as textpack reads it.
  uint64_t entry_of(const LineParts& parts) const { return entry_of_line(parts, numbered, lines); }

  // Reads `line` into *e, whose strings keep their room from line to line.
  // Returns the line's parts.
  LineParts read(const ScriptLine& line, ScriptEntry* e) {
    LineParts parts = split_script_line(line, numbered);
    e->entry = entry_of(parts);
    e->line = editor_line;
    e->message_begin = texts.size();
    e->size = 0;
    e->po_form = false;
    if (glyph_sets != nullptr) {  // the size, and the text in PO form in the same walk
      if (po_room == nullptr) po_room.reset(new char[po_string_room(0, kScriptLineMax)]);
      PoFormOfText form{line.data, line.text_end, PoStringWriter(po_room.get())};
      TextMeasure measure = measure_text(line, parts.text_start, *glyph_sets, form);
      e->size = measure.bytes;
      if (form.usual) {
        e->po_form = true;
        e->starts_with_break = form.first_break == parts.text_start;
        e->ends_with_break = form.last_break_end == measure.end;
        texts.append(po_room.get(), static_cast<size_t>(form.out.end() - po_room.get()));
      }
    }
    if (!e->po_form) {
      std::string_view message = message_of(line, parts.text_start, &texts);
      if (texts.size() == e->message_begin) texts += message;  // a view of the line, which goes
    }
    e->message_size = texts.size() - e->message_begin;
    lines++;
    if (line.length > 0 && line.data[line.length - 1] == '\n') editor_line++;
    return parts;
  }

  LineParts add(const ScriptLine& line) {
    entries.emplace_back();
    return read(line, &entries.back());
  }
};

// Where the first line begins, and whether the script is numbered, as
// textpack decides them; sets *read_failed when the first bytes cannot be
// read.
uint64_t start_of_script(std::FILE* script, bool in_series, bool* numbered, bool* read_failed) {
  ScriptStart start;
  *read_failed = !read_script_start(script, &start);
  *numbered = has_line_numbers(start, in_series);
  return start.first_line;
}

// Reports that the file `name` could not be read, for the errno `error`.
void report_unreadable(std::FILE* err, const std::string& name, int error) {
  write_diagnostic(err, name, 0, 0, Severity::kError, std::string("cannot be read: ") + error_text(error));
}

// Reads the script's entries; false, with the reason in *error, where a read
// failed before its end.
bool read_entries(std::FILE* script, bool in_series, EntryReader* reader, int* error) {
  bool start_failed = false;
  uint64_t position = start_of_script(script, in_series, &reader->numbered, &start_failed);
  if (start_failed) {
    *error = errno;
    return false;
  }
  ByteReader input(script);
  input.seek(position);
  ScriptLine line;
  while (read_script_line(&input, &line)) {
    reader->add(line);
    if (line.met_end) break;
  }
  *error = input.error();
  return !input.failed();
}

// Reads the script's entries with the bytes each takes in the text binary;
// false, with the reason in *error, where a read failed before its end.
bool read_entries_with_sizes(std::FILE* script, bool in_series, const LanguageFile& base,
                             const LanguageFile& large, EntryReader* reader, int* error) {
  const LanguageFile* const languages[2] = {&base, &large};
  const GlyphSets sets = glyph_sets_of(languages);
  reader->glyph_sets = &sets;
  // The texts in PO form take about the script's size; room for it at once
  // spares the copies of growing.
  if (int64_t size = size_of(script); size > 0) reader->texts.reserve(static_cast<size_t>(size) + static_cast<size_t>(size) / 8);
  bool read = read_entries(script, in_series, reader, error);
  reader->glyph_sets = nullptr;
  return read;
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

ExtractResult extract_po(std::FILE* script, const ExtractOptions& options, const LanguageFile& base,
                         const LanguageFile& large, std::string* po, std::FILE* err) {
  po->clear();
  EntryReader reader;
  int error = 0;
  if (!read_entries_with_sizes(script, options.in_series, base, large, &reader, &error)) {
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
  uint64_t translation_line = 0;  // and the line of its msgid
};

// The entry that a context names in the script's own form, which
// format_line_number writes (four to eight upper-case hexadecimal digits,
// no 0 before a fifth), or -1 for any other context.
constexpr std::array<int8_t, 256> kUpperHexDigit = [] {
  std::array<int8_t, 256> table{};
  for (int c = 0; c < 256; c++) table[c] = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  return table;
}();

int64_t entry_of_context(std::string_view context) {
  if (context.size() == 4) {  // as most are
    const unsigned char* c = reinterpret_cast<const unsigned char*>(context.data());
    int a = kUpperHexDigit[c[0]], b = kUpperHexDigit[c[1]], d = kUpperHexDigit[c[2]], e = kUpperHexDigit[c[3]];
    return (a | b | d | e) < 0 ? -1 : (a << 12) | (b << 8) | (d << 4) | e;
  }
  if (context.size() < 4 || context.size() > 8 || (context.size() > 4 && context[0] == '0')) return -1;
  int64_t entry = 0;
  for (char c : context) {
    int digit = kUpperHexDigit[static_cast<unsigned char>(c)];
    if (digit < 0) return -1;
    entry = entry * 16 + digit;
  }
  return entry;
}

void index_catalogue(Catalogue* c, const ApplyOptions& options, std::FILE* err) {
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
      write_diagnostic(err, name, line, 0, Severity::kWarning, "a plural message names no entry: skipped");
      c->used[i] = 1;
    } else if (!m.has_context) {
      write_diagnostic(err, name, line, 0, Severity::kWarning, "a message without msgctxt names no entry: skipped");
      c->used[i] = 1;
    } else {
      int64_t entry = entry_of_context(c->po.text(m.context));
      if (entry >= 0) c->by_entry.emplace_back(static_cast<uint64_t>(entry), i);
    }
  }
  if (!std::is_sorted(c->by_entry.begin(), c->by_entry.end()))
    std::sort(c->by_entry.begin(), c->by_entry.end());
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

// The translation of `entry`, whose line's message is *message, in
// c->translation, or false. Warns where the message's source is not the
// entry's text.
bool translation_of(Catalogue* c, uint64_t entry, LineMessage* message, const ApplyOptions& options,
                    std::FILE* err) {
  size_t first, last;
  messages_of(c, entry, &first, &last);
  if (first == last) return false;
  const PoEntry* chosen = nullptr;
  for (size_t k = first; k < last; k++) {
    size_t m = c->by_entry[k].second;
    c->used[m] = 1;
    if (is_message(c->po, c->po.entries[m].id, message)) chosen = &c->po.entries[m];
  }
  const char* name = options.po_name.c_str();
  if (chosen == nullptr) {
    write_diagnostic(err, name, c->po.entries[c->by_entry[first].second].line, 0, Severity::kWarning,
                     "entry " + entry_name(entry) +
                         ": the message's msgid is not the script's text (the PO was made from another "
                         "version: run msgmerge); the entry keeps its text");
    return false;
  }
  if (chosen->fuzzy) return false;
  c->translation = c->po.text(chosen->translation);
  c->translation_line = chosen->line;
  return !c->translation.empty();
}

}  // namespace

ApplyResult apply_po(std::FILE* po, std::FILE* script, const ApplyOptions& options,
                     std::string* script_out, std::FILE* err) {
  Catalogue catalogue;
  {
    WholeFile file;  // the index keeps the strings: the file goes once it is read
    PoError error;
    if (!read_whole(po, 0, &file)) {
      report_unreadable(err, options.po_name, errno);
      return ApplyResult::kUnreadable;
    }
    if (!index_po(file, &catalogue.po, &error)) {
      write_diagnostic(err, options.po_name, error.line, 0, Severity::kError, error.message);
      return ApplyResult::kSyntaxError;
    }
  }
  index_catalogue(&catalogue, options, err);
  EntryReader reader;
  bool start_failed = false;
  const uint64_t first = start_of_script(script, options.in_series, &reader.numbered, &start_failed);
  if (start_failed) {
    report_unreadable(err, options.script_name, errno);
    return ApplyResult::kUnreadable;
  }
  ByteReader input(script);
  input.seek(first);
  std::string& out = *script_out;
  out.assign(reinterpret_cast<const char*>(kByteOrderMark), kByteOrderMarkSize);
  ScriptLine line;
  LineMessage message;
  while (read_script_line(&input, &line)) {
    LineParts parts = split_script_line(line, reader.numbered);
    uint64_t entry = reader.entry_of(parts);
    reader.lines++;
    const char* bytes = reinterpret_cast<const char*>(line.data);
    const size_t end = content_end(line.data, line.length);
    if (entry == kNoEntry) {  // a number that no table holds: the line as it is
      out.append(bytes, end);
    } else {
      char field[kLineNumberFieldMax];
      out.append(field, format_line_number(static_cast<uint32_t>(entry), field));
      message.begin(line, parts.text_start);
      if (translation_of(&catalogue, entry, &message, options, err)) {
        const size_t at = out.size();
        out.resize(at + kEscapeSize * catalogue.translation.size());
        int ending;
        out.resize(static_cast<size_t>(write_script_text(out.data() + at, catalogue.translation, &ending) - out.data()));
        if (ending >= 0)
          write_diagnostic(err, options.po_name, catalogue.translation_line, 0, Severity::kWarning,
                           format("entry %s: the translation holds %s, which ends the entry there",
                                  entry_name(entry).c_str(), ending == '\t' ? "a tab" : "a control byte"));
      } else if (!options.untranslated_empty && parts.text_start < end) {
        out.append(bytes + parts.text_start, end - parts.text_start);
      }
    }
    out += kLineEnd;
    if (line.met_end) break;
  }
  if (input.failed()) {
    out.clear();
    report_unreadable(err, options.script_name, input.error());
    return ApplyResult::kUnreadable;
  }
  for (size_t i = 0; i < catalogue.po.entries.size(); i++) {
    if (catalogue.used[i]) continue;
    const PoEntry& m = catalogue.po.entries[i];
    std::string context(catalogue.po.text(m.context));
    write_diagnostic(err, options.po_name, m.line, 0, Severity::kWarning,
                     "the script holds no entry " + context + " for this message");
  }
  return ApplyResult::kApplied;
}
