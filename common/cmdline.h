// How textdump, textpack and shrinkwell read their command-line words (the
// companion programs read theirs the usual Unix way, options.h), and the
// help and version words that all six programs share.
//
// A word that begins with "/" or "-" is an option, picked by its second
// character in either case; any other word is a file name. One exception:
// a word of two or more characters that begins with "/" and names an existing
// file that is not a directory is an absolute file name, not an option.
#pragma once

// True when `word` is to be read as an option.
bool is_option_word(const char* word);

// The two words that every program of the set takes as Unix programs do,
// beside its own options: "--help" and "--version", each a whole word.
// textdump, textpack and shrinkwell act on the first one met, as on their
// own help option; their own options keep their letters.
enum class StandardWord { kNone, kHelp, kVersion };
StandardWord standard_word(const char* word);

// Writes the version line of every program, "PROGRAM VERSION", to standard
// output.
void print_version(const char* program);

// Ends a run that wrote its help or its version to standard output: 0 when
// all of it got there; otherwise "PROGRAM: cannot write to standard output:
// REASON" on standard error, and `failure`.
int end_standard_output(const char* program, int failure);

// Ends a run of a companion program, which tells its warnings and counts on
// standard error: `status` when all of them got there; otherwise `failure`,
// since nobody saw them (standard error itself cannot tell why).
int end_messages(int status, int failure);
