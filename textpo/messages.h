// A script's entries as the messages of a PO file, read line by line as
// textpack reads them: extract writes them as msgids, apply compares
// msgids with them. An entry's message is its text with the line-break
// escape as a real line break and every other escape as it is written, so
// that the mapping is exact both ways.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compile.h"
#include "langfile.h"
#include "script.h"
#include "script_reader.h"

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
  bool into_line_end = false;  // its text ends in a piece that textpack reads on into the line's end
  bool has_number = true;      // a numbered script's line holds digits where its number stands
  bool continues_cut = false;  // the rest of a line cut after 65,535 bytes, which textpack reads as a line
};

// The text of a line in message form: the line-break escape becomes a line
// break, everything else stays as it is written, up to where textpack ends
// the text or the line's content ends, whichever comes first: no message
// holds the bytes of a line's end, which an escape or a character that the
// line ends in takes for textpack (*into_line_end tells that, where given).
// A text without line breaks is its own message, a view of the line; any
// other is built at the end of *room.
std::string_view message_of(const ScriptLine& line, size_t start, std::string* room,
                            bool* into_line_end = nullptr);

// Writes a message's text in script form at w, which has room for
// kEscapeSize bytes for each of its bytes: each line break becomes the
// escape. Returns the end, and in *ending the first byte that would end the
// entry's text there (one below 0x20 but the line break), or -1.
char* write_script_text(char* w, std::string_view message, int* ending);

// Reads the entries of a script line by line, as textpack reads them.
struct EntryReader {
  // Where set, each entry's size in the binary is worked out as well.
  const GlyphSets* glyph_sets = nullptr;
  bool numbered = false;
  std::vector<ScriptEntry> entries;
  std::string texts;  // the entries' messages, one after another
  std::unique_ptr<char[]> po_room;  // a line's msgid string, written as its text is walked

  std::string_view message(const ScriptEntry& e) const {
    return std::string_view(texts).substr(e.message_begin, e.message_size);
  }

  // Reads the line that `script` has just read into *e, whose strings
  // keep their room from line to line.
  void read(const ScriptReader& script, ScriptEntry* e);

  void add(const ScriptReader& script) {
    entries.emplace_back();
    read(script, &entries.back());
  }
};

// The words for a line that a later line of the same entry replaces:
// "entry 0000 is also on line 3", and why where that is the rest of a line
// cut after 65,535 bytes, or a line without a line number (an empty line,
// most often), which textpack reads as 0.
std::string also_on_line(uint64_t entry, uint64_t later_line, bool later_has_number, bool later_continues_cut);

// The words for a line that textpack cuts after 65,535 bytes, whose rest
// it reads as a line of its own, filling `rest_entry`.
std::string cut_line_text(uint64_t entry, uint64_t rest_entry);

// Where the first line begins, and whether the script is numbered, as
// textpack decides them; sets *read_failed when the first bytes cannot be
// read.
uint64_t start_of_script(std::FILE* script, bool in_series, bool* numbered, bool* read_failed);

enum class EncodingRead { kUtf8, kOtherEncoding, kReadFailed };

// Reads what the file `name` is as a script: UTF-8 as it should be, no
// script at all (an empty file, a PO file, a text binary, file_kind.h), or in
// another encoding (UTF-16, not UTF-8, lines of CR alone); either of the
// last two is told as one error at its line 1 on `err`, and kOtherEncoding
// refuses it. A failed read leaves errno telling why.
EncodingRead read_script_encoding(std::FILE* script, const std::string& name, std::FILE* err);

// Reports that the file `name` could not be read, for the errno `error`.
void report_unreadable(std::FILE* err, const std::string& name, int error);

// Reads the script's entries; false, with the reason in *error, where a read
// failed before its end.
bool read_entries(std::FILE* script, bool in_series, EntryReader* reader, int* error);

// Reads the script's entries with the bytes each takes in the text binary;
// false, with the reason in *error, where a read failed before its end.
bool read_entries_with_sizes(std::FILE* script, bool in_series, const LanguagePair& languages,
                             EntryReader* reader, int* error);
