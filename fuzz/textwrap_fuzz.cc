// Fuzzes the wrapping: arbitrary script bytes at an arbitrary width (the
// first byte), and checks what must hold of the result: wrapping it again
// changes nothing; it is the text with line breaks put in where spaces were
// or between characters, and spaces (U+0020, U+3000) dropped; and each displayed line fits
// unless a word longer than the limit was told.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "textwrap.h"
#include "wrap.h"
#include "fuzz_input.h"

namespace {

std::string without_breaks(const std::string& text) {
  std::string kept;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'N')) {
      i++;
      continue;
    }
    if (text.compare(i, 3, "\xE3\x80\x80") == 0) {  // the ideographic space, dropped at a break too
      i += 2;
      continue;
    }
    if (text[i] != ' ') kept += text[i];
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const WrapLimits limits = {1 + data[0] % 40u, static_cast<uint64_t>(data[0] >> 6)};
  const std::string script(reinterpret_cast<const char*>(data) + 1, size - 1);
  WrapScriptOptions options;
  options.in_series = data[0] & 0x20;
  options.limits = limits;
  options.script_name = "s.txt";
  std::string once, twice;
  std::FILE* in = file_holding(script);
  const WrapScriptResult first = wrap_script(in, options, &once, null_stream());
  std::fclose(in);
  if (first == WrapScriptResult::kNoLineNumbers || first == WrapScriptResult::kOtherEncoding) return 0;
  if (first == WrapScriptResult::kUnreadable) std::abort();
  in = file_holding(once);
  const WrapScriptResult second = wrap_script(in, options, &twice, null_stream());
  std::fclose(in);
  if (second == WrapScriptResult::kUnreadable || second == WrapScriptResult::kOtherEncoding) std::abort();
  if (twice != once) std::abort();
  // One line's text: the same bytes but its breaks and spaces.
  ScriptLine line;
  const std::string text = script.substr(0, std::min(script.find('\n'), script.size()));
  line.data = reinterpret_cast<const unsigned char*>(text.data());
  line.length = line.text_end = text.size();
  WrappedText wrapped;
  wrap_text(line, 0, limits, &wrapped);
  if (!wrapped.changed) wrapped.text = text.substr(0, wrapped.end);
  if (without_breaks(wrapped.text) != without_breaks(text.substr(0, wrapped.end))) std::abort();
  // Every displayed line of the result fits, or a word was told for it.
  uint64_t column = 0, over = 0, told = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(wrapped.text.data());
  walk_script_text(bytes, 0, wrapped.text.size(), [&](const ScriptPiece& piece, size_t) {
    if (piece.kind == PieceKind::kLineBreak) {
      over += column > limits.columns;
      column = 0;
    } else if (shows_a_character(piece.kind)) {
      column++;
    }
  });
  over += column > limits.columns;
  for (const WrapProblem& problem : wrapped.problems) told += problem.kind == WrapProblem::kLongWord;
  if (over > told) std::abort();
  return 0;
}
