// The condenser: rewrites a text binary so that an entry whose string,
// terminator included, is the tail of another entry's string stores no bytes
// of its own and points into the other's bytes instead.
//
// The condensed file holds as many slots as the input has entries, then the
// strings of the standalone entries in table order, back to back. A linked
// entry's slot points inside the bytes of the standalone entry at the end of
// its chain of links; an entry that the scan rejected has slot 0.
//
// The condenser's problems go to its error log (shrinkwell's standard error
// or log file) as lines "\n%X\t%X\t%s": two hexadecimal numbers and a
// message; a fatal one is followed by "\tCrashing spectacularly...\n".
#pragma once

#include <cstdint>
#include <cstdio>

// One record per slot of the input's offset table.
struct EntryRecord {
  // The entry's offset in the input; once the entry is linked, its distance:
  // bytes from the start of the target's string to the start of its own.
  uint32_t offset;
  // -1: unusable; 0: standalone; k > 0: linked to entry k - 1.
  int32_t link;
  // Bytes of the string with its terminator, 1 to 32767; 0 when unusable.
  int16_t length;
};

constexpr uint32_t kLongestLength = 32767;  // the longest string the condenser handles, terminator included

// Writes one error log line: "\n%X\t%X\t%s"; a null log takes nothing.
void log_problem(std::FILE* log, uint64_t first, uint64_t second, const char* message);

// Writes the line that follows a fatal problem.
void log_crash(std::FILE* log);

// Logs the fatal failure of a write to the output, with its crash line.
void log_write_failed(std::FILE* log);

// Logs the fatal failure of a read of the input, for the errno `error`, with
// its crash line.
void log_read_failed(std::FILE* log, int error);

// Logs that memory ran out, with its crash line.
void log_no_memory(std::FILE* log);

// Why a step of the condenser could not finish its work.
enum class StepFailure {
  kNone,
  kNoMemory,    // its working storage could not be made (logged)
  kReadFailed,  // a read of the input failed, errno telling why (not logged)
};

// Checks every slot and measures every string of `input` (of `size` bytes).
// Sets link to 0 and length for each usable entry, -1 for the others, and
// logs each rejected entry. Returns the number of usable entries; a failed
// read sets *failure and ends the scan.
uint32_t scan_entries(EntryRecord* records, uint32_t count, uint64_t size, std::FILE* input,
                      std::FILE* log, StepFailure* failure);

// The largest length over all records.
uint32_t longest_length(const EntryRecord* records, uint32_t count);

// Links every usable entry whose text is a tail of another usable entry's
// text: for each entry in table order, to the lowest-numbered entry that is
// still standalone at that moment. Returns the number of entries linked; 0
// when none, or when memory ran out (logged) or a read failed, which set
// *failure.
uint32_t find_shared_tails(EntryRecord* records, uint32_t count, uint32_t longest,
                           std::FILE* input, std::FILE* log, StepFailure* failure);

// The hash that find_shared_tails gathers equal texts by, before it compares
// them byte by byte. Tests replace it to force collisions.
extern uint64_t (*text_hash)(const unsigned char* text, uint32_t length);

enum class WriteResult { kWritten, kNoMemory, kWriteFailed, kReadFailed };

// Writes the whole condensed text binary into `output` from its start.
WriteResult write_condensed(std::FILE* output, const EntryRecord* records, uint32_t count,
                            uint32_t longest, std::FILE* input, std::FILE* log);

// What a run of the condenser came to, after the files were opened.
enum class CondenseResult {
  kCondensed,      // the output holds the condensed file
  kNothingShared,  // no entry could share: no output
  kEmpty,          // S: the input is empty
  kNoEntries,      // E: the entry count is 0
  kTableOverrun,   // T: the table would be longer than the input
  kNoRecords,      // A: no memory for the entry records
  kTooFewEntries,  // N: fewer than two usable entries
  kWriteFailed,    // the output could not be written
  kNoMemory,       // A: no memory for the work of matching or writing
  kReadFailed,     // R: the input could not be read (logged)
};

// Checks, scans and condenses `input` into `output`. `given_count` is the E
// option's count, or 0 to take it from the first offset.
CondenseResult condense(std::FILE* input, std::FILE* output, uint32_t given_count, std::FILE* log);

// The size of the file that condense would write for `input`, worked out by
// the same checks and links without writing it or logging anything. Returns
// what condense would come to: kCondensed with *size set, another result
// where it would leave no output, kNoMemory or kReadFailed where the size
// cannot be told.
CondenseResult condensed_size(std::FILE* input, uint32_t given_count, uint64_t* size);
