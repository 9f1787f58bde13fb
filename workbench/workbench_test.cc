#include "workbench.h"

#include <gtest/gtest.h>

TEST(Workbench, WritesAScriptAsTextdumpFramesOne) {
  EXPECT_EQ(write_script_text({{1, "b"}, {0, "a"}}, false), "\xEF\xBB\xBF" "0000\ta\r\n0001\tb\r\n");
}
