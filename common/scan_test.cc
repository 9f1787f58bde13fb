#include "scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Each form of the searches, and the one that the readers use.
struct Form {
  const char* name;
  const unsigned char* (*find_byte)(const unsigned char*, size_t, unsigned char);
  const unsigned char* (*find_line_feed_and_zero)(const unsigned char*, size_t, size_t*);
};

const Form kForms[] = {
    {"bytewise", find_byte_bytewise, find_line_feed_and_zero_bytewise},
#if defined(__SSE2__)
    {"sse2", find_byte_sse2, find_line_feed_and_zero_sse2},
#endif
    {"chosen", find_byte, find_line_feed_and_zero},
};

}  // namespace

// The searches of a line's end and its first 0x00, in each form, find what
// memchr finds, at every length and place around
// the sixteen-byte steps, reading nothing past the run (the run ends a heap
// block, where a sanitizer sees any read past it).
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
        size_t end = byte_search ? static_cast<const unsigned char*>(byte_search) - p + 1 : size;
        const void* first_zero = end == 0 ? nullptr : std::memchr(p, 0, end);
        const size_t expected_zero = first_zero ? static_cast<const unsigned char*>(first_zero) - p : end;
        for (const Form& form : kForms) {
          EXPECT_EQ(form.find_byte(p, size, '\n'), byte_search) << form.name << " " << size << " " << line_feed;
          size_t found_zero = 99;
          EXPECT_EQ(form.find_line_feed_and_zero(p, size, &found_zero), byte_search)
              << form.name << " " << size << " " << line_feed;
          EXPECT_EQ(found_zero, expected_zero) << form.name << " " << size << " " << line_feed << " " << zero;
        }
      }
    }
  }
}
