// Text helpers: bounded copy, trimming, replacing, digits and numbers, strict dotted IPv4.
#include "xutil/xutil.h"

#include <gtest/gtest.h>

#include <string.h>

// Feeds the text functions small tables of input and expected output and compares the result, and
// where the text is edited in place also the returned pointer. xUtilCopyText fills the buffers for
// the trim and replace tests, so a fault in it shows up there as well. Nothing is shared between
// tests, and each row works on fresh locals. The edge rows carry the rules: empty text, empty
// search text, numbers too long for a machine word and malformed addresses.
TEST(CopyText, CutsToBufferAndTerminates) {
    char buf[4];
    // Four bytes hold three characters and the terminator. The result is the length copied, 3, not
    // the length of the source, 6.
    EXPECT_EQ(3u, xUtilCopyText(buf, sizeof buf, "abcdef"));
    EXPECT_STREQ("abc", buf);
}

// The set is a list of single characters, not a word: the quoted row loses its tab, quotes, blank
// and line end in whatever order they stand. Inner characters stay, as in "x y".
TEST(Trim, CutsSetCharactersAtBothEnds) {
    struct {
        const char* text;
        const char* set;
        const char* expect;
    } cases[] = {
        {"  x y  ", " ", "x y"}, {"   ", " ", ""},
        {"", " ", ""},           {"\t\"a\" \n", " \t\n\"", "a"},
        {"abc", "", "abc"},      {"xxaxx", "x", "a"},
        {"a  ", " ", "a"},       {"  a", " ", "a"},
    };
    for (auto& c : cases) {
        char buf[32];
        xUtilCopyText(buf, sizeof buf, c.text);
        // The same pointer comes back, so the text is trimmed in place and moves to the start of
        // the buffer when leading characters go.
        EXPECT_EQ(buf, xUtilTrim(buf, c.set));
        EXPECT_STREQ(c.expect, buf) << '"' << c.text << '"';
    }
}

// The search goes on behind the inserted text, so a replacement that holds the search text is not
// replaced again. Matches do not overlap: "aaaa" holds "aa" twice and gives "bb".
TEST(ReplaceAll, ReplacesEveryOccurrenceOnce) {
    struct {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expect;
    } cases[] = {
        {"%N and %N", "%N", "%N%N", "%N%N and %N%N"}, // replacement holds the search text
        {"Name: %N.", "%N", "router", "Name: router."},
        {"aXbXc", "X", "", "abc"},
        {"aaaa", "aa", "b", "bb"},
        {"abc", "", "x", "abc"}, // empty search text: unchanged, no endless loop
        {"abc", "zz", "x", "abc"},
        {"", "a", "b", ""},
    };
    for (auto& c : cases) {
        // The function gets no buffer size, so the caller must leave room for growth; the first
        // row grows from 9 to 13 characters.
        char buf[64];
        xUtilCopyText(buf, sizeof buf, c.text);
        EXPECT_EQ(buf, xUtilReplaceAll(buf, c.search, c.replacement));
        EXPECT_STREQ(c.expect, buf) << c.text;
    }
}

// A letter counts from 10 in either case and is valid only below the radix: 'a' is refused in 10
// but gives 10 in 16. Everything that is no ASCII digit or letter, negative values included, gives
// -1.
TEST(DigitValue, DigitsBelowTheRadix) {
    struct {
        int c, radix, value;
    } cases[] = {
        {'0', 10, 0},  {'9', 10, 9},  {'a', 10, -1}, {'a', 16, 10},  {'F', 16, 15},
        {'g', 16, -1}, {'z', 36, 35}, {'Z', 36, 35}, {'1', 2, 1},    {'2', 2, -1},
        {' ', 36, -1}, {0, 36, -1},   {-1, 36, -1},  {0xe4, 36, -1},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.value, xUtilDigitValue(c.c, c.radix)) << c.c;
}

// The 30-digit pair differs only in its last digit and fits no 64-bit integer, so converting both
// sides to machine numbers would not do. Leading zeros and case carry no weight, and "-0" equals
// "+0".
TEST(CompareNumbers, ComparesSignedNumbersOfAnyLength) {
    struct {
        const char* a;
        const char* b;
        int radix;
        int sign; // -1, 0, +1
    } cases[] = {
        {"ff", "FF", 16, 0},
        {" -0", "+0", 16, 0},
        {"", "0", 16, 0},
        {"-1", "0", 16, -1},
        {"0", "-1", 16, 1},
        {"0010", "f", 16, 1},
        {"-a", "-b", 16, 1},
        {"12xyz", "12", 16, 0},
        {"- 5", "0", 10, 0}, // white space after the sign ends the number
        {"10", "9", 10, 1},
        {"9", "10", 10, -1},
        {"-10", "-9", 10, -1},
        {"-0", "5", 10, -1},
        {"-0", "-5", 10, 1},
        {"123456789012345678901234567890", "123456789012345678901234567891", 10, -1},
        {"ffffffffffffffffffff", "fffffffffffffffffffe", 16, 1},
        {"101", "11", 2, 1},
        {"12", "2", 2, 1}, // "2" is no binary digit, so "12" is 1 and "2" is 0
    };
    for (auto& c : cases) {
        // Only the sign of the result matters, so any positive value is reduced to 1 and any
        // negative one to -1.
        int r = xUtilCompareNumbers(c.a, c.b, c.radix);
        EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.a << " vs " << c.b;
    }
}

// A leading 0x means hexadecimal and a leading 0 octal: "017" is 8 + 7 = 15, and "09" ends after
// the 0 because 9 is no octal digit. A value with the top bit set becomes negative, as long has 32
// bits on Windows.
TEST(ReadNumber, ReadsPrefixNotationAsA32BitWord) {
    struct {
        const char* text;
        long expected;
    } cases[] = {
        {"  42", 42},
        {"0x1F", 31},
        {"017", 15},
        {"-3", -3},
        {"+7x", 7},
        {"0xFFFFFFFF", -1},
        {"0x80000000", (long)0x80000000u},
        {"", 0},
        {"abc", 0},
        {"09", 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.expected, xUtilReadNumber(c.text)) << c.text;
    EXPECT_EQ(0, xUtilReadNumber(NULL));
}

TEST(CopyText, AcceptsANullSource) {
    // Filled beforehand, so the empty result proves that the terminator is written even when there
    // is nothing to copy.
    char buf[4] = "xyz";
    EXPECT_EQ(0u, xUtilCopyText(buf, sizeof buf, NULL));
    EXPECT_STREQ("", buf);
}

TEST(IPv4, ReadsOnlyStrictDottedDecimal) {
    struct {
        const char* text;
        int ok;
        unsigned char bytes[4];
    } cases[] = {
        {"192.168.1.254", 1, {192, 168, 1, 254}},
        {"0.0.0.0", 1, {0, 0, 0, 0}},
        {"255.255.255.255", 1, {255, 255, 255, 255}},
        {"010.001.000.009", 1, {10, 1, 0, 9}}, // decimal, never octal
        {"10.1.2", 0, {}},                    // short forms refused
        {"10", 0, {}},
        {"1.2.3.256", 0, {}},
        {"1.2.3.4.", 0, {}},
        {"1.2.3.4 ", 0, {}},
        {" 1.2.3.4", 0, {}},
        {"1..3.4", 0, {}},
        {"0x1.2.3.4", 0, {}},
        {"1.2.3.0004", 0, {}},
        {"", 0, {}},
        {"a.b.c.d", 0, {}},
    };
    for (const auto& c : cases) {
        // A recognizable start value shows that a refused text leaves the output untouched.
        uint32_t address = 0xDEADBEEF;
        EXPECT_EQ(c.ok, xUtilParseIPv4(c.text, &address)) << c.text;
        if (c.ok) {
            // Compares the bytes as they lie in memory: the first number of the text comes first,
            // which is network byte order.
            EXPECT_EQ(0, memcmp(&address, c.bytes, 4)) << c.text;
            // Just enough for the longest address, 15 characters and the terminator.
            char out[16];
            uint32_t back = 0;
            // Compares addresses and not texts, since leading zeros in the input need not come
            // back.
            xUtilParseIPv4(xUtilFormatIPv4(address, out, sizeof out), &back);
            EXPECT_EQ(address, back) << c.text;
        } else {
            EXPECT_EQ(0xDEADBEEFu, address) << c.text;
        }
    }
    EXPECT_EQ(0, xUtilParseIPv4(NULL, NULL));
    char out[16];
    // The lowest byte lies first in memory: 7F, 00, 04, 01 reads as 127.0.4.1.
    EXPECT_STREQ("127.0.4.1", xUtilFormatIPv4(0x0104007Fu, out, sizeof out)); // little-endian host
}
