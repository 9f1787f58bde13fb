#include "condense.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>
#include <memory>
#include <new>

#include "files.h"
#include "platform.h"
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

// Reads the first `length` bytes of an entry's text into `buffer`; bytes the
// file no longer holds read as 0.
void read_text_start(ByteReader* input, const EntryRecord& record, uint32_t length, unsigned char* buffer) {
  size_t got = input->read_at(record.offset, buffer, length);
  std::memset(buffer + got, 0, length - got);
}

// Reads an entry's text (without its terminator) into `buffer`.
void read_text(ByteReader* input, const EntryRecord& record, unsigned char* buffer) {
  read_text_start(input, record, text_length(record), buffer);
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

// A hash of a text, eight bytes at a time.
uint64_t word_hash(const unsigned char* text, uint32_t length) {
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
  uint32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
  }
  uint64_t last = 0;
  std::memcpy(&last, text + i, length - i);
  hash = (hash ^ last) * 0xC4CEB9FE1A85EC53ull;
  return hash ^ (hash >> 29);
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
    // The tails hold the first 16 reversed bytes high byte first, so the first
    // differing byte is found from the leading zero bits of their difference.
    uint32_t k = kTailBytes;
    if (tail_a.high != tail_b.high)
      k = static_cast<uint32_t>(std::countl_zero(tail_a.high ^ tail_b.high)) / 8;
    else if (tail_a.low != tail_b.low)
      k = 8 + static_cast<uint32_t>(std::countl_zero(tail_a.low ^ tail_b.low)) / 8;
    if (k < kTailBytes && k < shorter) {
      *common = k;
      return tail_a.byte(k) < tail_b.byte(k) ? -1 : 1;
    }
    k = std::min(kTailBytes, shorter);
    if (k < shorter) {
      // The texts' last 16 bytes are equal: only what comes before them is read.
      read_text_start(input, records[a], la - kTailBytes, buffer_a);
      read_text_start(input, records[b], lb - kTailBytes, buffer_b);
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
    for (i /= 2; i >= 1; i /= 2) {
      uint32_t smallest = std::min(nodes_[2 * i], nodes_[2 * i + 1]);
      if (nodes_[i] == smallest) break;  // the nodes above hold what they held
      nodes_[i] = smallest;
    }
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

// The working data of find_shared_tails, phase by phase. Each phase
// allocates what it fills and releases what no later phase reads, so that the
// peak stays low; the records change only in the last phase. Entries are
// named by their usable rank u (the u-th usable entry in table order), and
// classes of equal texts by number, then by position in reversed-text order.
struct TailMatcher {
  EntryRecord* records;
  uint32_t count;
  uint32_t usable = 0;      // entries that the scan accepted
  ByteReader reader;        // for passes in table order
  ByteReader scattered;     // for reads here and there, each of only the bytes it needs
  std::unique_ptr<unsigned char[]> buffer_a, buffer_b;  // one text each
  std::unique_ptr<uint32_t[]> entries;     // rank -> entry
  std::unique_ptr<Tail[]> tails;           // rank -> the text's last bytes
  uint32_t classes = 0;
  std::unique_ptr<uint32_t[]> class_of;    // rank -> class; later rank -> position
  std::unique_ptr<uint32_t[]> first_rank;  // class -> rank of its first member
  std::unique_ptr<uint32_t[]> order;       // position -> class
  std::unique_ptr<uint32_t[]> position_of; // class -> position
  std::unique_ptr<uint32_t[]> common;      // position p: equal end bytes of p - 1 and p;
                                           // later where p's members begin
  std::unique_ptr<uint32_t[]> run_end;     // position -> end of its run
  std::unique_ptr<uint32_t[]> cursor;      // position -> its lowest standalone member
  std::unique_ptr<uint32_t[]> members;     // the classes' members, position by position
  MinTree tree;                            // by position: lowest standalone member

  TailMatcher(EntryRecord* r, uint32_t n, std::FILE* input)
      : records(r), count(n), reader(input), scattered(input, 1) {
    for (uint32_t i = 0; i < count; i++)
      if (records[i].link == 0) usable++;
  }
  uint32_t length_of_class(uint32_t c) const { return text_length(records[entries[first_rank[c]]]); }
};

// The classes met so far, found by the hash and length of their text: an
// open-addressing table of each key's first class, and a chain through the
// classes of one key (other texts of the same hash and length).
struct ClassIndex {
  std::unique_ptr<uint32_t[]> slots;       // class + 1, or 0 for a free slot
  std::unique_ptr<uint64_t[]> class_hash;  // by class
  std::unique_ptr<uint32_t[]> next;        // by class: the next class of its key, or kNone
  uint32_t mask = 0;

  bool init(uint32_t usable) {
    uint32_t size = 2;
    while (size < 2 * static_cast<uint64_t>(usable) && size < (1u << 31)) size *= 2;
    mask = size - 1;
    slots = allocate<uint32_t>(size);
    class_hash = allocate<uint64_t>(usable);
    next = allocate<uint32_t>(usable);
    if (!slots || !class_hash || !next) return false;
    std::fill(slots.get(), slots.get() + size, 0);
    return true;
  }
};

// Finds the class of rank u, whose text is in m->buffer_a: a class of the
// same hash and length whose text is equal, or a new one.
uint32_t class_of_text(TailMatcher* m, ClassIndex* index, uint32_t u, uint64_t hash) {
  const uint32_t length = text_length(m->records[m->entries[u]]);
  uint32_t slot = static_cast<uint32_t>(hash ^ (hash >> 32)) & index->mask;
  uint32_t last = kNone;  // the last class of the key's chain
  for (; index->slots[slot] != 0; slot = (slot + 1) & index->mask) {
    uint32_t c = index->slots[slot] - 1;
    if (index->class_hash[c] != hash || m->length_of_class(c) != length) continue;
    for (; c != kNone; last = c, c = index->next[c]) {
      const uint32_t head = m->first_rank[c];
      // The tails hold the texts' last 16 bytes: only what comes before them
      // is read and compared.
      if (m->tails[u].high != m->tails[head].high || m->tails[u].low != m->tails[head].low) continue;
      if (length <= kTailBytes) return c;  // whole in the tails
      read_text_start(&m->scattered, m->records[m->entries[head]], length - kTailBytes, m->buffer_b.get());
      if (std::memcmp(m->buffer_a.get(), m->buffer_b.get(), length - kTailBytes) == 0) return c;
    }
    break;
  }
  const uint32_t c = m->classes++;
  m->first_rank[c] = u;
  index->class_hash[c] = hash;
  index->next[c] = kNone;
  if (last != kNone)
    index->next[last] = c;
  else
    index->slots[slot] = c + 1;
  return c;
}

// Reads every usable text once, in table order, for its tail, and gathers
// equal texts into classes: same hash and length, then confirmed byte by byte.
bool read_and_gather_texts(TailMatcher* m, uint32_t longest) {
  const uint32_t usable = m->usable;
  m->buffer_a = allocate<unsigned char>(longest);
  m->buffer_b = allocate<unsigned char>(longest);
  m->entries = allocate<uint32_t>(usable);
  m->tails = allocate<Tail>(usable);
  m->class_of = allocate<uint32_t>(usable);
  m->first_rank = allocate<uint32_t>(usable);
  ClassIndex index;
  if (!m->buffer_a || !m->buffer_b || !m->entries || !m->tails || !m->class_of || !m->first_rank ||
      !index.init(usable))
    return false;
  unsigned char* text = m->buffer_a.get();
  for (uint32_t i = 0, u = 0; i < m->count; i++) {
    const EntryRecord& record = m->records[i];
    if (record.link != 0) continue;
    m->entries[u] = i;
    read_text(&m->reader, record, text);
    m->tails[u] = tail_of(text, text_length(record));
    m->class_of[u] = class_of_text(m, &index, u, text_hash(text, text_length(record)));
    u++;
  }
  return true;
}

// Orders the classes by reversed text, and notes how many end bytes each
// shares with the one before it.
bool order_by_reversed_text(TailMatcher* m) {
  const uint32_t classes = m->classes;
  m->order = allocate<uint32_t>(classes);
  m->position_of = allocate<uint32_t>(classes);
  m->common = allocate<uint32_t>(classes);
  m->run_end = allocate<uint32_t>(classes);
  m->cursor = allocate<uint32_t>(classes);
  if (!m->order || !m->position_of || !m->common || !m->run_end || !m->cursor) return false;
  ReversedOrder reversed{&m->scattered, m->records, m->buffer_a.get(), m->buffer_b.get()};
  const uint32_t* entries = m->entries.get();
  const uint32_t* first_rank = m->first_rank.get();
  const Tail* tails = m->tails.get();
  auto compare_classes = [&](uint32_t a, uint32_t b, uint32_t* same) {
    return reversed.compare(entries[first_rank[a]], entries[first_rank[b]], tails[first_rank[a]],
                            tails[first_rank[b]], same);
  };
  // Sorted on keys that hold the tails themselves: their order as integers
  // is the order of the reversed texts' first 16 bytes (a shorter text's
  // padding 0 sorts first, as the shorter text does), and only keys with
  // equal tails need the texts.
  struct Key {
    uint64_t high, low;
    uint32_t cls;
  };
  auto keys = allocate<Key>(classes);
  if (!keys) return false;
  for (uint32_t c = 0; c < classes; c++) keys[c] = {tails[first_rank[c]].high, tails[first_rank[c]].low, c};
  std::sort(keys.get(), keys.get() + classes, [&](const Key& a, const Key& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    uint32_t same;
    return compare_classes(a.cls, b.cls, &same) < 0;
  });
  uint32_t* order = m->order.get();
  for (uint32_t p = 0; p < classes; p++) order[p] = keys[p].cls;
  keys.reset();
  for (uint32_t p = 0; p < classes; p++) m->position_of[order[p]] = p;
  m->common[0] = 0;
  for (uint32_t p = 1; p < classes; p++) compare_classes(order[p - 1], order[p], &m->common[p]);
  m->tails.reset();
  return true;
}

// A class's run of texts that end with its own text starts at its own
// position and ends at the first position whose common end with its
// neighbour is shorter than the class's text. Right to left, a stack of
// positions whose common values fall from the top down: the nearest position
// past p whose value is below p's text length is found by binary search.
void find_run_ends(TailMatcher* m) {
  const uint32_t classes = m->classes;
  const uint32_t* common = m->common.get();
  uint32_t* stack = m->cursor.get();  // borrowed until the cursors are set
  uint32_t height = 0;
  for (uint32_t p = classes; p-- > 0;) {
    uint32_t length = m->length_of_class(m->order[p]);
    uint32_t lo = 0, hi = height;
    while (lo < hi) {
      uint32_t mid = (lo + hi) / 2;
      if (common[stack[mid]] < length)
        lo = mid + 1;
      else
        hi = mid;
    }
    m->run_end[p] = lo == 0 ? classes : stack[lo - 1];
    while (height > 0 && common[stack[height - 1]] >= common[p]) height--;
    stack[height++] = p;
  }
  m->first_rank.reset();
  m->order.reset();
}

// Lists the members of each class in table order, position by position, and
// gives each class's leaf of the tree its first member.
bool place_members(TailMatcher* m) {
  const uint32_t usable = m->usable, classes = m->classes;
  m->members = allocate<uint32_t>(usable);
  if (!m->members || !m->tree.init(classes)) return false;
  uint32_t* class_start = m->common.get();  // reused: by position, where its members begin
  uint32_t* cursor = m->cursor.get();
  uint32_t* class_of = m->class_of.get();
  const uint32_t* position_of = m->position_of.get();
  std::fill(cursor, cursor + classes, 0);
  for (uint32_t u = 0; u < usable; u++) cursor[position_of[class_of[u]]]++;
  for (uint32_t p = 0, start = 0; p < classes; p++) {
    uint32_t size = cursor[p];
    class_start[p] = cursor[p] = start;
    start += size;
  }
  for (uint32_t u = 0; u < usable; u++) {
    uint32_t p = position_of[class_of[u]];
    class_of[u] = p;
    m->members[cursor[p]++] = m->entries[u];
  }
  for (uint32_t p = 0; p < classes; p++) {
    cursor[p] = class_start[p];
    m->tree.preset(p, m->members[class_start[p]]);
  }
  m->tree.build();
  return true;
}

// Each entry in table order takes the lowest standalone entry of its run,
// other than itself, as its target. Of a class, every member but the last is
// linked at its own turn (a later member is always standalone then), so the
// standalone members of a class are those from its cursor on.
uint32_t link_to_first_matches(TailMatcher* m) {
  const uint32_t usable = m->usable, classes = m->classes;
  const uint32_t* class_start = m->common.get();
  const uint32_t* members = m->members.get();
  uint32_t* cursor = m->cursor.get();
  EntryRecord* records = m->records;
  uint32_t linked = 0;
  for (uint32_t u = 0; u < usable; u++) {
    const uint32_t i = m->entries[u];
    const uint32_t p = m->class_of[u];
    const uint32_t here = cursor[p];  // every earlier member is linked: members[here] is i
    const uint32_t class_end = p + 1 < classes ? class_start[p + 1] : usable;
    uint32_t next = here + 1 < class_end ? members[here + 1] : kNone;
    m->tree.set(p, next);
    uint32_t target = m->tree.min(p, m->run_end[p]);
    if (target == kNone) {
      m->tree.set(p, i);  // i stays standalone
      continue;
    }
    records[i].link = static_cast<int32_t>(target + 1);
    records[i].offset = static_cast<uint32_t>(records[target].length - records[i].length);
    cursor[p] = here + 1;
    linked++;
  }
  return linked;
}

// What the condenser has worked out before it writes.
struct CondensePlan {
  std::unique_ptr<EntryRecord[]> records;
  uint32_t count = 0;
  uint32_t longest = 0;
};

// The checks, the scan and the links. Returns kCondensed when there is a
// condensed file to write.
CondenseResult plan_condense(std::FILE* input, uint32_t given_count, std::FILE* log,
                             CondensePlan* plan) {
  int64_t end = size_of(input);
  if (end < 0) return CondenseResult::kReadFailed;  // the input is a regular file: only a failure tells no size
  uint64_t size = static_cast<uint64_t>(end);
  if (size == 0) {
    log_problem(log, 0, 0, "Either binary is empty or unable to read data.\n");
    log_crash(log);
    return CondenseResult::kEmpty;
  }
  uint32_t count = given_count;
  if (count == 0) {
    unsigned char first[kSlotSize];
    ByteReader reader(input, kSlotSize);
    if (reader.read_at(0, first, kSlotSize) == kSlotSize) count = entry_count(first);
    if (reader.failed()) {
      errno = reader.error();
      return CondenseResult::kReadFailed;
    }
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
  if (may_allocate(uint64_t{count} * sizeof(EntryRecord)))
    plan->records.reset(new (std::nothrow) EntryRecord[count]());
  plan->count = count;
  EntryRecord* records = plan->records.get();
  if (!records) {
    log_problem(log, count, uint64_t{count} * 8, "Unable to allocate a thingamabubber.\n");
    log_crash(log);
    return CondenseResult::kNoRecords;
  }
  StepFailure failure = StepFailure::kNone;
  const uint32_t usable = scan_entries(records, count, size, input, log, &failure);
  if (failure == StepFailure::kReadFailed) return CondenseResult::kReadFailed;
  if (usable < 2) {
    log_problem(log, size, 0, "Unfortunately, this file can not be condensed.\n");
    return CondenseResult::kTooFewEntries;
  }
  plan->longest = longest_length(records, count);
  const uint32_t linked = find_shared_tails(records, count, plan->longest, input, log, &failure);
  if (failure == StepFailure::kNoMemory) return CondenseResult::kNoMemory;
  if (failure == StepFailure::kReadFailed) return CondenseResult::kReadFailed;
  if (linked == 0) return CondenseResult::kNothingShared;
  return CondenseResult::kCondensed;
}

}  // namespace

uint64_t (*text_hash)(const unsigned char* text, uint32_t length) = word_hash;

void log_problem(std::FILE* log, uint64_t first, uint64_t second, const char* message) {
  if (log == nullptr) return;
  std::fprintf(log, "\n%llX\t%llX\t%s", static_cast<unsigned long long>(first),
               static_cast<unsigned long long>(second), message);
}

void log_crash(std::FILE* log) {
  if (log != nullptr) std::fputs("\tCrashing spectacularly...\n", log);
}

void log_write_failed(std::FILE* log) {
  log_problem(log, 0, 0, "Unable to write the output file.\n");
  log_crash(log);
}

void log_read_failed(std::FILE* log, int error) {
  std::string message = std::string("Unable to read the input file: ") + error_text(error) + ".\n";
  log_problem(log, 0, 0, message.c_str());
  log_crash(log);
}

void log_no_memory(std::FILE* log) {
  log_problem(log, 0, 0, "Unable to allocate a thingamabubber.\n");
  log_crash(log);
}

// Measures the string at record->offset up to its terminator, through at
// most kLongestLength bytes. Sets the record's length and makes it
// standalone when a terminator is found in time; logs it otherwise.
static bool measure_string(EntryRecord* record, uint32_t count, uint64_t size,
                           ByteReader* reader, std::FILE* log) {
  unsigned char chunk[kScanChunk];
  const uint32_t offset = record->offset;
  uint64_t position = offset;
  uint32_t length = 0;
  for (;;) {
    size_t want = static_cast<size_t>(
        std::min<uint64_t>({kScanChunk, size - position, kLongestLength - length}));
    size_t read = want == 0 ? 0 : reader->read_at(position, chunk, want);
    if (read == 0) {
      if (reader->failed()) return false;  // the caller reports the failed read
      log_problem(log, size, count, "End of file reached when searching for a strlen.\n");
      return false;
    }
    if (const void* zero = std::memchr(chunk, 0, read)) {
      length += static_cast<uint32_t>(static_cast<const unsigned char*>(zero) - chunk) + 1;
      record->length = static_cast<int16_t>(length);
      record->link = 0;
      return true;
    }
    length += static_cast<uint32_t>(read);
    position += read;
    if (length == kLongestLength) {
      log_problem(log, uint64_t{offset} + kLongestLength - 1, 0x7FFF,
                  "Entry is undisplayably large and will be ignored.\n");
      return false;
    }
  }
}

uint32_t scan_entries(EntryRecord* records, uint32_t count, uint64_t size, std::FILE* input,
                      std::FILE* log, StepFailure* failure) {
  const uint64_t table_length = uint64_t{count} * kSlotSize;
  ByteReader reader(input);
  unsigned char slots[kSlotsPerRead * kSlotSize];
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
      if (measure_string(&record, count, size, &reader, log)) usable++;
      if (reader.failed()) break;
    }
    if (reader.failed()) {
      *failure = StepFailure::kReadFailed;
      errno = reader.error();
      return 0;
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
// range-minimum query; equal texts share one leaf of the tree.
uint32_t find_shared_tails(EntryRecord* records, uint32_t count, uint32_t longest,
                           std::FILE* input, std::FILE* log, StepFailure* failure) {
  TailMatcher m(records, count, input);
  if (m.usable == 0) return 0;
  bool ready = read_and_gather_texts(&m, longest) && order_by_reversed_text(&m);
  if (ready) {
    find_run_ends(&m);
    ready = place_members(&m);
  }
  if (!ready) {
    log_no_memory(log);
    *failure = StepFailure::kNoMemory;
    return 0;
  }
  // The texts are all read by now; a failed read would have made them wrong.
  if (m.reader.failed() || m.scattered.failed()) {
    errno = m.reader.failed() ? m.reader.error() : m.scattered.error();
    *failure = StepFailure::kReadFailed;
    return 0;
  }
  return link_to_first_matches(&m);
}

// Works out every slot of the condensed file into final_offset: standalone
// strings follow the table in table order, and a linked entry points at its
// target's offset plus its distance. Returns the length of the file.
static uint64_t place_strings(const EntryRecord* records, uint32_t count, uint64_t* final_offset) {
  uint64_t next = uint64_t{count} * kSlotSize;
  for (uint32_t i = 0; i < count; i++) {
    final_offset[i] = 0;
    if (records[i].link == 0) {
      final_offset[i] = next;
      next += static_cast<uint64_t>(records[i].length);
    }
  }
  // Each chain is walked once to its first resolved entry, then filled in.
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
  return next;
}

WriteResult write_condensed(std::FILE* output, const EntryRecord* records, uint32_t count,
                            uint32_t longest, std::FILE* input, std::FILE* log) {
  auto buffer = allocate<unsigned char>(longest);
  auto final_offset = allocate<uint64_t>(count);
  if (!buffer || !final_offset) {
    log_no_memory(log);
    return WriteResult::kNoMemory;
  }
  const uint64_t next = place_strings(records, count, final_offset.get());
  if (next - 1 > kLargestOffset) return WriteResult::kWriteFailed;  // offsets would not fit 32 bits

  std::rewind(output);
  ByteReader reader(input);
  Sink sink(output);
  unsigned char slot[kSlotSize];
  for (uint32_t i = 0; i < count; i++) {
    store_be32(static_cast<uint32_t>(final_offset[i]), slot);
    sink.append(slot, kSlotSize);
  }
  for (uint32_t i = 0; i < count && !sink.failed() && !reader.failed(); i++) {
    if (records[i].link != 0) continue;
    size_t length = static_cast<size_t>(records[i].length);
    size_t got = reader.read_at(records[i].offset, buffer.get(), length);
    std::memset(buffer.get() + got, 0, length - got);
    buffer[length - 1] = kTerminator;
    sink.append(buffer.get(), length);
  }
  if (reader.failed()) {
    errno = reader.error();
    return WriteResult::kReadFailed;
  }
  return sink.flush() ? WriteResult::kWritten : WriteResult::kWriteFailed;
}

CondenseResult condense(std::FILE* input, std::FILE* output, uint32_t given_count, std::FILE* log) {
  CondensePlan plan;
  CondenseResult result = plan_condense(input, given_count, log, &plan);
  if (result == CondenseResult::kCondensed) {
    switch (write_condensed(output, plan.records.get(), plan.count, plan.longest, input, log)) {
      case WriteResult::kWritten: return CondenseResult::kCondensed;
      case WriteResult::kNoMemory: return CondenseResult::kNoMemory;
      case WriteResult::kReadFailed: result = CondenseResult::kReadFailed; break;
      case WriteResult::kWriteFailed:
        log_write_failed(log);
        return CondenseResult::kWriteFailed;
    }
  }
  if (result == CondenseResult::kReadFailed) log_read_failed(log, errno);
  return result;
}

CondenseResult condensed_size(std::FILE* input, uint32_t given_count, uint64_t* size) {
  CondensePlan plan;
  CondenseResult result = plan_condense(input, given_count, nullptr, &plan);
  if (result != CondenseResult::kCondensed) return result;
  uint64_t length = uint64_t{plan.count} * kSlotSize;
  for (uint32_t i = 0; i < plan.count; i++)
    if (plan.records[i].link == 0) length += static_cast<uint64_t>(plan.records[i].length);
  if (length - 1 > kLargestOffset) return CondenseResult::kWriteFailed;  // shrinkwell writes nothing then
  *size = length;
  return CondenseResult::kCondensed;
}
