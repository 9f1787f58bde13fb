#include "linebreak.h"

#include <initializer_list>

namespace {

using C = LineBreakClass;

// A set of classes, one bit each.
class Classes {
 public:
  constexpr Classes(std::initializer_list<C> classes) {
    for (C c : classes) bits_ |= uint64_t{1} << static_cast<unsigned>(c);
  }
  constexpr bool has(C c) const { return (bits_ >> static_cast<unsigned>(c)) & 1; }

 private:
  uint64_t bits_ = 0;
};

constexpr Classes kMandatoryBreaks = {C::kBK, C::kCR, C::kLF, C::kNL};
constexpr Classes kNoBaseForMarks = {C::kBK, C::kCR, C::kLF, C::kNL, C::kSP, C::kZW};  // LB9's X is none of them
constexpr Classes kMarks = {C::kCM, C::kZWJ};
constexpr Classes kClosing = {C::kCL, C::kCP, C::kEX, C::kIS, C::kSY};  // LB13
constexpr Classes kCloses = {C::kCL, C::kCP};
constexpr Classes kBreaksBefore = {C::kBA, C::kHY, C::kNS};  // LB21
constexpr Classes kHyphens = {C::kHY, C::kBA};
constexpr Classes kLetters = {C::kAL, C::kHL};
constexpr Classes kLettersAndDigits = {C::kAL, C::kHL, C::kNU};
constexpr Classes kAffixes = {C::kPR, C::kPO};
constexpr Classes kOpenOrHyphen = {C::kOP, C::kHY};
constexpr Classes kInNumber = {C::kNU, C::kSY, C::kIS};
constexpr Classes kNumberGoesOn = {C::kNU, C::kSY, C::kIS, C::kCL, C::kCP};
constexpr Classes kIdeographs = {C::kID, C::kEB, C::kEM};
constexpr Classes kHangul = {C::kJL, C::kJV, C::kJT, C::kH2, C::kH3};
constexpr Classes kAfterJL = {C::kJL, C::kJV, C::kH2, C::kH3};
constexpr Classes kVowelOrLV = {C::kJV, C::kH2};
constexpr Classes kVowelOrTrail = {C::kJV, C::kJT};
constexpr Classes kTrailOrLVT = {C::kJT, C::kH3};
constexpr Classes kGlueBreakers = {C::kSP, C::kBA, C::kHY};  // LB12a

// What the rules have seen of the text before the boundary in question.
struct Context {
  C prev = C::kSP;            // the previous character, as LB9 and LB10 leave it
  uint8_t prev_flags = 0;     // its flags (those of the character that its marks belong to)
  C before_spaces = C::kSP;   // the last character before the spaces that end at prev; prev itself
                              // where it is none; kSP for the text's start
  bool letter_hyphen = false; // prev is HY or BA after HL (LB21a)
  bool number = false;        // NU (NU | SY | IS)* ends at prev (LB25)
  bool closed_number = false; // ... NU (NU | SY | IS)* (CL | CP)
  bool odd_regional = false;  // an odd number of RIs ends at prev (LB30a)
};

// LB4 to LB8 and LB11 to LB31 between prev and c, a character that is no
// mark (LB9 and LB10 are the caller's); next_is_digit() tells whether the
// next character that is no mark is NU.
template <typename NextIsDigit>
constexpr BreakAction rules(const Context& x, C c, uint8_t flags, NextIsDigit next_is_digit) {
  constexpr BreakAction kNo = BreakAction::kProhibited, kYes = BreakAction::kAllowed;
  const C p = x.prev;
  if (p == C::kBK || (p == C::kCR && c != C::kLF) || p == C::kLF || p == C::kNL)
    return BreakAction::kMandatory;                                              // LB4, LB5
  if (p == C::kCR || kMandatoryBreaks.has(c)) return kNo;                        // LB5, LB6
  if (c == C::kSP || c == C::kZW) return kNo;                                    // LB7
  if (x.before_spaces == C::kZW) return kYes;                                    // LB8
  if (c == C::kWJ || p == C::kWJ) return kNo;                                    // LB11
  if (p == C::kGL) return kNo;                                                   // LB12
  if (c == C::kGL && !kGlueBreakers.has(p)) return kNo;                          // LB12a
  if (kClosing.has(c)) return kNo;                                               // LB13
  if (x.before_spaces == C::kOP) return kNo;                                     // LB14
  if (x.before_spaces == C::kQU && c == C::kOP) return kNo;                      // LB15
  if (kCloses.has(x.before_spaces) && c == C::kNS) return kNo;                   // LB16
  if (x.before_spaces == C::kB2 && c == C::kB2) return kNo;                      // LB17
  if (p == C::kSP) return kYes;                                                  // LB18
  if (c == C::kQU || p == C::kQU) return kNo;                                    // LB19
  if (c == C::kCB || p == C::kCB) return kYes;                                   // LB20
  if (kBreaksBefore.has(c) || p == C::kBB) return kNo;                           // LB21
  if (x.letter_hyphen) return kNo;                                               // LB21a
  if (p == C::kSY && c == C::kHL) return kNo;                                    // LB21b
  if (c == C::kIN) return kNo;                                                   // LB22
  if ((kLetters.has(p) && c == C::kNU) || (p == C::kNU && kLetters.has(c))) return kNo;  // LB23
  if ((p == C::kPR && kIdeographs.has(c)) || (kIdeographs.has(p) && c == C::kPO)) return kNo;  // LB23a
  if ((kAffixes.has(p) && kLetters.has(c)) || (kLetters.has(p) && kAffixes.has(c))) return kNo;  // LB24
  // LB25, as the regular expressions of Example 7.
  if (kAffixes.has(p) && c == C::kNU) return kNo;
  if (kAffixes.has(p) && kOpenOrHyphen.has(c) && next_is_digit()) return kNo;
  if (kOpenOrHyphen.has(p) && c == C::kNU) return kNo;
  if (x.number && kNumberGoesOn.has(c)) return kNo;
  if ((x.number || x.closed_number) && kAffixes.has(c)) return kNo;
  if (p == C::kJL && kAfterJL.has(c)) return kNo;                                // LB26
  if (kVowelOrLV.has(p) && kVowelOrTrail.has(c)) return kNo;
  if (kTrailOrLVT.has(p) && c == C::kJT) return kNo;
  if ((kHangul.has(p) && c == C::kPO) || (p == C::kPR && kHangul.has(c))) return kNo;  // LB27
  if (kLetters.has(p) && kLetters.has(c)) return kNo;                            // LB28
  if (p == C::kIS && kLetters.has(c)) return kNo;                                // LB29
  if (kLettersAndDigits.has(p) && c == C::kOP && !(flags & kLineBreakWide)) return kNo;  // LB30
  if (p == C::kCP && !(x.prev_flags & kLineBreakWide) && kLettersAndDigits.has(c)) return kNo;
  if (p == C::kRI && c == C::kRI && x.odd_regional) return kNo;                  // LB30a
  if (c == C::kEM && (p == C::kEB || (x.prev_flags & kLineBreakPictographic))) return kNo;  // LB30b
  return kYes;                                                                   // LB31
}

// The text before a boundary as the tables below follow it: a row, for the
// class of the character before the boundary or, after spaces, for the
// character before them (before_spaces), and the conditions of the rules
// that look further back.
constexpr size_t kClassCount = static_cast<size_t>(C::kFS) + 1;
constexpr size_t kClassStride = 64;                // columns of a row, for the classes
constexpr uint8_t kSpacedRows = kClassCount;       // + before_spaces: the rows after spaces
constexpr uint8_t kStartRow = 2 * kClassCount;     // the text's start: no break (LB2)
constexpr size_t kRowCount = kStartRow + 1;
enum : uint8_t {
  kInNumberBit = 1,       // Context::number
  kClosedNumberBit = 2,   // Context::closed_number
  kOddRegionalBit = 4,    // Context::odd_regional
  kAfterLetterBit = 8,    // prev is HL
  kLetterHyphenBit = 16,  // Context::letter_hyphen
  kConditionStates = 32,
};

constexpr C prev_of_row(uint8_t row) { return row < kSpacedRows ? static_cast<C>(row) : C::kSP; }
constexpr C before_spaces_of_row(uint8_t row) {
  return row < kSpacedRows ? static_cast<C>(row) : row < kStartRow ? static_cast<C>(row - kSpacedRows) : C::kSP;
}

constexpr Context context_of(uint8_t row, uint8_t conditions, uint8_t prev_flags) {
  Context x;
  x.prev = prev_of_row(row);
  x.before_spaces = before_spaces_of_row(row);
  x.prev_flags = prev_flags;
  x.number = conditions & kInNumberBit;
  x.closed_number = conditions & kClosedNumberBit;
  x.odd_regional = conditions & kOddRegionalBit;
  x.letter_hyphen = conditions & kLetterHyphenBit;
  return x;
}

// What the rules say after a row, worked out once for each class. Every
// rule that looks further than the row and the class can only prohibit a
// break, so where the rules say the same with all of those conditions met
// (as far as prev can meet them) and with none met, they say it whatever
// the text before; elsewhere the table says kAskTheRules.
constexpr uint8_t kAskTheRules = 3;

constexpr uint8_t decided(uint8_t row, C c) {
  if (row == kStartRow) return static_cast<uint8_t>(BreakAction::kProhibited);
  const C p = prev_of_row(row);
  const uint8_t met = (kInNumber.has(p) ? kInNumberBit : 0) | (kCloses.has(p) ? kClosedNumberBit : 0) |
                      (p == C::kRI ? kOddRegionalBit : 0) | (kHyphens.has(p) ? kLetterHyphenBit : 0);
  const BreakAction when_met = rules(context_of(row, met, kLineBreakPictographic), c, 0, [] { return true; });
  const BreakAction when_unmet =
      rules(context_of(row, 0, kLineBreakWide), c, kLineBreakWide, [] { return false; });
  return when_met == when_unmet ? static_cast<uint8_t>(when_met) : kAskTheRules;
}

struct Tables {
  uint8_t action[kRowCount][kClassStride];              // decided
  uint8_t after_space[kRowCount];                       // the row after a space
  uint8_t conditions[kConditionStates][kClassStride];   // the conditions after a character
};

constexpr Tables kTables = [] {
  Tables t{};
  for (uint8_t row = 0; row < kRowCount; row++) {
    for (size_t c = 0; c < kClassCount; c++) t.action[row][c] = decided(row, static_cast<C>(c));
    t.after_space[row] = static_cast<uint8_t>(kSpacedRows + static_cast<uint8_t>(before_spaces_of_row(row)));
  }
  for (size_t s = 0; s < kConditionStates; s++) {
    for (size_t i = 0; i < kClassCount; i++) {
      const C c = static_cast<C>(i);
      uint8_t next = 0;
      if (c == C::kNU || ((s & kInNumberBit) && kInNumber.has(c))) next |= kInNumberBit;
      if ((s & kInNumberBit) && kCloses.has(c)) next |= kClosedNumberBit;
      if (c == C::kRI && !(s & kOddRegionalBit)) next |= kOddRegionalBit;
      if (c == C::kHL) next |= kAfterLetterBit;
      if ((s & kAfterLetterBit) && kHyphens.has(c)) next |= kLetterHyphenBit;
      t.conditions[s][i] = next;
    }
  }
  return t;
}();

// Classes that take the slow way: marks (LB9, LB10) and FS.
constexpr Classes kResolved = {C::kCM, C::kZWJ, C::kFS};

// The class of the character after values[i] that is no mark, or kSP at
// the text's end.
C next_base(const uint8_t* values, size_t i, size_t count) {
  for (i++; i < count; i++) {
    C c = line_break_class_of(values[i]);
    if (!kMarks.has(c)) return c;
  }
  return C::kSP;
}

}  // namespace

void find_line_breaks(const uint8_t* values, size_t count, BreakAction* before) {
  uint8_t row = kStartRow, conditions = 0, prev_flags = 0;
  bool after_joiner = false;  // the previous character is a ZWJ (LB8a)
  for (size_t i = 0; i < count; i++) {
    C c = line_break_class_of(values[i]);
    uint8_t flags = values[i] & ~kLineBreakClassBits;
    bool prohibited = false;
    if (kResolved.has(c) || after_joiner) [[unlikely]] {
      prohibited = after_joiner;
      after_joiner = c == C::kZWJ;
      if (c == C::kFS)  // a full-width comma or full stop: between digits, within the number
        c = row == static_cast<uint8_t>(C::kNU) && next_base(values, i, count) == C::kNU ? C::kIS : C::kCL;
      if (kMarks.has(c)) {
        if (!kNoBaseForMarks.has(prev_of_row(row)) && row != kStartRow) {  // LB9: it belongs to the character before
          before[i] = BreakAction::kProhibited;
          continue;
        }
        c = C::kAL;  // LB10: a mark without a character is a letter
        flags = 0;
      }
    }
    uint8_t action = kTables.action[row][static_cast<size_t>(c)];
    if (action == kAskTheRules) [[unlikely]]
      action = static_cast<uint8_t>(rules(context_of(row, conditions, prev_flags), c, flags,
                                          [&] { return next_base(values, i, count) == C::kNU; }));
    before[i] = prohibited ? BreakAction::kProhibited : static_cast<BreakAction>(action);
    row = c == C::kSP ? kTables.after_space[row] : static_cast<uint8_t>(c);
    conditions = kTables.conditions[conditions][static_cast<size_t>(c)];
    prev_flags = flags;
  }
}
