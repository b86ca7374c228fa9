// Multi-strings (NUL-separated lists ending in two NULs): walking, finding, copying, inserting
// and deleting entries.
#include "xutil/xutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Multi-string literals: the compiler adds the closing NUL to the one written.
static const char kABCD[] = "a\0bc\0d\0";
// Two NUL bytes, the one written and the one the compiler adds.
static const char kEmpty[] = "\0";

// Copies the entries into strings so that whole lists can be compared. The index stays below the
// count, so xUtilMultiStrNth does not return null here.
static std::vector<std::string> entries(const char* list) {
    std::vector<std::string> out;
    for (int i = 0; i < xUtilMultiStrCount(list); i++)
        out.push_back(xUtilMultiStrNth(list, i));
    return out;
}

// Buffer with slack behind the list, filled with a marker so stray writes show.
struct ListBuf {
    char b[64];
    // size counts the closing NUL as well, so the first marker sits at b[size].
    explicit ListBuf(const char* list, size_t size) {
        memset(b, '#', sizeof b);
        memcpy(b, list, size);
    }
};

TEST(MultiString, WalksEntries) {
    EXPECT_EQ(3, xUtilMultiStrCount(kABCD));
    // 2 + 3 + 2 bytes for the entries with their NULs, plus the closing NUL.
    EXPECT_EQ(8u, xUtilMultiStrSize(kABCD));
    EXPECT_STREQ("bc", xUtilMultiStrNth(kABCD, 1));
    // The result points into the list itself; nothing is copied.
    EXPECT_EQ(kABCD + 2, xUtilMultiStrNth(kABCD, 1));
    EXPECT_EQ(nullptr, xUtilMultiStrNth(kABCD, 3));
    EXPECT_EQ(nullptr, xUtilMultiStrNth(kABCD, -1));
    EXPECT_EQ(nullptr, xUtilMultiStrNth(nullptr, 0));
    EXPECT_EQ(0, xUtilMultiStrCount(nullptr));

    EXPECT_EQ(0, xUtilMultiStrCount(kEmpty));
    EXPECT_EQ(2u, xUtilMultiStrSize(kEmpty));
    EXPECT_EQ(nullptr, xUtilMultiStrNth(kEmpty, 0));
}

// "b" must not match the start of "bc". An empty text is not found either, since an empty entry
// would mark the end of the list.
TEST(MultiString, IndexMatchesWholeEntries) {
    struct {
        const char* list;
        const char* text;
        int exact, anyCase;
    } cases[] = {
        {kABCD, "bc", 1, 1},   {kABCD, "BC", -1, 1}, {kABCD, "b", -1, -1},   {kABCD, "d", 2, 2},
        {kEmpty, "a", -1, -1}, {kEmpty, "", -1, -1}, {nullptr, "a", -1, -1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.exact, xUtilMultiStrIndex(c.list, c.text)) << c.text;
        EXPECT_EQ(c.anyCase, xUtilMultiStrIndexI(c.list, c.text)) << c.text;
    }
}

TEST(MultiString, DupAndCopyTakeEntriesAndClosingNul) {
    char* dup = xUtilMultiStrDup(kABCD);
    ASSERT_NE(nullptr, dup);
    // The three entries with their NULs take 7 bytes.
    EXPECT_EQ(0, memcmp(dup, kABCD, 7));
    // The copy belongs to the caller and is released with free.
    free(dup);

    // An empty list copies as its single NUL; the byte behind it stays untouched.
    char buf[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(buf, xUtilMultiStrCopy(buf, kEmpty));
    EXPECT_EQ(0, buf[0]);
    EXPECT_EQ('#', buf[1]);
    dup = xUtilMultiStrDup(kEmpty);
    ASSERT_NE(nullptr, dup);
    EXPECT_EQ(0, dup[0]);
    free(dup);
}

// The words are tried in order and a later hit replaces an earlier one, wherever it lies. With
// "cd" then "bc", the hit at 2 gives way to the one at 1, and end is 1 + 2 = 3.
TEST(MultiString, FindAnyPrefersLaterWords) {
    struct {
        const char* text;
        const char* words;
        int at; // -1 for none
        int end;
    } cases[] = {
        {"abcdef", "cd\0bc\0", 1, 3}, {"abcdef", "bc\0cd\0", 2, 4},
        {"xabcx", "ab\0abc\0", 1, 4}, // the longer alternative last wins
        {"abcdef", "zz\0", -1, 0},    {"abcdef", "", -1, 0},
    };
    for (auto& c : cases) {
        const char* end = nullptr;
        const char* hit = xUtilMultiStrFindAny(c.text, c.words, &end);
        if (c.at < 0) {
            EXPECT_EQ(nullptr, hit);
            EXPECT_EQ(nullptr, end); // untouched
        } else {
            EXPECT_EQ(c.text + c.at, hit);
            EXPECT_EQ(c.text + c.end, end);
        }
    }
    // A caller that does not need the end may pass null.
    EXPECT_NE(nullptr, xUtilMultiStrFindAny("abc", "b\0", nullptr));
}

TEST(MultiString, AppendReterminatesInPlace) {
    ListBuf e(kEmpty, 2);
    xUtilMultiStrAppend(e.b, "x");
    // The text, its NUL and the closing NUL take three bytes; the fourth is still the marker.
    EXPECT_EQ(0, memcmp(e.b, "x\0\0#", 4));

    ListBuf l(kABCD, 8);
    xUtilMultiStrAppend(l.b, "ef");
    EXPECT_EQ((std::vector<std::string>{"a", "bc", "d", "ef"}), entries(l.b));
    // The old 8 bytes plus "ef" and its NUL.
    EXPECT_EQ(11u, xUtilMultiStrSize(l.b));
    EXPECT_EQ('#', l.b[11]);

    struct {
        const char* text;
        int n;
        const char* expect;
    } cases[] = {{"hello", 3, "hel"}, {"hi", 5, "hi"}};
    // n is an upper limit: with 5 for "hi", copying stops at the end of the text.
    for (auto& c : cases) {
        ListBuf b(kEmpty, 2);
        xUtilMultiStrAppendN(b.b, c.text, c.n);
        EXPECT_EQ((std::vector<std::string>{c.expect}), entries(b.b));
        EXPECT_EQ('#', b.b[strlen(c.expect) + 2]);
    }
}

TEST(MultiString, InsertsBeforeEntryOrAtEnd) {
    // A position of -1 or beyond the last entry appends. The pair "1\0" "2\0" is split because
    // "\02" in a single literal would be read as one octal character.
    struct {
        const char* list;
        size_t size;
        const char* add; // a multi-string
        int n;
        std::vector<std::string> expect;
    } cases[] = {
        {"a\0b\0", 5, "q\0", 0, {"q", "a", "b"}},
        {"a\0b\0", 5, "q\0", 1, {"a", "q", "b"}},
        {"a\0b\0", 5, "q\0", 7, {"a", "b", "q"}},
        {"a\0b\0", 5, "q\0", -1, {"a", "b", "q"}},
        {kEmpty, 2, "q\0", 3, {"q"}},
        {"a\0b\0",
         5,
         "1\0"
         "2\0",
         1,
         {"a", "1", "2", "b"}},
        {"a\0b\0", 5, kEmpty, 0, {"a", "b"}},
    };
    for (auto& c : cases) {
        ListBuf b(c.list, c.size);
        EXPECT_EQ(1, xUtilMultiStrInsert(b.b, c.add, c.n));
        EXPECT_EQ(c.expect, entries(b.b)) << "at " << c.n;
        size_t size = xUtilMultiStrSize(b.b);
        EXPECT_EQ('#', b.b[size]) << "wrote behind the list";

        // Inserting one text behaves alike when the second list has one entry.
        if (xUtilMultiStrCount(c.add) == 1) {
            ListBuf o(c.list, c.size);
            EXPECT_EQ(1, xUtilMultiStrInsertOne(o.b, c.add, c.n));
            // Compares the whole buffer, so the lists and the untouched markers behind them must
            // both agree.
            EXPECT_EQ(0, memcmp(b.b, o.b, sizeof b.b));
        }
    }
}

TEST(MultiString, InsertOneEmptyTextKeepsList) {
    ListBuf b("a\0b\0", 5);
    // Writing the empty text would put a closing NUL in front and cut off the list, so the call
    // succeeds without a change.
    EXPECT_EQ(1, xUtilMultiStrInsertOne(b.b, "", 0));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), entries(b.b));
}

TEST(MultiString, InsertFromOwnBuffer) {
    // Duplicating entries of the same list: the source moves with the gap.
    ListBuf b("ab\0cd\0", 7);
    // The six source bytes straddle the gap at offset 3: "ab" stays at 0, while "cd" moves from 3
    // to 9 before it is copied.
    EXPECT_EQ(1, xUtilMultiStrInsert(b.b, b.b, 1));
    EXPECT_EQ((std::vector<std::string>{"ab", "ab", "cd", "cd"}), entries(b.b));
    ListBuf o("ab\0cd\0", 7);
    // The source lies wholly behind the gap, so "cd" moves from offset 3 to 6.
    EXPECT_EQ(1, xUtilMultiStrInsertOne(o.b, o.b + 3, 0));
    EXPECT_EQ((std::vector<std::string>{"cd", "ab", "cd"}), entries(o.b));
}

TEST(MultiString, DeleteMovesRestForward) {
    ListBuf b(kABCD, 8);
    EXPECT_EQ(1, xUtilMultiStrDelete(b.b, 1));
    EXPECT_EQ((std::vector<std::string>{"a", "d"}), entries(b.b));
    // "bc" and its NUL are gone: 8 - 3.
    EXPECT_EQ(5u, xUtilMultiStrSize(b.b));
    // Two entries are left, so 2 is now one past the last index and is refused.
    EXPECT_EQ(0, xUtilMultiStrDelete(b.b, 2));
    EXPECT_EQ(0, xUtilMultiStrDelete(b.b, -1));
    EXPECT_EQ(1, xUtilMultiStrDelete(b.b, 1));
    EXPECT_EQ(1, xUtilMultiStrDelete(b.b, 0));
    EXPECT_EQ(0, xUtilMultiStrCount(b.b));
    // An empty list has no entry 0, so the call reports 0.
    EXPECT_EQ(0, xUtilMultiStrDelete(b.b, 0));
}
