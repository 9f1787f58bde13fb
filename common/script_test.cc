#include "script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "reader.h"
#include "support.h"

namespace {

const unsigned char* bytes_of(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The pieces of a text, one word each: "b:x" a byte, "\\" "n" "l" "s" the
// escapes, "h:XXXX" a hexadecimal escape, "?" a bad escape, "c:XXXXXX" a
// character, each with "@" and its position; "end@N" where the text ended.
std::string pieces_of(const std::string& text) {
  std::string words;
  size_t expected = 0;  // each piece starts where the one before it ended
  size_t end = walk_script_text(bytes_of(text), 0, text.size(), [&](const ScriptPiece& piece,
                                                                    size_t position) {
    char word[32] = "";
    switch (piece.kind) {
      case PieceKind::kByte: std::snprintf(word, sizeof word, "b:%c", piece.value); break;
      case PieceKind::kBackslash: std::snprintf(word, sizeof word, "\\\\"); break;
      case PieceKind::kLineBreak: std::snprintf(word, sizeof word, "n"); break;
      case PieceKind::kLargeSet: std::snprintf(word, sizeof word, "l"); break;
      case PieceKind::kBaseSet: std::snprintf(word, sizeof word, "s"); break;
      case PieceKind::kHexBytes: std::snprintf(word, sizeof word, "h:%04X", piece.value); break;
      case PieceKind::kBadEscape: std::snprintf(word, sizeof word, "?"); break;
      case PieceKind::kCharacter:
        std::snprintf(word, sizeof word, "c:");
        for (size_t k = 0; k < (piece.size == 3 ? 3u : piece.size); k++)
          std::snprintf(word + 2 + 2 * k, sizeof word - 2 - 2 * k, "%02X", piece.key[k]);
        break;
    }
    EXPECT_EQ(position, expected) << text;
    expected = position + piece.size;
    words += std::string(word) + "@" + std::to_string(position) + " ";
  });
  return words + "end@" + std::to_string(end);
}

}  // namespace

TEST(ScriptLineNumber, ReadsAsStrtollReadsBase16) {
  const char* inputs[] = {"",       "0",      "1A",         "1a2B\t",       "  +0x1f",
                          "-1",     "0x",     "0xg",        "0X10",         " \t\n\v\f\r7",
                          "12zz",   "+-1",    "- 1",        "0x0x1",        "-0x8000000000000000",
                          "7FFFFFFFFFFFFFFF", "8000000000000000", "FFFFFFFFFFFFFFFFFF",
                          "-FFFFFFFFFFFFFFFFFF", "00000000000000000000001", "\xE3\x81\x82" "1"};
  for (const char* input : inputs) {
    std::string text = input;
    EXPECT_EQ(read_hex_number(bytes_of(text), text.size()), std::strtoll(input, nullptr, 16))
        << '"' << input << '"';
  }
  // The length bounds the read; the text need not end with 0x00.
  EXPECT_EQ(read_hex_number(bytes_of("123"), 2), 0x12);
  EXPECT_EQ(read_hex_number(bytes_of("0x1"), 2), 0);
}

TEST(ScriptLineNumber, FieldIsWrittenAsPrintfWould) {
  for (uint32_t entry : {0u, 0x1Fu, 0xABCu, 0xFFFFu, 0x10000u, 0x12345678u, 0xFFFFFFFFu}) {
    char field[kLineNumberFieldMax], expected[16];
    std::snprintf(expected, sizeof expected, "%04X\t", entry);
    EXPECT_EQ(std::string(field, format_line_number(entry, field)), expected);
  }
  char line[kLengthLineMax];
  EXPECT_EQ(std::string(line, format_length_line(0xFFFFFFFFu, line)), "strlen\t0xFFFFFFFF\r\n");
}

TEST(ScriptLine, SplitsIntoNumberAndText) {
  struct Case {
    std::string line;
    int64_t number;
    size_t text_start;
    bool has_number = true;
  } cases[] = {
      {"0012\tHello\r\n", 0x12, 5},
      {"5\n", 5, 2},                // the whole line is its number field
      {"0012 Hello\r\n", 0x12, 11},  // the field runs to the first CR
      {"\r\n", 0, 1, false},
      {"7", 7, 1},                  // no separator: no text
      {std::string("3\0\tA", 4), 3, 1},  // the text ends at 0x00, and so does the search
      {"0x\tA\r\n", 0, 3},           // 0 and an x: no 0x without a digit after it
      {"0xg\tA\r\n", 0, 4},
      {"x1\tA\r\n", 0, 3, false},
  };
  for (const Case& c : cases) {
    ScriptLine line;
    line.length = c.line.size();
    std::copy(c.line.begin(), c.line.end(), line.bytes.begin());
    size_t zero = c.line.find('\0');
    line.text_end = zero == std::string::npos ? c.line.size() : zero;
    LineParts parts = split_script_line(line, true);
    EXPECT_EQ(parts.number, c.number) << c.line;
    EXPECT_EQ(parts.text_start, c.text_start) << c.line;
    EXPECT_EQ(parts.has_number, c.has_number) << c.line;
    EXPECT_EQ(split_script_line(line, false).text_start, 0u);
  }
}

TEST(ScriptLine, ReadsUpToTheLineFeedAndAtMost65535Bytes) {
  std::string script = "ab\r\n" + std::string(70000, 'x') + "\n" + std::string("c\0d", 3);
  std::FILE* file = file_holding(script);
  ByteReader reader(file, 4096);
  ScriptLine line;
  std::vector<std::pair<size_t, size_t>> seen;  // length, text end
  while (read_script_line(&reader, &line)) {
    seen.push_back({line.length, line.text_end});
    if (line.met_end) break;
  }
  EXPECT_EQ(seen, (std::vector<std::pair<size_t, size_t>>{
                      {4, 4}, {65535, 65535}, {70001 - 65535, 70001 - 65535}, {3, 1}}));
  std::fclose(file);
}

TEST(ScriptLine, ATabAmongTheFirst20BytesMeansNumbered) {
  std::string first(20, 'x');
  EXPECT_FALSE(has_tab(bytes_of(first), first.size()));
  first[19] = '\t';
  EXPECT_TRUE(has_tab(bytes_of(first), first.size()));
  std::string longer = std::string(20, 'x') + "\t";
  EXPECT_FALSE(has_tab(bytes_of(longer), longer.size()));
}

TEST(ScriptText, PiecesAndTheirPositions) {
  struct Case {
    std::string text, pieces;
  } cases[] = {
      {"Hi~\x7F", "b:H@0 b:i@1 b:~@2 b:\x7F@3 end@4"},
      {"\\\\\\n\\N\\l\\L\\s\\S\\f\\F",
       "\\\\@0 n@2 n@4 l@6 l@8 s@10 s@12 s@14 s@16 end@18"},
      {"\\h8A81\\H0041\\hzz12x", "h:8A81@0 h:0041@6 h:0000@12 b:x@18 end@19"},
      {"\\h41\r\n", "h:0041@0 end@6"},  // the line end counts among the four characters
      {"\\h4", "h:0004@0 end@3"},         // fewer characters where the text ends
      {"\\qA\\", "?@0 b:A@2 ?@3 end@4"},  // a bad escape, also before the end
      {"A\tB", "b:A@0 end@1"},             // a tab ends the text
      {"A\x01" "B", "b:A@0 end@1"},
      {"\r\n", "end@0"},
      {"\xE3\x81\x82\\l\xE5\x89\xA3", "c:E38182@0 l@3 c:E589A3@5 end@8"},
      {"\xC3\xA9x\xF0\x9F\x98\x80z", "c:C3A9@0 b:x@2 c:F09F9880@3 b:z@7 end@8"},  // whole characters
      {"\xC3x\x80\xF0\x9F\x98", "c:C37880@0 c:F09F98@3 end@6"},  // no valid character: three bytes
      {"x\xC3\xA9", "b:x@0 c:C3A9@1 end@3"},
      {"x\xF0\x9F\x98", "b:x@0 c:F09F98@1 end@4"},  // cut by the text's end
      {"\xE3\x81", "c:E38100@0 end@2"},
  };
  for (const Case& c : cases) EXPECT_EQ(pieces_of(c.text), c.pieces) << c.text;
}
