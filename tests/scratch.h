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
// The sorted names in a folder, but for the programs that place_program put
// there.
std::vector<std::string> list_dir(const std::string& path);

// A link to (or where the folder's system takes none, a copy of) the
// program `program` in `dir`, under the program's own name; returns its
// path. For the programs that look for their files beside their own file.
std::string place_program(const std::string& dir, const std::string& program);
