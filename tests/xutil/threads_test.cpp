// Events and threads: reset modes, waiting for the first of many, and the thread's run and end.
#include "xutil/xutil.h"

#include <gtest/gtest.h>

// Exercises real events, critical sections and threads through the library's wrappers. Most waits
// use a time of zero, which only asks for the present state; a successful wait on an auto-reset
// event also clears it, so the order of waits is part of each expectation. The thread test lets
// four threads raise one shared counter under one lock and checks the total after all have ended.
TEST(Events, SignalledStateFollowsResetMode) {
    struct {
        BOOL initial, manual;
        int first, second; // two zero-time waits
    } cases[] = {
        {TRUE, TRUE, 1, 1}, {TRUE, FALSE, 1, 0}, {FALSE, TRUE, 0, 0}, {FALSE, FALSE, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << c.manual);
        HANDLE e = xUtilCreateEvent(c.initial, c.manual);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(c.first, xUtilWaitEvent(e, 0));
        EXPECT_EQ(c.second, xUtilWaitEvent(e, 0));
        EXPECT_TRUE(xUtilSetEvent(e));
        EXPECT_EQ(1, xUtilWaitEvent(e, (DWORD)-1));
        // Shows what the wait before it did: a manual-reset event is still signalled, an
        // auto-reset event was used up.
        EXPECT_EQ(c.manual ? 1 : 0, xUtilWaitEvent(e, 0));
        EXPECT_TRUE(xUtilCloseHandle(e));
    }
    EXPECT_EQ(0, xUtilWaitEvent(NULL, 0));
}

// Spells out eight handles, because a variable argument list takes each one separately and not as
// an array.
#define H8(b) h[b], h[b + 1], h[b + 2], h[b + 3], h[b + 4], h[b + 5], h[b + 6], h[b + 7]

TEST(Events, WaitAnyGivesFirstSignalledOfFirst64) {
    HANDLE h[70];
    // Manual reset keeps every signal across the waits, so the events set below add up.
    for (HANDLE& e : h)
        e = xUtilCreateEvent(FALSE, TRUE);
    auto wait70 = [&]() {
        return xUtilWaitAny(20, 70, H8(0), H8(8), H8(16), H8(24), H8(32), H8(40), H8(48), H8(56),
                            h[64], h[65], h[66], h[67], h[68], h[69]);
    };
    EXPECT_EQ(0, wait70());
    SetEvent(h[64]); // beyond the first 64: not waited on
    EXPECT_EQ(0, wait70());
    SetEvent(h[63]);
    // The result counts from 1, which leaves 0 for a timeout: h[63] is the 64th handle.
    EXPECT_EQ(64, wait70());
    SetEvent(h[5]);
    SetEvent(h[2]);
    // The lowest position wins, although h[5] was set first and h[63] is still signalled.
    EXPECT_EQ(3, wait70());
    // The position in this call counts, not the index in the array: h[5] is the third argument.
    EXPECT_EQ(3, xUtilWaitAny(0, 3, h[10], h[11], h[5]));
    EXPECT_EQ(0, xUtilWaitAny(0, 0));
    for (HANDLE e : h)
        xUtilCloseHandle(e);
}

struct Counter {
    CRITICAL_SECTION* cs;
    volatile long value;
};

static void CountUp(void* arg) {
    Counter* c = (Counter*)arg;
    for (int i = 0; i < 20000; i++) {
        xUtilCritEnter(c->cs);
        long v = c->value;
        // Every 256th round gives up the processor between reading and writing. Without the lock
        // another thread would then read the same value and one increment would be lost.
        if ((i & 255) == 0) xUtilYield();
        c->value = v + 1;
        xUtilCritLeave(c->cs);
    }
}

TEST(Threads, RunWithArgumentAndEndWithCodeZero) {
    Counter counter = {xUtilCritNew(), 0};
    ASSERT_NE(nullptr, counter.cs);
    HANDLE threads[4];
    for (HANDLE& t : threads) {
        t = xUtilStartThread(CountUp, &counter);
        ASSERT_NE(nullptr, t);
    }
    // The counter lives on this stack frame, so the threads must have ended before the test goes
    // on.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(4, threads, TRUE, 60000));
    for (HANDLE t : threads) {
        DWORD code = 99;
        GetExitCodeThread(t, &code);
        EXPECT_EQ(0u, code);
        xUtilCloseHandle(t);
    }
    // 4 threads times 20000 rounds; a smaller number means lost increments.
    EXPECT_EQ(80000, counter.value);
    xUtilCritFree(counter.cs);
    xUtilCritFree(NULL);
}
