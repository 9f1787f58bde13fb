// textcheck, run as a program: its command line, its exit status, and its
// report measured against what textpack and shrinkwell really do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "reference.h"
#include "tools.h"

namespace {

const std::string kA = "\xE3\x81\x82";
const std::string kSword = "\xE5\x89\xA3";
const std::string kCat = "\xE7\x8C\xAB";

RunResult check(const std::string& dir, const std::vector<std::string>& args) {
  return run_tool(dir, TEXTCHECK_PATH, args);
}

struct Summary {
  uint64_t entries = 0, packed = 0, condensed = 0, errors = 0, warnings = 0;
  bool found = false;
};

Summary summary_of(const std::string& report, const std::string& name) {
  Summary s;
  std::string lead = name + ": ";
  size_t at = report.rfind("\n" + lead);
  at = at == std::string::npos ? (report.compare(0, lead.size(), lead) == 0 ? 0 : at) : at + 1;
  if (at == std::string::npos) return s;
  unsigned long long e, p, c, x, w;
  s.found = std::sscanf(report.c_str() + at + lead.size(),
                        "%llu entries, %llu bytes packed, %llu bytes condensed, %llu errors, %llu "
                        "warnings",
                        &e, &p, &c, &x, &w) == 5;
  s = {e, p, c, x, w, s.found};
  return s;
}

// The lines (from 1) of the report's errors.
std::set<uint64_t> error_lines(const std::string& report, const std::string& name) {
  std::set<uint64_t> lines;
  for (size_t at = 0; (at = report.find(name + ":", at)) != std::string::npos; at++) {
    unsigned long long line, column;
    char severity[16];
    if (std::sscanf(report.c_str() + at + name.size() + 1, "%llu:%llu: %15[a-z]:", &line, &column,
                    severity) == 3 &&
        std::string(severity) == "error")
      lines.insert(line);
  }
  return lines;
}

// A script of a few lines made of the pieces that scripts hold, faults
// among them: escapes right and wrong, characters of either set, of none and
// of other lengths, control bytes, numbers out of place, twice or missing.
struct GeneratedScript {
  bool numbered = false;
  std::vector<std::string> lines;  // with their line ends
  std::string script;
};

// `fault_percent`: how often a piece or a line number is one of the faulty
// kinds.
GeneratedScript generate_script(std::mt19937& random, unsigned fault_percent) {
  static const std::vector<std::string> clean = {
      "Hello", " ", "lo", "\\\\", "\\n", "\\N", "\\l", "\\s", "\\F", "\\h8A81", "\\h0041",
      kA, "\xE3\x81\x84", "\\l" + kSword + "\\s", "\\L\xE7\x9B\xBE"};
  static const std::vector<std::string> faulty = {
      "\\hzz", "\\q", kCat, kSword, "\xE7\x9B\xBE", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF", "\t", "\x01", std::string(1, '\0'),
      "\\", "\\h4180", "\\h8100", "\\h41"};
  auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
  auto fault = [&] { return below(100) < fault_percent; };
  GeneratedScript g;
  g.numbered = below(10) < 7;
  const bool with_mark = below(10) < 8;
  size_t count = 1 + below(12);
  for (size_t i = 0; i < count; i++) {
    std::string line;
    if (g.numbered) {
      size_t kind = fault() ? below(4) : 4;  // out of order, entry 0 again, none, too large; or right
      char number[16];
      std::snprintf(number, sizeof number, "%04zX\t", kind == 0 ? i + 7 : (kind == 1 ? 0 : i));
      line = kind == 2 ? "" : (kind == 3 ? "FFFFFFFF\t" : number);
    } else if (i == 0) {
      line = std::string(20, 'w');  // no tab among the first bytes
    }
    for (size_t k = below(6); k > 0; k--) {
      const std::vector<std::string>& pieces = fault() ? faulty : clean;
      line += pieces[below(pieces.size())];
    }
    line += below(5) == 0 ? "\n" : "\r\n";
    g.lines.push_back(line);
  }
  g.script = with_mark ? kBom : "";
  for (const std::string& line : g.lines) g.script += line;
  return g;
}

}  // namespace

TEST(TextcheckCommandLine, HelpVersionAndUsageErrors) {
  std::string dir = make_scratch_dir();
  RunResult run = check(dir, {"--help"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.substr(0, 38), "Usage: textcheck [OPTION]... SCRIPT...");
  run = check(dir, {"--version"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, std::string("textcheck ") + kToolsVersion + "\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "no script named"},
      {{"--frobnicate", "s.txt"}, "unknown option '--frobnicate'"},
      {{"-x", "s.txt"}, "unknown option '-x'"},
      {{"-qx", "s.txt"}, "unknown option '-x'"},
      {{"--frobnicate=3", "s.txt"}, "unknown option '--frobnicate'"},
      {{"--budget", "lots", "s.txt"}, "option '--budget' needs a number of bytes"},
      {{"--max-columns=0", "s.txt"}, "option '--max-columns' needs a number from 1"},
      {{"--max-lines=0", "s.txt"}, "option '--max-lines' needs a number from 1"},
      {{"--max-columns=4294967296", "s.txt"}, "option '--max-columns' needs a number from 1"},  // past 32 bits
      {{"--budget=", "s.txt"}, "option '--budget' needs a number of bytes"},
      {{"--budget=18446744073709551616", "s.txt"}, "option '--budget' needs a number of bytes"},  // past 64 bits
      // The first wrong value ends the reading: no later option hides it.
      {{"--budget=x", "-q", "s.txt"}, "option '--budget' needs a number of bytes"},
      {{"--quiet=yes", "s.txt"}, "option '--quiet' takes no value"},
      {{"s.txt", "-L"}, "option '-L' needs a value"},
  };
  for (const Case& c : cases) {
    run = check(dir, c.args);
    EXPECT_EQ(run.exit_code, 2) << c.message;
    EXPECT_EQ(run.err, "textcheck: " + c.message + "\nTry 'textcheck --help' for more information.\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(list_dir(dir).empty());
}

// textcheck and textpo take the language files beside their own file, also
// when started by a bare name from another folder (as from PATH), and name
// them as the system writes paths.
TEST(TextcheckCommandLine, TheLanguageFilesBesideTheProgramsOwnFile) {
  std::string dir = make_scratch_dir();
  const std::string elsewhere = dir + "/elsewhere";
  std::filesystem::create_directory(elsewhere);
  write_file(elsewhere + "/s.txt", kBom + "0000\tA\r\n");
  const std::string beside = system_form(dir) + kPathSeparator + "japanese.txt";
  struct Case {
    const char* program;
    const char* name;
    std::vector<std::string> args;
    int missing_status;
    std::string missing_err;
  } cases[] = {
      {TEXTCHECK_PATH, "textcheck", {"s.txt"}, 2, "textcheck: " + beside + ": No such file or directory\n"},
      {TEXTPO_PATH, "textpo", {"extract", "-o", "s.pot", "s.txt"}, 0,
       "textpo: warning: " + beside + ": No such file or directory: the catalogue is written without the "
       "entries' sizes\n"},
  };
  for (const Case& c : cases) {
    RunOptions options = tool_in(dir, c.program);
    options.argv0 = c.name;
    options.cwd = elsewhere;
    options.args = c.args;
    std::filesystem::remove(dir + "/japanese.txt");
    std::filesystem::remove(dir + "/japaneselarge.txt");
    RunResult run = run_program(options);
    EXPECT_EQ(run.exit_code, c.missing_status) << c.name;
    EXPECT_EQ(run.err, c.missing_err) << c.name;
    write_test_language_files(dir);
    run = run_program(options);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
  }
}

TEST(TextcheckCommandLine, FilesThatCannotBeRead) {
  std::string dir = make_scratch_dir();
  RunResult run = check(dir, {"s.txt"});  // no language files beside the program
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "textcheck: " + system_form(dir) + kPathSeparator + "japanese.txt: No such file or directory\n");
  write_test_language_files(dir);
  std::filesystem::create_directory(dir + "/folder");
  write_file(dir + "/good.txt", kBom + "0000\tA\r\n");
  run = check(dir, {"missing.txt", "folder", "good.txt"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "textcheck: missing.txt: No such file or directory\n"
                     "textcheck: folder: Is a directory\n");
  EXPECT_EQ(run.out, "good.txt: 1 entries, 6 bytes packed, 6 bytes condensed, 0 errors, 0 warnings\n");
  run = check(dir, {"--original", "missing.bin", "good.txt"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "textcheck: missing.bin: No such file or directory\n");
#ifdef __linux__
  // A script whose reading fails (the program's own memory, where nothing is
  // mapped at its start) is told with the system's reason, as one that
  // does not open, and the others are checked.
  run = check(dir, {"/proc/self/mem", "good.txt"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "textcheck: /proc/self/mem: Input/output error\n");
  EXPECT_EQ(run.out, "good.txt: 1 entries, 6 bytes packed, 6 bytes condensed, 0 errors, 0 warnings\n");
#endif
}

TEST(TextcheckCommandLine, LanguageFilesAndRelativeNames) {
  // The default language files lie beside the program; -L and the scripts
  // are taken from the current directory.
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  std::filesystem::create_directory(dir + "/project");
  write_file(dir + "/project/s.txt", kBom + "0000\t" + kA + "\r\n");
  write_file(dir + "/project/font.txt", language_file({kSword}));
  write_file(dir + "/project/fontlarge.txt", language_file({kA}));
  RunOptions options = tool_in(dir, TEXTCHECK_PATH);
  options.cwd = dir + "/project";
  options.args = {"s.txt"};
  RunResult run = run_program(options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "s.txt: 1 entries, 7 bytes packed, 7 bytes condensed, 0 errors, 0 warnings\n");
  options.args = {"-Lfont.txt", "s.txt"};
  run = run_program(options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out,
            "s.txt:1:6: error: entry 0000: '" + kA +
                "' (U+3042) is in the large language file \"fontlarge.txt\", not in the base one that this "
                "part of the text uses: write \\l before it\n"
                "s.txt: 1 entries, 5 bytes packed, 5 bytes condensed, 1 errors, 0 warnings\n");
  EXPECT_EQ(list_dir(dir + "/project"), (std::vector<std::string>{"font.txt", "fontlarge.txt", "s.txt"}));
}

TEST(TextcheckCommandLine, ExitStatusAndBudget) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  write_file(dir + "/a.txt", kBom + "0000\tHello\r\n");
  write_file(dir + "/b.txt", kBom + "0000\tA\\q\r\n");
  EXPECT_EQ(check(dir, {"a.txt"}).exit_code, 0);
  EXPECT_EQ(check(dir, {"a.txt", "b.txt"}).exit_code, 1);
  EXPECT_EQ(check(dir, {"--budget", "10", "a.txt"}).exit_code, 0);
  RunResult run = check(dir, {"--budget=9", "-q", "a.txt"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "a.txt: error: 10 bytes packed, 1 over the budget of 9\n"
                     "a.txt: 1 entries, 10 bytes packed, 10 bytes condensed, 1 errors, 0 warnings\n");
  // Warnings alone leave the status 0.
  write_file(dir + "/c.txt", "0000\tA\r\n");
  EXPECT_EQ(check(dir, {"c.txt"}).exit_code, 0);
}

// The report is written as the check goes: a script with two errors on each
// of 150,000 lines is checked in an address space that holding them all
// would pass several times over.
TEST(TextcheckCommandLine, TheReportIsWrittenAsItIsFound) {
#if defined(_WIN32) || defined(WRENFALL_SANITIZED)
  GTEST_SKIP() << "needs an address-space limit and standard output to a file";
#endif
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  constexpr int kLines = 150000;
  std::string script = kBom;
  // An unknown escape on each line, entry 0 again on each but the first, and
  // so entry 0 not first.
  for (int i = 0; i < kLines; i++) script += "0000\tA\\q\r\n";
  write_file(dir + "/s.txt", script);
  RunOptions options = tool_in(dir, TEXTCHECK_PATH);
  options.args = {"s.txt"};
  options.stdout_path = dir + "/report.txt";
  options.address_space_limit = 48L << 20;
  RunResult run = run_program(options);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const std::string report = read_file(dir + "/report.txt");
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2 * kLines + 1);
  EXPECT_EQ(summary_of(report, "s.txt").errors, 2u * kLines);
}

// Generated scripts with every kind of fault: the packed size is textpack's,
// the condensed size is shrinkwell's, and every line on which textpack
// reports a problem carries an error.
TEST(TextcheckAgainstTheTools, SizesAndProblemsOnGeneratedScripts) {
  std::mt19937 random(20261222);
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  for (int round = 0; round < 40; round++) {
    const GeneratedScript generated = generate_script(random, 45);
    const bool numbered = generated.numbered;
    const std::vector<std::string>& lines = generated.lines;
    const std::string& script = generated.script;
    std::vector<std::string> options = {"-q"};
    if (!numbered) options.push_back("-n");

    write_file(dir + "/s.txt", script);
    std::vector<std::string> check_args = numbered ? std::vector<std::string>{} : std::vector<std::string>{"-n"};
    check_args.push_back("s.txt");
    RunResult checked = check(dir, check_args);
    Summary summary = summary_of(checked.out, "s.txt");
    ASSERT_TRUE(summary.found) << checked.out;
    std::filesystem::remove(dir + "/s.bin");
    std::filesystem::remove(dir + "/s_slim.bin");
    std::vector<std::string> pack_args = options;
    pack_args.push_back("s.txt");
    run_tool(dir, TEXTPACK_PATH, pack_args);
    std::string packed = read_file(dir + "/s.bin");
    EXPECT_EQ(summary.packed, packed.size()) << script;
    run_tool(dir, SHRINKWELL_PATH, {"s.bin"});
    // shrinkwell leaves an empty file where it ends early: no condensed file either.
    std::string slim = read_file(dir + "/s_slim.bin");
    uint64_t condensed = slim.empty() ? packed.size() : slim.size();
    EXPECT_EQ(summary.condensed, condensed) << script;

    // textpack line by line: where it reports anything, textcheck has an error.
    std::set<uint64_t> errors = error_lines(checked.out, "s.txt");
    for (size_t i = 0; i < lines.size(); i++) {
      std::string alone = kBom + (numbered ? "" : std::string(20, 'w') + "\n") + lines[i];
      write_file(dir + "/one.txt", alone);
      pack_args = options;
      pack_args.push_back("one.txt");
      RunResult one = run_tool(dir, TEXTPACK_PATH, pack_args);
      if (!one.err.empty()) {
        EXPECT_TRUE(errors.count(i + 1)) << "line " << i + 1 << " of\n" << script;
      }
    }
  }
}

TEST(TextcheckHostile, DamagedScriptsEndPromptlyWithTheirStatus) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  std::string junk;
  for (int i = 0; i < 200000; i++) junk += static_cast<char>(i % 7 == 0 ? '\xFF' : (i % 5 ? 'a' : '\0'));
  struct Case {
    const char* what;
    std::string script;
    int exit_code;
    std::string summary;
  } cases[] = {
      {"a line of 200,000 bytes with invalid UTF-8 and 0x00 bytes", kBom + junk, 1, ""},
      {"an offset table of 4 GiB", kBom + "0000\tA\r\n3FFFFFFE\tB\r\n", 0,
       "s.txt: 1073741823 entries, 4294967296 bytes packed, 4294967296 bytes condensed, 0 errors, 2 warnings\n"},
      {"an offset table past 4 GiB", kBom + "0000\tA\r\n3FFFFFFE\tBCDE\r\n", 1,
       "s.txt: 1073741823 entries, 4294967299 bytes packed, 4294967299 bytes condensed, 1 errors, 2 warnings\n"},
      {"only a byte order mark", kBom, 0,
       "s.txt: 1 entries, 4 bytes packed, 4 bytes condensed, 0 errors, 0 warnings\n"},
  };
  for (const Case& c : cases) {
    write_file(dir + "/s.txt", c.script);
    RunResult run = check(dir, {"-q", "s.txt"});
    EXPECT_FALSE(run.timed_out) << c.what;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    if (!c.summary.empty()) {
      EXPECT_GE(run.out.size(), c.summary.size()) << c.what;
      EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), c.summary.size())), c.summary)
          << c.what;
    }
    EXPECT_TRUE(summary_of(run.out, "s.txt").found) << c.what;
  }
  EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"japanese.txt", "japaneselarge.txt", "s.txt"}));
}

namespace {

// What a person reads in a script's lines, by the format's rules written out
// plainly: the bytes of each entry, and `clear` false where a line holds
// something whose bytes it does not plainly say (an unknown or cut escape, a
// character that the selected set lacks or that is not of three bytes, a
// control byte inside the text, a line without its number, an entry written
// twice).
struct IntendedBinary {
  bool clear = true;
  std::map<uint64_t, std::vector<std::string>> entries;  // the units of each entry
  uint64_t last_entry = 0;  // the table's slots are those of entries 0 to last_entry
};

bool is_hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

using Units = std::vector<std::string>;  // single bytes and two-byte glyph codes

// The units that the text of a line says, or false.
bool intended_text(const std::string& text, const std::string files[2], Units* units) {
  bool large = false;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      const char letter = i + 1 < text.size() ? static_cast<char>(std::tolower(text[i + 1])) : 0;
      if (letter == 'h') {
        if (i + 6 > text.size() || !std::all_of(text.begin() + i + 2, text.begin() + i + 6, is_hex_digit))
          return false;
        const unsigned value = static_cast<unsigned>(std::stoul(text.substr(i + 2, 4), nullptr, 16));
        const char high = static_cast<char>(value >> 8), low = static_cast<char>(value & 0xFF);
        if (value >= 0x8000) {  // a code: a 0x00 in it ends the string for a reader of plain bytes
          if (low == 0) return false;
          units->push_back(std::string{high, low});
        } else if (high == 0) {  // readers end the entry there: what follows is never read
          units->push_back(std::string(1, '\0'));
        } else {  // two bytes: a second from 0x80 up would begin a code with the byte after it
          if (value & 0x80) return false;
          units->push_back(std::string(1, high));
          units->push_back(std::string(1, low));
        }
        i += 6;
        continue;
      }
      if (letter == '\\' || letter == 'n') units->push_back(letter == 'n' ? "\n" : "\\");
      else if (letter == 'l' || letter == 's' || letter == 'f') large = letter == 'l';
      else return false;
      i += 2;
    } else if (c < 0x20) {
      return false;
    } else if (c < 0x80) {
      units->push_back(std::string(1, static_cast<char>(c)));
      i++;
    } else {
      const auto* key = reinterpret_cast<const unsigned char*>(text.data() + i);
      if (i + 3 > text.size() || (key[0] & 0xF0) != 0xE0 || (key[1] & 0xC0) != 0x80 || (key[2] & 0xC0) != 0x80)
        return false;
      std::optional<uint32_t> n = reference_encode(files[large], key);
      if (!n) return false;
      const unsigned code = (large ? 0xC080u : 0x8080u) | ((*n >> 7) << 8) | (*n & 0x7F);
      units->push_back(std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
      i += 3;
    }
  }
  return true;
}

IntendedBinary intended_binary(const GeneratedScript& g, const std::string files[2]) {
  IntendedBinary b;
  for (size_t i = 0; i < g.lines.size(); i++) {
    std::string text = g.lines[i].substr(0, g.lines[i].find_last_not_of("\r\n") + 1);
    uint64_t entry = i;
    if (g.numbered) {
      const size_t tab = text.find('\t');
      const size_t digits = std::find_if_not(text.begin(), text.end(), is_hex_digit) - text.begin();
      if (tab == std::string::npos || digits != tab || digits == 0 ||
          (entry = std::stoull(text.substr(0, tab), nullptr, 16)) >= 0x3FFFFFFF) {
        b.clear = false;
        continue;
      }
      text.erase(0, tab + 1);
    }
    Units units;
    if (!intended_text(text, files, &units)) b.clear = false;
    const auto zero = std::find(units.begin(), units.end(), std::string(1, '\0'));
    units.erase(zero, units.end());  // every reader ends the entry at a 0x00 byte
    if (!b.entries.emplace(entry, units).second) b.clear = false;
    b.last_entry = std::max(b.last_entry, entry);
  }
  if (!g.numbered) b.last_entry = g.lines.size();  // and the slot past the lines stays empty
  return b;
}

// What a reader of text binaries reads from `from` to the terminator, a
// byte from 0x80 up taking the next one with it. False where the reading
// leaves `bytes`, or where it ends elsewhere than at the first 0x00 byte, at
// which a reader of plain bytes ends it.
bool read_units(const std::string& bytes, size_t from, Units* units) {
  const size_t first_zero = bytes.find('\0', from);
  for (size_t i = from; i < bytes.size();) {
    if (bytes[i] == '\0') return i == first_zero;
    const size_t n = static_cast<unsigned char>(bytes[i]) >= 0x80 ? 2 : 1;
    units->push_back(bytes.substr(i, n));
    i += n;
  }
  return false;
}

uint32_t be32_at(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t k = 0; k < 4; k++) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

// True when the readers of `binary` find the entries that the lines say:
// their count from slot 0, and each one's units.
bool reads_as_intended(const std::string& binary, const IntendedBinary& b) {
  if (binary.size() < 4 || be32_at(binary, 0) / 4 != b.last_entry + 1) return false;
  for (uint64_t e = 0; e <= b.last_entry; e++) {
    if (binary.size() < 4 * e + 4) return false;
    auto said = b.entries.find(e);
    Units got;
    const uint32_t offset = be32_at(binary, 4 * e);
    if (offset != 0 && !read_units(binary, offset, &got)) return false;
    if (got != (said == b.entries.end() ? Units{} : said->second)) return false;
  }
  return true;
}

}  // namespace

// textcheck gives an error exactly where the binary that textpack makes
// differs from what the script's lines say, or where readers of it cannot
// read it back entry for entry.
TEST(TextcheckAgainstTheTools, AnErrorExactlyWhereTheBinaryIsNotWhatTheLinesSay) {
  const char* rounds_setting = std::getenv("WRENFALL_GENERATED_SCRIPTS");
  const int rounds = rounds_setting != nullptr ? std::atoi(rounds_setting) : 300;
  static constexpr unsigned kFaultPercents[] = {0, 2, 5, 40};
  std::mt19937 random(20261225);
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  const std::string files[2] = {read_file(dir + "/japanese.txt"), read_file(dir + "/japaneselarge.txt")};
  for (int round = 0; round < rounds; round++) {
    const GeneratedScript g = generate_script(random, kFaultPercents[round % 4]);
    write_file(dir + "/s.txt", g.script);
    std::filesystem::remove(dir + "/s.bin");
    std::vector<std::string> args = g.numbered ? std::vector<std::string>{} : std::vector<std::string>{"-n"};
    args.push_back("s.txt");
    const Summary summary = summary_of(check(dir, args).out, "s.txt");
    ASSERT_TRUE(summary.found) << g.script;
    args.insert(args.begin(), "-q");
    run_tool(dir, TEXTPACK_PATH, args);
    const IntendedBinary intended = intended_binary(g, files);
    const bool faulty = !intended.clear || !reads_as_intended(read_file(dir + "/s.bin"), intended);
    EXPECT_EQ(summary.errors > 0, faulty) << "round " << round << ":\n" << g.script;
  }
}

// --format=json: the same diagnostics and summary as a SARIF 2.1.0 log, a
// run for each script; a script that cannot be opened has none.
TEST(TextcheckCommandLine, AReportForMachines) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  write_file(dir + "/s.txt", kBom + "0000\tA\\q\r\n0002\tC\r\n");
  write_file(dir + "/t u.txt", kBom + "0000\tok\r\n");
  RunResult run = check(dir, {"--format=json", "--budget=5", "s.txt", "missing.txt", "t u.txt"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "textcheck: missing.txt: No such file or directory\n");
  const std::string tool = "{\"tool\":{\"driver\":{\"name\":\"textcheck\",\"version\":\"" + std::string(kToolsVersion) +
                           "\"}},\"columnKind\":\"unicodeCodePoints\",";
  auto where = [](const std::string& uri, const std::string& region) {
    return "\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":\"" + uri + "\",\"index\":0}" +
           region + "}}]";
  };
  EXPECT_EQ(run.out,
            "{\"version\":\"2.1.0\",\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"runs\":[" + tool +
                "\"artifacts\":[{\"location\":{\"uri\":\"s.txt\"}}],\"results\":["
                "{\"level\":\"error\",\"message\":{\"text\":\"unknown escape '\\\\q': textpack writes nothing for it; "
                "write \\\\\\\\ for a backslash\"}," + where("s.txt", ",\"region\":{\"startLine\":1,\"startColumn\":7}") +
                ",\"properties\":{\"entry\":\"0000\"}},"
                "{\"level\":\"warning\",\"message\":{\"text\":\"entry 0001: no line fills it, so it will be empty in the "
                "game; was a line deleted, or joined to the one before?\"}," +
                where("s.txt", ",\"region\":{\"startLine\":2,\"startColumn\":1}") + "},"
                "{\"level\":\"error\",\"message\":{\"text\":\"16 bytes packed, 11 over the budget of 5\"}," +
                where("s.txt", "") + "}],"
                "\"invocations\":[{\"executionSuccessful\":true}],\"properties\":{\"script\":\"s.txt\",\"fileKind\":\"script\","
                "\"byteOrderMark\":true,\"packs\":true,\"entries\":3,"
                "\"packedBytes\":16,\"condensedBytes\":16,\"errors\":2,\"warnings\":1,\"budget\":{\"bytes\":5,\"of\":"
                "\"packed\",\"checked\":true,\"usedBytes\":16,\"over\":true}}}," +
                tool + "\"artifacts\":[{\"location\":{\"uri\":\"t%20u.txt\"}}],\"results\":["
                "{\"level\":\"error\",\"message\":{\"text\":\"7 bytes packed, 2 over the budget of 5\"}," +
                where("t%20u.txt", "") + "}],"
                "\"invocations\":[{\"executionSuccessful\":true}],\"properties\":{\"script\":\"t u.txt\",\"fileKind\":\"script\","
                "\"byteOrderMark\":true,\"packs\":true,\"entries\":1,"
                "\"packedBytes\":7,\"condensedBytes\":7,\"errors\":1,\"warnings\":0,\"budget\":{\"bytes\":5,\"of\":"
                "\"packed\",\"checked\":true,\"usedBytes\":7,\"over\":true}}}]}\n");
  // A file that is no script: one error at its start, and its kind.
  write_file(dir + "/game.bin", text_binary({"Hello", "World"}));
  run = check(dir, {"--format=json", "game.bin"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("\"results\":[{\"level\":\"error\",\"message\":{\"text\":\"this looks like a game text "
                         "file (a text binary), not a script: give it to textdump, which makes a script of it\"}," +
                         where("game.bin", ",\"region\":{\"startLine\":1,\"startColumn\":1}") + "}],"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"fileKind\":\"text-binary\",\"byteOrderMark\":false,\"packs\":false,\"entries\":0,"), std::string::npos);
  // Scripts that textpack makes no file of: saved as UTF-16, or with a line
  // number that no offset table can hold.
  write_file(dir + "/wide.txt", std::string("\xFF\xFE" "0\0\t\0A\0\r\0\n\0", 12));
  write_file(dir + "/far.txt", kBom + "FFFFFFFF\tA\r\n");
  for (const char* name : {"wide.txt", "far.txt"}) {
    run = check(dir, {"--format=json", name});
    EXPECT_NE(run.out.find("\"fileKind\":\"script\",\"byteOrderMark\":"), std::string::npos) << name;
    EXPECT_NE(run.out.find(",\"packs\":false,"), std::string::npos) << name << run.out;
  }
  run = check(dir, {"--format=xml", "s.txt"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "textcheck: option '--format' takes text or json\nTry 'textcheck --help' for more information.\n");
}

// A file that is no script is told in one error at its start, as textpack
// refuses it, and nothing else is said of it.
TEST(TextcheckReport, AFileOfAnotherKindIsOneError) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  const struct {
    const char* what;
    std::string bytes, told;
  } cases[] = {
      {"an empty file", "", "the file is empty: a script holds a line for each entry"},
      {"a PO file", "#, fuzzy\nmsgid \"\"\nmsgstr \"\"\n",
       "this is a PO file, not a script: give it to textpo apply, with the script it was made from"},
      {"a picture", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x02\0\0\0\x02\0\x08\x06\0\0\0", 29),
       "this file holds no text (is it a picture, an archive or a program?): a script is a text file, saved as "
       "\"UTF-8 with BOM\""},
  };
  for (const auto& c : cases) {
    write_file(dir + "/in.txt", c.bytes);
    RunResult run = check(dir, {"in.txt"});
    EXPECT_EQ(run.exit_code, 1) << c.what;
    EXPECT_EQ(run.out, "in.txt:1:1: error: " + c.told +
                           "\nin.txt: 0 entries, 0 bytes packed, 0 bytes condensed, 1 errors, 0 warnings\n")
        << c.what;
  }
}
