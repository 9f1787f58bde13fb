#include "reader.h"
#include "scan.h"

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

// The searches of a line's end and its first 0x00, sixteen bytes at a time,
// find what a byte-by-byte search finds, at every length and place around
// the sixteen-byte steps, reading nothing past the run (the run ends a heap
// block, where a sanitizer sees any read past it), and the padded ones
// nothing past the fifteen bytes after it.
TEST(Scan, FindsWhatAByteSearchFinds) {
  for (size_t size = 0; size <= 40; size++) {
    for (size_t line_feed = 0; line_feed <= size; line_feed++) {
      for (size_t zero : {size_t{0}, line_feed / 2, line_feed, size}) {
        auto run = std::make_unique<unsigned char[]>(size == 0 ? 1 : size);
        for (size_t i = 0; i < size; i++) run[i] = static_cast<unsigned char>('a' + i % 26);
        if (line_feed < size) run[line_feed] = '\n';
        if (zero < size && zero != line_feed) run[zero] = 0;
        const unsigned char* p = run.get();
        const void* byte_search = size == 0 ? nullptr : std::memchr(p, '\n', size);
        EXPECT_EQ(find_byte(p, size, '\n'), byte_search) << size << " " << line_feed;
        size_t found_zero = 99;
        EXPECT_EQ(find_line_feed_and_zero(p, size, &found_zero), byte_search) << size << " " << line_feed;
        size_t end = byte_search ? static_cast<const unsigned char*>(byte_search) - p + 1 : size;
        const void* first_zero = end == 0 ? nullptr : std::memchr(p, 0, end);
        EXPECT_EQ(found_zero, first_zero ? static_cast<const unsigned char*>(first_zero) - p : end)
            << size << " " << line_feed << " " << zero;
        // The padded searches read the fifteen bytes past the run, which
        // hold line feeds and 0x00 that they must not take for the run's.
        auto padded = std::make_unique<unsigned char[]>(size + 15);
        std::memcpy(padded.get(), p, size);
        for (size_t i = size; i < size + 15; i++) padded[i] = i % 2 == 0 ? '\n' : 0;
        const unsigned char* q = padded.get();
        auto same_place = [&](const unsigned char* found) { return found ? found - q : -1; };
        ptrdiff_t expected = byte_search ? static_cast<const unsigned char*>(byte_search) - p : -1;
        EXPECT_EQ(same_place(find_byte_padded(q, size, '\n')), expected) << size << " " << line_feed;
        size_t padded_zero = 99;
        EXPECT_EQ(same_place(find_line_feed_and_zero_padded(q, size, &padded_zero)), expected)
            << size << " " << line_feed;
        EXPECT_EQ(padded_zero, found_zero) << size << " " << line_feed << " " << zero;
      }
    }
  }
}
