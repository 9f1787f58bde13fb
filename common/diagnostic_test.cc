/*
 * Checks a diagnostic's text with line and column, with a line alone and with neither, and that
 * formatted text is returned or added after what a string holds.
 */
#include "diagnostic.h"

#include <gtest/gtest.h>

TEST(Diagnostic, TheFormThatEditorsJumpTo) {
  EXPECT_EQ(diagnostic_line("s.txt", 12, 5, Severity::kError, "entry 000B: a tab"), "s.txt:12:5: error: entry 000B: a tab\n");
  EXPECT_EQ(diagnostic_line("a.po", 3, 0, Severity::kWarning, "skipped"), "a.po:3: warning: skipped\n");
  EXPECT_EQ(diagnostic_line("s.txt", 0, 0, Severity::kNote, "no entry 0000"), "s.txt: note: no entry 0000\n");
  EXPECT_EQ(format("%04llX and %s", 10ull, "more"), "000A and more");
  std::string text = "x";
  append_format(&text, "%d", 42);
  EXPECT_EQ(text, "x42");
}
