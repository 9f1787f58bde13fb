#include "textwrap.h"

#include <algorithm>
#include <cerrno>

#include "diagnostic.h"
#include "encoding.h"
#include "platform.h"
#include "reader.h"
#include "script.h"
#include "script_reader.h"
#include "utf8.h"

namespace {

// The editor's column, from 1, of byte `position` of a line.
uint64_t column_of(const ScriptLine& line, size_t position) {
  uint64_t characters = 0;
  for (size_t i = 0; i < position; i++) characters += !is_continuation(line.data[i]);
  return characters + 1;
}

// Tells why an entry does not fit.
void report(const ScriptReader& script, const WrapScriptOptions& options, const WrapProblem& problem,
            std::string* warnings) {
  const std::string text = entry_lead(script.entry()) + wrap_problem_text(problem, options.limits, "-l");
  *warnings += diagnostic_line(options.script_name, script.editor_line(), column_of(script.line(), problem.position),
                              Severity::kWarning, text);
}

// The state of one pass over the script.
struct Pass {
  Pass(const WrapScriptOptions& wrap_options, std::string* output) : options(wrap_options), out(output) {}

  const WrapScriptOptions& options;
  std::string* out;
  std::string warnings;
  // Lines that begin before this byte of the output stay as they are, so
  // that the tests of the script's first bytes (a tab among them, their
  // encoding) come out alike; `as_it_is` tells why.
  size_t as_it_is_before = 0;
  const char* as_it_is = nullptr;
  WrappedText wrapped;
};

// Appends the line that `script` has read, wrapped. Returns false where
// something of it does not fit.
bool wrap_line(const ScriptReader& script, Pass* pass) {
  const WrapScriptOptions& options = pass->options;
  const ScriptLine& line = script.line();
  const char* bytes = reinterpret_cast<const char*>(line.data);
  std::string* out = pass->out;
  WrappedText* wrapped = &pass->wrapped;
  std::string kept;
  switch (wrap_script_line(script, options.limits, wrapped)) {
    case LineWrap::kAsItIs:
      out->append(bytes, line.length);  // as textpack reads it, not one entry's whole text
      return true;
    case LineWrap::kTooLong: kept = too_long_to_wrap_text(); break;
    case LineWrap::kWrapped:
      if (wrapped->changed && out->size() < pass->as_it_is_before && pass->as_it_is != nullptr) kept = pass->as_it_is;
      break;
  }
  const size_t start = script.parts().text_start;
  const bool changed = wrapped->changed;
  if (!kept.empty()) {
    pass->warnings += diagnostic_line(options.script_name, script.editor_line(), column_of(line, start),
                                      Severity::kWarning, entry_lead(script.entry()) + kept);
    out->append(bytes, line.length);
    return false;
  }
  if (!changed) {
    out->append(bytes, line.length);
  } else {
    out->append(bytes, start);
    out->append(wrapped->text);
    out->append(bytes + wrapped->end, line.length - wrapped->end);
  }
  for (const WrapProblem& problem : wrapped->problems) report(script, options, problem, &pass->warnings);
  return wrapped->problems.empty();
}

// One pass over the lines from `first_line`, after the script's start.
WrapScriptResult wrap_lines(ByteReader* input, uint64_t first_line, bool numbered, Pass* pass) {
  ScriptReader lines(input, first_line, numbered);
  bool all_fit = true;
  while (lines.next()) all_fit = wrap_line(lines, pass) && all_fit;
  if (lines.failed()) {
    errno = lines.error();
    return WrapScriptResult::kUnreadable;
  }
  return all_fit ? WrapScriptResult::kWrapped : WrapScriptResult::kSomeDoNotFit;
}

}  // namespace

WrapScriptResult wrap_script(std::FILE* script, const WrapScriptOptions& options, std::string* out,
                             std::FILE* err) {
  ScriptStart start;
  EncodingVerdict verdict;
  if (!read_script_start(script, &start) || !read_encoding(script, &verdict)) return WrapScriptResult::kUnreadable;
  if (verdict.encoding != ScriptEncoding::kUtf8) {  // breaks would go between the bytes of its characters
    write_diagnostic(err, options.script_name, 1, 1, Severity::kError, encoding_problem(verdict));
    return WrapScriptResult::kOtherEncoding;
  }
  if (lacks_line_numbers(start, options.in_series)) return WrapScriptResult::kNoLineNumbers;
  out->clear();
  // Room for the script and a few breaks at once, which growing would copy.
  if (int64_t size = size_of(script); size > 0)
    out->reserve(static_cast<size_t>(size) + static_cast<size_t>(size) / 16);
  ByteReader input(script);
  // The byte order mark, or what textpack takes for one (the first byte
  // 0xEF and the two after it, where the script has them), as it is.
  unsigned char mark[kByteOrderMarkSize];
  const size_t marked = input.read_at(0, mark, start.first_line);
  if (input.failed()) {
    errno = input.error();
    return WrapScriptResult::kUnreadable;
  }
  out->append(reinterpret_cast<const char*>(mark), marked);
  const bool numbered = has_line_numbers(start, options.in_series);
  Pass pass(options, out);
  WrapScriptResult result = wrap_lines(&input, start.first_line, numbered, &pass);
  if (result != WrapScriptResult::kUnreadable) {
    // The edits moved a tab into the script's first bytes or out of them,
    // which tells textpack's N whether the lines have numbers, or dropped
    // ideographic spaces or moved bytes into those that tell the encoding
    // until they no longer read as UTF-8: once more, with the lines there
    // as they are.
    const auto* bytes = reinterpret_cast<const unsigned char*>(out->data());
    if (judge_encoding(bytes, std::min(out->size(), kEncodingSampleBytes)).encoding != ScriptEncoding::kUtf8) {
      pass.as_it_is_before = kEncodingSampleBytes;
      pass.as_it_is = "wrapped, the script's first bytes would no longer read as UTF-8: left as it is";
    } else if (has_tab(bytes, out->size()) != start.tab_found) {
      pass.as_it_is_before = kTabTestBytes;
      pass.as_it_is =
          "wrapped, the script's first bytes would change whether textpack reads line numbers: left as it is";
    }
    if (pass.as_it_is != nullptr) {
      out->resize(marked);
      pass.warnings.clear();
      result = wrap_lines(&input, start.first_line, numbered, &pass);
    }
  }
  if (result == WrapScriptResult::kUnreadable) {
    out->clear();
    return result;
  }
  std::fputs(pass.warnings.c_str(), err);
  return result;
}
