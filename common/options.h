// The companion programs' command lines (textcheck, textpo), read the usual
// Unix way through getopt_long: short options bundle (-qn) and take their
// value attached (-LFILE) or as the next word, long ones take it after "="
// or as the next word and may be shortened while they stay unambiguous,
// options and operands may come in any order, and "--" ends the options.
#pragma once

#include <getopt.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct OptionWords {
  std::vector<std::string> operands;  // the words that are no options, in order
  std::string problem;                // empty, or what is wrong, for a usage message
};

// Reads argv[1..] with `short_options` (getopt's form, without a leading
// ':') and `long_options` (ended by a zero entry; an option that has a short
// form gives its letter as val). `take(val, value)` is called for each option
// in order, with its value or nullptr, and returns an empty string or what is
// wrong with the value; the first problem ends the reading.
OptionWords read_option_words(int argc, char** argv, const char* short_options,
                              const struct option* long_options,
                              const std::function<std::string(int val, const char* value)>& take);

// A number written in decimal digits alone, as an option's value takes it;
// false for anything else, or for one past 64 bits.
bool read_decimal(const std::string& text, uint64_t* value);

// A count from 1, written in decimal digits alone; false for anything else.
inline bool read_count(const std::string& text, uint64_t* count) { return read_decimal(text, count) && *count > 0; }
