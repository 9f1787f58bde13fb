#include "messages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "diagnostic.h"
#include "encoding.h"
#include "file_kind.h"
#include "files.h"
#include "platform.h"
#include "po.h"
#include "reader.h"
#include "utf8.h"

namespace {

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
      if (text[at + i] >= 0x80 || kPoEscapeLetters[text[at + i]] != 0) return false;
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
        if (piece.size == kThreeByteReading && !is_three_byte_character(piece.key)) {
          usual = false;
          break;
        }
        out.put_plain(piece.key, piece.size);
        break;
    }
  }
};

}  // namespace

// The text of a line in message form: the line-break escape becomes a line
// break, everything else stays as it is written, up to where textpack ends
// the text or the line's content ends, whichever comes first. A text
// without line breaks is its own message, a view of the line; any other is
// built at the end of *room.
std::string_view message_of(const ScriptLine& line, size_t start, std::string* room, bool* into_line_end) {
  const char* bytes = reinterpret_cast<const char*>(line.data);
  // A field that ends at the line's CR or LF leaves the text empty: its
  // start lies past the content's end.
  const size_t end = std::max(start, std::min(line.text_end, content_end(line.data, line.length)));
  size_t run = start;  // the bytes since the last line break go over at once
  size_t last_end = start;  // of the last escape or character
  size_t begin = room->size();
  bool built = false;
  size_t stop = walk_script_text(line.data, start, end, [&](const ScriptPiece& piece, size_t at) {
    if (piece.kind == PieceKind::kByte) return;
    last_end = at + piece.size;
    if (piece.kind != PieceKind::kLineBreak) return;
    room->append(bytes + run, at - run);
    room->push_back('\n');
    run = at + kEscapeSize;
    built = true;
  });
  if (into_line_end != nullptr) *into_line_end = last_end > end && end < line.text_end;
  if (!built) return std::string_view(bytes + start, stop - start);
  if (stop > run) room->append(bytes + run, stop - run);
  return std::string_view(*room).substr(begin);
}

char* write_script_text(char* w, std::string_view message, int* ending) {
  *ending = -1;
  const unsigned char* text = reinterpret_cast<const unsigned char*>(message.data());
  for (size_t i = 0; i < message.size();) {
    const size_t run = i;  // the bytes up to the next one below 0x20 go over at once
    while (i < message.size() && text[i] >= 0x20) i++;
    std::memcpy(w, text + run, i - run);
    w += i - run;
    if (i == message.size()) break;
    const unsigned char c = text[i++];
    if (c == '\n') {
      std::memcpy(w, kLineBreakEscape.data(), kEscapeSize);
      w += kEscapeSize;
      continue;
    }
    if (*ending < 0) *ending = c;
    *w++ = static_cast<char>(c);
  }
  return w;
}

void EntryReader::read(const ScriptReader& script, ScriptEntry* e) {
  const ScriptLine& line = script.line();
  const LineParts& parts = script.parts();
  e->entry = script.entry();
  e->line = script.editor_line();
  e->message_begin = texts.size();
  e->size = 0;
  e->po_form = false;
  e->into_line_end = false;  // a piece that does reads as no usual piece
  e->has_number = !script.numbered() || parts.has_number;
  e->continues_cut = script.continues_cut_line();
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
    std::string_view message = message_of(line, parts.text_start, &texts, &e->into_line_end);
    if (texts.size() == e->message_begin) texts += message;  // a view of the line, which goes
  }
  e->message_size = texts.size() - e->message_begin;
}

std::string also_on_line(uint64_t entry, uint64_t later_line, bool later_has_number, bool later_continues_cut) {
  std::string text = format("entry %s is also on line %llu", entry_name(entry).c_str(),
                            static_cast<unsigned long long>(later_line));
  if (later_continues_cut)
    text += " (in its rest past " + line_max_text() + " bytes, which textpack reads as a line of its own)";
  else if (!later_has_number)
    text += " (which has no line number, and textpack reads 0 for it)";
  return text;
}

std::string cut_line_text(uint64_t entry, uint64_t rest_entry) {
  std::string text = entry_lead(entry);
  text += "the line is longer than " + line_max_text() +
          " bytes, the most that a script line holds: textpack ends the text there and reads the rest as a line "
          "of its own";
  if (rest_entry != kNoEntry) text += ", which fills entry " + entry_name(rest_entry);
  return text;
}

uint64_t start_of_script(std::FILE* script, bool in_series, bool* numbered, bool* read_failed) {
  ScriptStart start;
  *read_failed = !read_script_start(script, &start);
  *numbered = has_line_numbers(start, in_series);
  return start.first_line;
}

EncodingRead read_script_encoding(std::FILE* script, const std::string& name, std::FILE* err) {
  FileVerdict kind;
  if (!read_file_verdict(script, &kind)) return EncodingRead::kReadFailed;
  if (const std::string why = not_a_script(kind); !why.empty()) {
    write_diagnostic(err, name, 1, 1, Severity::kError, why);
    return EncodingRead::kOtherEncoding;
  }
  EncodingVerdict verdict;
  if (!read_encoding(script, &verdict)) return EncodingRead::kReadFailed;
  if (verdict.encoding == ScriptEncoding::kUtf8) return EncodingRead::kUtf8;
  write_diagnostic(err, name, 1, 1, Severity::kError, encoding_problem(verdict));
  return EncodingRead::kOtherEncoding;
}

void report_unreadable(std::FILE* err, const std::string& name, int error) {
  write_diagnostic(err, name, 0, 0, Severity::kError, std::string("cannot be read: ") + error_text(error));
}

bool read_entries(std::FILE* script, bool in_series, EntryReader* reader, int* error) {
  bool start_failed = false;
  uint64_t position = start_of_script(script, in_series, &reader->numbered, &start_failed);
  if (start_failed) {
    *error = errno;
    return false;
  }
  ByteReader input(script);
  ScriptReader lines(&input, position, reader->numbered);
  while (lines.next()) reader->add(lines);
  *error = lines.error();
  return !lines.failed();
}

bool read_entries_with_sizes(std::FILE* script, bool in_series, const LanguagePair& languages,
                             EntryReader* reader, int* error) {
  const LanguageFile* const files[2] = {&languages.base, &languages.large};
  const GlyphSets sets = glyph_sets_of(files);
  reader->glyph_sets = &sets;
  // The texts in PO form take about the script's size; room for it at once
  // spares the copies of growing.
  if (int64_t size = size_of(script); size > 0) reader->texts.reserve(static_cast<size_t>(size) + static_cast<size_t>(size) / 8);
  bool read = read_entries(script, in_series, reader, error);
  reader->glyph_sets = nullptr;
  return read;
}

