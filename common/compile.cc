#include "compile.h"

namespace {

void report(const CompileEvents* events, int code, const ScriptLine& line, size_t position) {
  if (events->problem != nullptr) events->problem(events->context, code, line, position);
}

// What a translation writes to: a Sink, or a count of the bytes it would
// write and of its line breaks.
struct ByteCount {
  uint64_t bytes = 0;
  uint64_t line_breaks = 0;
  void put(unsigned char) { bytes++; }
  void append(const void*, size_t size) { bytes += size; }
};

void put_line_break(Sink* out) { out->put(kLineBreak); }

void put_line_break(ByteCount* out) {
  out->bytes++;
  out->line_breaks++;
}

bool write_glyph(Sink* out, const unsigned char* key, const LanguageFile& file, bool large_set) {
  return encode_glyph(key, file, large_set, out);
}

bool write_glyph(ByteCount* out, const unsigned char* key, const LanguageFile& file, bool) {
  uint32_t number;
  if (!find_glyph(key, file, &number)) return false;
  out->bytes += 2;  // a glyph code
  return true;
}

// Appends the string of one line's text, from `position` to its terminator.
// Returns where the text ended.
template <typename Out>
size_t translate_text(const ScriptLine& line, size_t position, const LanguageFile* const* languages,
                    const CompileEvents* events, Out* const out) {
  bool large_set = false;  // every line starts in the base set
  size_t end = walk_script_text(line.bytes.data(), position, line.text_end,
                   [out, languages, &large_set, &line, events](const ScriptPiece& piece, size_t at) {
    switch (piece.kind) {
      case PieceKind::kByte: out->put(static_cast<unsigned char>(piece.value)); break;
      case PieceKind::kBackslash: out->put(kEscapeByte); break;
      case PieceKind::kLineBreak: put_line_break(out); break;
      case PieceKind::kLargeSet: large_set = true; break;
      case PieceKind::kBaseSet: large_set = false; break;
      case PieceKind::kHexBytes: {
        unsigned char value[2];
        store_be16(piece.value, value);
        out->append(value, 2);
        break;
      }
      case PieceKind::kBadEscape: report(events, kUnknownEscape, line, at); break;
      case PieceKind::kCharacter:
        if (!write_glyph(out, piece.key, *languages[large_set], large_set))
          report(events, kUnknownCharacter, line, at);
        break;
    }
  });
  out->put(kTerminator);
  return end;
}

}  // namespace

CountResult count_entries(ByteReader* script, uint64_t read_position, bool numbered,
                          uint32_t* count, uint64_t* bad_line) {
  script->seek(read_position);
  ScriptLine line;
  uint64_t lines = 0;
  int64_t largest = 0;
  while (read_script_line(script, &line)) {
    lines++;
    if (numbered) {
      int64_t number = read_hex_number(line.bytes.data(), line.text_end);
      if (number < 0 || number >= kLineNumberLimit) {
        *bad_line = lines;
        return CountResult::kOutOfRange;
      }
      if (number > largest) largest = number;
    } else if (lines >= static_cast<uint64_t>(kLineNumberLimit)) {
      *bad_line = lines;
      return CountResult::kOutOfRange;
    }
    if (line.met_end) break;
  }
  *count = static_cast<uint32_t>(numbered ? static_cast<uint64_t>(largest) : lines);
  return CountResult::kCounted;
}

bool write_empty_table(uint32_t count, Sink* out) {
  static const unsigned char kZeros[4096] = {};
  for (uint64_t left = (uint64_t{count} + 1) * kSlotSize; left > 0;) {
    size_t part = left < sizeof kZeros ? static_cast<size_t>(left) : sizeof kZeros;
    out->append(kZeros, part);
    left -= part;
    if (out->failed()) return false;
  }
  return out->flush();
}

TranslateResult translate_lines(ByteReader* script, uint64_t read_position, const Translation& t) {
  script->seek(read_position);
  ScriptLine line;
  uint64_t running_slot = 0;
  const uint64_t table_end = (uint64_t{t.count} + 1) * kSlotSize;
  for (;;) {
    uint64_t entry_offset = t.out->length();
    if (!read_script_line(script, &line)) break;
    if (entry_offset > kLargestOffset) return TranslateResult::kTooLarge;
    LineParts parts = split_script_line(line, t.numbered);
    uint64_t slot = running_slot;
    if (t.numbered)
      slot = parts.number >= 0 && parts.number < kLineNumberLimit
                 ? static_cast<uint64_t>(parts.number) * kSlotSize
                 : table_end;  // a number that the count would have refused
    running_slot += kSlotSize;
    unsigned char offset_bytes[kSlotSize];
    store_be32(static_cast<uint32_t>(entry_offset), offset_bytes);
    // A line number beyond the count can only come from a script that changed
    // since it was counted; its slot is not written rather than land elsewhere.
    if (slot < table_end) t.out->write_at(slot, offset_bytes, kSlotSize);
    translate_text(line, parts.text_start, t.languages, t.events, t.out);
    if (t.out->failed()) return TranslateResult::kWriteFailed;
    if (t.events->line_done != nullptr)
      t.events->line_done(t.events->context, line, parts, slot < table_end ? slot : table_end,
                          t.out->length() - entry_offset);
    if (line.met_end) break;
  }
  if (t.out->length() > kLargestOffset + 1) return TranslateResult::kTooLarge;
  return TranslateResult::kTranslated;
}

TextMeasure measure_text(const ScriptLine& line, size_t text_start, const LanguageFile* const languages[2]) {
  static const CompileEvents kNoEvents;
  ByteCount count;
  TextMeasure measure;
  measure.end = translate_text(line, text_start, languages, &kNoEvents, &count);
  measure.bytes = count.bytes;
  measure.line_breaks = count.line_breaks;
  return measure;
}
