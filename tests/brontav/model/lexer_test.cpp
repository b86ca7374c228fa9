#include "brontav/model/cfg.h"

#include <gtest/gtest.h>

TEST(DscHeaderKind, ClassifiesTheFiveHeadersExactly) {
    struct {
        const char* keyword;
        int kind;
    } cases[] = {{"version", 1},  {"features", 2}, {"init_data", 3}, {"wizard", 4},
                 {"hardware", 5}, {"Version", 0},  {"versions", 0},  {"", 0}};
    for (auto& c : cases) EXPECT_EQ(c.kind, DscHeaderKind(c.keyword)) << c.keyword;
}
