/*
 * Checks patches on either side of the flushed boundary, appends larger than the buffer, and a
 * device that refuses writes.
 */
#include "sink.h"

#include <gtest/gtest.h>

#include "platform.h"
#include "scratch.h"

#include <string>

TEST(Sink, WritesInPlaceInsideAndBeforeTheBuffer) {
  std::FILE* file = create_temp_file();
  {
    Sink sink(file);
    sink.append(std::string(8, '\0'));
    sink.write_at(4, "ABCD", 4);  // still buffered
    ASSERT_TRUE(sink.flush());
    sink.append("tail");
    sink.write_at(0, "WXYZ", 4);  // already in the file
    // written_ is 8 here, so "cd" goes to file bytes 6 and 7, and "--" replaces the buffered "ta".
    sink.write_at(6, "cd--", 4);  // straddles the file and the buffer
    EXPECT_EQ(sink.length(), 12u);
  }
  EXPECT_EQ(stream_bytes(file), std::string("WXYZABcd--il"));
  std::fclose(file);
}

TEST(Sink, LongAppendsCrossTheBufferSize) {
  std::FILE* file = create_temp_file();
  std::string big(200000, 'q');
  big[123456] = 'Z';
  {
    Sink sink(file);
    // Three full buffers of 65536 bytes go out, and 3392 bytes stay buffered.
    sink.append(big);
    sink.put('!');
    ASSERT_TRUE(sink.flush());
  }
  EXPECT_EQ(stream_bytes(file), big + "!");
  std::fclose(file);
}

TEST(Sink, ReportsAFailedWrite) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  {
    Sink sink(full);
    sink.append("x");
    EXPECT_FALSE(sink.flush());
    EXPECT_TRUE(sink.failed());
  }
  std::fclose(full);
}
