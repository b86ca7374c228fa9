#include "xutil/xutil.h"

#include <gtest/gtest.h>

TEST(CopyText, CutsToBufferAndTerminates) {
    char buf[4];
    EXPECT_EQ(3u, xUtilCopyText(buf, sizeof buf, "abcdef"));
    EXPECT_STREQ("abc", buf);
}
