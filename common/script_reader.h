// A script read line by line, as every program that reads one reads it
// (see script.h for the format): a line up to its line feed, cut after
// 65,535 bytes; its line number field and the entry that it fills; the line
// as an editor counts it. And, for the programs that tell a person what the
// reading makes of a line, every place where that differs from what the
// line shows.
#pragma once

#include <cstdint>

#include "reader.h"
#include "script.h"

// The places where what the reader takes from a line differs from what its
// writer most likely meant, at a byte `position` of the line.
enum class LineEvent : uint8_t {
  kContinuesCutLine,       // the rest of a line cut after 65,535 bytes, read as a line of its own
  kNoLineNumber,           // no digits where the line number stands: read as 0
  kLineNumberOutOfRange,   // a number that no offset table can hold
  kFieldEndBeforeNumber,   // a tab before the number ends the field: the text after it is the entry's, number and all
  kNoTabAfterNumber,       // the field ends at the line's end, not at a tab: the entry is empty
  kTextBeforeFieldEnd,     // bytes between the number and the tab, which the entry does not get
  kTextEndsAtControlByte,  // a byte below 0x20 (a tab, a CR) before the line's end ends the text
  kTextEndsAtZeroByte,     // a 0x00 byte ends the text
};

class ScriptReader {
 public:
  // Reads `input` from `first_line` on; `numbered`: the lines begin with
  // line numbers (see has_line_numbers).
  ScriptReader(ByteReader* input, uint64_t first_line, bool numbered) : input_(input), numbered_(numbered) {
    input_->seek(first_line);
  }
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  // Reads the next line. Returns false at the script's end (or where a read
  // failed: failed() tells).
  bool next() {
    if (ended_) return false;
    if (has_line_) {  // where the line before leaves the editor's count
      if (ended_with_line_feed_) editor_line_++;
      continues_cut_ = is_cut();
      index_++;
    }
    has_line_ = read_script_line(input_, &line_);
    if (!has_line_) {
      ended_ = true;
      return false;
    }
    ended_ = line_.met_end;
    ended_with_line_feed_ = line_.data[line_.length - 1] == '\n';
    parts_ = split_script_line(line_, numbered_);
    entry_ = entry_of_line(parts_, numbered_, index_);
    return true;
  }

  const ScriptLine& line() const { return line_; }
  const LineParts& parts() const { return parts_; }
  bool numbered() const { return numbered_; }
  uint64_t entry() const { return entry_; }                // the entry that the line fills, or kNoEntry
  uint64_t index() const { return index_; }                // the lines read before this one
  uint64_t editor_line() const { return editor_line_; }    // from 1; a cut line's rest keeps its number
  bool continues_cut_line() const { return continues_cut_; }
  // True when the line was cut after kScriptLineMax bytes: what follows it,
  // up to the next line feed, is read as a line of its own.
  bool is_cut() const { return !ended_with_line_feed_ && line_.length == kScriptLineMax; }
  size_t content_end() const { return ::content_end(line_.data, line_.length); }
  bool failed() const { return input_->failed(); }
  int error() const { return input_->error(); }

  // Calls visit(event, position) for each place of the line where the
  // reading differs from what the line shows, in the order of their
  // positions; `text_stop` is where the walk of the line's text ended
  // (walk_script_text, as the compiler walks it).
  template <typename Visit>
  void visit_events(size_t text_stop, Visit&& visit) const {
    if (continues_cut_) visit(LineEvent::kContinuesCutLine, size_t{0});
    if (numbered_) visit_number_field(visit);
    if (text_stop < line_.text_end) {
      if (text_stop < content_end()) visit(LineEvent::kTextEndsAtControlByte, text_stop);
    } else if (line_.text_end < line_.length) {
      visit(LineEvent::kTextEndsAtZeroByte, line_.text_end);
    }
  }

 private:
  template <typename Visit>
  void visit_number_field(Visit&& visit) const {
    if (!parts_.has_number) {
      visit(LineEvent::kNoLineNumber, size_t{0});
      return;
    }
    if (entry_ == kNoEntry) {
      visit(LineEvent::kLineNumberOutOfRange, size_t{0});
      return;
    }
    const size_t start = parts_.text_start;
    if (start > 0 && start - 1 < parts_.number_end) {  // the field's end lies in the white space before it
      visit(LineEvent::kFieldEndBeforeNumber, size_t{0});
      return;
    }
    if (start == 0 || start > line_.text_end || line_.data[start - 1] != '\t') {
      visit(LineEvent::kNoTabAfterNumber, size_t{0});
      return;
    }
    for (size_t i = parts_.number_end; i + 1 < start; i++) {
      if (line_.data[i] != ' ') {
        visit(LineEvent::kTextBeforeFieldEnd, parts_.number_end);
        return;
      }
    }
  }

  ByteReader* input_;
  bool numbered_;
  ScriptLine line_;
  LineParts parts_{0, 0, false, 0};
  uint64_t entry_ = kNoEntry;
  uint64_t index_ = 0;
  uint64_t editor_line_ = 1;
  bool has_line_ = false;
  bool ended_ = false;
  bool ended_with_line_feed_ = false;
  bool continues_cut_ = false;
};
