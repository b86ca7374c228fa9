// MonValue ownership and its integer and text views.
#include <gtest/gtest.h>
#include <string.h>

#include "kestro/engine/value.h"

// Both tests check a value from outside, through what its number and text views return. The first
// sends each text through MonValueReadNumber and again through a value that holds it, so the two
// routes must agree. The second changes one value from empty to integer, address and text, then
// copies and releases it.
TEST(MonValue, IntegerViewReadsTextInPrefixNotation) {
    struct {
        const char* text;
        uint32_t number;
        // 1 when the whole text was used. "12abc" keeps 12 but gives 0; "09" is octal and stops at
        // the 9, leaving 0; "4294967296" is 2^32, wraps to 0 and still counts as complete.
        int complete;
    } cases[] = {{"10", 10, 1},        {"010", 8, 1},
                 {"0x1f", 31, 1},      {"0X1F", 31, 1},
                 {"0", 0, 1},          {"", 0, 0},
                 {"abc", 0, 0},        {"12abc", 12, 0},
                 {"09", 0, 0},         {"4294967295", 4294967295u, 1},
                 {"4294967296", 0, 1}, {"0x", 0, 0}};
    for (auto& c : cases) {
        // No case expects -1, so a call that leaves this unset fails.
        int complete = -1;
        EXPECT_EQ(c.number, MonValueReadNumber(c.text, &complete)) << c.text;
        EXPECT_EQ(c.complete, complete) << c.text;
        MonValue v;
        MonValueInit(&v);
        MonValueSetText(&v, c.text);
        EXPECT_EQ(c.number, MonValueInt(&v)) << c.text;
        MonValueRelease(&v);
    }
}

TEST(MonValue, ViewsOfEachKind) {
    MonValue v;
    MonValueInit(&v);
    char buf[MON_VALUE_TEXT_ROOM];
    EXPECT_EQ(0u, MonValueInt(&v));
    EXPECT_STREQ("", MonValueText(&v, buf, sizeof buf));
    MonValueSetInt(&v, 4294967295u);
    EXPECT_STREQ("4294967295", MonValueText(&v, buf, sizeof buf));
    const unsigned char addr[4] = {192, 168, 0, 1};
    uint32_t network;
    memcpy(&network, addr, 4);
    MonValueSetIpAddr(&v, network);
    EXPECT_STREQ("192.168.0.1", MonValueText(&v, buf, sizeof buf));
    EXPECT_EQ(0xC0A80001u, MonValueInt(&v)); // host order
    MonValueSetText(&v, "first");
    MonValue copy;
    MonValueInit(&copy);
    MonValueCopy(&copy, &v);
    MonValueSetText(&v, "second"); // the copy owns its own text
    EXPECT_STREQ("first", MonValueText(&copy, buf, sizeof buf));
    // A copy onto itself must not free the text it is about to read.
    MonValueCopy(&copy, &copy);
    EXPECT_STREQ("first", copy.value.text);
    MonValueRelease(&v);
    MonValueRelease(&copy);
    EXPECT_EQ(MON_VALUE_NONE, copy.kind);
    EXPECT_EQ(nullptr, copy.value.text);
}
