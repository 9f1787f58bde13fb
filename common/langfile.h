// Language files, their temporary indexes, and glyph codes.
//
// A language file lists the glyphs of one set, one per line, after a
// three-byte byte order mark that is never tested: the first line always
// starts at byte 3. It is read as text, so a carriage return right before a
// line feed is dropped. The file is read in pieces of at most 19 characters
// (a read also stops after a line feed or at the end of the file), and a
// glyph's number counts those reads, which is its line number while every
// line is shorter than 19 characters.
//
// The temporary index is the record of those reads that the file format
// defines: for each read in turn, the byte position where it began, as one
// 4-byte slot in host order, in a temporary file that vanishes with the
// run. build_temp_index writes it, and keeps in memory (GlyphTables) what
// reading the index and the file back would give; the lookups use those
// tables, and nothing reads the index again.
//
// A glyph code is 16 bits, stored high byte first: bit 15 is always set,
// bit 14 picks the set (clear: base set, 8xxx characters; set: large set,
// Cxxx characters), bits 13..8 hold bits 12..7 of the glyph number and
// bits 6..0 hold bits 6..0. Bit 7 is set in every code made here and is not
// read back, so glyph numbers run from 0 to 8191.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "sink.h"
#include "textbin.h"
#include "utf8.h"

class ByteReader;

constexpr uint16_t kBaseCodeBits = 0x8080;   // make_glyph_code's base for the base set
constexpr uint16_t kLargeCodeBits = 0xC080;  // ... and for the large set
constexpr int kLargeSetCodeShift = 14;       // the bit that tells the two apart
constexpr uint16_t kLargeSetCodeBit = 1 << kLargeSetCodeShift;
static_assert((kLargeCodeBits ^ kBaseCodeBits) == kLargeSetCodeBit);
constexpr uint32_t kGlyphNumberLimit = 8192;  // glyph numbers that a code can hold
constexpr size_t kGlyphReadMax = 19;          // characters taken by one read of a language file
constexpr long kFirstLinePosition = 3;        // the first line starts after the byte order mark
constexpr size_t kGlyphKeySize = 3;           // bytes of a three-byte key, compared with a line's start

// What one read of a language file gave.
struct GlyphRead {
  char text[kGlyphReadMax + 1];  // the characters read, then a 0x00
  size_t length;                 // characters read (a CR LF pair counts one)
  uint64_t next_position;        // byte position just after the read
  bool met_end;                  // the read ran into the end of the file
};

// Reads at most 19 characters at `position`, in text mode (CR LF becomes
// LF), stopping after a line feed.
GlyphRead read_glyph_line(ByteReader* stream, uint64_t position);

// What build_temp_index keeps in memory so that lookups need no file access.
// It holds exactly what the index and the file would give: the text that a
// lookup at each position below 8192 writes, and, for each key, the lowest
// such position whose line starts with it. A key is a line's first
// character where that is a valid UTF-8 character of two or four bytes, and
// otherwise its first three bytes, compared as a bounded string comparison
// that stops at a 0x00 byte (so a valid three-byte character is its own key).
constexpr size_t kCharacterKeys = 1 << 16;            // the keys of the three-byte form
constexpr size_t kGlyphTextSlot = 1 + kGlyphReadMax;  // a length byte, then the text
constexpr unsigned char kUnreadable = 0xFF;            // the length of a text that no read gave
constexpr size_t kGlyphTextReach = 32;  // bytes that may be read from a slot's text on

// Positions by key, by open addressing: 16384 slots for at most 8192 keys.
struct KeyTable {
  std::vector<uint32_t> slots;  // key + 1, or 0 for a free slot
  std::vector<uint16_t> positions;
};

struct GlyphTables {
  // Position k's text at k * kGlyphTextSlot: its length (kUnreadable where
  // the read met the end of the file at once), then its bytes; the table is
  // followed by kGlyphTextReach bytes, so that each text can be copied in two
  // fixed-size moves.
  std::vector<unsigned char> glyph_texts;
  uint32_t glyph_count = 0;           // positions in glyph_texts
  KeyTable three_byte_keys;  // by normalized_key
  KeyTable characters;       // the two- and four-byte first characters, by code point
  // The same for the keys that are three-byte UTF-8 characters, which most
  // glyphs are, at once: by three_byte_bits, the base-set glyph code of the
  // position (make_glyph_code), or 0.
  std::vector<uint16_t> character_codes;
};

struct LanguageFile {
  std::string path;                  // the name under which the file was opened
  std::FILE* stream = nullptr;       // the language file, open for reading
  std::FILE* index_stream = nullptr; // its temporary index
  uint32_t line_count = 0;           // slots in the temporary index
  GlyphTables tables;
};

// Glyph code of glyph number n: B | ((n >> 7) << 8) | (n & 0x7F), taken to
// 16 bits, with B = 0x8080 for the base set and 0xC080 for the large set.
inline uint16_t make_glyph_code(uint32_t glyph_number, bool large_set) {
  uint32_t base = large_set ? kLargeCodeBits : kBaseCodeBits;
  return static_cast<uint16_t>(base | ((glyph_number >> 7) << 8) | (glyph_number & 0x7F));
}

// Glyph number of a code: ((code & 0x3F00) >> 1) | (code & 0x7F).
inline uint32_t glyph_number_of(uint16_t code) { return ((code & 0x3F00u) >> 1) | (code & 0x7Fu); }

// The large language file's name for a base name: from its last "." on
// replaced by "large.txt", or "large" appended when it holds no ".".
std::string large_language_name(const std::string& base_name);

// Reads the whole language file from byte 3, appending one index slot per
// read, and fills file->tables. Returns the line count (never 0), or 0,
// with errno set, when a read of the file or a write of the index failed.
uint32_t build_temp_index(LanguageFile* file);

// The two language files of a run, which travel together.
struct LanguagePair {
  LanguageFile base;   // the 8xxx characters
  LanguageFile large;  // the Cxxx characters
};

struct LanguageFilesResult {
  enum Status { kOpened, kBaseIndexFailed, kLargeIndexFailed, kInputEnded, kReadFailed };
  Status status;
  std::string name;  // for an index or a read failure: the name of its language file
  int error = 0;     // for a read failure: the errno that it gave
};

// The base language file's name when none is given.
constexpr const char* kDefaultLanguageName = "japanese.txt";

// The base language file of a run: `option_name` when one was given,
// otherwise the default one where program_data_file (files.h) finds it:
// beside the program's own file, or in an installed program's data folder.
std::string base_language_name(const std::string& option_name, const char* argv0);

// Opens and indexes both language files. `option_name` is the value of the
// L option, or nullptr for the default "japanese.txt". While a language file
// does not open, its question is asked on the console. A file that is no
// language file is kReadFailed, with the errno value that tells what it is
// (file_kind.h).
LanguageFilesResult open_language_files(const std::string* option_name, LanguagePair* languages,
                                        const Console& console);

// Opens `name` and its temporary index and indexes it, without asking: for
// the companion tools. Returns false when either cannot be made, the file
// cannot be read to its end or is no language file (file_kind.h: a script,
// a PO file, a text binary, ...), with errno telling why and *index_failed
// telling that it was the index.
bool open_language_file(const std::string& name, LanguageFile* file, bool* index_failed);

// Opens both language files, the large one's name made from `base_name`,
// as open_language_file does. On a failure sets *failed_name to the file's
// name and *index_failed as open_language_file does.
bool open_language_pair(const std::string& base_name, LanguagePair* languages, std::string* failed_name,
                        bool* index_failed);

// Closes the file and its temporary index (which then vanishes).
void close_language_file(LanguageFile* file);
void close_language_files(LanguagePair* languages);

// The lookup of GlyphTables' keys, inline: the compilers look up every
// character of a script.
constexpr uint32_t kKeySlotBits = 14;  // 16384 slots for at most 8192 keys
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

// A three-byte key as the bounded comparison sees it: the bytes after the
// first 0x00 take no part, so they are made 0.
inline uint32_t normalized_key(const unsigned char* bytes) {
  uint32_t key = 0;
  for (size_t i = 0; i < kGlyphKeySize; i++) {
    if (bytes[i] == 0) return key << (8 * (kGlyphKeySize - i));
    key = (key << 8) | bytes[i];
  }
  return key;
}

inline uint32_t key_home(uint32_t key) { return (key * 2654435761u) >> (32 - kKeySlotBits); }

inline uint32_t find_key(const KeyTable& table, uint32_t key) {
  if (table.slots.empty()) return kNoPosition;
  uint32_t mask = (1u << kKeySlotBits) - 1;
  for (uint32_t slot = key_home(key);; slot = (slot + 1) & mask) {
    if (table.slots[slot] == 0) return kNoPosition;
    if (table.slots[slot] == key + 1) return table.positions[slot];
  }
}

// A key of the three-byte form (utf8.h: a three-byte character or one of
// its overlong or surrogate forms, none of whose bytes is 0x00) indexes the
// direct table by its bits, 0 to 65535.

// The lowest position below 8192 whose line starts with the character
// key[0..size): a valid character of two or four bytes, or the three bytes
// of any other piece (see character_piece_size). kNoPosition when none.
inline uint32_t glyph_position(const unsigned char* key, size_t size, const LanguageFile& file) {
  uint32_t position;
  if (size != kGlyphKeySize) {
    position = find_key(file.tables.characters, code_point_of(key, size));
  } else if (has_three_byte_form(key) && !file.tables.character_codes.empty()) {
    uint16_t code = file.tables.character_codes[three_byte_bits(key)];
    return code != 0 ? glyph_number_of(code) : kNoPosition;  // a position read, below line_count
  } else {
    position = find_key(file.tables.three_byte_keys, normalized_key(key));
  }
  return position < file.line_count ? position : kNoPosition;
}

// A language file's glyph codes as a lookup of every character takes them:
// where the direct table lies is read once, not at each character.
struct GlyphCodes {
  const uint16_t* direct = nullptr;  // tables.character_codes, or nullptr where it is empty
  const LanguageFile* file = nullptr;
};

inline GlyphCodes glyph_codes_of(const LanguageFile& file) {
  const std::vector<uint16_t>& direct = file.tables.character_codes;
  return {direct.empty() ? nullptr : direct.data(), &file};
}

// The base-set glyph code of `key`, as encode_glyph writes it for the base
// set, or 0 when the file has none; the large set's code is the same with
// the large-set bit.
// The same for the keys that the direct table does not hold. Out of line:
// the few characters that are not three-byte ones take it.
uint16_t other_glyph_code(const unsigned char* key, size_t size, const LanguageFile& file);

[[gnu::always_inline]] inline uint16_t base_glyph_code(const unsigned char* key, size_t size, const GlyphCodes& codes) {
  if (size == kGlyphKeySize && has_three_byte_form(key) && codes.direct != nullptr) [[likely]]
    return codes.direct[three_byte_bits(key)];
  return other_glyph_code(key, size, *codes.file);
}

inline uint16_t base_glyph_code(const unsigned char* key, size_t size, const LanguageFile& file) {
  return base_glyph_code(key, size, glyph_codes_of(file));
}

// Looks for the line that starts with the character key[0..size), as
// encode_glyph does, and sets *glyph_number to its position. Returns false
// when none.
inline bool find_glyph(const unsigned char* key, size_t size, const LanguageFile& file, uint32_t* glyph_number) {
  uint32_t position = glyph_position(key, size, file);
  if (position == kNoPosition) return false;
  *glyph_number = position;
  return true;
}

// Looks for the line that starts with the character key[0..size) (see
// glyph_position) in the set whose codes are `codes`; the lowest position
// below 8192 wins. Found: hands its two-byte code, with the large-set bit
// where `large_set`, to out->glyph and returns true. Not found: hands
// nothing and returns false. Inline: textpack runs it for every character.
template <typename Out>
[[gnu::always_inline]] inline bool encode_glyph(const unsigned char* key, size_t size, const GlyphCodes& codes,
                                                bool large_set, Out* out) {
  uint16_t code = base_glyph_code(key, size, codes);
  if (code == 0) return false;
  out->glyph(static_cast<uint16_t>(code | (uint16_t{large_set} << kLargeSetCodeShift)));
  return true;
}

// A Sink that takes glyph codes from encode_glyph, high byte first.
struct GlyphCodeSink {
  Sink* sink;
  void glyph(uint16_t code) {
    unsigned char bytes[2];
    store_be16(code, bytes);
    sink->append(bytes, 2);
  }
};

// The slot of the code's glyph text in file.tables.glyph_texts, or nullptr
// when the glyph number lies outside the index or no line could be read there.
inline const unsigned char* glyph_text_slot(uint16_t code, const LanguageFile& file) {
  uint32_t number = glyph_number_of(code);
  if (number >= file.tables.glyph_count) return nullptr;  // never more than line_count
  const unsigned char* slot = file.tables.glyph_texts.data() + size_t{number} * kGlyphTextSlot;
  return slot[0] == kUnreadable ? nullptr : slot;
}

// Writes the text of the code's glyph, its line without trailing bytes below
// 0x20, with out->append_short (a Sink, or room reserved in one). Returns
// non-zero when the glyph number lies inside the index and a line could be
// read there; otherwise writes nothing and returns 0. Inline: textdump runs
// it for every glyph.
template <typename Out>
[[gnu::always_inline]] inline int decode_glyph(uint16_t code, const LanguageFile& file, Out* out) {
  const unsigned char* slot = glyph_text_slot(code, file);
  if (slot == nullptr) return 0;
  out->append_short(slot + 1, slot[0]);
  return 1;
}
