// Writes the sample text binary that the demo and the tests use.
//
// usage: make_sample BASE_LANGUAGE_FILE LARGE_LANGUAGE_FILE OUTPUT
//
// Each entry below is UTF-8; a three-byte character becomes the glyph code of
// its line in the base language file, or else in the large one, and every
// other byte is copied. The output is a text binary with one slot per entry.
#include <cstdio>
#include <string>
#include <vector>

#include "files.h"
#include "langfile.h"
#include "script.h"
#include "sink.h"
#include "textbin.h"

static const char* const kEntries[] = {
    "Welcome to Wrenfall!",
    "こんにちは、旅人さん。",
    "Press START\nto begin",
    "",
    "Sword",
    "Wooden Sword",
    "剣",
    "木の剣",
    "The road to 北の森 lies ahead.",
    "はい",
    "いいえ",
    "勇者よ、竜をたおせ！",
    "Gold: 100 円",
    "Sword",
    "ゲームをセーブしますか？",
    "宝箱をあけた。\n鍵をてにいれた！",
};

static bool open_language(const char* path, LanguageFile* file) {
  file->path = path;
  file->stream = open_input(path);
  file->index_stream = create_temp_file();
  if (file->stream == nullptr || file->index_stream == nullptr) return false;
  build_temp_index(file);
  return true;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_sample BASE_LANGUAGE_FILE LARGE_LANGUAGE_FILE OUTPUT\n");
    return 2;
  }
  LanguageFile base, large;
  if (!open_language(argv[1], &base) || !open_language(argv[2], &large)) {
    std::fprintf(stderr, "make_sample: cannot read the language files\n");
    return 1;
  }
  std::FILE* output = open_file(argv[3], "wb");
  if (output == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  const uint32_t count = sizeof kEntries / sizeof kEntries[0];
  bool ok = true;
  {
    Sink sink(output);
    unsigned char zero_slot[kSlotSize] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < count; i++) sink.append(zero_slot, kSlotSize);
    for (uint32_t i = 0; i < count; i++) {
      unsigned char slot[kSlotSize];
      store_be32(static_cast<uint32_t>(sink.length()), slot);
      sink.write_at(uint64_t{i} * kSlotSize, slot, kSlotSize);
      const std::string text = kEntries[i];
      for (size_t at = 0; at < text.size();) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data() + at);
        if (bytes[0] < 0x80) {
          sink.put(bytes[0]);
          at++;
          continue;
        }
        const size_t size = character_piece_size(bytes, text.size() - at);
        GlyphCodeSink codes{&sink};
        if (!encode_glyph(bytes, size, glyph_codes_of(base), false, &codes) &&
            !encode_glyph(bytes, size, glyph_codes_of(large), true, &codes)) {
          std::fprintf(stderr, "make_sample: no glyph for entry %u\n", i);
          ok = false;
        }
        at += size;
      }
      sink.put(kTerminator);
    }
    ok = sink.flush() && ok;
  }
  ok = std::fclose(output) == 0 && ok;
  close_language_file(&base);
  close_language_file(&large);
  return ok ? 0 : 1;
}
