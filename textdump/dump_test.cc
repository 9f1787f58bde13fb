#include "dump.h"

#include <gtest/gtest.h>

#include <string>

#include "languages.h"
#include "support.h"

namespace {

const std::string kA = "\xE3\x81\x82";      // base glyph 0: 80 80
const std::string kSword = "\xE5\x89\xA3";  // large glyph 0: C0 80

struct Transcribed {
  bool written;
  std::string script, err;
  uint8_t flags;
};

Transcribed transcribe_bytes(const std::string& binary, uint8_t flags) {
  TestLanguages languages(language_file({kA}), language_file({kSword}));
  std::FILE* input = file_holding(binary);
  std::FILE* output = create_temp_file();
  std::FILE* err = create_temp_file();
  Transcribed t{false, "", "", flags};
  {
    Sink sink(output);
    t.written = transcribe(input, &sink, languages, &t.flags, err) == TranscribeResult::kWritten;
  }
  t.script = stream_bytes(output);
  t.err = stream_bytes(err);
  for (std::FILE* file : {input, output, err}) std::fclose(file);
  return t;
}

}  // namespace

// Strings are read through a window of the input; a string or a glyph code
// that crosses the window's edge comes out whole.
TEST(DumpTranscription, StringsAcrossTheReadWindow) {
  std::string padding(65536 - 12 - 3, 'p');
  std::string binary = text_binary({padding, "ab\x80\x80\xC0\x80z"});
  Transcribed t = transcribe_bytes(binary, kDumpStartFlags | bit(DumpFlag::kShowStrlen));
  EXPECT_TRUE(t.written);
  EXPECT_EQ(t.script, kBom + "0000\t" + padding + "\r\nstrlen\t0x" + "FFF1" + "\r\n0001\tab" + kA +
                          "\\l" + kSword + "\\sz\r\nstrlen\t0x5\r\n");
  EXPECT_EQ(t.err, "");
  EXPECT_EQ(t.flags & bit(DumpFlag::kNoErrors), bit(DumpFlag::kNoErrors));
}

// Wherever the window's edge cuts an entry, between any two of its bytes,
// the entry's line is the one it has uncut, glyph codes shown or stepped
// over (F); an entry that the file's end cuts after a code's first byte ends
// with the set escape that the byte called for.
TEST(DumpTranscription, EveryCutOfTheWindowGivesTheSameLine) {
  const std::string entry = "a\xC0\x80\xC0\x80\xC1\x80\x80\x80\xC0\x81\n\xC0\x80z\x80\x80";
  for (uint8_t flags : {kDumpStartFlags, static_cast<uint8_t>(kDumpStartFlags & ~bit(DumpFlag::kGlyphOutput))}) {
    std::string whole = transcribe_bytes(text_binary({entry}), flags).script;
    std::string line = whole.substr(whole.find('\t') + 1);  // past "0000\t"
    EXPECT_EQ(line, flags & bit(DumpFlag::kGlyphOutput) ? "a\\l" + kSword + kSword + "\\s\\l\\s" + kA + "\\l\\s\\n\\l" +
                                               kSword + "\\sz" + kA + "\r\n"
                                         : "a\\nz\r\n");
    for (size_t cut = 0; cut <= entry.size(); cut++) {
      std::string padding(65535 - cut, 'p');  // the window, from the first string on, ends `cut` bytes into the entry
      Transcribed t = transcribe_bytes(text_binary({padding, entry}), flags);
      EXPECT_EQ(t.script, kBom + "0000\t" + padding + "\r\n0001\t" + line) << "cut " << cut;
    }
  }
  for (size_t padding : {size_t{0}, size_t{70000}}) {
    std::string binary = text_binary({std::string(padding, 'p'), "\xC0\x80\x80"});
    binary.pop_back();  // no terminator: the file ends after a code's first byte
    Transcribed t = transcribe_bytes(binary, kDumpStartFlags | bit(DumpFlag::kQuiet));
    EXPECT_EQ(t.script, kBom + "0000\t" + std::string(padding, 'p') + "\r\n0001\t\\l" + kSword + "\\s\r\n")
        << padding;
  }
}

// The error bits: raised by a missing glyph, written and cleared at the end
// of the entry; in quiet mode neither written nor cleared.
TEST(DumpTranscription, ErrorBitsOfAnEntry) {
  std::string binary = text_binary({"\x80\x81\xC0\x81", "ok"});
  Transcribed t = transcribe_bytes(binary, kDumpStartFlags);
  EXPECT_EQ(t.err, "0 \tUnknown 8xxx character!\n0 \tUnknown Cxxx character!\n");
  EXPECT_EQ(t.flags & (bit(DumpFlag::kNoErrors) | bit(DumpFlag::kUnknown8xxx) | bit(DumpFlag::kUnknownCxxx)), 0);
  t = transcribe_bytes(binary, kDumpStartFlags | bit(DumpFlag::kQuiet));
  EXPECT_EQ(t.err, "");
  EXPECT_EQ(t.flags & (bit(DumpFlag::kNoErrors) | bit(DumpFlag::kUnknown8xxx) | bit(DumpFlag::kUnknownCxxx)),
            bit(DumpFlag::kNoErrors) | bit(DumpFlag::kUnknown8xxx) | bit(DumpFlag::kUnknownCxxx));
}
