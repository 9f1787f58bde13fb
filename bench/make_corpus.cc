// Writes a game-like corpus for the benchmark: two language files of 8192
// glyphs each and a numbered script of N entries.
//
// usage: make_corpus N FOLDER
//
// The entries mix ASCII words, glyphs of both sets (glyph numbers skewed
// towards the low ones but spread over the whole range), line breaks and
// backslashes; about a third of them repeat an earlier entry or its tail.
// Lines are written the way textdump writes them, so that a dump of the
// compiled script gives the script back (but for "\\", which comes back
// single). The output depends only on N.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kGlyphs = 8192;

struct Random {  // xorshift64*, the same numbers on every platform
  uint64_t state;
  uint64_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ull;
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>((next() >> 33) % n); }
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

// One piece of an entry: an ASCII byte, a line break, or a glyph.
struct Token {
  enum Kind { kAscii, kBase, kLarge } kind;
  uint32_t value;  // the byte, or the glyph number
};

std::string utf8(uint32_t code_point) {  // three-byte characters only
  std::string bytes;
  bytes += static_cast<char>(0xE0 | (code_point >> 12));
  bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  return bytes;
}

uint32_t base_code_point(uint32_t glyph) { return 0x4E00 + glyph; }
uint32_t large_code_point(uint32_t glyph) { return 0x4E00 + kGlyphs + glyph; }

// The script text as textdump writes it: "\l" before a large glyph when the
// base set is selected, "\s" before anything but a large glyph whose code
// starts with 0xC0 when the large set is.
std::string render(const std::vector<Token>& tokens) {
  std::string text;
  bool large = false;
  for (const Token& token : tokens) {
    bool bare_large = token.kind == Token::kLarge && (token.value >> 7) == 0;
    if (large && !bare_large) {
      text += "\\s";
      large = false;
    }
    switch (token.kind) {
      case Token::kAscii:
        if (token.value == '\n') text += "\\n";
        else if (token.value == '\\') text += "\\\\";
        else text += static_cast<char>(token.value);
        break;
      case Token::kBase: text += utf8(base_code_point(token.value)); break;
      case Token::kLarge:
        if (!large) text += "\\l";
        large = true;
        text += utf8(large_code_point(token.value));
        break;
    }
  }
  return text;
}

uint32_t skewed_glyph(Random& random) {
  double u = random.unit();
  return static_cast<uint32_t>(u * u * u * kGlyphs) % kGlyphs;
}

std::vector<Token> fresh_entry(Random& random) {
  static const char* const kWords[] = {"the", "sword", "of", "Wrenfall", "gold", "you", "found",
                                       "a", "key", "dragon", "north", "gate", "is", "open",
                                       "Save?", "HP", "100", "potion", "shop", "inn"};
  std::vector<Token> tokens;
  uint32_t pieces = 2 + random.below(8);
  for (uint32_t p = 0; p < pieces; p++) {
    uint32_t kind = random.below(10);
    if (kind < 4) {
      if (!tokens.empty()) tokens.push_back({Token::kAscii, ' '});
      for (const char* c = kWords[random.below(20)]; *c; c++)
        tokens.push_back({Token::kAscii, static_cast<uint32_t>(static_cast<unsigned char>(*c))});
    } else if (kind < 9) {
      uint32_t run = 1 + random.below(5);
      Token::Kind set = random.below(3) == 0 ? Token::kLarge : Token::kBase;
      for (uint32_t g = 0; g < run; g++) tokens.push_back({set, skewed_glyph(random)});
    } else {
      tokens.push_back({Token::kAscii, random.below(4) == 0 ? uint32_t{'\\'} : uint32_t{'\n'}});
    }
  }
  return tokens;
}

bool write_language_file(const std::string& path, uint32_t (*code_point)(uint32_t)) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fputs("\xEF\xBB\xBF", file);
  for (uint32_t g = 0; g < kGlyphs; g++) std::fprintf(file, "%s\n", utf8(code_point(g)).c_str());
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_corpus N FOLDER\n");
    return 2;
  }
  uint32_t count = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  std::string folder = argv[2];
  if (!write_language_file(folder + "/japanese.txt", base_code_point) ||
      !write_language_file(folder + "/japaneselarge.txt", large_code_point)) {
    std::perror(folder.c_str());
    return 1;
  }
  std::FILE* script = std::fopen((folder + "/script.txt").c_str(), "wb");
  if (script == nullptr) {
    std::perror(folder.c_str());
    return 1;
  }
  Random random{0x9E3779B97F4A7C15ull};
  std::vector<std::vector<Token>> entries;
  std::fputs("\xEF\xBB\xBF", script);
  for (uint32_t i = 0; i < count; i++) {
    std::vector<Token> tokens;
    uint32_t kind = random.below(6);
    if (i == 0) {
      for (const char* c = "Wrenfall corpus"; *c; c++) tokens.push_back({Token::kAscii, uint32_t(*c)});
    } else if (kind == 0 && i > 1) {  // the same text as an earlier entry
      tokens = entries[1 + random.below(i - 1)];
    } else if (kind == 1 && i > 1) {  // the tail of an earlier entry
      const std::vector<Token>& earlier = entries[1 + random.below(i - 1)];
      tokens.assign(earlier.begin() + random.below(static_cast<uint32_t>(earlier.size())), earlier.end());
    } else {
      tokens = fresh_entry(random);
    }
    std::fprintf(script, "%04X\t%s\r\n", i, render(tokens).c_str());
    entries.push_back(std::move(tokens));
  }
  return std::fclose(script) == 0 ? 0 : 1;
}
