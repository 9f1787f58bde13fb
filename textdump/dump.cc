#include "dump.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "cmdline.h"
#include "reader.h"
#include "script.h"
#include "textbin.h"

namespace {

constexpr int kBareCxxxByte = 0xC0;  // the one Cxxx first byte that keeps "\l" selected

// What the transcription of every entry needs, whatever the entry.
struct Transcription {
  ByteReader* strings;               // the input, read by position
  Sink* out;
  uint8_t* flags;                    // the error bits change entry by entry
  const LanguageFile* languages[2];  // by the large-set bit of a code: base, large
  std::FILE* err;
};

// Writes the glyph of the code b c to `out` (the sink, or room reserved in
// it). Returns whether it was found; raises the entry's error bit of its set
// when not. Inline: it runs for every glyph.
template <typename Out>
[[gnu::always_inline]] inline bool transcribe_glyph(unsigned b, unsigned c, bool* large_selected,
                                                    const Transcription& t, Out* out) {
  const bool large = b & kLargeSetBit;
  if (large && !*large_selected) {
    out->append(kLargeSetEscape);
    *large_selected = true;
  }
  if (const unsigned char* slot = glyph_text_slot(static_cast<uint16_t>((b << 8) | c), *t.languages[large])) {
    out->append_short(slot + 1, slot[0]);
    return true;
  }
  *t.flags |= large ? bit(DumpFlag::kUnknownCxxx) : bit(DumpFlag::kUnknown8xxx);
  return false;
}

// Room that the sink reserved for the transcription of a part of a window,
// written without a look at the buffer's end.
struct Room {
  unsigned char* w;
  void append(std::string_view text) {
    std::memcpy(w, text.data(), text.size());
    w += text.size();
  }
  void append(const unsigned char* data, size_t size) {
    std::memcpy(w, data, size);
    w += size;
  }
  void append_short(const void* data, size_t size) {  // as Sink::append_short
    std::memcpy(w, data, Sink::kShortReach);
    w += size;
  }
};

// The input bytes of one part, and the room that they may need: two bytes of
// a glyph code give at most the two set escapes and a 19-byte text (12 a
// byte), one byte at most an escape and itself; then a short copy's reach.
constexpr size_t kPart = 512;
constexpr size_t kPartRoom = (kPart + 1) * 12 + Sink::kShortReach;
static_assert(kPartRoom <= Sink::kCapacity);

// The bytes below 0x80 that a script holds as they are: all but the
// terminator and the line break.
constexpr std::array<bool, 256> kAsItIs = [] {
  std::array<bool, 256> table{};
  for (int b = 1; b < kFirstGlyphByte; b++) table[b] = b != kLineBreak;
  return table;
}();

// Leaves the large set where it is selected: "\s" before what follows.
template <typename Out>
[[gnu::always_inline]] inline void select_base_set(bool* large_selected, Out* out) {
  if (!*large_selected) return;
  out->append(kBaseSetEscape);
  *large_selected = false;
}

// Writes the span of bytes that stand for themselves from bytes[i], in the
// base set; returns where the span ends. Inline: it runs for most bytes.
[[gnu::always_inline]] inline size_t transcribe_span(const unsigned char* bytes, size_t i, size_t part_end,
                                                     size_t available, bool* large_selected, Room* out) {
  const size_t start = i;
  while (++i < part_end && kAsItIs[bytes[i]]) {}
  select_base_set(large_selected, out);
  if (i - start <= Sink::kShortReach && start + Sink::kShortReach <= available)
    out->append_short(bytes + start, i - start);  // most spans are short
  else
    out->append(bytes + start, i - start);
  return i;
}

// Writes the glyph code whose first byte `b` ends the reader's window: its
// second byte, whatever its value, comes from past it. Returns false when
// the file ends first. Out of line: windows seldom cut a code.
[[gnu::noinline]] bool transcribe_cut_code(unsigned b, const Transcription& t, bool glyphs, bool* large_selected,
                                           uint32_t* characters) {
  ByteReader* input = t.strings;
  input->skip(1);
  if (b != kBareCxxxByte) select_base_set(large_selected, t.out);
  int c = input->get();
  if (c == EOF) return false;
  if (glyphs && transcribe_glyph(b, static_cast<unsigned>(c), large_selected, t, t.out)) ++*characters;
  return true;
}

// Writes one entry's text, from `offset` up to its terminator. Returns its
// character count; sets *ran_past_end when the file ended first.
uint32_t transcribe_string(uint32_t offset, const Transcription& t, bool* ran_past_end) {
  uint32_t characters = 0;
  bool large_selected = false;  // every line starts in the base set
  if (offset == 0) return 0;    // no string
  ByteReader* input = t.strings;
  const bool glyphs = *t.flags & bit(DumpFlag::kGlyphOutput);  // F: glyph codes are stepped over silently
  input->seek(offset);
  for (;;) {
    size_t available;
    const unsigned char* bytes = input->window(&available);
    if (available == 0) {
      *ran_past_end = true;
      break;
    }
    // The string's pieces over the reader's window, a part at a time into
    // room reserved for it; a glyph code that the window's end cuts is read
    // on past it.
    size_t i = 0;
    bool ended = false, cut = false;
    while (i < available && !ended && !cut) {
      Room out{t.out->reserve(kPartRoom)};
      const size_t part_end = std::min(available, i + kPart);
      while (i < part_end) {
        const unsigned b = bytes[i];
        if (kAsItIs[b]) {
          const size_t start = i;
          i = transcribe_span(bytes, i, part_end, available, &large_selected, &out);
          characters += static_cast<uint32_t>(i - start);
          continue;
        }
        if (b < kFirstGlyphByte) {
          i++;
          if (b == kTerminator) {
            ended = true;
            break;
          }
          select_base_set(&large_selected, &out);  // the line break, in the base set
          out.append(kLineBreakEscape);
          characters++;
          continue;
        }
        if (i + 1 == available) {  // the code's second byte lies past the window
          cut = true;
          break;
        }
        const unsigned c = bytes[i + 1];
        i += 2;
        if (large_selected && b != kBareCxxxByte) select_base_set(&large_selected, &out);  // only 0xC0 keeps "\l"
        if (glyphs && transcribe_glyph(b, c, &large_selected, t, &out)) characters++;
      }
      t.out->commit(out.w);
    }
    input->skip(i);
    if (ended) break;
    if (i < available && !transcribe_cut_code(bytes[i], t, glyphs, &large_selected, &characters)) {
      *ran_past_end = true;
      break;
    }
  }
  return characters;
}

void report_past_end(uint64_t entry, uint8_t* flags, std::FILE* err) {
  if (*flags & bit(DumpFlag::kQuiet)) return;
  std::fprintf(err, "%llX \tEntry runs past the end of the file!\n",
               static_cast<unsigned long long>(entry));
  *flags &= static_cast<uint8_t>(~bit(DumpFlag::kNoErrors));
}

// Writes the error lines of an entry and clears its error bits (not in quiet mode).
void report_entry(uint32_t entry, bool ran_past_end, const Transcription& t) {
  uint8_t* flags = t.flags;
  if (*flags & bit(DumpFlag::kQuiet)) return;
  if (*flags & bit(DumpFlag::kUnknown8xxx)) {
    std::fprintf(t.err, "%X \tUnknown 8xxx character!\n", entry);
    *flags &= static_cast<uint8_t>(~(bit(DumpFlag::kUnknown8xxx) | bit(DumpFlag::kNoErrors)));
  }
  if (*flags & bit(DumpFlag::kUnknownCxxx)) {
    std::fprintf(t.err, "%X \tUnknown Cxxx character!\n", entry);
    *flags &= static_cast<uint8_t>(~(bit(DumpFlag::kUnknownCxxx) | bit(DumpFlag::kNoErrors)));
  }
  if (ran_past_end) report_past_end(entry, flags, t.err);
}

}  // namespace

DumpOptions read_dump_options(int argc, char** argv) {
  DumpOptions options;
  for (int i = 1; i < argc; i++) {
    const char* word = argv[i];
    options.standard = standard_word(word);
    if (options.standard != StandardWord::kNone) return options;
    if (!is_option_word(word)) {
      options.input_name = word;
      continue;
    }
    switch (std::toupper(static_cast<unsigned char>(word[1]))) {
      case 'H':
      case '?':
        options.help = true;
        return options;
      case 'Q': options.flags |= bit(DumpFlag::kQuiet); break;
      case 'N': options.flags &= static_cast<uint8_t>(~bit(DumpFlag::kLineNumbers)); break;
      case 'S': options.flags |= bit(DumpFlag::kShowStrlen); break;
      case 'F': options.flags &= static_cast<uint8_t>(~bit(DumpFlag::kGlyphOutput)); break;
      case 'L':
        options.has_language_name = true;
        options.language_name = word + 2;
        break;
      default: break;  // unknown letters and a lone "/" or "-" are ignored
    }
  }
  return options;
}

void print_dump_help(std::FILE* out, bool pause) {
  std::fputs("\nConverts Wrenfall text binary to UTF-8 text file", out);
  std::fputs("\n  /Q or -Q\t+\tquiet mode", out);
  std::fputs("\n  /N or -N\t+\tremove line numbers", out);
  std::fputs("\n  /F or -F\t+\tdisable output of 8/Cxxx characters", out);
  std::fputs("\n  /L or -lname\t+\tallows you to name the language files to be used", out);
  std::fputs("\n  /H, /?, -H, or -?\tdisplay this help message", out);
  std::fputs(pause ? "\n\n\tPress -enter- to quit" : "\n", out);
}

TranscribeResult transcribe(std::FILE* input, Sink* out, const LanguagePair& languages, uint8_t* flags,
                            std::FILE* err) {
  ByteReader table(input), strings(input);
  const Transcription t{&strings, out, flags, {&languages.base, &languages.large}, err};
  unsigned char slot[kSlotSize];
  uint32_t count = 0;  // a file shorter than one slot has no entries
  if (table.read_at(0, slot, kSlotSize) == kSlotSize) count = entry_count(slot);
  // A failed read gives the end of the file where it happened: the run
  // stops there instead of writing what the end would give.
  auto read_failed = [&] {
    if (!table.failed() && !strings.failed()) return false;
    errno = table.failed() ? table.error() : strings.error();
    return true;
  };
  if (read_failed()) return TranscribeResult::kReadFailed;

  write_script_mark(out);
  table.seek(0);
  for (uint32_t entry = 0; entry < count; entry++) {
    // The slots one after another, from the window while it holds them.
    size_t available;
    const unsigned char* slots = table.window(&available);
    if (available >= kSlotSize) {
      std::memcpy(slot, slots, kSlotSize);
      table.skip(kSlotSize);
    } else if (table.read_at(uint64_t{entry} * kSlotSize, slot, kSlotSize) == kSlotSize) {
      table.seek(uint64_t{entry + 1} * kSlotSize);  // a slot cut by the window's end
    } else {
      if (read_failed()) return TranscribeResult::kReadFailed;
      report_past_end(entry, flags, err);  // every later slot lies outside the file too
      break;
    }
    write_line_start(entry, *flags & bit(DumpFlag::kLineNumbers), out);
    bool ran_past_end = false;
    uint32_t characters = transcribe_string(load_be32(slot), t, &ran_past_end);
    if (read_failed()) return TranscribeResult::kReadFailed;
    write_line_end(out);
    if (*flags & bit(DumpFlag::kShowStrlen)) {
      char length_line[kLengthLineMax];
      out->append(length_line, format_length_line(characters, length_line));
    }
    report_entry(entry, ran_past_end, t);
    if (out->failed()) return TranscribeResult::kWriteFailed;
  }
  return out->flush() ? TranscribeResult::kWritten : TranscribeResult::kWriteFailed;
}
