#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A path's name in UTF-8, on every system, and the path of a UTF-8 name
// (a plain string would be read in the system's code page on Windows).
std::string utf8_name(const fs::path& path) {
  std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

fs::path utf8_path(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

}  // namespace

std::string make_scratch_dir() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  std::replace(name.begin(), name.end(), '/', '_');
  const fs::path base = fs::path(SCRATCH_ROOT) / name;
  // Each call gets a folder of its own, never one that an earlier call made:
  // under Wine a program that has just ended may hold its own file, which
  // place_program put in the folder, for a while longer, so that the folder
  // cannot be removed yet. The first call of a run removes what earlier
  // runs left, where it can; a folder still held is removed by a later run.
  static std::string last_test;
  static unsigned calls = 0;
  if (name != last_test) {
    last_test = name;
    calls = 0;
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path dir = base / (std::to_string(stamp % 1000000007) + "-" + std::to_string(calls++));
  fs::create_directories(dir);
  return dir.string();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(utf8_path(path), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream file(utf8_path(path), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// symlink_status does not follow links, so a dangling link counts as existing.
bool file_exists(const std::string& path) { return fs::exists(fs::symlink_status(utf8_path(path))); }

// The names that place_program gave its programs, which list_dir leaves out.
static std::set<std::string>& placed_programs() {
  static std::set<std::string> names;
  return names;
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(utf8_path(path))) {
    std::string name = utf8_name(entry.path().filename());
    if (placed_programs().count(name) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string place_program(const std::string& dir, const std::string& program) {
  fs::path from = utf8_path(program);
  fs::path to = utf8_path(dir) / from.filename();
  placed_programs().insert(utf8_name(from.filename()));
  std::error_code error;
  if (!fs::exists(to, error)) {
    fs::create_hard_link(from, to, error);
    // Reached when no hard link can be made, as across file systems; a failed copy throws.
    if (error) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  }
  return utf8_name(to);
}
