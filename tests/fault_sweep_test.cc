// The fault sweep: each program's normal run, with each call that can fail
// made to fail in turn (the K-th call of each family, for every K the normal
// run reaches, or a spread of them where there are many), as a failing disk,
// a full one, a lack of memory, a short read or write and an interrupted
// call; and every read or write from the K-th on, as a disk that went away
// or filled up. Every faulted run must either end as the normal run did, with the
// same outputs, report and messages, or fail with a message and one of the
// program's statuses for a failure, leaving its output as the README says;
// none may hang or abort, leave a temporary file, or change an input.
//
// The runs go over the sample, and over a generated corpus of some
// thousands of entries with long texts, many of them sharing their tails:
// large enough for the reads past the first window of a file, and for the
// scattered reads of texts whose last bytes are alike.
//
// On Linux the faults come from a library preloaded into the program
// (tests/fault_library.cc), at the C library's calls; in the Windows test
// build from the platform layer itself (common/platform_win32.cc), at its
// calls and the allocations.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "files.h"
#include "tools.h"

#if defined(FAULT_LIBRARY_PATH) || defined(FAULT_SWEEP_PLATFORM_LAYER)

namespace {

#ifdef _WIN32
const std::string kFaultSetting = "WRENFALL_TEST_FAULT=";
const std::string kCountsSetting = "WRENFALL_TEST_FAULT_COUNTS=";
std::vector<std::string> sweep_environment(const std::string& tmp) {
  return {"TMP=" + tmp, "TEMP=" + tmp, "SOURCE_DATE_EPOCH=0"};
}
#else
const std::string kFaultSetting = "WRENFALL_FAULT=";
const std::string kCountsSetting = "WRENFALL_FAULT_COUNTS=";
std::vector<std::string> sweep_environment(const std::string& tmp) {
  return {"TMPDIR=" + tmp, "SOURCE_DATE_EPOCH=0", std::string("LD_PRELOAD=") + FAULT_LIBRARY_PATH};
}
#endif

// What a run that fails leaves of an output file, as the README says.
enum class LeftOnFailure {
  kAsFarAsItGot,  // textdump, textpack: the output as far as it was written
  kWholeOrNone,   // the companion programs' -o: the whole output, or the old file whole
  kDeleted,       // shrinkwell: deleted, or never opened (the old file whole); the
                  // empty output where the entry records could not be held
};

struct SweepCase {
  const char* what;
  const char* program;
  std::vector<std::string> args;
  std::vector<std::string> inputs;   // files the run reads, which must not change
  std::vector<std::string> outputs;  // files the run writes
  bool stdout_is_output = false;     // the companion tools' reports and catalogues
  std::vector<int> failure_statuses; // how the program ends a run that failed
  LeftOnFailure left = LeftOnFailure::kAsFarAsItGot;
  unsigned long most_per_family = 0; // 0: every call; else a spread of about this many
  // The normal run refuses its output, which names an input: every faulted
  // run must refuse it too, or fail, and leave the input as it was.
  bool refused = false;
  // A console tool's line that standard error did not take is lost, and the
  // run goes on as it would have (README).
  bool lines_may_be_lost = false;
};

const std::vector<int> kTextdumpFailures = {1, 2, 3, 4, 5, 6};
const std::vector<int> kTextpackFailures = {1, kExitMinusOne};
const std::vector<int> kShrinkwellFailures = {'A', 'I', 'R', 'W'};  // 65, 73, 82, 87
const std::vector<int> kCompanionFailures = {2};

// What a run finds in an output file before it starts: the old file.
const std::string kOldFile = "the file that was there before\n";

// The faults that a family can take; with `signals`, for a program that
// promises to leave no temporary file when a signal ends it, also a SIGHUP
// at the calls made while one is written (POSIX).
std::vector<std::string> kinds_of(const std::string& family, bool signals) {
#ifdef _WIN32
  (void)signals;
  if (family == "read" || family == "write") return {"error", "lasting", "short"};
  return {"error"};
#else
  std::vector<std::string> kinds = {"error"};
  if (family == "read" || family == "write") kinds = {"error", "lasting", "short", "eintr"};
  if (family == "fwrite") kinds = {"error", "short"};
  if (family == "open") kinds = {"error", "eintr"};
  if (signals && (family == "write" || family == "fchmod" || family == "fclose" || family == "rename"))
    kinds.push_back("hangup");
  return kinds;
#endif
}

// The calls of a family of `count` calls that the sweep makes fail, from
// 1: all of them, or with `most`, the first and the last few and an even
// spread between.
std::vector<unsigned long> calls_to_fail(unsigned long count, unsigned long most) {
  std::vector<unsigned long> calls;
  if (most == 0 || count <= most) {
    for (unsigned long k = 1; k <= count; k++) calls.push_back(k);
    return calls;
  }
  const unsigned long ends = most / 4;
  for (unsigned long k = 1; k <= ends; k++) calls.push_back(k);
  const unsigned long middle = most - 2 * ends;
  for (unsigned long i = 1; i <= middle; i++) calls.push_back(ends + i * (count - 2 * ends) / (middle + 1));
  for (unsigned long k = count - ends + 1; k <= count; k++) calls.push_back(k);
  return calls;
}

// The folder's files and their bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : list_dir(dir))
    if (name != "tmp") files[name] = read_file(dir + "/" + name);
  return files;
}

std::map<std::string, unsigned long> read_counts(const std::string& path) {
  std::map<std::string, unsigned long> counts;
  std::istringstream in(read_file(path));
  std::string family;
  unsigned long count;
  while (in >> family >> count) counts[family] = count;
  return counts;
}

bool contains(const std::vector<int>& statuses, int status) {
  for (int s : statuses)
    if (s == status) return true;
  return false;
}

// Checks what a failed run left of `output` (absent when *left is null).
void check_left_output(const SweepCase& c, const std::string& output, const std::string* left,
                       const std::string& whole, const RunResult& run, const std::string& where) {
  switch (c.left) {
    case LeftOnFailure::kAsFarAsItGot: return;
    case LeftOnFailure::kWholeOrNone:
      EXPECT_TRUE(left != nullptr && (*left == kOldFile || *left == whole))
          << where << ": " << output << " is neither the old file nor the whole output";
      return;
    case LeftOnFailure::kDeleted: {
      // The entry records' failure logs their count and size, the others 0 0.
      const bool records = run.err.find("Unable to allocate a thingamabubber.") != std::string::npos &&
                           run.err.find("\n0\t0\tUnable to allocate a thingamabubber.") == std::string::npos;
      EXPECT_TRUE(left == nullptr || *left == kOldFile || (records && left->empty()))
          << where << ": " << output << " is left with " << left->size() << " bytes";
      return;
    }
  }
}

void sweep(const SweepCase& c, const std::string& dir) {
  const std::string tmp = dir + "/tmp";
  std::filesystem::create_directory(tmp);
  RunOptions options = tool_in(dir, c.program);
  options.args = c.args;
  options.timeout_seconds = 20;
  const std::vector<std::string> base_env = sweep_environment(tmp);
  auto put_old_outputs = [&] {
    for (const std::string& output : c.outputs) write_file(dir + "/" + output, kOldFile);
  };
  put_old_outputs();
  const std::map<std::string, std::string> before = snapshot(dir);

  // The normal run, counted.
  options.env = base_env;
  options.env.push_back(kCountsSetting + tmp + "/counts");
  const RunResult normal = run_program(options);
  ASSERT_EQ(contains(c.failure_statuses, normal.exit_code), c.refused) << c.what << ": " << normal.err;
  const std::map<std::string, unsigned long> counts = read_counts(tmp + "/counts");
  ASSERT_FALSE(counts.empty()) << c.what << ": the fault library counted nothing";
  std::filesystem::remove(tmp + "/counts");
  const std::map<std::string, std::string> after_normal = snapshot(dir);
  for (const std::string& output : c.outputs)
    ASSERT_NE(after_normal.at(output), kOldFile) << c.what << ": the normal run did not write " << output;

  size_t runs = 0;
  for (const auto& [family, count] : counts) {
    for (unsigned long k : calls_to_fail(count, c.most_per_family)) {
      for (const std::string& kind : kinds_of(family, c.left == LeftOnFailure::kWholeOrNone)) {
        put_old_outputs();
        const std::string fault = family + ":" + std::to_string(k) + ":" + kind;
        options.env = base_env;
        options.env.push_back(kFaultSetting + fault);
        const RunResult run = run_program(options);
        runs++;
        const std::string where = std::string(c.what) + ", " + fault + ": exit " +
                                  std::to_string(run.exit_code) + ", " + run.err;
        ASSERT_FALSE(run.timed_out) << where;
        // Not ended by a signal or an abort (textpack's -1 is its own code),
        // but for the signal sent.
        if (kind == "hangup" && run.exit_code == -1) {
          EXPECT_TRUE(list_dir(tmp).empty()) << where;
          const std::map<std::string, std::string> after = snapshot(dir);
          for (const auto& [name, bytes] : after) EXPECT_TRUE(after_normal.count(name)) << where << ": left " << name;
          for (const std::string& output : c.outputs) {
            auto left = after.find(output);
            check_left_output(c, output, left == after.end() ? nullptr : &left->second, after_normal.at(output), run,
                              where);
          }
          if (testing::Test::HasFailure()) return;
          continue;
        }
        ASSERT_TRUE(run.exit_code >= 0 || run.exit_code == kExitMinusOne) << where;
        ASSERT_EQ(run.err.find("terminate called"), std::string::npos) << where;
        EXPECT_TRUE(list_dir(tmp).empty()) << where;
        const std::map<std::string, std::string> after = snapshot(dir);
        for (const std::string& input : c.inputs) EXPECT_EQ(after.at(input), before.at(input)) << where;
        for (const auto& [name, bytes] : after)
          EXPECT_TRUE(after_normal.count(name)) << where << ": left " << name;
        // A read or a write that moves fewer bytes than asked, or that a
        // signal interrupts, is simply made again.
        if ((kind == "short" || kind == "eintr") && (family == "read" || family == "write")) {
          EXPECT_EQ(run.exit_code, normal.exit_code) << where << ": a short or interrupted call was not made again";
        }
        if (run.exit_code == normal.exit_code && !c.refused) {
          for (const std::string& output : c.outputs)
            EXPECT_TRUE(after.count(output) && after.at(output) == after_normal.at(output))
                << where << ": the normal run's status with an output unlike its own: " << output;
          if (c.stdout_is_output) {
            EXPECT_EQ(run.out, normal.out) << where << ": the normal run's status with a report unlike its own";
          }
          if (!(c.lines_may_be_lost && family == "fwrite")) {
            EXPECT_EQ(run.err, normal.err) << where << ": the normal run's status with other messages";
          }
        } else {
          EXPECT_TRUE(contains(c.failure_statuses, run.exit_code))
              << where << ": a failure ended with a status that means something else";
          // (Unless the fault was one of standard error's own writes.)
          EXPECT_TRUE(run.err != "" || (family == "fwrite" && normal.err != ""))
              << where << ": a failure without a message";
          // errno 0 is no reason.
          EXPECT_EQ(run.err.find(error_text(0)), std::string::npos) << where << ": a failure without its reason";
          if (family == "read" && (kind == "error" || kind == "lasting")) {
            EXPECT_NE(run.err.find(error_text(EIO)), std::string::npos) << where << ": a failed read without its reason";
          }
          for (const std::string& output : c.outputs) {
            auto left = after.find(output);
            check_left_output(c, output, left == after.end() ? nullptr : &left->second, after_normal.at(output), run,
                              where);
          }
        }
        if (testing::Test::HasFailure()) return;
      }
    }
  }
  EXPECT_GT(runs, c.refused ? 5u : 20u) << c.what;  // the sweep reached the calls
  std::printf("%s: %zu faulted runs\n", c.what, runs);
}

const std::vector<std::string> kLanguages = {"japanese.txt", "japaneselarge.txt"};

std::vector<std::string> with_languages(std::vector<std::string> files) {
  files.insert(files.end(), kLanguages.begin(), kLanguages.end());
  return files;
}

void copy_examples(const std::string& dir, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    write_file(dir + "/" + name, read_file(std::string(EXAMPLES_DIR) + "/" + name));
}

// The sample, its script, a translated script and its catalogue, with the
// example language files beside the programs.
std::string sample_folder() {
  std::string dir = make_scratch_dir();
  copy_examples(dir, {"japanese.txt", "japaneselarge.txt", "sample.bin", "quest.txt"});
  write_file(dir + "/script.txt", read_file(std::string(EXAMPLES_DIR) + "/sample_dump.txt"));
  write_file(dir + "/shared.bin", text_binary({"Iron Sword", "Sword", "word", "Shield", "Iron Shield", "d"}));
  RunOptions options = tool_in(dir, TEXTPO_PATH);
  options.args = {"extract", "--translation=quest.txt", "-o", "quest.po", "script.txt"};
  options.env = {"SOURCE_DATE_EPOCH=0"};
  EXPECT_EQ(run_program(options).exit_code, 0);
  return dir;
}

// The generated corpus: a numbered script of kCorpusEntries entries (its
// offset table passes the readers' 64 KiB window), of words, kana of the
// example language files, escapes and glyphs of the large set; about a third
// of them end with the tail of an earlier entry's text, and some of those
// begin with words of their own, so that long texts share their last bytes.
// Also a translation of it, and the catalogue that gives it.
constexpr int kCorpusEntries = 18000;

std::string corpus_text(std::mt19937& random, std::vector<std::vector<std::string>>* texts) {
  static const std::vector<std::string> pieces = {
      "the ", "old ", "gate ", "opens ", "only ", "for ", "those ", "who ", "carry ", "key ", "of ", "north",
      "Wrenfall", "HP", "!", "\\n", "\\\\", "\xE3\x81\x82", "\xE3\x81\x84", "\xE3\x81\x8B", "\xE3\x80\x81",
      "\xE3\x80\x82", "\\l\xE5\x89\xA3\\s", "\\l\xE6\x97\x85\xE5\x8B\x87\xE8\x80\x85\\s", " "};
  auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
  std::vector<std::string> text;
  if (!texts->empty() && below(3) == 0) {
    const std::vector<std::string>& earlier = (*texts)[below(texts->size())];
    if (below(2) == 0)
      for (size_t k = 1 + below(4); k > 0; k--) text.push_back(pieces[below(pieces.size())]);
    text.insert(text.end(), earlier.begin() + static_cast<long>(below(earlier.size() / 2 + 1)), earlier.end());
  } else {
    for (size_t k = 1 + below(40); k > 0; k--) text.push_back(pieces[below(pieces.size())]);
  }
  texts->push_back(text);
  std::string joined;
  for (const std::string& piece : text) joined += piece;
  return joined;
}

std::string corpus_folder() {
  std::string dir = make_scratch_dir();
  copy_examples(dir, {"japanese.txt", "japaneselarge.txt"});
  std::mt19937 random(35);
  std::vector<std::vector<std::string>> texts;
  std::string script = kBom, translated = kBom;
  for (int e = 0; e < kCorpusEntries; e++) {
    char field[16];
    std::snprintf(field, sizeof field, "%04X\t", e);
    const std::string text = corpus_text(random, &texts);
    script += field + text + "\r\n";
    translated += field + std::string("Der ") + text + "\r\n";
  }
  write_file(dir + "/corpus.txt", script);
  write_file(dir + "/corpus.de.txt", translated);
  EXPECT_EQ(run_tool(dir, TEXTPACK_PATH, {"-q", "corpus.txt"}).exit_code, 0);
  RunOptions options = tool_in(dir, TEXTPO_PATH);
  options.args = {"extract", "--translation=corpus.de.txt", "-o", "corpus.po", "corpus.txt"};
  options.env = {"SOURCE_DATE_EPOCH=0"};
  EXPECT_EQ(run_program(options).exit_code, 0);
  return dir;
}

// Of the corpus's many calls, a spread of this many of each family (fewer
// under Wine, where each of the programs' calls costs many times more).
#ifdef _WIN32
constexpr unsigned long kCorpusCallsPerFamily = 8;
#else
constexpr unsigned long kCorpusCallsPerFamily = 24;
#endif

}  // namespace

TEST(FaultSweep, Textdump) {
  sweep({"textdump", TEXTDUMP_PATH, {"sample.bin"}, with_languages({"sample.bin"}), {"sample.txt"}, false,
         kTextdumpFailures},
        sample_folder());
}

TEST(FaultSweep, Textpack) {
  sweep({"textpack", TEXTPACK_PATH, {"script.txt"}, with_languages({"script.txt"}), {"script.bin"}, false,
         kTextpackFailures},
        sample_folder());
}

TEST(FaultSweep, Shrinkwell) {
  std::string dir = sample_folder();
  sweep({"shrinkwell", SHRINKWELL_PATH, {"shared.bin"}, {"shared.bin"}, {"shared_slim.bin"}, false,
         kShrinkwellFailures, LeftOnFailure::kDeleted},
        dir);
  // A damaged binary, whose checks need the file's size: a slot that
  // points past the file's end is told, and the other entries condensed.
  std::string damaged = text_binary({"Iron Sword", "Sword", "word", "Shield", "Iron Shield", "d"});
  damaged.replace(8, 4, be32(9999));
  write_file(dir + "/damaged.bin", damaged);
  sweep({"shrinkwell, a damaged binary", SHRINKWELL_PATH, {"damaged.bin"}, {"damaged.bin"}, {"damaged_slim.bin"},
         false, kShrinkwellFailures, LeftOnFailure::kDeleted, 0, false, true},
        dir);
}

TEST(FaultSweep, Textcheck) {
  sweep({"textcheck", TEXTCHECK_PATH, {"--original=sample.bin", "-s", "script.txt"},
         with_languages({"script.txt", "sample.bin"}), {}, true, kCompanionFailures},
        sample_folder());
}

TEST(FaultSweep, TextpoExtract) {
  std::string dir = sample_folder();
  sweep({"textpo extract -o", TEXTPO_PATH, {"extract", "--translation=quest.txt", "-o", "out.pot", "script.txt"},
         with_languages({"script.txt", "quest.txt"}), {"out.pot"}, false, kCompanionFailures,
         LeftOnFailure::kWholeOrNone},
        dir);
  sweep({"textpo extract", TEXTPO_PATH, {"extract", "script.txt"}, with_languages({"script.txt"}), {}, true,
         kCompanionFailures},
        dir);
}

TEST(FaultSweep, TextpoApply) {
  std::string dir = sample_folder();
  sweep({"textpo apply -o", TEXTPO_PATH, {"apply", "-o", "out.txt", "quest.po", "script.txt"},
         {"quest.po", "script.txt"}, {"out.txt"}, false, kCompanionFailures, LeftOnFailure::kWholeOrNone},
        dir);
  sweep({"textpo apply", TEXTPO_PATH, {"apply", "quest.po", "script.txt"}, {"quest.po", "script.txt"}, {}, true,
         kCompanionFailures},
        dir);
}

// An -o that names an input in another spelling is refused, also where the
// files' identities cannot be told: the input is never written over.
TEST(FaultSweep, AnOutputThatNamesAnInput) {
  std::string dir = sample_folder();
  sweep({"textpo apply -o ./script.txt", TEXTPO_PATH, {"apply", "-o", "./script.txt", "quest.po", "script.txt"},
         {"quest.po", "script.txt"}, {}, false, kCompanionFailures, LeftOnFailure::kAsFarAsItGot, 0, true},
        dir);
  sweep({"textwrap -o ./script.txt", TEXTWRAP_PATH, {"-w", "12", "-o", "./script.txt", "script.txt"},
         {"script.txt"}, {}, false, kCompanionFailures, LeftOnFailure::kAsFarAsItGot, 0, true},
        dir);
  // The output names that textdump, textpack and shrinkwell make, other
  // names of the files that they read (hard links): the question is asked,
  // and the input ends.
  std::filesystem::create_hard_link(dir + "/sample.bin", dir + "/sample.txt");
  sweep({"textdump, the output a link to its input", TEXTDUMP_PATH, {"sample.bin"}, with_languages({"sample.bin"}),
         {}, false, kTextdumpFailures, LeftOnFailure::kAsFarAsItGot, 0, true},
        dir);
  std::filesystem::create_hard_link(dir + "/script.txt", dir + "/script.bin");
  sweep({"textpack, the output a link to its input", TEXTPACK_PATH, {"script.txt"}, with_languages({"script.txt"}),
         {}, false, kTextpackFailures, LeftOnFailure::kAsFarAsItGot, 0, true},
        dir);
  std::filesystem::create_hard_link(dir + "/shared.bin", dir + "/shared_slim.bin");
  sweep({"shrinkwell, the output a link to its input", SHRINKWELL_PATH, {"shared.bin"}, {"shared.bin"}, {}, false,
         kShrinkwellFailures, LeftOnFailure::kAsFarAsItGot, 0, true},
        dir);
}

TEST(FaultSweep, Textwrap) {
  std::string dir = sample_folder();
  sweep({"textwrap -o", TEXTWRAP_PATH, {"-w", "12", "-l", "2", "-o", "out.txt", "script.txt"}, {"script.txt"},
         {"out.txt"}, false, kCompanionFailures, LeftOnFailure::kWholeOrNone},
        dir);
  sweep({"textwrap", TEXTWRAP_PATH, {"-w", "12", "script.txt"}, {"script.txt"}, {}, true, kCompanionFailures},
        dir);
}

TEST(FaultSweepOnACorpus, Textdump) {
  sweep({"textdump, corpus", TEXTDUMP_PATH, {"corpus.bin"}, with_languages({"corpus.bin"}), {"corpus.txt"}, false,
         kTextdumpFailures, LeftOnFailure::kAsFarAsItGot, kCorpusCallsPerFamily},
        corpus_folder());
}

TEST(FaultSweepOnACorpus, Textpack) {
  sweep({"textpack, corpus", TEXTPACK_PATH, {"-q", "corpus.txt"}, with_languages({"corpus.txt"}), {"corpus.bin"},
         false, kTextpackFailures, LeftOnFailure::kAsFarAsItGot, kCorpusCallsPerFamily},
        corpus_folder());
}

TEST(FaultSweepOnACorpus, Shrinkwell) {
  sweep({"shrinkwell, corpus", SHRINKWELL_PATH, {"corpus.bin"}, {"corpus.bin"}, {"corpus_slim.bin"}, false,
         kShrinkwellFailures, LeftOnFailure::kDeleted, kCorpusCallsPerFamily},
        corpus_folder());
}

TEST(FaultSweepOnACorpus, Textcheck) {
  sweep({"textcheck, corpus", TEXTCHECK_PATH, {"--original=corpus.bin", "corpus.txt"},
         with_languages({"corpus.txt", "corpus.bin"}), {}, true, kCompanionFailures, LeftOnFailure::kAsFarAsItGot,
         kCorpusCallsPerFamily},
        corpus_folder());
}

TEST(FaultSweepOnACorpus, Textpo) {
  std::string dir = corpus_folder();
  sweep({"textpo extract -o, corpus", TEXTPO_PATH,
         {"extract", "--translation=corpus.de.txt", "-o", "out.pot", "corpus.txt"},
         with_languages({"corpus.txt", "corpus.de.txt"}), {"out.pot"}, false, kCompanionFailures,
         LeftOnFailure::kWholeOrNone, kCorpusCallsPerFamily},
        dir);
  sweep({"textpo apply -o, corpus", TEXTPO_PATH, {"apply", "-o", "out.txt", "corpus.po", "corpus.txt"},
         {"corpus.po", "corpus.txt"}, {"out.txt"}, false, kCompanionFailures, LeftOnFailure::kWholeOrNone,
         kCorpusCallsPerFamily},
        dir);
}

TEST(FaultSweepOnACorpus, Textwrap) {
  std::string dir = corpus_folder();
  sweep({"textwrap -o, corpus", TEXTWRAP_PATH, {"-w", "30", "-o", "out.txt", "corpus.txt"}, {"corpus.txt"},
         {"out.txt"}, false, kCompanionFailures, LeftOnFailure::kWholeOrNone, kCorpusCallsPerFamily},
        dir);
  sweep({"textwrap, corpus", TEXTWRAP_PATH, {"-w", "30", "corpus.txt"}, {"corpus.txt"}, {}, true, kCompanionFailures,
         LeftOnFailure::kAsFarAsItGot, kCorpusCallsPerFamily},
        dir);
}

#endif  // FAULT_LIBRARY_PATH || FAULT_SWEEP_PLATFORM_LAYER
