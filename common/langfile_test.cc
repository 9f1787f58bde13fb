/*
 * Checks how a language file turns glyph codes into text and text into glyph codes, and how the
 * base and large files are found and opened. Most tests build the file's bytes in memory, put them
 * in a temporary file and index it, because both lookups work from that indexed file. The lookups
 * write to a sink, so two helpers catch the output in a temporary stream and turn it back into an
 * optional value that the tests can compare. The random test compares index and lookups with a
 * slow model, which the hand-written index cases pin down as well.
 */
#include "langfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "reference.h"
#include "platform.h"
#include "scratch.h"
#include "sink.h"

namespace {

// A language file held in a temporary file, indexed.
struct IndexedFile {
  LanguageFile file;
  // Both streams must be in place before build_temp_index, which gets nothing but the struct.
  // line_count is read only after that call.
  explicit IndexedFile(const std::string& bytes) {
    file.stream = file_holding(bytes);
    file.index_stream = create_temp_file();
    build_temp_index(&file);
  }
  // Closes what the constructor opened. Keep one object per file: a copy would hold the same
  // stream pointers and close them again.
  ~IndexedFile() { close_language_file(&file); }
  // Reads the slots back as raw 4-byte values in the machine's own byte order. The vector shrinks
  // to what was really read, so an index shorter than line_count shows as a wrong size and not as
  // trailing zeros.
  std::vector<uint32_t> index() {
    std::vector<uint32_t> slots(file.line_count);
    std::rewind(file.index_stream);
    size_t got = std::fread(slots.data(), 4, slots.size(), file.index_stream);
    slots.resize(got);
    return slots;
  }
};

// Keeps two results apart: nullopt means no such glyph, while an empty string means a line that
// was found but holds no text.
std::optional<std::string> decoded(const LanguageFile& file, uint16_t code) {
  std::FILE* out = create_temp_file();
  int found;
  {
    // The sink's life ends with this block, before the stream is read, so output it might write on
    // destruction is not missed.
    Sink sink(out);
    found = decode_glyph(code, file, &sink);
  }
  std::string text = stream_bytes(out);
  std::fclose(out);
  if (!found) {
    EXPECT_EQ(text, "");
    return std::nullopt;
  }
  return text;
}

// Returns the position of the matching line, not the code itself. Only the key's pointer and size
// are passed on, so the key must hold at least that many bytes.
std::optional<uint32_t> encoded(const LanguageFile& file, const std::string& key, bool large,
                                size_t size = kGlyphKeySize) {
  std::FILE* out = create_temp_file();
  bool found;
  {
    Sink sink(out);
    GlyphCodeSink codes{&sink};
    found = encode_glyph(reinterpret_cast<const unsigned char*>(key.data()), size, glyph_codes_of(file), large, &codes);
  }
  std::string code = stream_bytes(out);
  std::fclose(out);
  if (!found) {
    EXPECT_EQ(code, "");
    return std::nullopt;
  }
  EXPECT_EQ(code.size(), 2u);
  // The high byte comes first: 0x80 0x81 gives 0x8081, position 1. Without the casts a signed low
  // byte such as 0x81 would extend its sign and overwrite the high byte with ones.
  uint16_t value = static_cast<uint16_t>((static_cast<unsigned char>(code[0]) << 8) |
                                         static_cast<unsigned char>(code[1]));
  // The set is checked here because glyph_number_of drops bit 0x4000 and the caller sees only the
  // number.
  EXPECT_EQ((value & 0x4000) != 0, large);
  return glyph_number_of(value);
}

}  // namespace

TEST(GlyphCodes, NumbersAndCodesCorrespond) {
  // The low seven bits of a number go into the low byte and the rest into the high byte, each with
  // its top bit set. So 128 splits into 1 and 0 and gives 0x8180, and 8191 splits into 63 and 127
  // and gives 0xBFFF.
  struct Case {
    uint32_t number;
    bool large;
    uint16_t code;
  } cases[] = {{0, false, 0x8080}, {0, true, 0xC080},    {127, false, 0x80FF},
               {128, false, 0x8180}, {8191, false, 0xBFFF}, {8191, true, 0xFFFF},
               {8193, false, 0xC081}};  // 8193 wraps into the large set
  for (const Case& c : cases) {
    EXPECT_EQ(make_glyph_code(c.number, c.large), c.code) << c.number;
    // A code has room for 13 bits of number, so 8193 comes back as 1.
    EXPECT_EQ(glyph_number_of(c.code), c.number % 8192) << c.number;
  }
  EXPECT_EQ(glyph_number_of(0x8A01), glyph_number_of(0x8A81));  // bit 7 is not read
}

// All from the last dot on gives way to "large.txt", and a name without a dot just gets "large"
// added. A dot in the directory part counts too: in "../jp" the second dot is the last one, so
// only the first remains.
TEST(LargeLanguageName, ReplacesFromTheLastDot) {
  EXPECT_EQ(large_language_name("japanese.txt"), "japaneselarge.txt");
  EXPECT_EQ(large_language_name("font.dat"), "fontlarge.txt");
  EXPECT_EQ(large_language_name("font"), "fontlarge");
  EXPECT_EQ(large_language_name("../jp"), ".large.txt");
  EXPECT_EQ(large_language_name(""), "large");
}

// The first slot is 3 whatever the file holds. A read that ends at a line feed or at its 19th
// character adds the position after it; one that meets the end of the file first adds none. So 19
// letters and a line feed give 22, then 23, while a last line of one character without a line feed
// adds nothing.
TEST(BuildTempIndex, CountsReadsOfAtMost19Characters) {
  const std::string kana = "\xE3\x81\x82";  // one three-byte character
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<uint32_t> positions;
  } cases[] = {
      {"two lines and a final line feed", "\xEF\xBB\xBF" + kana + "\n" + kana + "\n", {3, 7, 11}},
      {"no final line feed", "\xEF\xBB\xBF" + kana + "\n" + kana, {3, 7}},
      {"nothing after the mark", "\xEF\xBB\xBF", {3}},
      {"shorter than the mark", "x", {3}},
      {"19 characters take two reads", "BOM" + std::string(19, 'a') + "\nb\n", {3, 22, 23, 25}},
      {"18 characters take one", "BOM" + std::string(18, 'a') + "\nb\n", {3, 22, 24}},
      {"CR LF is one character", "BOM" + std::string(18, 'a') + "\r\nb\r\n", {3, 23, 26}},
      {"a lone CR is a character", "BOMa\rb\n", {3, 7}},
      {"19 characters then the end", "BOM" + std::string(19, 'a'), {3, 22}},
      {"empty lines", "BOM\n\n", {3, 4, 5}},
  };
  for (Case& c : cases) {
    IndexedFile file(c.bytes);
    EXPECT_EQ(file.index(), c.positions) << c.what;
    // Counts slots, not lines: two lines that both end in a line feed give 3.
    EXPECT_EQ(file.file.line_count, c.positions.size()) << c.what;
    EXPECT_EQ(reference_index(c.bytes), c.positions) << c.what;
  }
}

TEST(DecodeGlyph, WritesTheLineWithoutTrailingControlBytes) {
  IndexedFile file(language_file({"\xE3\x81\x82", "", "\xE6\x97\xA5\xE6\x9C\x88", "ab\x01\t"}));
  EXPECT_EQ(decoded(file.file, 0x8080), "\xE3\x81\x82");
  EXPECT_EQ(decoded(file.file, 0x8081), "");  // an empty line is found, with no text
  EXPECT_EQ(decoded(file.file, 0x8082), "\xE6\x97\xA5\xE6\x9C\x88");  // both characters
  EXPECT_EQ(decoded(file.file, 0x8083), "ab");
  EXPECT_EQ(decoded(file.file, 0x8084), std::nullopt);  // the slot at the end of the file
  EXPECT_EQ(decoded(file.file, 0x8085), std::nullopt);  // equal to line_count
  EXPECT_EQ(decoded(file.file, 0xC080), "\xE3\x81\x82");  // the set is the caller's choice
}

TEST(EncodeGlyph, TheFirstMatchingLineWins) {
  // The third line starts with the same three bytes as the first, so a lookup in which later lines
  // won would return 2 for the first key.
  IndexedFile file(language_file({"\xE3\x81\x82", "\xE3\x81\x84", "\xE3\x81\x82x",
                                  "\xE6\x97\xA5\xE6\x9C\x88", "\xE3\x81"}));
  EXPECT_EQ(encoded(file.file, "\xE3\x81\x82", false), 0u);
  // The large flag changes only the set bit of the code; the search runs over the same file.
  EXPECT_EQ(encoded(file.file, "\xE3\x81\x84", true), 1u);
  EXPECT_EQ(encoded(file.file, "\xE6\x97\xA5", false), 3u);  // found by its first character
  EXPECT_EQ(encoded(file.file, "\xE3\x81\n", false), 4u);    // the line's line feed takes part
  EXPECT_EQ(encoded(file.file, "\xE9\x9B\xBB", false), std::nullopt);
}

// A key that is no three-byte character is looked up apart from the direct
// table: there too the first line wins.
TEST(EncodeGlyph, TheFirstLineWinsForOtherKeysToo) {
  // The literals are split because an "a" or "b" straight after \xA9 would be read as another
  // hexadecimal digit.
  IndexedFile file(language_file({"x", "\xC3\xA9" "a", "\xC3\xA9" "a", "\xC3\xA9" "b"}));
  EXPECT_EQ(encoded(file.file, "\xC3\xA9" "a", false), 1u);
  EXPECT_EQ(encoded(file.file, "\xC3\xA9" "b", false), 3u);
}

// A character of two or four bytes is looked up as a whole, against each
// line's first character: the bytes after it take no part.
TEST(EncodeGlyph, FindsCharactersOfTwoAndFourBytesByTheLinesFirstCharacter) {
  // Positions 1, 2 and 6 all start with the same two-byte character, and the lowest must be
  // returned.
  IndexedFile file(language_file({"x", "\xC3\xA9", "\xC3\xA9", "\xC3\x9F" "a", "\xF0\x9F\x98\x80",
                                  "\xD0\x96\xD0\x96", "\xC3\xA9\xC3\xA9"}));
  const struct {
    const char* key;
    std::optional<uint32_t> position;
  } cases[] = {
      {"\xC3\xA9", 1u},                // the first of two equal lines
      {"\xC3\x9F", 3u},                // a line that holds more after it
      {"\xF0\x9F\x98\x80", 4u},       // four bytes
      {"\xD0\x96", 5u},
      {"\xC3\xB1", std::nullopt},       // in no line
      {"\xF0\x9F\x98\x81", std::nullopt},
  };
  // The size is the character's own length instead of the default; strlen can measure it because
  // no key holds a 0x00 byte.
  for (const auto& c : cases)
    EXPECT_EQ(encoded(file.file, c.key, false, std::strlen(c.key)), c.position) << c.key;
}

TEST(DecodeGlyph, ALineThatEndsInASpaceKeepsIt) {
  IndexedFile file(language_file({"\xE3\x81\x82 ", "a  \r"}));
  EXPECT_EQ(decoded(file.file, 0x8080), "\xE3\x81\x82 ");
  EXPECT_EQ(decoded(file.file, 0x8081), "a  ");  // the space before a line's control bytes stays
}

TEST(EncodeGlyph, PositionsFrom8192OnAreNeverMatched) {
  // The lines fill positions 0 to 8191, and the one added next lands on 8192. Its code would be
  // 0xC080, which is glyph 0 of the large set, so it must not be matched.
  std::vector<std::string> lines(8192, "\xE3\x81\x82");
  lines.push_back("\xE3\x81\x84");
  lines[5] = "\xE3\x81\x86";
  IndexedFile file(language_file(lines));
  // 8193 lines and the slot at the end of the file.
  EXPECT_EQ(file.file.line_count, 8194u);
  EXPECT_EQ(encoded(file.file, "\xE3\x81\x84", false), std::nullopt);
  EXPECT_EQ(encoded(file.file, "\xE3\x81\x86", false), 5u);
  EXPECT_EQ(decoded(file.file, 0xBFFF), "\xE3\x81\x82");  // glyph 8191
}

// Language files of random short and long lines, CR LF, lone CR, empty lines,
// repeats and 0x00 bytes: every lookup agrees with the slow model.
TEST(LanguageLookups, AgreeWithTheSearchFromTheTop) {
  // The fixed seed repeats the same files on each run, so a failing round number can be
  // reproduced.
  std::mt19937 random(20261222);
  // The 0x00 piece needs the length constructor, since a plain literal would give an empty string.
  // The 20 letters exceed one read and force a line to be split.
  const std::vector<std::string> pieces = {"\xE3\x81\x82", "\xE3\x81\x84", "\xE3\x81", "a",
                                           "\r", "\n", "\r\n", std::string(1, '\0'), "\x01",
                                           "\xE6\x97\xA5", std::string(20, 'z')};
  for (int round = 0; round < 300; round++) {
    // Every fifth file has no mark, so its first three bytes are random pieces, or the file is
    // shorter than three bytes.
    std::string bytes = (round % 5 == 0) ? "" : "\xEF\xBB\xBF";
    int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; i++) bytes += pieces[random() % pieces.size()];
    IndexedFile file(bytes);
    std::vector<uint32_t> index = reference_index(bytes);
    ASSERT_EQ(file.index(), index) << round;
    // Goes two numbers past the last slot, to compare failed lookups as well.
    for (uint32_t n = 0; n < index.size() + 2; n++)
      ASSERT_EQ(decoded(file.file, make_glyph_code(n, false)), reference_decode(bytes, n))
          << round << " glyph " << n;
    for (int k = 0; k < 30; k++) {
      // Two pieces may be only two bytes long; the spaces ensure that the cut to three never has
      // to pad with 0x00.
      std::string key = pieces[random() % pieces.size()] + pieces[random() % pieces.size()] + "  ";
      // Makes the first byte 0x80 or above, so "a" (0x61) becomes 0xE1. Many keys are therefore no
      // valid character.
      key[0] = static_cast<char>(0x80 | key[0]);
      key.resize(3);
      ASSERT_EQ(encoded(file.file, key, false),
                reference_encode(bytes, reinterpret_cast<const unsigned char*>(key.data())))
          << round;
    }
  }
}

TEST(OpenLanguageFiles, AsksForEachFileUntilItOpens) {
  std::string dir = make_scratch_dir();
  write_file(dir + "/font.dat", language_file({"a"}));
  write_file(dir + "/fontlarge.txt", language_file({"b", "c"}));
  std::FILE* in = create_temp_file();
  std::string answers = "missing.txt\n" + dir + "/font.dat\n";
  std::fputs(answers.c_str(), in);
  // Goes back to the start so that the answers can be read, which C also requires between writing
  // and reading a stream.
  std::rewind(in);
  std::FILE* out = create_temp_file();
  // Both output streams are the same file, so the exact comparison below covers all that is
  // printed.
  Console console{in, out, out};
  LanguagePair languages;
  std::string option = dir;  // a directory never opens
  // The directory and missing.txt fail and lead to one question each; font.dat then opens. The
  // large file is found from its name without a third question.
  LanguageFilesResult result = open_language_files(&option, &languages, console);
  ASSERT_EQ(result.status, LanguageFilesResult::kOpened);
  EXPECT_EQ(languages.base.path, dir + "/font.dat");
  EXPECT_EQ(languages.large.path, dir + "/fontlarge.txt");
  EXPECT_EQ(languages.large.line_count, 3u);
  EXPECT_EQ(stream_bytes(out), "\nWhat's the path to the file \"japanese.txt\"? "
                           "\nWhat's the path to the file \"japanese.txt\"? ");
  close_language_files(&languages);
  std::fclose(in);
  std::fclose(out);
}

TEST(OpenLanguageFiles, EndsWhenTheConsoleInputEnds) {
  // The input is empty, so the first attempt to read an answer meets its end, and the call must
  // return instead of asking again.
  std::FILE* in = create_temp_file();
  std::FILE* out = create_temp_file();
  Console console{in, out, out};
  LanguagePair languages;
  std::string option = "";
  EXPECT_EQ(open_language_files(&option, &languages, console).status,
            LanguageFilesResult::kInputEnded);
  // Closing must also work for a pair whose opening did not succeed.
  close_language_files(&languages);
  std::fclose(in);
  std::fclose(out);
}
