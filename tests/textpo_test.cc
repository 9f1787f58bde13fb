// textpo, run as a program, with gettext's own tools as the reference: what
// textpo writes passes msgfmt, what msgcat, msgen and msgmerge write reads
// back, and the round trips give the script's entries exactly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <utility>

#include "diagnostic.h"
#include "po_messages.h"
#include "tools.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const std::string kA = "\xE3\x81\x82";
const std::string kI = "\xE3\x81\x84";
const std::string kSword = "\xE5\x89\xA3";
const std::string kShield = "\xE7\x9B\xBE";

// The full path of a program found on PATH, or an empty string.
std::string on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

RunResult gettext_tool(const std::string& dir, const std::string& program,
                       const std::vector<std::string>& args) {
  RunOptions options;
  options.program = on_path(program);
  EXPECT_FALSE(options.program.empty()) << program << " is not installed (make test installs gettext)";
  options.cwd = dir;
  options.args = args;
  return run_program(options);
}

RunResult textpo(const std::string& dir, const std::vector<std::string>& args) {
  RunOptions options = tool_in(dir, TEXTPO_PATH);
  options.args = args;
  options.env = {"SOURCE_DATE_EPOCH=1766390400"};
  return run_program(options);
}

std::string packed(const std::string& dir, const std::string& script) {
  write_file(dir + "/pack.txt", script);
  std::filesystem::remove(dir + "/pack.bin");
  run_tool(dir, TEXTPACK_PATH, {"-q", "pack.txt"});
  return read_file(dir + "/pack.bin");
}

// A script in textdump's form with every escape, glyphs of both sets, empty
// entries, repeated texts and a few lines of exactly 65,535 bytes.
std::string generated_script(std::mt19937* random) {
  const std::vector<std::string> pieces = {"Hello", " ", "lo", "\\\\", "\\n", "\\l" + kSword,
                                           "\\l" + kShield + "\\s", "\\f", "\\h8A81", kA, kI,
                                           "\"quoted\"", "%s", "#", "\\n\\n"};
  auto below = [&](size_t n) { return static_cast<size_t>((*random)() % n); };
  std::string script = kBom;
  std::vector<std::string> texts;
  size_t count = 1 + below(25);
  for (size_t i = 0; i < count; i++) {
    std::string text;
    size_t kind = below(10);
    if (kind == 0) {
      // empty
    } else if (kind == 1 && !texts.empty()) {
      text = texts[below(texts.size())];  // a repeated text
    } else if (kind == 2) {
      text = std::string(65535 - 7, 'w');  // "%04X\t", the text and CR LF: 65,535 bytes
    } else {
      for (size_t k = 1 + below(6); k > 0; k--) text += pieces[below(pieces.size())];
    }
    texts.push_back(text);
    char field[16];
    std::snprintf(field, sizeof field, "%04zX\t", i);
    script += field + text + "\r\n";
  }
  return script;
}

// A PO file's messages but the header as textpo's own reader reads them,
// one line each in the form of po_libraries.py's "read".
std::string messages_textpo_reads(const std::string& path, std::vector<PoMessage>* messages) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  if (file == nullptr) return "";
  PoError error;
  std::vector<PoMessage> all;
  EXPECT_TRUE(read_po(file, &all, &error)) << path << ":" << error.line << ": " << error.message;
  std::fclose(file);
  auto hexed = [](const std::string& text) {
    std::string out;
    for (unsigned char c : text) out += format("%02x", c);
    return out.empty() ? std::string("=") : out;
  };
  std::string lines;
  for (PoMessage& m : all) {
    if (!m.has_context && m.id.empty()) continue;  // the header
    lines += (m.has_context ? hexed(m.context) : "-") + " " + hexed(m.id) + " " + hexed(m.translation) + " " +
             (m.fuzzy ? "fuzzy" : "-") + "\n";
    messages->push_back(std::move(m));
  }
  return lines;
}

// How often `word` stands in `text`.
size_t count_of(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
  return n;
}

// The first line where two texts differ, each cut to 160 characters, or an
// empty string when they are equal.
std::string first_difference(const std::string& a, const std::string& b) {
  for (size_t at = 0;;) {
    const size_t end_a = std::min(a.find('\n', at), a.size()), end_b = std::min(b.find('\n', at), b.size());
    const std::string line_a = a.substr(at, end_a - at), line_b = b.substr(at, end_b - at);
    if (line_a != line_b) return line_a.substr(0, 160) + "\n  against\n" + line_b.substr(0, 160);
    if (end_a >= a.size() && end_b >= b.size()) return "";
    at = end_a + 1;
  }
}

// The translation that po_libraries.py's "fill" writes: the case of each
// ASCII letter turned.
std::string turned(std::string text) {
  for (char& c : text)
    if (std::isalpha(static_cast<unsigned char>(c)))
      c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
  return text;
}

// The PO libraries that platforms and editors read PO files with: three
// of Python's (po_libraries.py) and two of JavaScript's (po_libraries.mjs,
// from npm).
const char* const kPoLibraries[] = {"polib", "babel", "translate-toolkit", "gettext-parser", "pofile"};

bool is_javascript(const std::string& library) { return library == "gettext-parser" || library == "pofile"; }

// The folder of the JavaScript libraries, installed on the first call.
const std::string& javascript_libraries() {
  static const std::string modules = [] {
    RunOptions options;
    options.program = "/bin/bash";
    options.args = {PO_LIBRARIES_NODE_MODULES, PO_LIBRARIES_BUILD};
    options.timeout_seconds = 600;
    RunResult installed = run_program(options);
    EXPECT_EQ(installed.exit_code, 0) << "npm could not install the PO libraries:\n" << installed.err;
    std::string folder = installed.out;
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
    return folder;
  }();
  return modules;
}

// Runs COMMAND LIBRARY FILES... of po_libraries.py or po_libraries.mjs.
RunResult po_library(const std::string& dir, const std::string& command, const std::string& library,
                     const std::vector<std::string>& files) {
  RunOptions options;
  options.cwd = dir;
  if (is_javascript(library)) {
    options.program = on_path("node");
    EXPECT_FALSE(options.program.empty()) << "node is not installed (make test installs Node.js)";
    options.args = {PO_LIBRARIES_NODE_SCRIPT, javascript_libraries(), command, library};
  } else {
    options.program = "/usr/bin/python3";
    options.args = {PO_LIBRARIES_SCRIPT, command, library};
  }
  options.args.insert(options.args.end(), files.begin(), files.end());
  return run_program(options);
}

}  // namespace

TEST(TextpoCommandLine, UsageFilesAndExitStatus) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  write_file(dir + "/s.txt", kBom + "0000\tHello\r\n");
  write_file(dir + "/t.txt", kBom + "0000\tHallo\r\n");
  EXPECT_EQ(textpo(dir, {"--help"}).exit_code, 0);
  EXPECT_EQ(textpo(dir, {"--version"}).out, std::string("textpo ") + kToolsVersion + "\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, "textpo: no command: extract or apply\n"},
      {{"convert", "s.txt"}, "textpo: unknown command 'convert'\n"},
      {{"extract"}, "textpo: extract takes one SCRIPT\n"},
      {{"apply", "s.txt"}, "textpo: apply takes a PO file and a SCRIPT\n"},
      {{"apply", "--untranslated=drop", "a.po", "s.txt"},
       "textpo: option '--untranslated' takes 'empty' or 'keep'\n"},
      {{"extract", "-o", "s.txt", "s.txt"}, "textpo: -o names an input file: s.txt\n"},
      {{"extract", "--translation=t.txt", "-o", "t.txt", "s.txt"}, "textpo: -o names an input file: t.txt\n"},
  };
  for (const Case& c : cases) {
    RunResult run = textpo(dir, c.args);
    EXPECT_EQ(run.exit_code, 2) << c.err;
    EXPECT_EQ(run.err, c.err + "Try 'textpo --help' for more information.\n");
  }
  std::filesystem::create_directory(dir + "/folder");
  RunResult run = textpo(dir, {"extract", "missing.txt"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "textpo: missing.txt: No such file or directory\n");
  run = textpo(dir, {"apply", "folder", "s.txt"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "textpo: folder: Is a directory\n");
  // A syntax error: status 1, and no output file at all.
  write_file(dir + "/bad.po", "msgid \"a\"\nmsgstr \"b\n");
  run = textpo(dir, {"apply", "-o", "out.txt", "bad.po", "s.txt"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "bad.po:2: error: the string does not end on its line\n");
  // So is a text that a PO file cannot hold.
  write_file(dir + "/bad.txt", kBom + "0000\tA\xFF\r\n");
  run = textpo(dir, {"extract", "-o", "out.pot", "bad.txt"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "bad.txt:1: error: entry 0000: the text is not UTF-8, which a PO file cannot hold\n");
  std::filesystem::remove(dir + "/bad.txt");
  EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"bad.po", "folder", "japanese.txt",
                                                     "japaneselarge.txt", "s.txt", "t.txt"}));
  // -o writes the whole file, through a temporary file that does not stay.
  run = textpo(dir, {"extract", "--output=s.pot", "s.txt"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(read_file(dir + "/s.pot").find("msgid \"Hello\""), std::string::npos);
  EXPECT_EQ(list_dir(dir).size(), 7u);
  // An -o that cannot be written to its end leaves the old file whole, and
  // says why in the system's words: the file size limit, or on Windows the
  // full disk that the test build makes of it.
  write_file(dir + "/out.txt", "old");
  RunOptions options = tool_in(dir, TEXTPO_PATH);
  options.args = {"apply", "-o", "out.txt", "s.pot", "s.txt"};
  options.file_size_limit = 0;
  run = run_program(options);
  EXPECT_EQ(run.exit_code, 2);
#ifdef _WIN32
  EXPECT_EQ(run.err, "textpo: out.txt: No space left on device\n");
#else
  EXPECT_EQ(run.err, "textpo: out.txt: File too large\n");
#endif
  EXPECT_EQ(read_file(dir + "/out.txt"), "old");
  EXPECT_EQ(list_dir(dir).size(), 8u);
  // A folder given as -o is told as a folder, and stays one.
  run = textpo(dir, {"extract", "-o", "folder", "s.txt"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "textpo: folder: Is a directory\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/folder"));
  EXPECT_EQ(list_dir(dir).size(), 8u);
  // A read-only file given as -o is replaced (its folder allows it) by a
  // read-only one, on every system.
  namespace fs = std::filesystem;
  write_file(dir + "/ro.pot", "old");
  fs::permissions(dir + "/ro.pot", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  run = textpo(dir, {"extract", "-o", "ro.pot", "s.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(dir + "/ro.pot"), read_file(dir + "/s.pot"));
  EXPECT_EQ(fs::status(dir + "/ro.pot").permissions() & fs::perms::owner_write, fs::perms::none);
  fs::permissions(dir + "/ro.pot", fs::perms::owner_write, fs::perm_options::add);
  fs::remove(dir + "/ro.pot");
  EXPECT_EQ(list_dir(dir).size(), 8u);
#ifdef _WIN32
  // A file that another program holds open is said to be in use, and is
  // left as it was.
  HANDLE held = CreateFileW(std::filesystem::path(dir + "/out.txt").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  run = textpo(dir, {"apply", "-o", "out.txt", "s.pot", "s.txt"});
  CloseHandle(held);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "textpo: out.txt: the file is in use by another program\n");
  EXPECT_EQ(read_file(dir + "/out.txt"), "old");
  EXPECT_EQ(list_dir(dir).size(), 8u);
#endif
}

// "-" names standard input (and, for -o, standard output); without the
// language files the catalogue still comes, without the entries' sizes.
TEST(TextpoCommandLine, StandardStreamsAndNoLanguageFiles) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  const std::string script = kBom + "0000\tHello\r\n0001\t\\s\r\n";
  write_file(dir + "/s.txt", script);
  RunResult from_file = textpo(dir, {"extract", "-o", "s.pot", "s.txt"});
  ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
  EXPECT_NE(read_file(dir + "/s.pot").find("#. 1 byte\n"), std::string::npos);  // "\s" takes only the terminator
  RunOptions options = tool_in(dir, TEXTPO_PATH);
  options.env = {"SOURCE_DATE_EPOCH=1766390400"};
  options.args = {"extract", "-o", "-", "-"};
  options.input = script;
  RunResult from_stdin = run_program(options);
  EXPECT_EQ(from_stdin.exit_code, 0) << from_stdin.err;
  // The same catalogue, its script named "-".
  const std::string named = read_file(dir + "/s.pot");
  std::string expected;
  for (size_t at = 0, found; at < named.size(); at = found + 5) {
    found = std::min(named.find("s.txt", at), named.size());
    expected.append(named, at, found - at);
    if (found < named.size()) expected += "-";
  }
  EXPECT_EQ(from_stdin.out, expected);
  options.args = {"apply", "-", "s.txt"};
  options.input = "msgctxt \"0000\"\nmsgid \"Hello\"\nmsgstr \"Hallo\"\n";
  RunResult applied = run_program(options);
  EXPECT_EQ(applied.exit_code, 0) << applied.err;
  EXPECT_EQ(applied.out, kBom + "0000\tHallo\r\n0001\t\\s\r\n");
  options.args = {"apply", "-", "-"};
  EXPECT_EQ(run_program(options).exit_code, 2);

  // A translated script's entry that the script lacks is told.
  write_file(dir + "/t.txt", kBom + "0000\tHallo\r\n0007\tMehr\r\n");
  RunResult translated = textpo(dir, {"extract", "--translation=t.txt", "s.txt"});
  EXPECT_EQ(translated.exit_code, 0);
  EXPECT_EQ(translated.err, "t.txt:2: warning: entry 0007 is not in the script: its translation is left out\n");

  std::filesystem::remove(dir + "/japanese.txt");
  RunResult bare = textpo(dir, {"extract", "s.txt"});
  EXPECT_EQ(bare.exit_code, 0);
  EXPECT_EQ(bare.err, "textpo: warning: " + system_form(dir) + kPathSeparator +
                          "japanese.txt: No such file or directory: the catalogue is written without the entries' sizes\n");
  EXPECT_EQ(bare.out.find("#. "), std::string::npos);
  EXPECT_NE(bare.out.find("#: s.txt:1\nmsgctxt \"0000\"\nmsgid \"Hello\"\n"), std::string::npos) << bare.out;
  EXPECT_EQ(textpo(dir, {"extract", "-Lnone.txt", "s.txt"}).exit_code, 2);  // a named one must open
}

// SOURCE_DATE_EPOCH gives the template's creation date, the epoch itself
// included.
TEST(TextpoCommandLine, SourceDateEpochGivesTheCreationDate) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  write_file(dir + "/s.txt", kBom + "0000\tHello\r\n");
  const std::pair<std::string, std::string> cases[] = {{"0", "1970-01-01 00:00"}, {"1766390400", "2025-12-22 08:00"}};
  for (const auto& [epoch, date] : cases) {
    RunOptions options = tool_in(dir, TEXTPO_PATH);
    options.args = {"extract", "s.txt"};
    options.env = {"SOURCE_DATE_EPOCH=" + epoch};
    RunResult run = run_program(options);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("\"POT-Creation-Date: " + date + "+0000\\n\"\n"), std::string::npos) << epoch << "\n" << run.out;
  }
}

// No message holds the bytes of a line's end, which a last escape or
// character reads on into for textpack; extract says so, and apply reads the
// line the same way, so that its msgid matches. A DEL byte goes into the
// catalogue as it is, as gettext writes it.
TEST(TextpoCommandLine, LineEndsAndDelInMessages) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  const std::string script = kBom + "0000\tend \\\r\n0001\tok\r\n0002\tend \xF0\x9F\x98\x80\r\n0003\tdel\x7F\r\n";
  write_file(dir + "/s.txt", script);
  RunResult extracted = textpo(dir, {"extract", "-o", "s.pot", "s.txt"});
  EXPECT_EQ(extracted.exit_code, 0);
  const std::string warning = ": the text ends in an escape or a character that textpack reads on into the line's "
                              "end (textcheck tells more); the message leaves the line's end out\n";
  EXPECT_EQ(extracted.err, "s.txt:1: warning: entry 0000" + warning);  // a four-byte character is whole
  const std::string pot = read_file(dir + "/s.pot");
  EXPECT_NE(pot.find("msgid \"end \\\\\"\n"), std::string::npos) << pot;
  EXPECT_NE(pot.find("msgid \"end \xF0\x9F\x98\x80\"\n"), std::string::npos) << pot;
  EXPECT_NE(pot.find("msgid \"del\x7F\"\n"), std::string::npos) << pot;
  // The script as its own translation: no message is fuzzy, and each applies.
  ASSERT_EQ(textpo(dir, {"extract", "--translation=s.txt", "-o", "t.po", "s.txt"}).exit_code, 0);
  EXPECT_EQ(read_file(dir + "/t.po").find("fuzzy"), std::string::npos) << read_file(dir + "/t.po");
  RunResult applied = textpo(dir, {"apply", "-o", "applied.txt", "t.po", "s.txt"});
  EXPECT_EQ(applied.exit_code, 0);
  EXPECT_EQ(applied.err, "t.po: 4 translations applied.\n");
  EXPECT_EQ(read_file(dir + "/applied.txt"), script);
}

// apply --wrap breaks the translations as textwrap breaks the texts of a
// script, and tells what does not fit at the message's line.
TEST(TextpoCommandLine, ApplyWrapsTheTranslationsAsTextwrapDoes) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  write_file(dir + "/s.txt", kBom + "0000\tHello\r\n0001\tGoodbye\r\n0002\tYes\r\n");
  std::string po;
  const char* translations[] = {"Willkommen in Wrenfall, Reisender", "Auf Wiedersehen\\nund gute Reise",
                                "Donaudampfschifffahrt"};
  const char* texts[] = {"Hello", "Goodbye", "Yes"};
  for (int e = 0; e < 3; e++)
    po += "msgctxt \"000" + std::to_string(e) + "\"\nmsgid \"" + texts[e] + "\"\nmsgstr \"" + translations[e] + "\"\n\n";
  write_file(dir + "/de.po", po);
  RunResult wrapped = textpo(dir, {"apply", "--wrap=12", "--lines=2", "-o", "wrapped.txt", "de.po", "s.txt"});
  EXPECT_EQ(wrapped.exit_code, 0) << wrapped.err;
  EXPECT_EQ(wrapped.err,
            "de.po:3: warning: entry 0000: 3 displayed lines after wrapping, over the 2 of --lines\n"
            "de.po:7: warning: entry 0001: 4 displayed lines after wrapping, over the 2 of --lines\n"
            "de.po:11: warning: entry 0002: a word longer than the 12 columns of a line: left whole\n"
            "de.po: 3 translations applied.\n");
  ASSERT_EQ(textpo(dir, {"apply", "-o", "long.txt", "de.po", "s.txt"}).exit_code, 0);
  RunResult textwrapped = run_tool(dir, TEXTWRAP_PATH, {"-w", "12", "-l", "2", "long.txt"});
  EXPECT_EQ(textwrapped.exit_code, 1);
  EXPECT_EQ(read_file(dir + "/wrapped.txt"), textwrapped.out);
  EXPECT_EQ(textwrapped.out, kBom + "0000\tWillkommen\\nin Wrenfall,\\nReisender\r\n"
                             "0001\tAuf\\nWiedersehen\\nund gute\\nReise\r\n0002\tDonaudampfschifffahrt\r\n");
  EXPECT_EQ(textpo(dir, {"apply", "--lines=2", "de.po", "s.txt"}).err,
            "textpo: --lines needs --wrap\nTry 'textpo --help' for more information.\n");
}

TEST(TextpoHostile, DamagedCatalogues) {
  std::string dir = make_scratch_dir();
  write_file(dir + "/s.txt", kBom + "0000\tHello\r\n");
  struct Case {
    std::string po, err;
  } cases[] = {
      {"msgctxt \"0000\"\nmsgid \"Hello\nmsgstr \"\"\n", "t.po:2: error: the string does not end on its line\n"},
      {"msgctxt \"0000\"\nmsgid \"Hello\"\nmsgtxt \"x\"\n", "t.po:3: error: unknown keyword 'msgtxt'\n"},
      {std::string("msgid \"a\0\"\nmsgstr \"\"\n", 21), "t.po:1: error: a NUL byte\n"},
      {"msgid \"\xFF\"\nmsgstr \"\"\n",
       "t.po:1: error: invalid UTF-8: the file is not in UTF-8; convert it first, with msgconv -t UTF-8\n"},
      {"msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\nmsgid \"\xE9\"\nmsgstr \"\"\n",
       "t.po: error: the catalogue is in ISO-8859-1, and textpo reads UTF-8 only: convert it first, with "
       "msgconv -t UTF-8 t.po -o NEW.po\n"},
  };
  for (const Case& c : cases) {
    write_file(dir + "/t.po", c.po);
    RunResult run = textpo(dir, {"apply", "t.po", "s.txt"});
    EXPECT_EQ(run.exit_code, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  // A 10 MB translation is read whole, but would make a line that textpack
  // cuts: refused. One that just fits is written.
  std::string big(10 << 20, 'x');
  write_file(dir + "/t.po", "msgctxt \"0000\"\nmsgid \"Hello\"\nmsgstr \"" + big + "\"\n");
  RunResult run = textpo(dir, {"apply", "-o", "out.txt", "t.po", "s.txt"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "t.po:3: error: entry 0000: the translation makes a script line of 10485767 bytes, and "
                     "textpack cuts lines after 65,535: nothing is written\n");
  EXPECT_FALSE(file_exists(dir + "/out.txt"));
  const std::string fits(65535 - 7, 'x');  // with "0000\t" and CR LF, 65,535 bytes
  write_file(dir + "/t.po", "msgctxt \"0000\"\nmsgid \"Hello\"\nmsgstr \"" + fits + "\"\n");
  run = textpo(dir, {"apply", "-o", "out.txt", "t.po", "s.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(dir + "/out.txt"), kBom + "0000\t" + fits + "\r\n");
}

// A line without text (an editor's blank last line, a line number and the
// line end) is the empty entry that textpack reads: entry 0000 where no
// number stands, replacing the one before, in the script, in the
// translated script and in apply alike; never a crash.
TEST(TextpoHostile, LinesWithoutTextAreEmptyEntries) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  write_file(dir + "/s.txt", kBom + "0000\tHello\r\n0001\tWorld\r\n");
  // The translated script of nothing but an empty line.
  write_file(dir + "/t.txt", "\n");
  RunResult run = textpo(dir, {"extract", "--translation=t.txt", "-o", "t.po", "s.txt"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(read_file(dir + "/t.po").find("msgctxt \"0000\"\nmsgid \"Hello\"\nmsgstr \"\"\n"), std::string::npos);
  write_file(dir + "/de.po", "msgctxt \"0000\"\nmsgid \"Hello\"\nmsgstr \"Hallo\"\n\n"
                             "msgctxt \"0001\"\nmsgid \"World\"\nmsgstr \"Welt\"\n");
  const struct {
    std::string line;
    bool has_number;
  } blanks[] = {{"\n", false}, {"\r\n", false}, {"0000\r\n", true}, {"0000\n", true}, {"0000", true}};
  for (const auto& [blank, has_number] : blanks) {
    const std::string also = std::string("entry 0000 is also on line 3") +
                             (has_number ? "" : " (which has no line number, and textpack reads 0 for it)");
    write_file(dir + "/t.txt", kBom + "0000\tHallo\r\n0001\tWelt\r\n" + blank);
    run = textpo(dir, {"extract", "--translation=t.txt", "-o", "t.po", "s.txt"});
    EXPECT_EQ(run.exit_code, 0) << blank;
    EXPECT_EQ(run.err, "t.txt:1: warning: " + also + ", which replaces this one: this translation is left out\n");
    const std::string po = read_file(dir + "/t.po");
    EXPECT_NE(po.find("msgctxt \"0000\"\nmsgid \"Hello\"\nmsgstr \"\"\n"), std::string::npos) << po;
    EXPECT_NE(po.find("msgctxt \"0001\"\nmsgid \"World\"\nmsgstr \"Welt\"\n"), std::string::npos) << po;
    // The script itself: entry 0000 is the empty line's, which has no
    // message; apply leaves the earlier line as it was.
    write_file(dir + "/blank.txt", kBom + "0000\tHello\r\n0001\tWorld\r\n" + blank);
    run = textpo(dir, {"extract", "-o", "blank.pot", "blank.txt"});
    EXPECT_EQ(run.exit_code, 0) << blank;
    EXPECT_EQ(run.err, "blank.txt:1: warning: " + also + ", which replaces this one\n");
    EXPECT_EQ(read_file(dir + "/blank.pot").find("msgctxt \"0000\""), std::string::npos);
    run = textpo(dir, {"apply", "-o", "out.txt", "de.po", "blank.txt"});
    EXPECT_EQ(run.exit_code, 0) << blank;
    EXPECT_EQ(run.err, "blank.txt:1: warning: " + also +
                           ", whose text the game gets: the message is matched with that line, and this one is "
                           "left as it was\n"
                           "de.po:2: warning: entry 0000: the message's msgid is not the script's text (the PO was "
                           "made from another version: run msgmerge); the entry keeps its text\n"
                           "de.po: 1 translation applied.\n");
    EXPECT_EQ(read_file(dir + "/out.txt"), kBom + "0000\tHello\r\n0001\tWelt\r\n0000\t\r\n");
  }
}

// A line that textpack cuts after 65,535 bytes: its start is one message
// for the entry that its line number names, and its rest a line of its
// own, as textpack reads it; extract and apply say so once, at that line,
// and apply finds the message that extract made.
TEST(TextpoHostile, ALineLongerThanAScriptLineMayBe) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  const std::string start = "0001\t" + std::string(65535 - 5, 'y');  // textpack's line: 65,535 bytes
  const std::string rest = std::string(4465, 'y');
  write_file(dir + "/s.txt", kBom + "0000\tHello\r\n" + start + rest + "\r\n0002\tBye\r\n");
  const std::string cut = "s.txt:2: warning: entry 0001: the line is longer than 65,535 bytes, the most that a "
                          "script line holds: textpack ends the text there and reads the rest as a line of its "
                          "own, which fills entry 0000\n";
  const std::string also = "s.txt:1: warning: entry 0000 is also on line 2 (in its rest past 65,535 bytes, "
                           "which textpack reads as a line of its own)";
  RunResult run = textpo(dir, {"extract", "-o", "s.pot", "s.txt"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, also + ", which replaces this one\n" + cut);
  std::vector<PoMessage> messages;
  messages_textpo_reads(dir + "/s.pot", &messages);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].context, "0001");
  EXPECT_EQ(messages[0].id, start.substr(5));
  EXPECT_EQ(messages[1].context, "0002");
  // Translated, the line is whole, and its rest stays a line of its own.
  std::string po;
  for (const PoMessage& m : messages) {
    append_po_string(&po, "msgctxt", m.context);
    append_po_string(&po, "msgid", m.id);
    append_po_string(&po, "msgstr", m.context == "0001" ? "Lang" : "Tschuess");
  }
  write_file(dir + "/de.po", po);
  run = textpo(dir, {"apply", "-o", "out.txt", "de.po", "s.txt"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, cut + "de.po: 2 translations applied.\n");  // no message is for entry 0000
  EXPECT_EQ(read_file(dir + "/out.txt"), kBom + "0000\tHello\r\n0001\tLang\r\n" + rest + "\r\n0002\tTschuess\r\n");
  // Untranslated, it goes through as it stands, and textpack reads it as before.
  write_file(dir + "/empty.po", "msgctxt \"0002\"\nmsgid \"Bye\"\nmsgstr \"Tschuess\"\n");
  run = textpo(dir, {"apply", "-o", "out.txt", "empty.po", "s.txt"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, cut + "empty.po: 1 translation applied, 1 entry kept its text.\n");
  EXPECT_EQ(read_file(dir + "/out.txt"), kBom + "0000\tHello\r\n" + start + rest + "\r\n0002\tTschuess\r\n");
  EXPECT_EQ(packed(dir, read_file(dir + "/out.txt")),
            packed(dir, kBom + "0000\tHello\r\n" + start + rest + "\r\n0002\tTschuess\r\n"));
  // A rest that begins with a number that no table holds fills no entry.
  write_file(dir + "/far.txt", kBom + "0000\tHello\r\n" + start + "FFFFFFFF" + rest + "\r\n");
  run = textpo(dir, {"extract", "-o", "far.pot", "far.txt"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "far.txt:2: warning: entry 0001: the line is longer than 65,535 bytes, the most that a "
                     "script line holds: textpack ends the text there and reads the rest as a line of its own\n");
}

// What apply refuses, and what it warns of, as translators' files have them.
TEST(TextpoHostile, CataloguesThatLoseTranslations) {
  std::string dir = make_scratch_dir();
  const std::string script = kBom + "0000\tHello\r\n0001\tWorld\r\n";
  write_file(dir + "/s.txt", script);
  write_file(dir + "/plain.txt", kBom + "Hello\r\nWorld\r\n");  // no line numbers
  const std::string header = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  struct Case {
    const char* what;
    std::string po;
    const char* script;
    int exit_code;
    std::string err;
    std::string written;  // the translated script, where one is written
  } cases[] = {
      {"two messages for one entry", header +
           "msgctxt \"0001\"\nmsgid \"World\"\nmsgstr \"Welt\"\n\n"
           "msgctxt \"0001\"\nmsgid \"World\"\nmsgstr \"\"\n",
       "s.txt", 1, "t.po:9: error: a second message for entry 0001 (the first is at line 5): nothing is written\n", ""},
      {"the flags of an obsolete message are its own", header +
           "#, fuzzy\n#~ msgctxt \"0000\"\n#~ msgid \"Old\"\n#~ msgstr \"Alt\"\n\n"
           "msgctxt \"0001\"\nmsgid \"World\"\nmsgstr \"Welt\"\n",
       "s.txt", 0, "t.po: 1 translation applied, 1 entry kept its text, 1 obsolete message ignored.\n",
       kBom + "0000\tHello\r\n0001\tWelt\r\n"},
      {"an empty file", "", "s.txt", 1, "t.po: error: holds no message\n", ""},
      {"a blank file", "\n  \n\n", "s.txt", 1, "t.po: error: holds no message\n", ""},
      {"only the header", header, "s.txt", 0,
       "t.po: warning: holds only its header: nothing is translated\n"
       "t.po: 0 translations applied, 2 entries kept their text.\n",
       script},
      {"a script without line numbers, without -n",
       header + "msgctxt \"0001\"\nmsgid \"World\"\nmsgstr \"Welt\"\n", "plain.txt", 1,
       "plain.txt: error: the script has no line numbers (no tab among its first 20 bytes): give -n to read "
       "its lines as entries in series\n", ""},
      {"a byte order mark at the start", kBom + header + "msgctxt \"0001\"\nmsgid \"World\"\nmsgstr \"Welt\"\n",
       "s.txt", 0,
       "t.po: note: the byte order mark at its start is skipped\nt.po: 1 translation applied, 1 entry kept its text.\n",
       kBom + "0000\tHello\r\n0001\tWelt\r\n"},
      {"charset= in a translation is no charset",
       header + "msgctxt \"0001\"\nmsgid \"World\"\nmsgstr \"charset=latin1\"\n", "s.txt", 0,
       "t.po: 1 translation applied, 1 entry kept its text.\n",
       kBom + "0000\tHello\r\n0001\tcharset=latin1\r\n"},
      {"a context in another spelling names its entry",
       header + "msgctxt \"1\"\nmsgid \"World\"\nmsgstr \"Welt\"\n", "s.txt", 0,
       "t.po: 1 translation applied, 1 entry kept its text.\n",
       kBom + "0000\tHello\r\n0001\tWelt\r\n"},
      {"an empty msgctxt", header + "msgctxt \"\"\nmsgid \"World\"\nmsgstr \"Welt\"\n", "s.txt", 0,
       "t.po:5: warning: a message whose msgctxt is empty names no entry: skipped\n"
       "t.po: 0 translations applied, 2 entries kept their text.\n",
       script},
      {"a line break where the msgid has none",
       header + "msgctxt \"0001\"\nmsgid \"World\"\nmsgstr \"Welt\\n\"\n", "s.txt", 0,
       "t.po:6: warning: entry 0001: the translation begins or ends with a line break where the msgid "
       "does not (or the other way round)\nt.po: 1 translation applied, 1 entry kept its text.\n",
       kBom + "0000\tHello\r\n0001\tWelt\\n\r\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir + "/out.txt");
    write_file(dir + "/t.po", c.po);
    RunResult run = textpo(dir, {"apply", "-o", "out.txt", "t.po", c.script});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_EQ(file_exists(dir + "/out.txt"), !c.written.empty()) << c.what;
    if (!c.written.empty()) {
      EXPECT_EQ(read_file(dir + "/out.txt"), c.written) << c.what;
    }
  }
}

// extract, msgen (translation = source), apply: the same entries, so textpack
// makes the same binary; msgcat's rewrapping changes nothing either. Every
// catalogue that textpo writes passes msgfmt --check.
TEST(TextpoAgainstGettext, RoundTripsGiveTheEntriesBack) {
#ifdef _WIN32
  GTEST_SKIP() << "gettext's tools run on the build machine: the native suite runs these";
#endif
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  std::mt19937 random(1222);
  for (int round = 0; round < 12; round++) {
    std::string script = generated_script(&random);
    write_file(dir + "/s.txt", script);
    ASSERT_EQ(textpo(dir, {"extract", "-o", "s.pot", "s.txt"}).exit_code, 0);
    RunResult check = gettext_tool(dir, "msgfmt", {"--check", "-o", "s.mo", "s.pot"});
    EXPECT_EQ(check.exit_code, 0) << check.err;
    ASSERT_EQ(gettext_tool(dir, "msgen", {"-o", "en.po", "s.pot"}).exit_code, 0);
    ASSERT_EQ(gettext_tool(dir, "msgcat", {"--width=24", "-o", "narrow.po", "en.po"}).exit_code, 0);
    std::string original = packed(dir, script);
    const size_t messages = count_of(read_file(dir + "/s.pot"), "\nmsgctxt ");
    for (const char* po : {"en.po", "narrow.po"}) {
      RunResult applied = textpo(dir, {"apply", "-o", "applied.txt", po, "s.txt"});
      EXPECT_EQ(applied.exit_code, 0) << applied.err;
      EXPECT_EQ(applied.err, po + format(": %llu translation%s applied.\n", static_cast<unsigned long long>(messages),
                                         messages == 1 ? "" : "s"));
      EXPECT_EQ(read_file(dir + "/applied.txt"), script) << po;
      EXPECT_EQ(packed(dir, read_file(dir + "/applied.txt")), original) << po;
    }
    // A translated script as the msgstr source passes msgfmt too.
    RunResult translated = textpo(dir, {"extract", "--translation=s.txt", "-o", "t.po", "s.txt"});
    EXPECT_EQ(translated.exit_code, 0);
    check = gettext_tool(dir, "msgfmt", {"--check", "-o", "t.mo", "t.po"});
    EXPECT_EQ(check.exit_code, 0) << check.err;
  }
}

// Platforms and editors read PO files with libraries of their own: five of
// them, and gettext, read textpo's catalogues as textpo does, the bytes
// that gettext's writer escapes as \a \b \v \f among them, and what each
// library writes back, translated, applies to exactly those translations.
TEST(TextpoAgainstPoLibraries, TheyReadItsCataloguesAndWhatTheyWriteApplies) {
#ifdef _WIN32
  GTEST_SKIP() << "the PO libraries run on the build machine: the native suite runs these";
#endif
  const std::string long_text(5000, 'w');
  const std::string edges = kBom +
      "0000\tPlain \"quoted\" text with a \\\\ backslash, %s and #\r\n"
      "0001\tLine one\\nLine two\\n\r\n"
      "0002\t\\n\\nleading breaks\r\n"
      "0003\t" + kA + kI + "\\l" + kSword + kShield + "\\s" + kA + "\r\n"
      "0004\tDEL\x7F inside\r\n"
      "0005\ta four-byte \xF0\x9F\x98\x80 character\r\n"
      "0006\tends in a backslash \\\r\n"
      "0007\tends in \xF0\x9F\x98\x80\r\n"
      "0008\ta tab\tends the text\r\n"
      "0009\t\x01a control byte at once\r\n"
      "000A\t" + long_text + "\r\n"
      "000B\t\\h8A81\\h0041 raw codes\r\n"
      "000C\t\r\n"
      // A backslash takes the byte after it for its letter, control bytes
      // too: BEL, BS, VT, FF, a tab, a CR, ESC and 0x1C to 0x1F stand in
      // the message.
      "000D\tbell \\\x07 bs \\\x08 vt \\\x0B ff \\\x0C tab \\\t cr \\\r esc \\\x1B fs \\\x1C us \\\x1F end\r\n"
      "000E\t\\\x07\\\x0C at the start, and at the end \\\x0B\r\n"
      "000F\t100% done and %d coins\r\n";  // babel marks it python-format
  std::mt19937 random(1227);
  std::vector<std::pair<bool, std::string>> fixtures = {  // (the sample's language files, the script)
      {true, read_file(EXAMPLES_DIR "/sample_dump.txt")}, {false, edges}};
  // translate-toolkit's writer wraps one long word in time that grows with
  // the square of its length (minutes for 65,528 bytes): the longest texts
  // are words of two letters here.
  std::string words(65535 - 7, 'w');
  for (size_t at = 2; at < words.size(); at += 3) words[at] = ' ';
  for (int k = 0; k < 6; k++) {
    std::string script = generated_script(&random);
    for (size_t at; (at = script.find(std::string(words.size(), 'w'))) != std::string::npos;)
      script.replace(at, words.size(), words);
    fixtures.emplace_back(false, script);
  }
  const std::string dir = make_scratch_dir();
  for (const auto& [sample, script] : fixtures) {
    if (sample) {
      write_file(dir + "/japanese.txt", read_file(EXAMPLES_DIR "/japanese.txt"));
      write_file(dir + "/japaneselarge.txt", read_file(EXAMPLES_DIR "/japaneselarge.txt"));
    } else {
      write_test_language_files(dir);
    }
    write_file(dir + "/s.txt", script);
    ASSERT_EQ(textpo(dir, {"extract", "-o", "s.pot", "s.txt"}).exit_code, 0);
    std::vector<PoMessage> messages;
    const std::string read_by_textpo = messages_textpo_reads(dir + "/s.pot", &messages);
    // gettext reads the same: what msgcat writes of it reads back alike.
    RunResult checked = gettext_tool(dir, "msgfmt", {"--check", "-o", "s.mo", "s.pot"});
    EXPECT_EQ(checked.exit_code, 0) << checked.err;
    ASSERT_EQ(gettext_tool(dir, "msgcat", {"-o", "cat.po", "s.pot"}).exit_code, 0);
    std::vector<PoMessage> ignored;
    EXPECT_EQ(first_difference(messages_textpo_reads(dir + "/cat.po", &ignored), read_by_textpo), "") << "msgcat";
    for (const std::string library : kPoLibraries) {
      RunResult read = po_library(dir, "read", library, {"s.pot"});
      EXPECT_EQ(read.exit_code, 0) << read.err;
      EXPECT_EQ(first_difference(read.out, read_by_textpo), "") << library << "\n" << script.substr(0, 2000);
      RunResult filled = po_library(dir, "fill", library, {"s.pot", "filled.po"});
      ASSERT_EQ(filled.exit_code, 0) << library << ": " << filled.err;
      RunResult applied = textpo(dir, {"apply", "-o", "applied.txt", "filled.po", "s.txt"});
      EXPECT_EQ(applied.exit_code, 0) << library << ": " << applied.err;
      // Told for each backslash before a control byte, which the texts
      // hold as the translations do, and then the count.
      std::string told;
      for (size_t at = 0, end; at < applied.err.size(); at = end + 1) {
        end = std::min(applied.err.find('\n', at), applied.err.size());
        const std::string line = applied.err.substr(at, end + 1 - at);
        if (line.find(": the translation holds a backslash before a ") == std::string::npos) told += line;
      }
      EXPECT_EQ(told, format("filled.po: %llu translation%s applied.\n",
                             static_cast<unsigned long long>(messages.size()), messages.size() == 1 ? "" : "s"))
          << library << "\n" << applied.err;
      // The translated script's messages are the translations.
      write_file(dir + "/t.txt", read_file(dir + "/applied.txt"));
      ASSERT_EQ(textpo(dir, {"extract", "-o", "t.pot", "t.txt"}).exit_code, 0);
      std::vector<PoMessage> translated;
      messages_textpo_reads(dir + "/t.pot", &translated);
      ASSERT_EQ(translated.size(), messages.size()) << library;
      for (size_t i = 0; i < messages.size(); i++) {
        EXPECT_EQ(translated[i].context, messages[i].context) << library;
        EXPECT_EQ(translated[i].id, turned(messages[i].id)) << library << ": entry " << messages[i].context;
      }
    }
  }
}

// A new version of the game: msgmerge carries the old translations over, and
// apply puts each where it belongs; changed entries (fuzzy) keep the new text.
TEST(TextpoAgainstGettext, TheUpdateFlowWithMsgmerge) {
#ifdef _WIN32
  GTEST_SKIP() << "gettext's tools run on the build machine: the native suite runs these";
#endif
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  write_file(dir + "/v1.txt", kBom + "0000\tHello\r\n0001\tSword: \\l" + kSword + "\r\n0002\tGoodbye\r\n"
                                       "0003\tRemoved later\r\n");
  write_file(dir + "/v1-de.txt", kBom + "0000\tHallo\r\n0001\tSchwert: \\l" + kSword +
                                          "\r\n0002\tAuf Wiedersehen\r\n0003\tSpaeter entfernt\r\n");
  ASSERT_EQ(textpo(dir, {"extract", "--translation=v1-de.txt", "-o", "de.po", "v1.txt"}).exit_code, 0);
  // Version 2: entries 0 and 2 unchanged, entry 1 changed, entry 3 removed,
  // entry 4 added.
  write_file(dir + "/v2.txt", kBom + "0000\tHello\r\n0001\tSword: \\l" + kShield +
                                       "\r\n0002\tGoodbye\r\n0003\t\r\n0004\tNew text\r\n");
  ASSERT_EQ(textpo(dir, {"extract", "-o", "v2.pot", "v2.txt"}).exit_code, 0);
  RunResult merged = gettext_tool(dir, "msgmerge", {"--quiet", "-o", "merged.po", "de.po", "v2.pot"});
  ASSERT_EQ(merged.exit_code, 0) << merged.err;
  RunResult applied = textpo(dir, {"apply", "-o", "v2-de.txt", "merged.po", "v2.txt"});
  EXPECT_EQ(applied.exit_code, 0) << applied.err;
  EXPECT_EQ(read_file(dir + "/v2-de.txt"),
            kBom + "0000\tHallo\r\n0001\tSword: \\l" + kShield +
                "\r\n0002\tAuf Wiedersehen\r\n0003\t\r\n0004\tNew text\r\n");
  EXPECT_NE(read_file(dir + "/merged.po").find("#, fuzzy"), std::string::npos);
  EXPECT_EQ(applied.err, "merged.po: 2 translations applied, 1 fuzzy translation skipped, 2 entries kept their "
                         "text, 1 obsolete message ignored.\n");
  EXPECT_EQ(gettext_tool(dir, "msgfmt", {"--check", "-o", "merged.mo", "merged.po"}).exit_code, 0);
  // Two translators' files joined with msgcat: where they differ, the
  // message is fuzzy and holds both, and the count tells it.
  write_file(dir + "/v1-at.txt", kBom + "0000\tServus\r\n0001\tSchwert: \\l" + kSword +
                                          "\r\n0002\tPfiat di\r\n0003\tSpaeter entfernt\r\n");
  ASSERT_EQ(textpo(dir, {"extract", "--translation=v1-at.txt", "-o", "at.po", "v1.txt"}).exit_code, 0);
  ASSERT_EQ(gettext_tool(dir, "msgcat", {"-o", "both.po", "de.po", "at.po"}).exit_code, 0);
  applied = textpo(dir, {"apply", "--untranslated=empty", "-o", "v1-both.txt", "both.po", "v1.txt"});
  EXPECT_EQ(applied.exit_code, 0);
  EXPECT_EQ(applied.err, "both.po: 2 translations applied, 2 fuzzy translations skipped, 2 entries left empty.\n");
  EXPECT_EQ(read_file(dir + "/v1-both.txt"), kBom + "0000\t\r\n0001\tSchwert: \\l" + kSword +
                                                 "\r\n0002\t\r\n0003\tSpaeter entfernt\r\n");
}

// A file of another kind where a script or a PO file belongs is told as one
// error at its start, and nothing is written.
TEST(TextpoFiles, AFileOfAnotherKindIsRefused) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);
  const std::string script = kBom + "0000\tHello\r\n0001\tWorld\r\n";
  const std::string po = "msgid \"\"\nmsgstr \"\"\n\nmsgctxt \"0000\"\nmsgid \"Hello\"\nmsgstr \"Salut\"\n";
  write_file(dir + "/script.txt", script);
  write_file(dir + "/game.po", po);
  write_file(dir + "/game.bin", text_binary({"Hello", "World"}));
  write_file(dir + "/empty.txt", "");
  const struct {
    std::vector<std::string> args;
    std::string told;
  } cases[] = {
      {{"extract", "-o", "out.pot", "empty.txt"}, "empty.txt:1:1: error: the file is empty"},
      {{"extract", "-o", "out.pot", "game.po"}, "game.po:1:1: error: this is a PO file, not a script"},
      {{"extract", "-o", "out.pot", "game.bin"}, "game.bin:1:1: error: this looks like a game text file"},
      {{"apply", "-o", "out.txt", "script.txt", "script.txt"},
       "script.txt:1:1: error: this looks like a script, not a PO file"},
      {{"apply", "-o", "out.txt", "game.bin", "script.txt"},
       "game.bin:1:1: error: this looks like a game text file (a text binary), not a PO file"},
      {{"apply", "-o", "out.txt", "game.po", "game.bin"},
       "game.bin:1:1: error: this looks like a game text file (a text binary), not a script: give it to textdump"},
  };
  for (const auto& c : cases) {
    RunResult run = textpo(dir, c.args);
    EXPECT_NE(run.exit_code, 0) << c.told;
    EXPECT_EQ(run.err.rfind(c.told, 0), 0u) << c.told << "\n" << run.err;
    EXPECT_FALSE(file_exists(dir + "/out.pot") || file_exists(dir + "/out.txt")) << c.told;
  }
}
