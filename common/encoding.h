// The encoding of a script as its first bytes show it: a script is UTF-8
// with lines that end in LF or CR LF. An editor may have saved it otherwise:
// as UTF-16 (Windows' "Unicode"; with or without its mark FF FE or FE FF),
// in a legacy encoding such as Shift-JIS or a Windows code page, or with
// lines that end in CR alone. Read as bytes, each of these makes every
// line, or the whole file, wrong; they are told once, by what the file is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr size_t kEncodingSampleBytes = 64 * 1024;  // the bytes looked at, from the file's start

enum class ScriptEncoding : uint8_t {
  kUtf8,           // or plain ASCII: what a script is
  kUtf16Little,    // UTF-16, low byte first (FF FE)
  kUtf16Big,       // UTF-16, high byte first (FE FF)
  kNotUtf8,        // most bytes from 0x80 up begin no UTF-8 character
  kCarriageReturnLines,  // lines end in CR alone: no LF at all
};

struct EncodingVerdict {
  ScriptEncoding encoding = ScriptEncoding::kUtf8;
  // kNotUtf8: where the first byte that begins no character lies, as an
  // editor counts: line from 1, column in characters from 1.
  uint64_t line = 0;
  uint64_t column = 0;
};

// Judges a script by its first bytes, bytes[0..size): the file's first
// kEncodingSampleBytes bytes, or all of it.
EncodingVerdict judge_encoding(const unsigned char* bytes, size_t size);

// Reads the first bytes of `script` and judges them. Returns false, errno
// set, when they cannot be read.
bool read_encoding(std::FILE* script, EncodingVerdict* verdict);

// True for the encodings that every line of a reading gets wrong, which the
// programs refuse: UTF-16 and lines of CR alone.
inline bool is_unreadable_encoding(ScriptEncoding encoding) {
  return encoding == ScriptEncoding::kUtf16Little || encoding == ScriptEncoding::kUtf16Big ||
         encoding == ScriptEncoding::kCarriageReturnLines;
}

// What the file is and how to save it, for a person; empty for kUtf8.
std::string encoding_problem(const EncodingVerdict& verdict);
