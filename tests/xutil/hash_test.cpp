// The hash table: bucket count, string hash, adding and replacing, copied keys and collisions.
#include "xutil/xutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Drives the hash table through its calls, and reads its size, hash and buckets fields where a
// call alone would not show the layout. The tests build their own tables and release them through
// the address of the table pointer. Stored data is mostly the addresses of locals, which are
// compared but not read. The vector below is shared state that recordFree fills, so a test that
// installs that function has to clear it first.
static std::vector<void*> g_freed;
static void recordFree(void* data) {
    g_freed.push_back(data);
}

// The rows fit three buckets per expected entry with a floor of 5000, raised to the next prime:
// 1667 gives 5001 and so 5003, 2000 gives 6000 and so 6007.
TEST(Hash, BucketCountIsSmallestOddPrimeOfAtLeast5000) {
    struct {
        uint32_t expected, size;
    } cases[] = {{0, 5003}, {1000, 5003}, {1667, 5003}, {2000, 6007}, {3334, 10007}};
    for (auto& c : cases) {
        XUtilHash* table = xUtilHashNew(c.expected);
        ASSERT_NE(nullptr, table);
        EXPECT_EQ(c.size, table->size) << c.expected;
        xUtilHashFree(&table);
    }
}

// The squares 9 and 25 catch a divisor loop that stops short of the root. Near 2^32 a 32-bit
// square of the divisor would wrap, as 65536 squared is exactly 2^32.
TEST(Hash, PrimeTest) {
    struct {
        uint32_t m;
        int prime;
    } cases[] = {{0, 0},    {1, 0},           {2, 0},          {3, 1},    {4, 0},
                 {9, 0},    {25, 0},          {5001, 0},       {5003, 1}, {6001, 0},
                 {6007, 1}, {4294967291u, 1}, {4294967295u, 0}};
    for (auto& c : cases)
        EXPECT_EQ(c.prime, xUtilIsPrime(c.m)) << c.m;
}

// A leftover byte counts as a word padded with zeros, so the "e" of "abcde" adds 0x65.
TEST(Hash, StringHashSumsLittleEndianWords) {
    struct {
        const char* key;
        uint32_t hash;
    } cases[] = {
        {"", 0},
        {"a", 0x61},
        {"abcd", 0x64636261},
        {"abcde", 0x64636261 + 0x65},
        {"\xff\xff\xff\xff\x02", 0x1}, // wraps modulo 2^32
    };
    for (auto& c : cases)
        EXPECT_EQ(c.hash, xUtilHashString(c.key)) << c.key;
}

TEST(Hash, AddKeepsOlderEntryFirstAndSetReplacesIt) {
    int A, B, C;
    g_freed.clear();
    XUtilHash* table = xUtilHashSetFreeFn(xUtilHashNew(0), recordFree);
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(1, xUtilHashAdd(table, "k", &A));
    EXPECT_EQ(1, xUtilHashAdd(table, "k", &B));
    EXPECT_EQ(&A, xUtilHashFind(table, "k"));
    EXPECT_EQ(nullptr, xUtilHashFind(table, "K")); // case-sensitive

    EXPECT_EQ(1, xUtilHashSet(table, "k", &C));
    // Set replaces the data of the first match; B stays hidden behind it until the table is freed.
    EXPECT_EQ((std::vector<void*>{&A}), g_freed);
    EXPECT_EQ(&C, xUtilHashFind(table, "k"));

    // Storing the same pointer again frees nothing.
    EXPECT_EQ(1, xUtilHashSet(table, "k", &C));
    EXPECT_EQ(1u, g_freed.size());

    EXPECT_EQ(1, xUtilHashSet(table, "new", nullptr));
    xUtilHashFree(&table);
    EXPECT_EQ(nullptr, table);
    // A came from the replacement; C, B and the NULL come from freeing the table.
    ASSERT_EQ(4u, g_freed.size());
    // C and B in chain order; the NULL data of "new" goes to the free function too.
    auto at = [](void* p) { return std::find(g_freed.begin(), g_freed.end(), p); };
    EXPECT_LT(at(&C), at(&B));
    EXPECT_NE(g_freed.end(), at(nullptr));
    xUtilHashFree(&table); // second call does nothing
}

TEST(Hash, KeysAreCopied) {
    int A;
    char key[] = "name";
    XUtilHash* table = xUtilHashNew(0);
    xUtilHashAdd(table, key, &A);
    // The caller's buffer now reads "game", so a table that kept the pointer would lose "name".
    key[0] = 'g';
    EXPECT_EQ(&A, xUtilHashFind(table, "name"));
    EXPECT_EQ(nullptr, xUtilHashFind(table, "game"));
    xUtilHashFree(&table);
}

TEST(Hash, RefusesNullTableAndKeys) {
    int A;
    XUtilHash* table = xUtilHashNew(0);
    EXPECT_EQ(0, xUtilHashAdd(nullptr, "k", &A));
    EXPECT_EQ(0, xUtilHashAdd(table, nullptr, &A));
    EXPECT_EQ(0, xUtilHashSet(nullptr, "k", &A));
    EXPECT_EQ(0, xUtilHashSet(table, nullptr, &A));
    EXPECT_EQ(nullptr, xUtilHashFind(nullptr, "k"));
    EXPECT_EQ(nullptr, xUtilHashFind(table, nullptr));
    // An empty key can be added but is never found.
    EXPECT_EQ(1, xUtilHashAdd(table, "", &A));
    EXPECT_EQ(nullptr, xUtilHashFind(table, ""));
    xUtilHashFree(&table);
    // Here the address itself is null, unlike a valid address that holds a null table.
    xUtilHashFree(nullptr);
}

// Every key in one bucket: the chain must still tell the keys apart and keep their order.
static uint32_t sameBucket(const char*) {
    // Below the smallest table size, 5003, so it is a valid index with or without a modulo.
    return 7;
}

TEST(Hash, CollidingKeysShareOneChain) {
    int A, B, C;
    XUtilHash* table = xUtilHashNew(0);
    // Has to be swapped before the first add, or stored entries would be sought in another bucket.
    table->hash = sameBucket;
    xUtilHashAdd(table, "a", &A);
    xUtilHashAdd(table, "b", &B);
    xUtilHashSet(table, "c", &C);
    EXPECT_EQ(&A, xUtilHashFind(table, "a"));
    EXPECT_EQ(&B, xUtilHashFind(table, "b"));
    EXPECT_EQ(&C, xUtilHashFind(table, "c"));
    XUtilHashNode* chain = table->buckets[7];
    ASSERT_NE(nullptr, chain);
    EXPECT_STREQ("a", chain->key);
    // Set on a missing key adds it at the end of the chain, as Add does.
    EXPECT_STREQ("c", xUtilHashChainTail(chain)->key);
    xUtilHashFree(&table);
}

TEST(Hash, FromArrayAddsPairsInOrder) {
    int A, B, C;
    XUtilHashPair pairs[] = {{&A, "one"}, {&B, "two"}, {&C, "one"}, {nullptr, nullptr}};
    XUtilHash* table = xUtilHashFromArray(pairs);
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(5003u, table->size);
    // A repeated key is added rather than replaced, so the first pair wins.
    EXPECT_EQ(&A, xUtilHashFind(table, "one"));
    EXPECT_EQ(&B, xUtilHashFind(table, "two"));
    xUtilHashFree(&table);

    // A NULL key ends the array even when its data is set; the result is an empty table, not a
    // failure.
    XUtilHashPair none[] = {{&A, nullptr}};
    table = xUtilHashFromArray(none);
    ASSERT_NE(nullptr, table);
    xUtilHashFree(&table);
}
