#include "encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string utf16(const std::string& ascii, bool little) {
  std::string out;
  for (char c : ascii) out += little ? std::string{c, '\0'} : std::string{'\0', c};
  return out;
}

// Three numbered lines of ten kana each (U+3042), as UTF-16 without a mark.
std::string utf16_kana_lines() {
  std::string out;
  for (int line = 0; line < 3; line++) {
    out += utf16("000" + std::to_string(line) + "\t", true);
    for (int k = 0; k < 10; k++) out += "\x42\x30";
    out += utf16("\r\n", true);
  }
  return out;
}

EncodingVerdict judged(const std::string& bytes) {
  return judge_encoding(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace

TEST(JudgeEncoding, TellsWhatAnEditorSaved) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string lines = "0000\tHello\r\n0001\tWorld\r\n";
  const std::string kana = "\xE3\x81\x82\xE3\x81\x84";
  const std::string sjis_kana = "\x82\xA0\x82\xA2";  // the same kana in Shift-JIS
  std::string few_zeros = "0000\t" + std::string(95, 'a') + "\r\n";
  for (size_t at : {11, 31, 51, 71}) few_zeros[at] = '\0';
  const struct {
    const char* what;
    std::string bytes;
    ScriptEncoding encoding;
  } cases[] = {
      {"UTF-8 with its mark", bom + lines + "0002\t" + kana + "\r\n", ScriptEncoding::kUtf8},
      {"ASCII, LF line ends", "0000\tHello\n0001\tWorld\n", ScriptEncoding::kUtf8},
      {"empty", "", ScriptEncoding::kUtf8},
      {"one line ending in CR", "0000\tHello\r", ScriptEncoding::kUtf8},
      {"a CR within one line", "0000\tHel\rlo", ScriptEncoding::kUtf8},
      {"a single 0x00 byte", std::string("ab\ncd\0e", 7), ScriptEncoding::kUtf8},
      {"four 0x00 bytes, at odd places, among many others", few_zeros, ScriptEncoding::kUtf8},
      {"two lines of CR alone, no mark", "0000\tHello\r0001\tWorld\r", ScriptEncoding::kCarriageReturnLines},
      {"a stray invalid byte among characters", "0000\t" + kana + kana + "\xFF" + kana + "\r\n",
       ScriptEncoding::kUtf8},
      {"UTF-16 with FF FE", "\xFF\xFE" + utf16(lines, true), ScriptEncoding::kUtf16Little},
      {"UTF-16 with FE FF", "\xFE\xFF" + utf16(lines, false), ScriptEncoding::kUtf16Big},
      {"UTF-16 LE without a mark", utf16(lines, true), ScriptEncoding::kUtf16Little},
      {"UTF-16 BE without a mark", utf16(lines, false), ScriptEncoding::kUtf16Big},
      {"UTF-16 LE of kana, without a mark", utf16_kana_lines(), ScriptEncoding::kUtf16Little},
      // A short line's sixteen characters are enough, fifteen are not.
      {"one line of sixteen characters in UTF-16", utf16("0000\tHello you\r\n", true), ScriptEncoding::kUtf16Little},
      {"one line of fifteen characters in UTF-16", utf16("0000\tHello yo\r\n", true), ScriptEncoding::kUtf8},
      {"a few 0x00 bytes on one side", std::string("\x01\0\xF2\n0fF`\tTe\xCF\x98\0" "0\0\xFB\0\n", 20),
       ScriptEncoding::kUtf8},
      {"Shift-JIS", "0000\t" + sjis_kana + "\r\n0001\t" + sjis_kana + "\r\n", ScriptEncoding::kNotUtf8},
      {"Windows-1252", "0000\tcaf\xE9 cr\xE8me br\xFB" "l\xE9" "e\r\n0001\t\xC0 la for\xEAt, \xE9t\xE9 \xE0 No\xEB" "l\r\n",
       ScriptEncoding::kNotUtf8},
      {"a few stray bytes", "0000\tcaf\xE9 cr\xE8me br\xFB" "l\xE9" "e\r\n", ScriptEncoding::kUtf8},
      {"lines of CR alone", bom + "0000\tHello\r0001\tWorld\r", ScriptEncoding::kCarriageReturnLines},
  };
  for (const auto& c : cases) EXPECT_EQ(judged(c.bytes).encoding, c.encoding) << c.what;
}

TEST(JudgeEncoding, NamesWhereTheFirstForeignByteIs) {
  // Columns in characters, the mark not counted.
  EncodingVerdict v = judged("\xEF\xBB\xBF" "0000\tok\r\n0001\t\xE3\x81\x82x\x82\xA0\x82\xA2\x82\xA4\x82\xA6\r\n");
  EXPECT_EQ(v.encoding, ScriptEncoding::kNotUtf8);
  EXPECT_EQ(v.line, 2u);
  EXPECT_EQ(v.column, 8u);
  EXPECT_NE(encoding_problem(v).find("(the first at line 2, column 8)"), std::string::npos) << encoding_problem(v);
  // A first byte 0xEF makes readers take three bytes for the mark, whatever
  // they are: the first foreign byte is one after them.
  v = judged("\xEF\x41\x42" "0000\t\x82\xA0\x82\xA2\x82\xA4\x82\xA6\r\n");
  EXPECT_EQ(v.encoding, ScriptEncoding::kNotUtf8);
  EXPECT_EQ(v.line, 1u);
  EXPECT_EQ(v.column, 9u);
}

// The sample's last byte, a CR, may be the first of a CR LF: with one other
// CR and no line feed in the sample, the lines do not end in CR alone.
TEST(JudgeEncoding, ACrLfCutByTheSampleIsNoLoneCr) {
  std::string bytes(kEncodingSampleBytes / 2, 'a');
  bytes += '\r';
  bytes += std::string(kEncodingSampleBytes - bytes.size() - 1, 'b');
  bytes += '\r';
  EXPECT_EQ(judged(bytes).encoding, ScriptEncoding::kUtf8);
  bytes.back() = 'c';  // two lone CRs, the second within the sample
  bytes[10] = '\r';
  EXPECT_EQ(judged(bytes).encoding, ScriptEncoding::kCarriageReturnLines);
}

TEST(JudgeEncoding, ACharacterCutByTheSampleIsNotForeign) {
  std::string bytes(kEncodingSampleBytes - 1, 'a');
  bytes += "\xE3";  // a three-byte character's first byte, the rest past the sample
  EXPECT_EQ(judged(bytes).encoding, ScriptEncoding::kUtf8);
}
