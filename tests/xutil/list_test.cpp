// The linked list: order, keys by address or by the compare function, and clearing with the
// free function.
#include "xutil/xutil.h"

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

// Checks the linked list by storing addresses of locals and comparing what comes back by identity,
// with head, tail and count read directly where the links matter. The data stays with the caller
// unless a free function is installed, which is why stack variables can be stored. recordFree
// notes what the list hands over, in order, in the vector below; being static, both names stay
// apart from their namesakes in the hash tests.
static std::vector<void*> g_freed;
static void recordFree(void* data) {
    g_freed.push_back(data);
}

TEST(List, AppendKeepsOrderAndRefusesNullData) {
    int a, b, c;
    XUtilList* list = xUtilListNew();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(1, xUtilListAppend(list, &a, 10));
    EXPECT_EQ(1, xUtilListAppend(list, &b, 20));
    // NULL is the answer for "not found", so a stored NULL could not be told from a miss.
    EXPECT_EQ(0, xUtilListAppend(list, nullptr, 30));
    EXPECT_EQ(1, xUtilListAppend(list, &c, 20));
    EXPECT_EQ(0, xUtilListAppend(nullptr, &a, 0));
    // The two refused calls leave the count alone.
    EXPECT_EQ(3, xUtilListCount(list));
    EXPECT_EQ(&a, list->head->data);
    EXPECT_EQ(&c, list->tail->data);
    EXPECT_EQ(nullptr, list->tail->next);

    struct {
        int index;
        void* data;
    } at[] = {{0, &a}, {1, &b}, {2, &c}, {3, nullptr}, {-1, nullptr}};
    for (auto& t : at)
        EXPECT_EQ(t.data, xUtilListGetAt(list, t.index)) << t.index;
    EXPECT_EQ(nullptr, xUtilListNodeAt(list, -1));

    EXPECT_EQ(&b, xUtilListFindKey(list, 20)); // first of two equal keys
    EXPECT_EQ(nullptr, xUtilListFindKey(list, 99));
    EXPECT_EQ(&c, xUtilListFind(list, &c));
    // An address that was not appended, so the search runs to the end of the list.
    EXPECT_EQ(nullptr, xUtilListFind(list, &list));
    xUtilListFree(list);

    EXPECT_EQ(0, xUtilListCount(nullptr));
    EXPECT_EQ(nullptr, xUtilListFind(nullptr, &a));
    EXPECT_EQ(nullptr, xUtilListFindKey(nullptr, 0));
    EXPECT_EQ(nullptr, xUtilListGetAt(nullptr, 0));
}

TEST(List, KeyHoldsAddresses) {
    int a;
    XUtilList* list = xUtilListNew();
    // The key is as wide as a pointer; an int would cut the address in a 64-bit build.
    xUtilListAppend(list, &a, (INT_PTR)&list);
    EXPECT_EQ(&a, xUtilListFindKey(list, (INT_PTR)&list));
    xUtilListFree(list);
}

TEST(List, ComparePtrIsZeroOnlyForEqualPointers) {
    int x = 0;
    EXPECT_EQ(0, xUtilListComparePtr(&x, &x));
    EXPECT_NE(0, xUtilListComparePtr(&x, &x + 1));
#if UINTPTR_MAX > 0xFFFFFFFFu
    // Pointers 4 GiB apart: their difference cut to int is 0.
    const void* p = (const void*)(uintptr_t)0x10000000u;
    // The shift needs a 64-bit uintptr_t, hence the #if. Both pointers are compared but not
    // dereferenced.
    const void* q = (const void*)((uintptr_t)0x10000000u + ((uintptr_t)1 << 32));
    EXPECT_NE(0, xUtilListComparePtr(p, q));
    EXPECT_NE(0, xUtilListComparePtr(q, p));
#endif
}

// The stored data comes first and the searched key second; 0 means a match.
static int compareText(const void* data, const void* key) {
    return strcmp((const char*)data, (const char*)key);
}

TEST(List, CompareFnFindsByContent) {
    char one[] = "one", two[] = "two";
    XUtilList* list = xUtilListNew();
    xUtilListAppend(list, one, 0);
    xUtilListAppend(list, two, 0);
    // The literal has the same text as the array but another address.
    EXPECT_EQ(nullptr, xUtilListFind(list, "two")); // default compares identity
    xUtilListSetCompareFn(list, compareText);
    EXPECT_EQ(two, xUtilListFind(list, "two"));
    // A null function brings back the comparison by address.
    xUtilListSetCompareFn(list, nullptr);
    EXPECT_EQ(nullptr, xUtilListFind(list, "two"));
    EXPECT_EQ(two, xUtilListFind(list, two));
    xUtilListFree(list);
}

TEST(List, ClearHandsDataToFreeFnAndAllowsReuse) {
    int a, b;
    g_freed.clear();
    XUtilList* list = xUtilListNew();
    EXPECT_EQ(recordFree, xUtilListSetFreeFn(list, recordFree));
    xUtilListAppend(list, &a, 1);
    xUtilListAppend(list, &b, 2);
    xUtilListClear(list);
    EXPECT_EQ((std::vector<void*>{&a, &b}), g_freed);
    EXPECT_EQ(0, list->count);
    // Stale head or tail pointers would make the next append link to a freed node.
    EXPECT_EQ(nullptr, list->head);
    EXPECT_EQ(nullptr, list->tail);

    xUtilListAppend(list, &b, 3);
    EXPECT_EQ(&b, xUtilListGetAt(list, 0));
    xUtilListFree(list);
    // The free function outlives the clearing, so b is handed over a second time.
    EXPECT_EQ((std::vector<void*>{&a, &b, &b}), g_freed);

    xUtilListClear(nullptr);
    xUtilListFree(nullptr);
}
