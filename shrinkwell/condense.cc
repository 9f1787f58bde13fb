#include "condense.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "reader.h"
#include "sink.h"
#include "textbin.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;      // no entry
constexpr size_t kSlotsPerRead = 4096;       // offset-table slots read at once
constexpr size_t kScanChunk = 512;           // string bytes read at once while measuring

template <typename T>
std::unique_ptr<T[]> allocate(size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n == 0 ? 1 : n]);
}

uint32_t text_length(const EntryRecord& record) { return static_cast<uint32_t>(record.length) - 1; }

// Reads an entry's text (without its terminator) into `buffer`; bytes the
// file no longer holds read as 0.
void read_text(ByteReader* input, const EntryRecord& record, unsigned char* buffer) {
  uint32_t length = text_length(record);
  size_t got = input->read_at(record.offset, buffer, length);
  std::memset(buffer + got, 0, length - got);
}

// The last bytes of a text, last byte first, 0-padded: the start of the
// reversed text. Texts hold no 0x00 byte, so the padding cannot be confused
// with text, and comparing tails compares the reversed texts' starts.
constexpr uint32_t kTailBytes = 16;
struct Tail {
  uint64_t high, low;  // reversed bytes 0..7 and 8..15, big-endian
  unsigned byte(uint32_t k) const {
    return static_cast<unsigned>((k < 8 ? high : low) >> (56 - 8 * (k % 8))) & 0xFF;
  }
};

Tail tail_of(const unsigned char* text, uint32_t length) {
  Tail tail{0, 0};
  for (uint32_t k = 0; k < kTailBytes && k < length; k++) {
    uint64_t byte = text[length - 1 - k];
    (k < 8 ? tail.high : tail.low) |= byte << (56 - 8 * (k % 8));
  }
  return tail;
}

uint64_t fnv1a(const unsigned char* text, uint32_t length) {
  uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
  for (uint32_t i = 0; i < length; i++) hash = (hash ^ text[i]) * 0x100000001B3ull;
  return hash;
}

// Compares two texts from their ends: the order of the reversed texts, in
// which a text sorts right before every text that ends with it. Returns the
// comparison and, in *common, the number of equal bytes from the end.
struct ReversedOrder {
  ByteReader* input;
  const EntryRecord* records;
  unsigned char* buffer_a;
  unsigned char* buffer_b;

  int compare(uint32_t a, uint32_t b, const Tail& tail_a, const Tail& tail_b,
              uint32_t* common) const {
    uint32_t la = text_length(records[a]), lb = text_length(records[b]);
    uint32_t shorter = std::min(la, lb);
    uint32_t k = 0;
    while (k < kTailBytes && k < shorter) {
      unsigned ca = tail_a.byte(k), cb = tail_b.byte(k);
      if (ca != cb) {
        *common = k;
        return ca < cb ? -1 : 1;
      }
      k++;
    }
    if (k < shorter) {
      read_text(input, records[a], buffer_a);
      read_text(input, records[b], buffer_b);
      for (; k < shorter; k++) {
        unsigned char ca = buffer_a[la - 1 - k], cb = buffer_b[lb - 1 - k];
        if (ca != cb) {
          *common = k;
          return ca < cb ? -1 : 1;
        }
      }
    }
    *common = shorter;
    return la < lb ? -1 : (la > lb ? 1 : 0);
  }
};

// Minimum over ranges of positions, with single positions changed.
class MinTree {
 public:
  bool init(size_t size) {
    leaves_ = 1;
    while (leaves_ < size) leaves_ *= 2;
    nodes_ = allocate<uint32_t>(2 * leaves_);
    if (!nodes_) return false;
    std::fill(nodes_.get(), nodes_.get() + 2 * leaves_, kNone);
    return true;
  }
  void set(size_t position, uint32_t value) {
    size_t i = position + leaves_;
    nodes_[i] = value;
    for (i /= 2; i >= 1; i /= 2) nodes_[i] = std::min(nodes_[2 * i], nodes_[2 * i + 1]);
  }
  void build() {
    for (size_t i = leaves_ - 1; i >= 1; i--) nodes_[i] = std::min(nodes_[2 * i], nodes_[2 * i + 1]);
  }
  void preset(size_t position, uint32_t value) { nodes_[position + leaves_] = value; }
  uint32_t min(size_t begin, size_t end) const {  // over [begin, end)
    uint32_t best = kNone;
    for (size_t l = begin + leaves_, r = end + leaves_; l < r; l /= 2, r /= 2) {
      if (l & 1) best = std::min(best, nodes_[l++]);
      if (r & 1) best = std::min(best, nodes_[--r]);
    }
    return best;
  }

 private:
  size_t leaves_ = 1;
  std::unique_ptr<uint32_t[]> nodes_;
};

void log_no_memory(std::FILE* log) {
  log_problem(log, 0, 0, "Unable to allocate a thingamabubber.\n");
  log_crash(log);
}

}  // namespace

uint64_t (*text_hash)(const unsigned char* text, uint32_t length) = fnv1a;

void log_problem(std::FILE* log, uint64_t first, uint64_t second, const char* message) {
  std::fprintf(log, "\n%llX\t%llX\t%s", static_cast<unsigned long long>(first),
               static_cast<unsigned long long>(second), message);
}

void log_crash(std::FILE* log) { std::fputs("\tCrashing spectacularly...\n", log); }

void log_write_failed(std::FILE* log) {
  log_problem(log, 0, 0, "Unable to write the output file.\n");
  log_crash(log);
}

uint32_t scan_entries(EntryRecord* records, uint32_t count, uint64_t size, std::FILE* input,
                      std::FILE* log) {
  const uint64_t table_length = uint64_t{count} * kSlotSize;
  ByteReader reader(input);
  unsigned char slots[kSlotsPerRead * kSlotSize];
  unsigned char chunk[kScanChunk];
  uint32_t usable = 0;
  for (uint64_t first = 0; first < count; first += kSlotsPerRead) {
    size_t in_chunk = static_cast<size_t>(std::min<uint64_t>(kSlotsPerRead, count - first));
    size_t got = reader.read_at(first * kSlotSize, slots, in_chunk * kSlotSize);
    std::memset(slots + got, 0, in_chunk * kSlotSize - got);
    for (size_t s = 0; s < in_chunk; s++) {
      uint64_t entry = first + s;
      EntryRecord& record = records[entry];
      record.link = -1;
      record.length = 0;
      uint32_t offset = load_be32(slots + s * kSlotSize);
      if (offset == 0) continue;  // no string
      if (offset < table_length) {
        log_problem(log, entry * kSlotSize, offset, "Entry points to table, not text.\n");
        continue;
      }
      if (offset > size) {
        log_problem(log, entry * kSlotSize, offset, "Entry points beyond the end of the file.\n");
        continue;
      }
      record.offset = offset;
      uint64_t position = offset;
      uint32_t length = 0;
      for (;;) {
        size_t want = static_cast<size_t>(
            std::min<uint64_t>({kScanChunk, size - position, kLongestLength - length}));
        size_t read = want == 0 ? 0 : reader.read_at(position, chunk, want);
        if (read == 0) {
          log_problem(log, size, count, "End of file reached when searching for a strlen.\n");
          break;
        }
        if (const void* zero = std::memchr(chunk, 0, read)) {
          length += static_cast<uint32_t>(static_cast<const unsigned char*>(zero) - chunk) + 1;
          record.length = static_cast<int16_t>(length);
          record.link = 0;
          usable++;
          break;
        }
        length += static_cast<uint32_t>(read);
        position += read;
        if (length == kLongestLength) {
          log_problem(log, uint64_t{offset} + kLongestLength - 1, 0x7FFF,
                      "Entry is undisplayably large and will be ignored.\n");
          break;
        }
      }
    }
  }
  return usable;
}

uint32_t longest_length(const EntryRecord* records, uint32_t count) {
  uint32_t longest = 0;
  for (uint32_t i = 0; i < count; i++)
    longest = std::max<uint32_t>(longest, static_cast<uint32_t>(std::max<int16_t>(records[i].length, 0)));
  return longest;
}

// The first-match rule: for each usable entry in table order, the target is
// the lowest-numbered entry, other than itself, that is still standalone and
// whose text ends with the entry's text. Entries whose text ends with a given
// text form one run in the order of reversed texts, so each turn is one
// range-minimum query. Equal texts are first gathered into classes: of a
// class, every member but the last is linked at its own turn (a later member
// is always standalone then), so the standalone members of a class are those
// from its cursor on, and each class needs a single leaf in the tree.
uint32_t find_shared_tails(EntryRecord* records, uint32_t count, uint32_t longest,
                           std::FILE* input, std::FILE* log) {
  uint32_t usable = 0;
  for (uint32_t i = 0; i < count; i++)
    if (records[i].link == 0) usable++;
  if (usable == 0) return 0;

  // Every allocation below can fail; the records change only at the end.
  ByteReader reader(input);            // for passes in table order
  ByteReader scattered(input, 4096);  // for reads here and there
  auto buffer_a = allocate<unsigned char>(longest);
  auto buffer_b = allocate<unsigned char>(longest);
  auto entries = allocate<uint32_t>(usable);  // usable rank -> entry, in table order
  auto hashes = allocate<uint64_t>(usable);
  auto tails = allocate<Tail>(usable);
  auto by_text = allocate<uint32_t>(usable);  // ranks sorted by hash and length
  auto class_of = allocate<uint32_t>(usable);  // rank -> class, later -> position
  auto first_rank = allocate<uint32_t>(usable);  // class -> rank of its first member
  if (!buffer_a || !buffer_b || !entries || !hashes || !tails || !by_text || !class_of ||
      !first_rank) {
    log_no_memory(log);
    return 0;
  }
  for (uint32_t i = 0, u = 0; i < count; i++) {
    if (records[i].link != 0) continue;
    entries[u] = i;
    read_text(&reader, records[i], buffer_a.get());
    hashes[u] = text_hash(buffer_a.get(), text_length(records[i]));
    tails[u++] = tail_of(buffer_a.get(), text_length(records[i]));
  }
  auto length_of_rank = [&](uint32_t u) { return records[entries[u]].length; };

  // Classes of equal texts: same hash and length, then confirmed byte by byte.
  for (uint32_t u = 0; u < usable; u++) by_text[u] = u;
  std::sort(by_text.get(), by_text.get() + usable, [&](uint32_t a, uint32_t b) {
    if (hashes[a] != hashes[b]) return hashes[a] < hashes[b];
    if (length_of_rank(a) != length_of_rank(b)) return length_of_rank(a) < length_of_rank(b);
    return a < b;
  });
  uint32_t classes = 0;
  for (uint32_t begin = 0; begin < usable;) {
    uint32_t end = begin + 1;
    const uint32_t head = by_text[begin];
    while (end < usable && hashes[by_text[end]] == hashes[head] &&
           length_of_rank(by_text[end]) == length_of_rank(head))
      end++;
    // Texts of up to 16 bytes are whole in their tails; longer ones are read,
    // the group's first text once.
    const uint32_t group_classes = classes;
    const uint32_t length = text_length(records[entries[head]]);
    const bool whole_in_tail = length <= kTailBytes;
    bool head_in_b = false;  // buffer_b holds the group's first text
    for (uint32_t k = begin; k < end; k++) {
      uint32_t u = by_text[k];
      uint32_t found = kNone;
      if (k > begin && !whole_in_tail) read_text(&scattered, records[entries[u]], buffer_a.get());
      for (uint32_t c = group_classes; k > begin && c < classes && found == kNone; c++) {
        uint32_t other = first_rank[c];
        if (whole_in_tail) {
          if (tails[u].high == tails[other].high && tails[u].low == tails[other].low) found = c;
          continue;
        }
        if (c > group_classes || !head_in_b) {  // a hash collision: another class's text
          read_text(&scattered, records[entries[other]], buffer_b.get());
          head_in_b = c == group_classes;
        }
        if (std::memcmp(buffer_a.get(), buffer_b.get(), length) == 0) found = c;
      }
      if (found == kNone) {
        found = classes++;
        first_rank[found] = u;
      }
      class_of[u] = found;
    }
    begin = end;
  }
  hashes.reset();
  by_text.reset();

  // Order the classes by reversed text. A class's run of texts that end with
  // its own text starts at its own position and ends at the first position
  // whose common end with its neighbour is shorter than the class's text.
  auto order = allocate<uint32_t>(classes);        // position -> class
  auto position_of = allocate<uint32_t>(classes);  // class -> position
  auto common = allocate<uint32_t>(classes);       // common[p]: equal end bytes of p-1 and p
  auto run_end = allocate<uint32_t>(classes);      // by position
  auto cursor = allocate<uint32_t>(classes);       // by position
  if (!order || !position_of || !common || !run_end || !cursor) {
    log_no_memory(log);
    return 0;
  }
  ReversedOrder reversed{&scattered, records, buffer_a.get(), buffer_b.get()};
  auto compare_classes = [&](uint32_t a, uint32_t b, uint32_t* same) {
    return reversed.compare(entries[first_rank[a]], entries[first_rank[b]], tails[first_rank[a]],
                            tails[first_rank[b]], same);
  };
  for (uint32_t c = 0; c < classes; c++) order[c] = c;
  std::sort(order.get(), order.get() + classes, [&](uint32_t a, uint32_t b) {
    uint32_t same;
    return compare_classes(a, b, &same) < 0;
  });
  for (uint32_t p = 0; p < classes; p++) position_of[order[p]] = p;
  common[0] = 0;
  for (uint32_t p = 1; p < classes; p++) compare_classes(order[p - 1], order[p], &common[p]);
  tails.reset();
  {
    // Right to left, a stack of positions whose common values fall from the
    // top down: the nearest position past p whose value is below p's text
    // length is found by binary search.
    uint32_t* stack = cursor.get();  // borrowed until the cursors are set
    uint32_t height = 0;
    for (uint32_t p = classes; p-- > 0;) {
      uint32_t length = text_length(records[entries[first_rank[order[p]]]]);
      uint32_t lo = 0, hi = height;
      while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (common[stack[mid]] < length)
          lo = mid + 1;
        else
          hi = mid;
      }
      run_end[p] = lo == 0 ? classes : stack[lo - 1];
      while (height > 0 && common[stack[height - 1]] >= common[p]) height--;
      stack[height++] = p;
    }
  }
  first_rank.reset();
  order.reset();

  // Members of each class in table order; each class's leaf holds its lowest
  // standalone member.
  auto members = allocate<uint32_t>(usable);
  MinTree tree;
  if (!members || !tree.init(classes)) {
    log_no_memory(log);
    return 0;
  }
  uint32_t* class_start = common.get();  // reused: by position, where its members begin
  std::fill(cursor.get(), cursor.get() + classes, 0);
  for (uint32_t u = 0; u < usable; u++) cursor[position_of[class_of[u]]]++;
  for (uint32_t p = 0, start = 0; p < classes; p++) {
    uint32_t size = cursor[p];
    class_start[p] = cursor[p] = start;
    start += size;
  }
  for (uint32_t u = 0; u < usable; u++) {
    uint32_t p = position_of[class_of[u]];
    class_of[u] = p;
    members[cursor[p]++] = entries[u];
  }
  for (uint32_t p = 0; p < classes; p++) {
    cursor[p] = class_start[p];
    tree.preset(p, members[class_start[p]]);
  }
  tree.build();

  uint32_t linked = 0;
  for (uint32_t u = 0; u < usable; u++) {
    const uint32_t i = entries[u];
    const uint32_t p = class_of[u];
    const uint32_t here = cursor[p];  // every earlier member is linked: members[here] is i
    const uint32_t class_end = p + 1 < classes ? class_start[p + 1] : usable;
    uint32_t next = here + 1 < class_end ? members[here + 1] : kNone;
    tree.set(p, next);
    uint32_t target = tree.min(p, run_end[p]);
    if (target == kNone) {
      tree.set(p, i);  // i stays standalone
      continue;
    }
    records[i].link = static_cast<int32_t>(target + 1);
    records[i].offset = static_cast<uint32_t>(records[target].length - records[i].length);
    cursor[p] = here + 1;
    linked++;
  }
  return linked;
}

WriteResult write_condensed(std::FILE* output, const EntryRecord* records, uint32_t count,
                            uint32_t longest, std::FILE* input, std::FILE* log) {
  auto buffer = allocate<unsigned char>(longest);
  auto final_offset = allocate<uint64_t>(count);
  if (!buffer || !final_offset) {
    log_no_memory(log);
    return WriteResult::kNoMemory;
  }
  // Standalone strings follow the table in table order.
  uint64_t next = uint64_t{count} * kSlotSize;
  for (uint32_t i = 0; i < count; i++) {
    final_offset[i] = 0;
    if (records[i].link == 0) {
      final_offset[i] = next;
      next += static_cast<uint64_t>(records[i].length);
    }
  }
  // A linked entry points at its target's offset plus its distance; each
  // chain is walked once to its first resolved entry, then filled in.
  for (uint32_t i = 0; i < count; i++) {
    if (records[i].link <= 0 || final_offset[i] != 0) continue;
    uint64_t sum = 0;
    uint32_t x = i;
    while (records[x].link > 0 && final_offset[x] == 0) {
      sum += records[x].offset;
      x = static_cast<uint32_t>(records[x].link - 1);
    }
    uint64_t base = final_offset[x];
    for (uint32_t y = i; records[y].link > 0 && final_offset[y] == 0;) {
      final_offset[y] = base + sum;
      sum -= records[y].offset;
      y = static_cast<uint32_t>(records[y].link - 1);
    }
  }
  if (next - 1 > 0xFFFFFFFFu) return WriteResult::kWriteFailed;  // offsets would not fit 32 bits

  std::rewind(output);
  ByteReader reader(input);
  Sink sink(output);
  unsigned char slot[kSlotSize];
  for (uint32_t i = 0; i < count; i++) {
    store_be32(static_cast<uint32_t>(final_offset[i]), slot);
    sink.append(slot, kSlotSize);
  }
  for (uint32_t i = 0; i < count && !sink.failed(); i++) {
    if (records[i].link != 0) continue;
    size_t length = static_cast<size_t>(records[i].length);
    size_t got = reader.read_at(records[i].offset, buffer.get(), length);
    std::memset(buffer.get() + got, 0, length - got);
    buffer[length - 1] = kTerminator;
    sink.append(buffer.get(), length);
  }
  return sink.flush() ? WriteResult::kWritten : WriteResult::kWriteFailed;
}

CondenseResult condense(std::FILE* input, std::FILE* output, uint32_t entry_count, std::FILE* log) {
  off_t end = fseeko(input, 0, SEEK_END) == 0 ? ftello(input) : 0;
  uint64_t size = end > 0 ? static_cast<uint64_t>(end) : 0;  // a stream that cannot seek reads as empty
  if (size == 0) {
    log_problem(log, 0, 0, "Either binary is empty or unable to read data.\n");
    log_crash(log);
    return CondenseResult::kEmpty;
  }
  uint32_t count = entry_count;
  if (count == 0) {
    unsigned char first[kSlotSize];
    if (ByteReader(input, kSlotSize).read_at(0, first, kSlotSize) == kSlotSize)
      count = load_be32(first) / kSlotSize;
  }
  if (count == 0) {
    log_problem(log, 0, 0, "Either table is empty or unable to read data.\n");
    log_crash(log);
    return CondenseResult::kNoEntries;
  }
  if (uint64_t{count} * kSlotSize > size) {
    log_problem(log, uint64_t{count} * kSlotSize, size, "Table overruns filesize.\n");
    log_crash(log);
    return CondenseResult::kTableOverrun;
  }
  std::unique_ptr<EntryRecord[]> records(new (std::nothrow) EntryRecord[count]());
  if (!records) {
    log_problem(log, count, uint64_t{count} * 8, "Unable to allocate a thingamabubber.\n");
    log_crash(log);
    return CondenseResult::kNoRecords;
  }
  if (scan_entries(records.get(), count, size, input, log) < 2) {
    log_problem(log, size, 0, "Unfortunately, this file can not be condensed.\n");
    return CondenseResult::kTooFewEntries;
  }
  uint32_t longest = longest_length(records.get(), count);
  if (find_shared_tails(records.get(), count, longest, input, log) == 0)
    return CondenseResult::kNothingShared;
  switch (write_condensed(output, records.get(), count, longest, input, log)) {
    case WriteResult::kWritten: return CondenseResult::kCondensed;
    case WriteResult::kNoMemory: return CondenseResult::kNothingShared;
    case WriteResult::kWriteFailed: break;
  }
  log_write_failed(log);
  return CondenseResult::kWriteFailed;
}
