// The script compiler's working steps, shared by textpack, which writes the
// text binary, and textcheck, which checks a script by compiling it the same
// way: the entry count, the zero-filled offset table, and the translation of
// each line into its entry's string (see script.h for the script, textbin.h
// for the binary).
//
// The output holds count + 1 slots, the count being the largest line number
// (line numbers in use) or the number of lines (in series); then, for each
// line in order, its string: ASCII bytes as they are, escapes as the bytes
// they stand for, characters as the glyph codes of the selected language
// file, then one terminator. The line's slot receives the string's offset; a
// slot that two lines name points at the later string.
#pragma once

#include <cstdint>

#include "langfile.h"
#include "reader.h"
#include "script.h"
#include "script_reader.h"
#include "sink.h"
#include "textbin.h"


// The two problems that the translation meets; their values are textpack's
// report codes.
enum class CompileProblem {
  kUnknownCharacter = 0,  // a character its language file lacks
  kUnknownEscape = 1,     // a backslash that begins no escape
};

// Where a line that has been translated went in the text binary.
struct TranslatedLine {
  size_t text_stop;  // where the walk of its text ended, in the line
  uint64_t slot;     // its slot's byte position (past the table when it was not written)
  uint64_t offset;   // where its string begins
  uint64_t size;     // the bytes of its string, terminator included
};

// What a compile tells its caller as it goes: a caller overrides what it
// wants to hear of.
class CompileObserver {
 public:
  virtual ~CompileObserver() = default;
  // A problem in `line`, at byte `position` of it.
  virtual void problem(CompileProblem, const ScriptLine&, size_t) {}
  // A line has been translated, as `script` read it.
  virtual void line_done(const ScriptReader&, const TranslatedLine&) {}
};

enum class CountResult {
  kCounted,
  kOutOfRange,  // a line number, or the number of lines, that no table can hold
};

// Reads the script from `read_position` to its end and sets *count to the
// largest line number (`numbered`, compared as unsigned values) or to the
// number of lines. On kOutOfRange, *bad_line is the line, counted from 1.
CountResult count_entries(ByteReader* script, uint64_t read_position, bool numbered,
                          uint32_t* count, uint64_t* bad_line);

// The bytes of the offset table for a count: count + 1 slots, the last
// past the largest line number (or, in series, past the last line).
inline uint64_t table_bytes(uint32_t count) { return (uint64_t{count} + 1) * kSlotSize; }

// Appends the zero-filled offset table of count + 1 slots and hands it to
// the file. Returns false when a write failed.
bool write_empty_table(uint32_t count, Sink* out);

enum class TranslateResult {
  kTranslated,
  kTooLarge,     // the output would pass what 32-bit offsets reach
  kWriteFailed,
};

// What the translation of every line needs, whatever the line.
struct Translation {
  Sink* out;                         // holds the table of count + 1 slots
  uint32_t count;
  bool numbered;                     // line numbers in use: they pick the slots
  const LanguageFile* languages[2];  // by the selected set: base, large
  CompileObserver* observer;
};

// Translates every line from `read_position` on, appending the strings and
// filling the slots. A failed read ends the lines there (the reader tells).
TranslateResult translate_lines(ByteReader* script, uint64_t read_position, const Translation& t);

// The glyph codes of the two sets, as a line's translation looks them up.
struct GlyphSets {
  GlyphCodes codes[2];  // base, large
};

inline GlyphSets glyph_sets_of(const LanguageFile* const languages[2]) {
  return {{glyph_codes_of(*languages[0]), glyph_codes_of(*languages[1])}};
}

// The bytes that one piece of a text becomes in the binary, handed to
// `out` (put, append, line_break, glyph); *large_set is the glyph set in
// force, which the set escapes change. Returns false for a character that
// the selected language file lacks, which becomes nothing.
template <typename Out>
[[gnu::always_inline]] inline bool translate_piece(const ScriptPiece& piece, const GlyphSets& sets, bool* large_set,
                                                   Out* out) {
  switch (piece.kind) {
    case PieceKind::kByte: out->put(static_cast<unsigned char>(piece.value)); break;
    case PieceKind::kBackslash: out->put(kEscapeByte); break;
    case PieceKind::kLineBreak: out->line_break(); break;
    case PieceKind::kLargeSet: *large_set = true; break;
    case PieceKind::kBaseSet: *large_set = false; break;
    case PieceKind::kHexBytes: {
      unsigned char value[2];
      store_be16(piece.value, value);
      out->append(value, 2);
      break;
    }
    case PieceKind::kBadEscape: break;
    case PieceKind::kCharacter: {
      if (!encode_glyph(piece.key, piece.size, sets.codes[*large_set], *large_set, out)) return false;
      break;
    }
  }
  return true;
}

// What the translation of a line's text, from `text_start`, would make in
// the text binary, worked out without writing it.
struct TextMeasure {
  uint64_t bytes = 0;        // terminator included
  size_t end = 0;            // where the text ended (see walk_script_text)
};

// A translation's output counted rather than written.
struct ByteCount {
  uint64_t bytes = 0;
  void put(unsigned char) { bytes++; }
  void append(const void*, size_t size) { bytes += size; }
  void line_break() { bytes++; }
  void glyph(uint16_t) { bytes += 2; }
};

// Measures the text and hands each of its pieces on to visit(piece, at) as
// well, for a caller that reads the text in the same pass.
template <typename Visit>
inline TextMeasure measure_text(const ScriptLine& line, size_t text_start, const GlyphSets& sets, Visit&& visit) {
  ByteCount count;
  bool large_set = false;  // every line starts in the base set
  TextMeasure measure;
  measure.end = walk_script_text(line.data, text_start, line.text_end, [&](const ScriptPiece& piece, size_t at) {
    translate_piece(piece, sets, &large_set, &count);
    visit(piece, at);
  });
  measure.bytes = count.bytes + 1;  // and the terminator
  return measure;
}
