#include "reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "scratch.h"

TEST(ByteReader, ReadsAcrossWindowsAndStopsAtTheEnd) {
  std::string bytes;
  for (int i = 0; i < 1000; i++) bytes += static_cast<char>(i * 7);
  std::FILE* file = file_holding(bytes);
  ByteReader reader(file, 64);  // a small window, refilled often
  reader.seek(990);
  for (int i = 990; i < 1000; i++) EXPECT_EQ(reader.get(), static_cast<unsigned char>(bytes[i]));
  EXPECT_EQ(reader.get(), EOF);
  reader.seek(5000);
  EXPECT_EQ(reader.get(), EOF);
  char out[200];
  EXPECT_EQ(reader.read_at(100, out, 200), 200u);  // larger than the window
  EXPECT_EQ(std::string(out, 200), bytes.substr(100, 200));
  EXPECT_EQ(reader.read_at(995, out, 10), 5u);
  EXPECT_EQ(std::string(out, 5), bytes.substr(995, 5));
  EXPECT_EQ(reader.read_at(3, out, 0), 0u);
  EXPECT_FALSE(reader.failed());  // the end is no failure
  std::fclose(file);
}

// A read that fails gives the end there, and the reader tells of it: a
// directory, which fopen opens on POSIX systems and whose reads fail, stands
// for a failing disk.
TEST(ByteReader, TellsAFailedReadFromTheEnd) {
  std::FILE* directory = std::fopen(".", "rb");
  if (directory == nullptr) GTEST_SKIP() << "a directory cannot be opened as a file here";
  ByteReader reader(directory, 64);
  EXPECT_EQ(reader.get(), EOF);
  EXPECT_TRUE(reader.failed());
  EXPECT_NE(reader.error(), 0);
  ByteReader large_read(directory, 64);
  char out[200];
  EXPECT_EQ(large_read.read_at(0, out, sizeof out), 0u);
  EXPECT_TRUE(large_read.failed());
  std::fclose(directory);
}

TEST(ByteReader, ReadsLinesUpToALineFeedOrTheLimit) {
  std::FILE* file = file_holding("ab\ncdefgh\n\nxyz");
  ByteReader reader(file, 4);
  unsigned char line[16];
  bool met_end;
  struct Expected {
    std::string line;
    bool met_end;
  } expected[] = {{"ab\n", false}, {"cdef", false}, {"gh\n", false}, {"\n", false},
                  {"xyz", true},   {"", true}};
  for (const Expected& e : expected) {
    size_t n = reader.read_line(line, 4, &met_end);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line), n), e.line);
    EXPECT_EQ(met_end, e.met_end) << e.line;
  }
  std::fclose(file);
}
