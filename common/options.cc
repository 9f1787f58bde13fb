#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The name of the option with `val` as the word spelled it: its long name
// when the word began with "--", otherwise its letter.
std::string option_name(int val, const char* word, const struct option* long_options) {
  if (word != nullptr && std::strncmp(word, "--", 2) == 0) {
    for (const struct option* o = long_options; o->name != nullptr; o++)
      if (o->val == val && std::strncmp(word + 2, o->name, std::strcspn(word + 2, "=")) == 0)
        return std::string("--") + o->name;
    return std::string(word, std::strcspn(word, "="));
  }
  return std::string("-") + static_cast<char>(val);
}

}  // namespace

OptionWords read_option_words(int argc, char** argv, const char* short_options,
                              const struct option* long_options,
                              const std::function<std::string(int val, const char* value)>& take) {
  OptionWords words;
  // A leading ':' tells a missing value from an unknown option; the
  // messages are the caller's.
  const std::string optstring = std::string(":") + short_options;
  opterr = 0;
  optind = 1;
  for (;;) {
    const int before = optind;
    const int val = getopt_long(argc, argv, optstring.c_str(), long_options, nullptr);
    if (val == -1) break;
    // The word that held the option: the one before optind, unless getopt
    // is still inside a bundle of short options.
    const char* word = optind > before ? argv[optind - 1] : argv[before];
    const bool long_with_value = word != nullptr && std::strncmp(word, "--", 2) == 0 && std::strchr(word, '=');
    if (val == ':' && !long_with_value) {
      if (word != nullptr && std::strncmp(word, "--", 2) != 0) word = nullptr;  // a short one
      words.problem = "option '" + option_name(optopt, word, long_options) + "' needs a value";
      return words;
    }
    // A value given to an option that takes none: '?' from glibc, ':' from
    // the BSD form that MinGW-w64 ships.
    if (val == ':' || (val == '?' && optopt != 0 && long_with_value)) {
      words.problem = "option '" + option_name(optopt, word, long_options) + "' takes no value";
      return words;
    }
    if (val == '?') {
      if (optopt != 0 && (word == nullptr || std::strncmp(word, "--", 2) != 0))
        words.problem = "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
      else
        words.problem = "unknown option '" + std::string(word, std::strcspn(word, "=")) + "'";
      return words;
    }
    words.problem = take(val, optarg);
    if (!words.problem.empty()) return words;
  }
  for (int i = optind; i < argc; i++) words.operands.push_back(argv[i]);
  return words;
}

bool read_decimal(const std::string& text, uint64_t* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return errno == 0;
}
