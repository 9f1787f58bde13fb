#include "po.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "files.h"
#include "hex.h"
#include "platform.h"
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include "scan.h"
#include "utf8.h"


bool is_utf8(const char* text, size_t size) {
  return is_valid_utf8(reinterpret_cast<const unsigned char*>(text), size);
}

namespace {

bool is_octal(unsigned char c) { return c >= '0' && c <= '7'; }


// What a byte inside a quoted piece asks of the reader: nothing, a look at
// the three-byte character it begins, or a closer look (the quote, the
// backslash, the bytes below 0x20, the other bytes from 0x80 up).
enum : uint8_t { kPlainByte, kCommonLead, kBackslashByte, kSpecialByte };
constexpr std::array<uint8_t, 256> kPieceByte = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 0x20; c++) table[c] = kSpecialByte;
  for (int c = 0x80; c < 0x100; c++) table[c] = c >= 0xE1 && c <= 0xEC ? kCommonLead : kSpecialByte;
  table['"'] = kSpecialByte;
  table['\\'] = kBackslashByte;
  return table;
}();

// True when the two bytes at `p` are continuation bytes of UTF-8.
inline bool continues_character(const unsigned char* p) {
  uint16_t two;
  std::memcpy(&two, p, 2);
  return (two & 0xC0C0) == 0x8080;
}

// The byte that each escape of one letter, such as \n, stands for; 0 for
// the other letters.
constexpr std::array<char, 256> kEscapedByte = [] {
  std::array<char, 256> table{};
  table['n'] = '\n';
  table['t'] = '\t';
  table['r'] = '\r';
  table['a'] = '\a';
  table['b'] = '\b';
  table['f'] = '\f';
  table['v'] = '\v';
  table['\\'] = '\\';
  table['"'] = '"';
  table['\''] = '\'';
  table['?'] = '?';
  return table;
}();

// What the byte that each escape of one letter makes says of the string.
constexpr std::array<uint8_t, 256> kEscapeHolds = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; c++) {
    unsigned char value = static_cast<unsigned char>(kEscapedByte[c]);
    table[c] = value == '\n' ? kPoLineBreak : value != 0 && value < 0x20 ? kPoControl : 0;
  }
  return table;
}();

// The bytes that end a keyword: white space, a quote, a line's end, and the
// 0x00 after the file.
constexpr std::array<bool, 256> kEndsKeyword = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view(" \t\"\r\n")) table[c] = true;
  table[0] = true;
  return table;
}();

// The file is read with the 0x00 that follows it, which ends every scan (no
// other 0x00 stands in it): p[0] == 0 is the file's end.

inline bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

// True when a line ends at p: a line feed, a CR before one or before the
// file's end, or the file's end.
inline bool line_ends_at(const unsigned char* p) {
  return p[0] == 0 || p[0] == '\n' || (p[0] == '\r' && (p[1] == '\n' || p[1] == 0));
}

// Reads the escape whose backslash is p[0] (one of more than a letter, or a
// wrong one), writing its byte at *w and noting in *high a byte from 0x80
// up. Returns the position after it, or nullptr with the error in *message.
const unsigned char* read_escape(const unsigned char* p, char* w, bool* high, std::string* message) {
  p++;
  if (line_ends_at(p)) {
    *message = "the string does not end on its line";
    return nullptr;
  }
  unsigned char e = *p++;
  int value = 0;
  if (e == 'x') {
    int digits = 0;
    for (; digits < 2 && hex_digit_value(*p) >= 0; digits++) value = value * 16 + hex_digit_value(*p++);
    if (digits == 0) {
      *message = "\\x without a hexadecimal digit";
      return nullptr;
    }
  } else if (is_octal(e)) {
    value = e - '0';
    for (int digits = 1; digits < 3 && is_octal(*p); digits++) value = value * 8 + (*p++ - '0');
    value &= 0xFF;
  } else {
    *message = std::string("unknown escape '\\") + static_cast<char>(e) + "'";
    return nullptr;
  }
  *w = static_cast<char>(value);
  *high = *high || value >= 0x80;
  return p;
}

// True when the "#," comment `text` holds the flag "fuzzy".
bool has_fuzzy_flag(std::string_view text) {
  for (size_t at = 2; at < text.size();) {
    size_t end = text.find(',', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view flag = text.substr(at, end - at);
    size_t first = flag.find_first_not_of(" \t");
    size_t last = flag.find_last_not_of(" \t");
    if (first != std::string_view::npos && flag.substr(first, last - first + 1) == "fuzzy") return true;
    at = end + 1;
  }
  return false;
}

// What the first byte of a line, past its white space, makes of it.
enum : uint8_t {
  kBlankLineStart,    // white space before the line's parts
  kLineFeedLineStart,
  kCrLineStart,
  kEndLineStart,      // the 0x00 after the file
  kCommentLineStart,
  kKeywordLineStart,  // or anything else, which the keyword's reading tells
  kQuoteLineStart,
};
constexpr std::array<uint8_t, 256> kLineStart = [] {
  std::array<uint8_t, 256> table{};
  table.fill(kKeywordLineStart);
  table[' '] = table['\t'] = kBlankLineStart;
  table['\n'] = kLineFeedLineStart;
  table['\r'] = kCrLineStart;
  table[0] = kEndLineStart;
  table['#'] = kCommentLineStart;
  table['"'] = kQuoteLineStart;
  return table;
}();

// The message being read and what has been seen of it.
struct MessageState {
  PoEntry m;
  bool started = false;       // it has a keyword
  bool has_id = false, has_translation = false;
  bool escaped_high = false;  // an escape in it made a byte from 0x80 up
};

// Checks the message `s` at its end, which the line `line` tells: false,
// with the error in *error, where it lacks a part or where its strings,
// joined, are not UTF-8 (escapes can make any byte).
bool check_message(const MessageState& s, const char* values, uint64_t line, PoError* error) {
  error->line = line;
  if (!s.has_id) {
    error->message = "a message without msgid";
    return false;
  }
  if (!s.has_translation) {
    error->message =
        "msgid \"" + std::string(values + s.m.id.begin, std::min<size_t>(s.m.id.size, 40)) + "\" has no msgstr";
    return false;
  }
  for (PoText t : {s.m.context, s.m.id, s.m.translation}) {
    if (is_utf8(values + t.begin, t.size)) continue;
    error->line = s.m.line;
    error->message = "invalid UTF-8 in the message's strings";
    return false;
  }
  return true;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PO_WIDE_SCAN 1
// The bytes that copy_plain_wide compares with, made once for the file.
struct WideBytes {
  __m256i quote, backslash, space, before_lead, last_lead, last_continuation;
};
[[gnu::target("avx2")]] inline void make_wide_bytes(WideBytes* b) {
  b->quote = _mm256_set1_epi8('"');
  b->backslash = _mm256_set1_epi8('\\');
  b->space = _mm256_set1_epi8(0x20);
  b->before_lead = _mm256_set1_epi8(static_cast<char>(0xE0));
  b->last_lead = _mm256_set1_epi8(static_cast<char>(0xEC));
  b->last_continuation = _mm256_set1_epi8(static_cast<char>(0xBF));
}

// Reads the bytes of a piece at *at that need no closer look into the value
// at *to, 32 at a time with AVX2: ASCII from 0x20 up but the quote and the
// backslash, the common three-byte characters whole, and escaped
// backslashes, each of which leaves one backslash. Stops at anything else
// (the closing quote, another escape, a byte below 0x20, any other byte
// from 0x80 up), which the caller reads, and moves *at and *to past what it
// read. The file and the values have 32 bytes of room past their ends.
[[gnu::target("avx2,bmi,bmi2")]] inline void copy_plain_wide(const WideBytes& b, const unsigned char** at, char** to) {
  const unsigned char* p = *at;
  char* w = *to;
  for (;;) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // Signed comparisons: below the space, the bytes from 0x80 up as well;
    // 0xE1..0xEC lead, 0x80..0xBF (the least) continue.
    unsigned others = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(x, b.quote), _mm256_cmpgt_epi8(b.space, x))));
    unsigned backslashes = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, b.backslash)));
    unsigned leads = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_andnot_si256(_mm256_cmpgt_epi8(x, b.last_lead), _mm256_cmpgt_epi8(x, b.before_lead))));
    unsigned continuations = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(x, b.last_continuation)));
    unsigned whole_leads = leads & (continuations >> 1) & (continuations >> 2);
    unsigned characters = whole_leads | (whole_leads << 1) | (whole_leads << 2);
    // Escaped backslashes: the first two of a run; a third one stops.
    unsigned pairs = backslashes & ~(backslashes << 1) & (backslashes >> 1);
    unsigned problems = (others & ~characters) | (backslashes & ~(pairs | (pairs << 1)));
    unsigned n = _tzcnt_u32(problems);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), x);
    // The second backslash of each pair goes: the bytes after it move down.
    unsigned dropped = _bzhi_u32(pairs << 1, n);
    if (dropped == 0) {
      w += n;
    } else {
      unsigned k = 0;
      do {
        unsigned r = _tzcnt_u32(dropped);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + r - k),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + r + 1)));
        k++;
        dropped &= dropped - 1;
      } while (dropped != 0);
      w += n - k;
    }
    p += n;
    // Only a character or an escaped backslash that the block's end cuts
    // stops in the last two bytes; anything else is for the caller.
    if (n < 30) break;
  }
  *at = p;
  *to = w;
}
#endif

template <bool kWide>
bool read_catalogue(const WholeFile& whole, PoIndex* index, PoError* error) {
  std::string_view file = whole.view();
  index->entries.clear();
  // Room for the messages of a usual catalogue at once (each takes more
  // than 64 bytes with its comments), which otherwise move as they grow.
  index->entries.reserve(whole.size / 64 + 1);
  uint64_t line_number = 0;
  auto fail = [&](uint64_t line, std::string message) {
    error->line = line;
    error->message = std::move(message);
    return false;
  };
  if (const void* nul = std::memchr(file.data(), '\0', file.size())) {
    size_t at = static_cast<size_t>(static_cast<const char*>(nul) - file.data());
    line_number = 1;
    for (size_t i = 0; i < at; i++) line_number += file[i] == '\n';
    return fail(line_number, "a NUL byte");
  }
  if (file.size() >= UINT32_MAX) return fail(0, "the file is larger than 4 GiB");
  // The values are never longer than the pieces that they come from, and
  // each run of a piece is copied 16 or 32 bytes at a time.
  index->values = std::unique_ptr<char[]>(new char[file.size() + kWholeFilePadding]);
  char* const values = index->values.get();
  const unsigned char* const text = reinterpret_cast<const unsigned char*>(file.data());

#if defined(PO_WIDE_SCAN)
  WideBytes wide_bytes;
  if constexpr (kWide) {
    make_wide_bytes(&wide_bytes);
    // Hidden from the compiler, which would otherwise make them anew for
    // each piece: compared where they stand in memory, they take no
    // register across the reader's loop.
    __asm__("" : "+m"(wide_bytes));
  }
#endif
  MessageState s;
  bool next_fuzzy = false;  // the flags seen since the last message
  bool in_string = false;   // a line of a piece extends a keyword's string
  // The string that the pieces extend; a string that is not kept
  // (msgid_plural, msgstr[1], ...) has its pieces read past the kept values
  // and dropped.
  PoText* target = nullptr;
  char* kept_end = values;

  auto finish_message = [&](uint64_t line_number) {
    if (!s.started) return true;
    if ((!s.has_id || !s.has_translation || s.escaped_high) && !check_message(s, values, line_number, error))
      return false;
    index->entries.push_back(s.m);
    s = MessageState{};
    in_string = false;
    target = nullptr;
    return true;
  };

  for (const unsigned char* p = text; *p != 0;) {  // a line at a time
    line_number++;
    unsigned char c;
  line_start:  // past the white space before a line's parts
    switch (kLineStart[c = *p]) {
      case kBlankLineStart:
        p++;
        goto line_start;
      case kLineFeedLineStart:  // a blank line
        p++;
        continue;
      case kEndLineStart:  // after white space
        return finish_message(line_number);
      case kCommentLineStart: {
        const unsigned char* line_feed = find_byte_padded(p, file.size() - static_cast<size_t>(p - text), '\n');
        const unsigned char* next = line_feed != nullptr ? line_feed + 1 : text + file.size();
        // A comment ends the string before it, so that a string's pieces
        // stand together. The byte after the '#' tells the kind.
        in_string = false;
        unsigned char kind = p[1];
        if (kind != '~') {  // not an obsolete message
          if (s.has_translation && !finish_message(line_number)) return false;
          if (kind == ',') {
            const unsigned char* end = line_feed != nullptr ? line_feed : next;
            if (end > p && end[-1] == '\r') end--;
            if (has_fuzzy_flag(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p))))
              next_fuzzy = true;
          }
        }
        p = next;
        continue;
      }
      case kCrLineStart:
        if (p[1] == '\n' || p[1] == 0) {  // a blank line
          p += p[1] == '\n' ? 2 : 1;
          continue;
        }
        break;  // a CR that does not end the line: an unknown keyword
      default:
        break;
    }
    if (c == '"') {
      if (!in_string) return fail(line_number, "a string without a keyword");
    } else {  // a keyword: msgctxt, msgid, msgid_plural, msgstr or msgstr[N]
      bool context = false, id = false, plural = false, indexed = false, translation = false;
      if (std::memcmp(p, "msgid \"", 7) == 0) {  // the usual ones at once
        id = true;
        p += 6;
      } else if (std::memcmp(p, "msgstr \"", 8) == 0) {
        translation = true;
        p += 7;
      } else if (std::memcmp(p, "msgctxt \"", 9) == 0) {
        context = true;
        p += 8;
      } else {
        const unsigned char* start = p;
        for (;;) {
          while (!kEndsKeyword[*p]) p++;
          if (*p != '\r' || line_ends_at(p)) break;
          p++;  // a CR that does not end the line
        }
        std::string_view keyword(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
        id = keyword == "msgid";
        translation = keyword == "msgstr";
        context = keyword == "msgctxt";
        plural = keyword == "msgid_plural";
        if (keyword.size() > 7 && keyword.compare(0, 7, "msgstr[") == 0 && keyword.back() == ']')
          indexed = translation = true;
        if (!context && !id && !plural && !translation)
          return fail(line_number, "unknown keyword '" + std::string(keyword.substr(0, 40)) + "'");
      }
      // msgctxt or msgid after a translation begins the next message.
      if ((context || id) && s.has_translation && !finish_message(line_number)) return false;
      PoEntry& m = s.m;
      if (!s.started) {
        s.started = true;
        m.fuzzy = next_fuzzy;
        next_fuzzy = false;
      }
      target = nullptr;
      if (context) {
        if (m.has_context || s.has_id) return fail(line_number, "msgctxt out of place");
        m.has_context = true;
        target = &m.context;
      } else if (id) {
        if (s.has_id) return fail(line_number, "a second msgid in one message");
        s.has_id = true;
        m.line = line_number;
        target = &m.id;
      } else if (plural) {
        if (!s.has_id || m.plural || s.has_translation) return fail(line_number, "msgid_plural out of place");
        m.plural = true;
      } else {
        if (!s.has_id) return fail(line_number, "msgstr before msgid");
        if (indexed != m.plural)
          return fail(line_number,
                      m.plural ? "a plural message needs msgstr[N]" : "msgstr[N] without msgid_plural");
        if (!m.plural && s.has_translation) return fail(line_number, "a second msgstr in one message");
        if (!s.has_translation) target = &m.translation;  // msgstr, or msgstr[0]
        s.has_translation = true;
      }
      if (target != nullptr) *target = PoText{static_cast<uint32_t>(kept_end - values), 0};
      in_string = true;
      if (*p != '"') {
        while (is_blank(*p)) p++;
        if (*p != '"') return fail(line_number, "a string must begin with '\"'");
      }
    }

    // A quoted piece: its escapes read, its UTF-8 checked, its closing
    // quote on its line, its value written at the kept values' end (and
    // left there when the string is not kept).
    char* w = kept_end;
    uint8_t holds = 0;
    for (p++;;) {
#if defined(PO_WIDE_SCAN)
      if constexpr (kWide) {
        copy_plain_wide(wide_bytes, &p, &w);
      } else
#endif
      {
      // Bytes that stand for themselves, and the common three-byte
      // characters (with nothing to rule out), go over at once.
      const unsigned char* run = p;
      for (uint8_t kind = kPieceByte[*p];;) {  // the kind of *p
        if (kind == kPlainByte) {
          do p++;
          while ((kind = kPieceByte[*p]) == kPlainByte);
        }
        if (kind == kCommonLead && continues_character(p + 1)) {
          do p += 3;
          while ((kind = kPieceByte[*p]) == kCommonLead && continues_character(p + 1));
          continue;
        }
        if (kind != kBackslashByte || p[1] != '\\') break;
        // An escaped backslash: the run takes the one it stands for.
        size_t n = static_cast<size_t>(p + 1 - run);
        std::memcpy(w, run, 16);
        if (n > 16) std::memcpy(w, run, n);
        w += n;
        p += 2;
        run = p;
        kind = kPieceByte[*p];
      }
      // Runs in sixteen bytes at once: the values and the file have room
      // for them past their ends.
      size_t n = static_cast<size_t>(p - run);
      std::memcpy(w, run, 16);
      if (n > 16) std::memcpy(w, run, n);
      w += n;
      }
      c = *p;
      if (c == '\\') {
        if (char value = kEscapedByte[p[1]]; value != 0) {
          *w++ = value;
          holds |= kEscapeHolds[p[1]];
          p += 2;
          if (*p == '"') break;  // as a line's \n often ends its piece
          continue;
        }
      } else if (c == '"') {
        break;
      }
      if (c == 0 || c == '\n') return fail(line_number, "the string does not end on its line");
      if (c < 0x20) {  // a byte below 0x20 stands for itself, as any other
        *w++ = static_cast<char>(c);
        holds |= kPoControl;
        p++;
        continue;
      }
      if (c >= 0x80) {
        size_t length = valid_character_length(p, file.size() - static_cast<size_t>(p - text));
        if (length == 0) return fail(line_number, "invalid UTF-8");
        std::memcpy(w, p, length);
        w += length;
        p += length;
        if (length != 3) holds |= kPoOtherUtf8;
        continue;
      }
      std::string message;
      if ((p = read_escape(p, w, &s.escaped_high, &message)) == nullptr) return fail(line_number, message);
      unsigned char value = static_cast<unsigned char>(*w++);
      holds |= value == '\n' ? kPoLineBreak : value < 0x20 ? kPoControl : value >= 0x80 ? kPoOtherUtf8 : 0;
    }
    p++;  // past the closing quote
    if (target != nullptr) {
      kept_end = w;
      target->size = static_cast<uint32_t>(w - values) - target->begin;
      target->holds |= holds;
    }
    if (*p == '\n') {  // the usual line end, at once
      p++;
      continue;
    }
    while (is_blank(*p)) p++;
    if (!line_ends_at(p)) return fail(line_number, "something follows the string on its line");
    p += *p == 0 ? 0 : *p == '\r' && p[1] == '\n' ? 2 : 1;
  }
  return finish_message(line_number);
}

#if defined(PO_WIDE_SCAN)
// The reader made again for processors with AVX2, everything that it calls
// inlined into it, its piece loop with copy_plain_wide.
[[gnu::flatten, gnu::target("avx2,bmi,bmi2")]] bool read_catalogue_wide(const WholeFile& whole, PoIndex* index,
                                                                        PoError* error) {
  return read_catalogue<true>(whole, index, error);
}
#endif

}  // namespace

bool po_has_wide_scan() {
#if defined(PO_WIDE_SCAN)
  static const bool has =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return has;
#else
  return false;
#endif
}

bool index_po(const WholeFile& whole, PoIndex* index, PoError* error, PoScan scan) {
#if defined(PO_WIDE_SCAN)
  if (scan == PoScan::kFastest && po_has_wide_scan()) return read_catalogue_wide(whole, index, error);
#else
  (void)scan;
#endif
  return read_catalogue<false>(whole, index, error);
}

bool read_whole(std::FILE* in, uint64_t from, WholeFile* file) {
  // A regular file's size makes the room at once; should the file grow
  // meanwhile, the room grows by half each time it fills.
  size_t room = size_t{1} << 16;
  int64_t size = size_of(in);
  if (size > 0 && static_cast<uint64_t>(size) > from) room = static_cast<size_t>(static_cast<uint64_t>(size) - from) + 1;
  file->bytes = std::unique_ptr<char[]>(new char[room + kWholeFilePadding]);
  file->size = 0;
  bool failed = false;
  for (size_t got; (got = read_at(in, from + file->size, file->bytes.get() + file->size, room - file->size,
                                  &failed)) > 0;) {
    file->size += got;
    if (file->size < room) continue;
    room += room / 2;
    auto larger = std::unique_ptr<char[]>(new char[room + kWholeFilePadding]);
    std::memcpy(larger.get(), file->bytes.get(), file->size);
    file->bytes = std::move(larger);
  }
  std::memset(file->bytes.get() + file->size, 0, kWholeFilePadding);
  return !failed;
}

bool read_po(std::FILE* in, std::vector<PoMessage>* messages, PoError* error, PoScan scan) {
  WholeFile file;
  if (!read_whole(in, 0, &file)) {
    error->line = 0;
    error->message = std::string("cannot be read: ") + error_text(errno);
    return false;
  }
  PoIndex index;
  if (!index_po(file, &index, error, scan)) return false;
  for (const PoEntry& e : index.entries) {
    PoMessage m;
    m.has_context = e.has_context;
    m.plural = e.plural;
    m.fuzzy = e.fuzzy;
    m.line = e.line;
    m.context = index.text(e.context);
    m.id = index.text(e.id);
    m.translation = index.text(e.translation);
    messages->push_back(std::move(m));
  }
  return true;
}

char* write_po_string(char* w, std::string_view keyword, std::string_view value) {
  std::memcpy(w, keyword.data(), keyword.size());
  w += keyword.size();
  *w++ = ' ';
  *w++ = '"';
  PoStringWriter out(w);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(value.data());
  const unsigned char* end = p + value.size();
  while (p < end) {  // runs that need no escape at once
    const unsigned char* run = p;
    while (p < end && !kPoEscapedBytes[*p]) p++;
    if (p > run) out.put_plain(run, static_cast<size_t>(p - run));
    if (p == end) break;
    unsigned char c = *p++;
    if (c == '\n')
      out.line_break(p < end);
    else
      out.put(c);
  }
  w = out.end();
  *w++ = '"';
  *w++ = '\n';
  return w;
}

bool append_po_string(std::string* out, std::string_view keyword, std::string_view value) {
  size_t at = out->size();
  out->resize(at + po_string_room(keyword.size(), value.size()));
  char* end = write_po_string(out->data() + at, keyword, value);
  out->resize(static_cast<size_t>(end - out->data()));
  return is_utf8(value.data(), value.size());
}
