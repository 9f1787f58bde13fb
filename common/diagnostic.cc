/*
 * Builds diagnostics shaped like "a.txt:3:7: error: message" and provides printf-style formatting
 * into strings. Both variadic functions pass their arguments to one helper that appends, and a
 * diagnostic is put together in memory before it goes to the stream.
 */
#include "diagnostic.h"

#include <cstdarg>

const char* severity_name(Severity severity) {
  switch (severity) {
    case Severity::kNote: return "note";
    case Severity::kWarning: return "warning";
    // Leaves the switch so that errors and values outside the enum share the final return.
    case Severity::kError: break;
  }
  return "error";
}

namespace {

void append_formatted(std::string* out, const char* pattern, va_list args) {
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, pattern, args);
  if (n > 0) {
    size_t at = out->size();
    // The extra byte holds vsnprintf's terminator and is then cut off: 3 characters plus 2 grow to
    // 6, then shrink to 5.
    out->resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(out->data() + at, static_cast<size_t>(n) + 1, pattern, again);
    out->resize(at + static_cast<size_t>(n));
  }
  va_end(again);
}

}  // namespace

std::string diagnostic_line(const std::string& file, uint64_t line, uint64_t column, Severity severity,
                            const std::string& message) {
  std::string text = file;
  if (line > 0) append_format(&text, ":%llu", static_cast<unsigned long long>(line));
  // A column without a line is dropped.
  if (line > 0 && column > 0) append_format(&text, ":%llu", static_cast<unsigned long long>(column));
  text += ": ";
  text += severity_name(severity);
  text += ": ";
  text += message;
  text += '\n';
  return text;
}

void write_diagnostic(std::FILE* out, const std::string& file, uint64_t line, uint64_t column,
                      Severity severity, const std::string& message) {
  std::fputs(diagnostic_line(file, line, column, severity, message).c_str(), out);
}

std::string format(const char* pattern, ...) {
  std::string text;
  va_list args;
  va_start(args, pattern);
  append_formatted(&text, pattern, args);
  va_end(args);
  return text;
}

void append_format(std::string* out, const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  append_formatted(out, pattern, args);
  va_end(args);
}
