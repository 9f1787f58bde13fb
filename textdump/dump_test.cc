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
    t.written = transcribe(input, &sink, languages.base, languages.large, &t.flags, err);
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
  Transcribed t = transcribe_bytes(binary, kDumpStartFlags | kShowStrlen);
  EXPECT_TRUE(t.written);
  EXPECT_EQ(t.script, kBom + "0000\t" + padding + "\r\nstrlen\t0x" + "FFF1" + "\r\n0001\tab" + kA +
                          "\\l" + kSword + "\\sz\r\nstrlen\t0x5\r\n");
  EXPECT_EQ(t.err, "");
  EXPECT_EQ(t.flags & kNoErrors, kNoErrors);
}

// The error bits: raised by a missing glyph, written and cleared at the end
// of the entry; in quiet mode neither written nor cleared.
TEST(DumpTranscription, ErrorBitsOfAnEntry) {
  std::string binary = text_binary({"\x80\x81\xC0\x81", "ok"});
  Transcribed t = transcribe_bytes(binary, kDumpStartFlags);
  EXPECT_EQ(t.err, "0 \tUnknown 8xxx character!\n0 \tUnknown Cxxx character!\n");
  EXPECT_EQ(t.flags & (kNoErrors | kUnknown8xxx | kUnknownCxxx), 0);
  t = transcribe_bytes(binary, kDumpStartFlags | kQuiet);
  EXPECT_EQ(t.err, "");
  EXPECT_EQ(t.flags & (kNoErrors | kUnknown8xxx | kUnknownCxxx),
            kNoErrors | kUnknown8xxx | kUnknownCxxx);
}
