// The fault sweep: each program's normal run on the sample, with each call
// that can fail made to fail in turn (the K-th call of each family, for
// every K the normal run reaches), as a failing disk, a full one, a lack of
// memory, a short read or write and an interrupted call. Every faulted run
// must either end as the normal run did, with the same outputs, or fail
// with a message and a non-zero status; none may hang or abort, leave a
// temporary file, or change an input.
//
// On Linux the faults come from a library preloaded into the program
// (tests/fault_library.cc), at the C library's calls; in the Windows test
// build from the platform layer itself (common/platform_win32.cc), at its
// calls and the allocations.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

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

struct SweepCase {
  const char* what;
  const char* program;
  std::vector<std::string> args;
  std::vector<std::string> inputs;   // files the run reads, which must not change
  std::vector<std::string> outputs;  // files the run writes
  bool stdout_is_output = false;     // the companion tools' reports and catalogues
};

// The faults that a family can take.
std::vector<std::string> kinds_of(const std::string& family) {
#ifdef _WIN32
  if (family == "read" || family == "write") return {"error", "short"};
#endif
  if (family == "read" || family == "write") return {"error", "short", "eintr"};
  if (family == "fwrite") return {"error", "short"};
  if (family == "open") return {"error", "eintr"};
  return {"error"};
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

void sweep(const SweepCase& c, const std::string& dir) {
  const std::string tmp = dir + "/tmp";
  std::filesystem::create_directory(tmp);
  RunOptions options = tool_in(dir, c.program);
  options.args = c.args;
  options.timeout_seconds = 20;
  const std::vector<std::string> base_env = sweep_environment(tmp);
  const std::map<std::string, std::string> before = snapshot(dir);

  // The normal run, counted.
  options.env = base_env;
  options.env.push_back(kCountsSetting + tmp + "/counts");
  const RunResult normal = run_program(options);
  ASSERT_EQ(normal.exit_code, 0) << c.what << ": " << normal.err;
  const std::map<std::string, unsigned long> counts = read_counts(tmp + "/counts");
  ASSERT_FALSE(counts.empty()) << c.what << ": the fault library counted nothing";
  std::filesystem::remove(tmp + "/counts");
  const std::map<std::string, std::string> after_normal = snapshot(dir);
  for (const std::string& output : c.outputs) ASSERT_TRUE(after_normal.count(output)) << c.what << " " << output;

  size_t runs = 0;
  for (const auto& [family, count] : counts) {
    for (unsigned long k = 1; k <= count; k++) {
      for (const std::string& kind : kinds_of(family)) {
        for (const std::string& output : c.outputs) std::filesystem::remove(dir + "/" + output);
        const std::string fault = family + ":" + std::to_string(k) + ":" + kind;
        options.env = base_env;
        options.env.push_back(kFaultSetting + fault);
        const RunResult run = run_program(options);
        runs++;
        const std::string where = std::string(c.what) + ", " + fault + ": exit " +
                                  std::to_string(run.exit_code) + ", " + run.err;
        ASSERT_FALSE(run.timed_out) << where;
        // Not ended by a signal or an abort (textpack's -1 is its own code).
        ASSERT_TRUE(run.exit_code >= 0 || run.exit_code == kExitMinusOne) << where;
        ASSERT_EQ(run.err.find("terminate called"), std::string::npos) << where;
        EXPECT_TRUE(list_dir(tmp).empty()) << where;
        const std::map<std::string, std::string> after = snapshot(dir);
        for (const std::string& input : c.inputs) EXPECT_EQ(after.at(input), before.at(input)) << where;
        for (const auto& [name, bytes] : after)
          EXPECT_TRUE(after_normal.count(name)) << where << ": left " << name;
        if (run.exit_code == 0) {
          for (const std::string& output : c.outputs)
            EXPECT_TRUE(after.count(output) && after.at(output) == after_normal.at(output))
                << where << ": status 0 with an output unlike the normal run's: " << output;
          if (c.stdout_is_output) {
            EXPECT_EQ(run.out, normal.out) << where << ": status 0 with a report unlike the normal run's";
          }
        } else {
          EXPECT_NE(run.err, "") << where << ": a failure without a message";
        }
        if (testing::Test::HasFailure()) return;
      }
    }
  }
  EXPECT_GT(runs, 20u) << c.what;  // the sweep reached the calls
  std::printf("%s: %zu faulted runs\n", c.what, runs);
}

// The sample, its script, a translated script and its catalogue, with the
// example language files beside the programs.
std::string sample_folder() {
  std::string dir = make_scratch_dir();
  for (const char* name : {"japanese.txt", "japaneselarge.txt", "sample.bin", "quest.txt"})
    write_file(dir + "/" + name, read_file(std::string(EXAMPLES_DIR) + "/" + name));
  write_file(dir + "/script.txt", read_file(std::string(EXAMPLES_DIR) + "/sample_dump.txt"));
  write_file(dir + "/shared.bin", text_binary({"Iron Sword", "Sword", "word", "Shield", "Iron Shield", "d"}));
  RunOptions options = tool_in(dir, TEXTPO_PATH);
  options.args = {"extract", "--translation=quest.txt", "-o", "quest.po", "script.txt"};
  options.env = {"SOURCE_DATE_EPOCH=0"};
  EXPECT_EQ(run_program(options).exit_code, 0);
  return dir;
}

const std::vector<std::string> kLanguages = {"japanese.txt", "japaneselarge.txt"};

std::vector<std::string> with_languages(std::vector<std::string> files) {
  files.insert(files.end(), kLanguages.begin(), kLanguages.end());
  return files;
}

}  // namespace

TEST(FaultSweep, Textdump) {
  sweep({"textdump", TEXTDUMP_PATH, {"sample.bin"}, with_languages({"sample.bin"}), {"sample.txt"}},
        sample_folder());
}

TEST(FaultSweep, Textpack) {
  sweep({"textpack", TEXTPACK_PATH, {"script.txt"}, with_languages({"script.txt"}), {"script.bin"}},
        sample_folder());
}

TEST(FaultSweep, Shrinkwell) {
  sweep({"shrinkwell", SHRINKWELL_PATH, {"shared.bin"}, {"shared.bin"}, {"shared_slim.bin"}},
        sample_folder());
}

TEST(FaultSweep, Textcheck) {
  sweep({"textcheck", TEXTCHECK_PATH, {"--original=sample.bin", "-s", "script.txt"},
         with_languages({"script.txt", "sample.bin"}), {}, true},
        sample_folder());
}

TEST(FaultSweep, TextpoExtract) {
  std::string dir = sample_folder();
  sweep({"textpo extract -o", TEXTPO_PATH, {"extract", "--translation=quest.txt", "-o", "out.pot", "script.txt"},
         with_languages({"script.txt", "quest.txt"}), {"out.pot"}},
        dir);
  sweep({"textpo extract", TEXTPO_PATH, {"extract", "script.txt"}, with_languages({"script.txt"}), {}, true},
        dir);
}

TEST(FaultSweep, TextpoApply) {
  std::string dir = sample_folder();
  sweep({"textpo apply -o", TEXTPO_PATH, {"apply", "-o", "out.txt", "quest.po", "script.txt"},
         {"quest.po", "script.txt"}, {"out.txt"}},
        dir);
  sweep({"textpo apply", TEXTPO_PATH, {"apply", "quest.po", "script.txt"}, {"quest.po", "script.txt"}, {}, true},
        dir);
}

#endif  // FAULT_LIBRARY_PATH || FAULT_SWEEP_PLATFORM_LAYER
