#include "compile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Room that the Sink reserved for a whole line's string, written without a
// look at the buffer's end.
struct LineRoom {
  unsigned char* w;
  void put(unsigned char byte) { *w++ = byte; }
  void append(const void* data, size_t size) {
    std::memcpy(w, data, size);
    w += size;
  }
  void line_break() { put(kLineBreak); }
  void glyph(uint16_t code) {
    store_be16(code, w);
    w += 2;
  }
};

// The Sink itself, for a line near the longest.
struct SinkOut {
  Sink* sink;
  void put(unsigned char byte) { sink->put(byte); }
  void append(const void* data, size_t size) { sink->append(data, size); }
  void line_break() { sink->put(kLineBreak); }
  void glyph(uint16_t code) {
    unsigned char bytes[2];
    store_be16(code, bytes);
    sink->append(bytes, 2);
  }
};

// A string is never longer than its text, but for a character that the
// text's end cuts to its first byte (two code bytes for one) and the
// terminator.
constexpr size_t kStringSlack = 2;

// Appends the string of one line's text, from `position` to its terminator.
// Returns where the text ended.
template <typename Out>
size_t translate_text(const ScriptLine& line, size_t position, const GlyphSets& sets, CompileObserver* observer,
                      Out* const out) {
  bool large_set = false;  // every line starts in the base set
  size_t end = walk_script_text(line.data, position, line.text_end,
                                [out, &sets, &large_set, &line, observer](const ScriptPiece& piece, size_t at) {
    if (!translate_piece(piece, sets, &large_set, out)) observer->problem(CompileProblem::kUnknownCharacter, line, at);
    if (piece.kind == PieceKind::kBadEscape) observer->problem(CompileProblem::kUnknownEscape, line, at);
  });
  out->put(kTerminator);
  return end;
}

// The offset table's slots, set in a window of memory and handed to the file
// as runs of the slots that changed: a script in order costs one write for a
// window of slots, a script in any other order at most one a line, and no
// order more than a sort of each window's changes.
class SlotWindow {
 public:
  explicit SlotWindow(Sink* out) : out_(out), bytes_(new unsigned char[kSlots * kSlotSize]), changed_(kSlots / 64) {}

  // Sets the slot at byte `position` of the table to `offset`.
  void set(uint64_t position, uint32_t offset) {
    uint64_t slot = position / kSlotSize;
    if (slot - first_ >= kSlots) {
      flush();
      first_ = slot - slot % kSlots;
    }
    uint32_t at = static_cast<uint32_t>(slot - first_);
    store_be32(offset, bytes_.get() + size_t{at} * kSlotSize);
    uint64_t bit = uint64_t{1} << (at % 64);
    if ((changed_[at / 64] & bit) == 0) {
      changed_[at / 64] |= bit;
      order_.push_back(at);
    }
  }

  // Hands the changed slots to the file, a write for each run of them.
  void flush() {
    if (!std::is_sorted(order_.begin(), order_.end())) std::sort(order_.begin(), order_.end());
    for (size_t i = 0; i < order_.size();) {
      size_t j = i + 1;
      while (j < order_.size() && order_[j] == order_[j - 1] + 1) j++;
      out_->write_at((first_ + order_[i]) * kSlotSize, bytes_.get() + size_t{order_[i]} * kSlotSize,
                     (j - i) * kSlotSize);
      i = j;
    }
    for (uint32_t at : order_) changed_[at / 64] = 0;
    order_.clear();
  }

 private:
  static constexpr uint64_t kSlots = 1 << 16;  // 256 KiB of the table
  Sink* out_;
  std::unique_ptr<unsigned char[]> bytes_;
  std::vector<uint64_t> changed_;  // a bit for each slot of the window
  std::vector<uint32_t> order_;    // the changed slots, as they were first set
  uint64_t first_ = 0;             // the window's first slot
};

}  // namespace

CountResult count_entries(ByteReader* script, uint64_t read_position, bool numbered,
                          uint32_t* count, uint64_t* bad_line) {
  script->seek(read_position);
  ScriptLine line;
  uint64_t lines = 0;
  int64_t largest = 0;
  // Only the numbers: a 0x00 would end the field no sooner than the number's
  // own end does, so the line is not searched for one.
  while ((line.length = script->read_line_view(&line.data, line.bytes.data(), kScriptLineMax, &line.met_end)) > 0) {
    lines++;
    if (numbered) {
      int64_t number = read_hex_number(line.data, line.length);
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
  out->append_zeros(table_bytes(count));
  return out->flush();
}

TranslateResult translate_lines(ByteReader* script, uint64_t read_position, const Translation& t) {
  ScriptReader reader(script, read_position, t.numbered);
  const ScriptLine& line = reader.line();
  SlotWindow slots(t.out);
  const GlyphSets sets = glyph_sets_of(t.languages);
  const uint64_t table_end = table_bytes(t.count);
  for (;;) {
    uint64_t entry_offset = t.out->length();
    if (!reader.next()) break;
    if (entry_offset > kLargestOffset) return TranslateResult::kTooLarge;
    const LineParts& parts = reader.parts();
    const uint64_t entry = reader.entry();
    // A number that the count would have refused gets no slot.
    const uint64_t slot = entry != kNoEntry ? entry * kSlotSize : table_end;
    // A line number beyond the count can only come from a script that changed
    // since it was counted; its slot is not written rather than land elsewhere.
    if (slot < table_end) slots.set(slot, static_cast<uint32_t>(entry_offset));
    size_t text_stop;
    if (size_t most = line.text_end - std::min(parts.text_start, line.text_end) + kStringSlack;
        most <= Sink::kCapacity) {
      LineRoom room{t.out->reserve(most)};
      text_stop = translate_text(line, parts.text_start, sets, t.observer, &room);
      t.out->commit(room.w);
    } else {  // a line near the longest: through the sink itself
      SinkOut sink{t.out};
      text_stop = translate_text(line, parts.text_start, sets, t.observer, &sink);
    }
    if (t.out->failed()) return TranslateResult::kWriteFailed;
    t.observer->line_done(reader, {text_stop, slot < table_end ? slot : table_end, entry_offset,
                                   t.out->length() - entry_offset});
  }
  slots.flush();
  if (t.out->failed()) return TranslateResult::kWriteFailed;
  if (t.out->length() > kLargestOffset + 1) return TranslateResult::kTooLarge;
  return TranslateResult::kTranslated;
}
