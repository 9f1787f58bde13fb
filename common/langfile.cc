/*
 * Opens language files and turns each into a temporary index and the in-memory tables that the
 * lookups use. A file is first judged by its content, then read from byte 3 in short pieces, and
 * each piece gives one index slot and, below the glyph number limit, entries in the tables. Two
 * ways lead there: open_language_files asks on the console for a name that does not open, while
 * open_language_pair reports the failure at once. Both derive the large file's name from the base
 * file's and leave closing to the caller.
 */
#include "langfile.h"

#include <cerrno>
#include <cstring>

#include "file_kind.h"
#include "files.h"
#include "reader.h"
#include "sink.h"
#include "textbin.h"

namespace {

// Keeps the first (lowest) position seen for a key.
void remember_key(KeyTable* table, uint32_t key, uint16_t position) {
  // Linear probing that wraps at the table's end. It stops because at most 8192 keys enter 16384
  // slots, so a free one is always met. Key 0, from a line that starts with 0x00, is stored as 1
  // and so differs from a free slot.
  uint32_t mask = (1u << kKeySlotBits) - 1;
  for (uint32_t slot = key_home(key);; slot = (slot + 1) & mask) {
    if (table->slots[slot] == 0) {
      table->slots[slot] = key + 1;
      table->positions[slot] = position;
      return;
    }
    if (table->slots[slot] == key + 1) return;
  }
}

void make_key_table(KeyTable* table) {
  table->slots.assign(size_t{1} << kKeySlotBits, 0);
  table->positions.assign(size_t{1} << kKeySlotBits, 0);
}

// Asks `question` until `*name` opens for reading as text.
bool open_language_asking(std::string* name, const char* question, std::FILE** stream,
                          const Console& console) {
  *stream = open_asking(
      name, question, [](const std::string& n) { return open_input(n); }, console);
  return *stream != nullptr;
}

// A file that is no language file (a script, a PO file, a text binary, ...)
// is refused before it is indexed: 0, or the errno value that tells it, or
// that of a failed read.
int refusal_of(std::FILE* stream) {
  FileVerdict verdict;
  if (!read_file_verdict(stream, &verdict)) return errno;
  if (not_a_language_file(verdict).empty()) return 0;
  // The kind travels inside the errno value, which error_text later hands to
  // not_a_language_file_text for its message.
  return kErrorNotLanguageFile + static_cast<int>(verdict.kind);
}

// Indexes an open language file, unless it is refused. Returns 0, or the
// errno value of the failure.
int index_language_file(LanguageFile* file) {
  if (int refused = refusal_of(file->stream); refused != 0) return refused;
  // A count of 0 can only mean failure, as even an empty file gives one read.
  return build_temp_index(file) == 0 ? errno : 0;
}

}  // namespace

std::string large_language_name(const std::string& base_name) {
  // "japanese.txt" gives "japaneselarge.txt", and "japanese" gives "japaneselarge". A dot in a
  // directory part counts too: "old.d/jp" gives "oldlarge.txt".
  size_t dot = base_name.rfind('.');
  if (dot == std::string::npos) return base_name + "large";
  return base_name.substr(0, dot) + "large.txt";
}

GlyphRead read_glyph_line(ByteReader* stream, uint64_t position) {
  GlyphRead read;  // text is written up to its 0x00, which ends every look at it
  read.length = 0;
  read.met_end = false;
  read.next_position = position;
  stream->seek(position);
  while (read.length < kGlyphReadMax) {
    int c = stream->get();
    // Set only when a further character was wanted. A read that ends with a line feed or its 19th
    // character leaves it false even at the file's last byte, so one more, empty read follows.
    if (c == EOF) {
      read.met_end = true;
      break;
    }
    read.next_position++;
    // next_position counts bytes while length counts characters: "A", CR, LF read at 3 gives
    // length 2 and next_position 6.
    if (c == '\r') {
      int next = stream->get();
      if (next == '\n') {
        c = '\n';
        read.next_position++;
      } else if (next != EOF) {
        stream->seek(read.next_position);  // the byte after a lone CR is read again
      }
    }
    read.text[read.length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  read.text[read.length] = '\0';
  return read;
}

uint32_t build_temp_index(LanguageFile* file) {
  GlyphTables& tables = file->tables;
  tables = GlyphTables{};
  make_key_table(&tables.three_byte_keys);
  make_key_table(&tables.characters);
  tables.character_codes.assign(kCharacterKeys, 0);
  tables.glyph_texts.reserve(kGlyphNumberLimit * kGlyphTextSlot + kGlyphTextReach);

  std::vector<uint32_t> slots;
  bool index_written = true;
  // A failed write is only noted here; the reading goes on, and the result is decided after the
  // loop.
  auto write_slots = [&] {
    if (!slots.empty() && std::fwrite(slots.data(), sizeof(uint32_t), slots.size(), file->index_stream) != slots.size())
      index_written = false;
    slots.clear();
  };
  std::rewind(file->index_stream);
  ByteReader stream(file->stream);
  uint64_t position = kFirstLinePosition;
  uint32_t count = 0;
  for (;;) {
    // Each read starts where the one before stopped.
    GlyphRead read = read_glyph_line(&stream, position);
    slots.push_back(static_cast<uint32_t>(position));
    if (slots.size() == 4096) write_slots();
    // Later lines still get index slots and count as lines, but no code can hold their number, so
    // the tables leave them out.
    if (count < kGlyphNumberLimit) {
      size_t end = std::strlen(read.text);
      const unsigned char* key = reinterpret_cast<const unsigned char*>(read.text);
      // The key is taken before control bytes are trimmed from the end, so the line feed of a
      // short line belongs to it: "A" and a line feed give 0x410A00.
      remember_key(&tables.three_byte_keys, normalized_key(key), static_cast<uint16_t>(count));
      if (size_t first = valid_character_length(key, end); first == 2 || first == kCharacterMax)
        remember_key(&tables.characters, code_point_of(key, first), static_cast<uint16_t>(count));
      // Zero can stand for a free entry because every glyph code has bit 15 set. Testing it keeps
      // the lowest position for a repeated character.
      if (has_three_byte_form(key) && tables.character_codes[three_byte_bits(key)] == 0)
        tables.character_codes[three_byte_bits(key)] = make_glyph_code(count, false);
      while (end > 0 && static_cast<unsigned char>(read.text[end - 1]) < 0x20) end--;
      size_t at = tables.glyph_texts.size();
      tables.glyph_texts.resize(at + kGlyphTextSlot);
      // The length is at most 19, so it cannot be mistaken for kUnreadable. A blank line was read
      // and gets length 0, which still decodes, to no text.
      tables.glyph_texts[at] = read.length > 0 ? static_cast<unsigned char>(end) : kUnreadable;
      std::memcpy(tables.glyph_texts.data() + at + 1, read.text, end);
      tables.glyph_count++;
    }
    count++;
    position = read.next_position;
    // Tested only after the read was recorded, so the empty read at the end of a file that closes
    // with a line feed has a slot and a position of its own.
    if (read.met_end) break;
  }
  write_slots();
  if (std::fflush(file->index_stream) != 0) index_written = false;
  // Added once, after the last slot, so that a fixed-size copy of the last text stays inside the
  // vector.
  tables.glyph_texts.resize(tables.glyph_texts.size() + kGlyphTextReach);
  file->line_count = count;
  if (stream.failed()) {
    errno = stream.error();
    return 0;
  }
  if (!index_written) return 0;
  return count;
}

LanguageFilesResult open_language_files(const std::string* option_name, LanguagePair* languages,
                                        const Console& console) {
  LanguageFile* base = &languages->base;
  LanguageFile* large = &languages->large;
  base->path = option_name != nullptr ? *option_name : kDefaultLanguageName;
  base->index_stream = create_temp_file();
  if (base->index_stream == nullptr) return {LanguageFilesResult::kBaseIndexFailed, base->path};
  if (!open_language_asking(&base->path, "\nWhat's the path to the file \"japanese.txt\"? ", &base->stream,
                   console))
    return {LanguageFilesResult::kInputEnded, ""};
  if (int error = index_language_file(base); error != 0) return {LanguageFilesResult::kReadFailed, base->path, error};

  // By now base->path is the name that did open, perhaps one typed at the console, so the large
  // file's default name follows that answer.
  large->path = large_language_name(base->path);
  large->index_stream = create_temp_file();
  if (large->index_stream == nullptr)
    return {LanguageFilesResult::kLargeIndexFailed, large->path};
  if (!open_language_asking(&large->path, "\nWhat's the path to the file \"japaneselarge.txt\"? ",
                   &large->stream, console))
    return {LanguageFilesResult::kInputEnded, ""};
  if (int error = index_language_file(large); error != 0)
    return {LanguageFilesResult::kReadFailed, large->path, error};
  return {LanguageFilesResult::kOpened, ""};
}

std::string base_language_name(const std::string& option_name, const char* argv0) {
  if (!option_name.empty()) return option_name;
  return program_data_file(kDefaultLanguageName, argv0);
}

bool open_language_file(const std::string& name, LanguageFile* file, bool* index_failed) {
  file->path = name;
  file->index_stream = create_temp_file();
  *index_failed = file->index_stream == nullptr;
  if (*index_failed) return false;
  file->stream = open_input(name);
  if (file->stream == nullptr) return false;
  const int error = index_language_file(file);
  // Set again from the saved value, since it is what the caller reads; on success it becomes 0.
  errno = error;
  return error == 0;
}

bool open_language_pair(const std::string& base_name, LanguagePair* languages, std::string* failed_name,
                        bool* index_failed) {
  *failed_name = base_name;
  if (!open_language_file(base_name, &languages->base, index_failed)) return false;
  *failed_name = large_language_name(base_name);
  // A failure here leaves the base file open, for the caller to close with close_language_files.
  return open_language_file(*failed_name, &languages->large, index_failed);
}

void close_language_files(LanguagePair* languages) {
  close_language_file(&languages->base);
  close_language_file(&languages->large);
}

void close_language_file(LanguageFile* file) {
  // Either stream may be null after an opening that stopped halfway. Both are cleared below, so
  // closing twice does nothing; the path and the tables stay.
  if (file->index_stream != nullptr) std::fclose(file->index_stream);
  if (file->stream != nullptr) std::fclose(file->stream);
  file->index_stream = nullptr;
  file->stream = nullptr;
}

uint16_t other_glyph_code(const unsigned char* key, size_t size, const LanguageFile& file) {
  uint32_t position = glyph_position(key, size, file);
  // Position 0 gives 0x8080, so 0 is free to mean that nothing was found. Position 200 gives
  // 0x81C8: 200 >> 7 is 1, for the high byte, and 200 & 0x7F is 0x48.
  return position != kNoPosition ? make_glyph_code(position, false) : 0;
}
