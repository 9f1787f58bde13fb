// Scratch folders and named files for the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support.h"

// A fresh, empty folder under the build tree, named after the running test.
std::string make_scratch_dir();

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);  // empty when missing
bool file_exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& path);  // sorted names
