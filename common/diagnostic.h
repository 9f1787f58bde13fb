// Diagnostics of the companion programs, in the form that compilers use and
// editors jump to:
//
//   FILE:LINE:COLUMN: severity: message
//
// LINE and COLUMN count from 1; a diagnostic about a whole line leaves the
// column out (FILE:LINE: ...), one about a whole file both (FILE: ...).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum class Severity { kNote, kWarning, kError };

// The severity's word: "note", "warning" or "error", as the compilers' form
// and SARIF's levels both spell it.
const char* severity_name(Severity severity);

// The diagnostic's line, with its line feed; `line` or `column` 0 is left out.
std::string diagnostic_line(const std::string& file, uint64_t line, uint64_t column, Severity severity,
                            const std::string& message);

// Writes the diagnostic's line to `out`.
void write_diagnostic(std::FILE* out, const std::string& file, uint64_t line, uint64_t column,
                      Severity severity, const std::string& message);

// What printf would write, as a string, and appended to one.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
void append_format(std::string* out, const char* pattern, ...) __attribute__((format(printf, 2, 3)));
