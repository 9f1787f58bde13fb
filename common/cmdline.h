// How textdump, textpack and shrinkwell read their command-line words (the
// companion programs read theirs the usual Unix way, options.h).
//
// A word that begins with "/" or "-" is an option, picked by its second
// character in either case; any other word is a file name. One exception:
// a word of two or more characters that begins with "/" and names an existing
// file that is not a directory is an absolute file name, not an option.
#pragma once

// True when `word` is to be read as an option.
bool is_option_word(const char* word);
