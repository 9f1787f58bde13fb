// What a file is, as its first bytes show it: a script, a language file, a
// PO file, a text binary, or none of them. Each program that reads one kind
// asks here before it makes any output, so that a file of another kind is
// refused with words that say what it is and where it goes, rather than
// read into an output that holds nothing of use.
//
// Text (a byte order mark, UTF-16, or bytes that are not binary data: no
// 0x00 byte, or few control bytes) is a PO file when its first line that is neither blank nor a
// comment is a PO keyword line, a script when a tab lies among its first 20
// bytes (the line number test of every script reader) or its lines hold
// texts, and a language file when nearly every line holds one character at
// most. A text binary is told by its offset table: the slots after slot 0
// point into the file (or near it) or hold 0. Slot 0 alone is not asked,
// since a damaged table may claim far more entries than the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum class FileKind : uint8_t {
  kEmpty,         // no byte at all
  kScript,        // text: lines of entries, numbered or not (also in UTF-16 or another encoding)
  kLanguageFile,  // text: one glyph, or nothing, to a line
  kPoFile,        // a gettext PO catalogue or template
  kTextBinary,    // an offset table and strings
  kNoText,        // neither text nor a text binary: a picture, an archive, a program
};

struct FileVerdict {
  FileKind kind = FileKind::kEmpty;
  bool line_numbers = false;  // text with a tab among its first 20 bytes
};

// Judges a file of `file_size` bytes by its first ones, bytes[0..size): the
// first kEncodingSampleBytes bytes (encoding.h), or all of it.
FileVerdict judge_file(const unsigned char* bytes, size_t size, uint64_t file_size);

// Reads the first bytes of `file` and judges them. Returns false, errno set,
// when they cannot be read.
bool read_file_verdict(std::FILE* file, FileVerdict* verdict);

// The kind's name in the report for machines: "empty", "script",
// "language-file", "po", "text-binary", "no-text".
const char* file_kind_name(FileKind kind);

// Why a file of this verdict is no script for textpack, in a person's words
// ("this looks like ..., not a script: ..."), or an empty string for the
// kinds that textpack packs (scripts, and language files, whose lines read
// as the texts of a script without line numbers).
std::string not_a_script(const FileVerdict& verdict);

// Why it is no text binary for textdump, or an empty string for a text binary.
std::string not_a_text_binary(const FileVerdict& verdict);

// Why it is no PO file for textpo apply, or an empty string for what may be
// one (an empty file is told as a catalogue without messages).
std::string not_a_po_file(const FileVerdict& verdict);

// Why it is no language file, or an empty string for what may be one: a
// file of short lines, or of any lines that hold no line numbers (a glyph
// list's lines may be long).
std::string not_a_language_file(const FileVerdict& verdict);

// A language file refused by the readers of language files is told through
// errno as one of these values (error_text in files.h gives the words):
// kErrorNotLanguageFile plus the file's kind.
constexpr int kErrorNotLanguageFile = 0x10100;
inline bool is_not_language_file_error(int error) {
  return error >= kErrorNotLanguageFile && error <= kErrorNotLanguageFile + static_cast<int>(FileKind::kNoText);
}
inline FileKind kind_of_error(int error) { return static_cast<FileKind>(error - kErrorNotLanguageFile); }

// The words of such an errno value, or nullptr for any other.
const char* not_a_language_file_text(int error);
