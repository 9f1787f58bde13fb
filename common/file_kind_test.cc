#include "file_kind.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "files.h"
#include "support.h"

namespace {

FileVerdict judged(const std::string& bytes, uint64_t file_size) {
  return judge_file(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), file_size);
}

FileVerdict judged(const std::string& bytes) { return judged(bytes, bytes.size()); }

std::string utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// A text binary of `texts`, entry 0's string first, as textpack writes one.
std::string binary_of(const std::vector<std::string>& texts) {
  std::string table, strings;
  const uint32_t start = static_cast<uint32_t>(texts.size() * 4);
  for (const std::string& text : texts) {
    table += be32(start + static_cast<uint32_t>(strings.size()));
    strings += text + std::string(1, '\0');
  }
  return table + strings;
}

}  // namespace

TEST(FileKind, TellsEachKindByItsFirstBytes) {
  const std::string kana = "\xE3\x81\x82", sword = "\xE5\x89\xA3";
  const std::string sample = binary_of({"Welcome", "to", "Wrenfall", "\x80\x81\x80\x82", "", "A longer entry"});
  std::string damaged = sample;  // slot 0 claims far more entries than the file holds
  damaged.replace(0, 4, be32(0x10000018));
  std::string cut = sample.substr(0, 30);  // a file cut short: later offsets point past its end
  std::string wild = sample;                // one slot that points far past the end
  wild.replace(4, 4, be32(0x80000010));
  // Slot 0 damaged, and the first string right after the table's three
  // other slots, whose offsets are all the file has.
  const std::string damaged_first =
      be32(0x40000060) + be32(16) + be32(20) + be32(23) + std::string("abc\0de\0f\0", 9);
  std::string random_bytes(4096, '\0');  // as compressed data: no byte more likely than another
  std::mt19937 random(35);
  for (char& b : random_bytes) b = static_cast<char>(random());
  const std::string mp4 = be32(24) + "ftypisom" + be32(0x200) + "isomiso2" + be32(8) + "free";
  const std::string png = std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x02\0\0\0\x02\0\x08\x06\0\0\0", 29) +
                          "\xF4\x78\xD4\xFA\x01\x9C\xE2\x11\x07\x8F\x3B\x06\x5D\x12\x80";
  std::string elf = std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0\x01\0\0\0\x50\x10\0\0\0\0\0\0", 32);
  elf += std::string("\x40\0\0\0\0\0\0\0\xF0\xA8\x03\0\0\0\0\0\0\0\0\0\x40\0\x38\0\x0D\0\x40\0\x1E\0\x1D\0", 32);
  const struct {
    const char* what;
    std::string bytes;
    FileKind kind;
  } cases[] = {
      {"nothing at all", "", FileKind::kEmpty},
      {"a numbered script", kBom + "0000\tWelcome\r\n0001\t" + kana + "\r\n", FileKind::kScript},
      {"a numbered script without its mark", "0000\tWelcome\n0001\tHi\n", FileKind::kScript},
      {"a script without line numbers", kBom + "Welcome to Wrenfall!\r\nA second entry\r\n", FileKind::kScript},
      {"a script saved as UTF-16", "\xFF\xFE" + utf16("0000\tHello\r\n0001\tWorld\r\n"), FileKind::kScript},
      {"UTF-16 without its mark", utf16("0000\tHello\r\n0001\tWorld\r\n0002\tAgain\r\n"), FileKind::kScript},
      {"a script with a stray 0x00 byte", kBom + "0000\tHel" + std::string(1, '\0') + "lo\r\n", FileKind::kScript},
      {"a script without its mark whose texts hold control bytes", "0000\t\x01Hi\x02\n0001\t\x03Yo\x02\n",
       FileKind::kScript},
      {"a language file", language_file({kana, sword, "x", "", kana}), FileKind::kLanguageFile},
      {"a language file of nothing but its mark", kBom, FileKind::kLanguageFile},
      {"a language file with CR LF line ends", kBom + kana + "\r\n" + sword + "\r\nx\r\n\r\n", FileKind::kLanguageFile},
      {"a PO template", "# Translation of the game\n#, fuzzy\nmsgid \"\"\nmsgstr \"\"\n", FileKind::kPoFile},
      {"a PO file with its mark and a context first", kBom + "\nmsgctxt \"0001\"\nmsgid \"Hi\"\n", FileKind::kPoFile},
      {"a script whose text names msgid", kBom + "0000\tmsgid \"Hi\"\r\n", FileKind::kScript},
      {"a text binary", sample, FileKind::kTextBinary},
      {"a text binary whose slot 0 holds 0", be32(0) + "junk", FileKind::kTextBinary},
      {"a text binary whose slot 0 claims 67 million entries", damaged, FileKind::kTextBinary},
      {"a text binary cut short", cut, FileKind::kTextBinary},
      {"a text binary with one wild slot", wild, FileKind::kTextBinary},
      {"a text binary whose slot 0 is damaged and whose strings follow the table", damaged_first,
       FileKind::kTextBinary},
      {"compressed data", random_bytes, FileKind::kNoText},
      {"a video, whose first 4 bytes are a small number", mp4, FileKind::kNoText},
      {"a picture", png, FileKind::kNoText},
      {"a program", elf, FileKind::kNoText},
      {"two bytes that are no text", std::string("\x00\x08", 2), FileKind::kNoText},
      {"four bytes that are no text", std::string("Hi\0\n", 4), FileKind::kNoText},
  };
  for (const auto& c : cases) EXPECT_EQ(judged(c.bytes).kind, c.kind) << c.what;
  // Of a larger file, only its first bytes are judged: offsets that point
  // past them but into the file are offsets.
  const std::string head = binary_of({"A", "B", "C"}).substr(0, 12) + std::string(1, '\0');
  EXPECT_EQ(judged(head, 100).kind, FileKind::kTextBinary);
  // A photograph of 2 MB whose second slot happens to be a near offset.
  const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  EXPECT_EQ(judged(jpeg, 2000000).kind, FileKind::kNoText);
}

// A file larger than the bytes judged is judged by its size: a text binary
// whose table alone passes them.
TEST(FileKind, ALargeFileIsJudgedByItsSize) {
  const std::vector<std::string> texts(300000, "a");
  std::FILE* file = file_holding(binary_of(texts));
  ASSERT_NE(file, nullptr);
  FileVerdict verdict;
  ASSERT_TRUE(read_file_verdict(file, &verdict));
  std::fclose(file);
  EXPECT_EQ(verdict.kind, FileKind::kTextBinary);
}

TEST(FileKind, EachProgramRefusesTheKindsItCannotRead) {
  const FileVerdict empty{FileKind::kEmpty, false}, script{FileKind::kScript, true},
      plain_lines{FileKind::kScript, false}, glyphs{FileKind::kLanguageFile, false}, po{FileKind::kPoFile, false},
      binary{FileKind::kTextBinary, false}, picture{FileKind::kNoText, false};
  // textpack packs scripts, and language files' lines as a script in series.
  for (const FileVerdict& v : {script, plain_lines, glyphs}) EXPECT_EQ(not_a_script(v), "");
  for (const FileVerdict& v : {empty, po, binary, picture}) EXPECT_NE(not_a_script(v), "");
  EXPECT_NE(not_a_script(binary).find("give it to textdump"), std::string::npos);
  // textdump reads text binaries only.
  EXPECT_EQ(not_a_text_binary(binary), "");
  for (const FileVerdict& v : {empty, script, plain_lines, glyphs, po, picture}) EXPECT_NE(not_a_text_binary(v), "");
  EXPECT_NE(not_a_text_binary(script).find("looks like a script"), std::string::npos);
  // A language file's lines may be long, but never begin with line numbers.
  for (const FileVerdict& v : {glyphs, plain_lines}) EXPECT_EQ(not_a_language_file(v), "");
  for (const FileVerdict& v : {empty, script, po, binary, picture}) {
    EXPECT_NE(not_a_language_file(v), "");
    // Told through errno, in the words of error_text.
    const int error = kErrorNotLanguageFile + static_cast<int>(v.kind);
    EXPECT_TRUE(is_not_language_file_error(error));
    EXPECT_EQ(kind_of_error(error), v.kind);
    EXPECT_EQ(std::string(error_text(error)), not_a_language_file(v));
  }
}
