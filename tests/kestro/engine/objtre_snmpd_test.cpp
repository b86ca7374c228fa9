// Items against net-snmp's snmpd: the engine polls an item's variables and the item's texts
// and states read the values from the engine's cache.
#include "objtretestutil.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>

namespace {

// The test subscribes an item's two variables with a running snmpd, waits until OnAnswer has
// counted two successful answers, then expands a text and evaluates a state from the cached
// values. Answers links the callback to the waiting test: the counter is atomic and the event ends
// the wait.
struct Answers {
    std::atomic<int> count{0};
    HANDLE done;
};

void OnAnswer(void* user, SnmpStatus status) {
    Answers* a = (Answers*)user;
    // A failed answer is not counted, so an unreachable snmpd shows up as the timeout of the wait.
    if (status == 0 && ++a->count == 2) SetEvent(a->done);
}

} // namespace

TEST(ObjTreSnmpd, ItemTextsAndStatesReadThePolledValues) {
    const char* address = getenv("KESTRO_SNMPD");
    if (!address || !getenv("KESTRO_PEER_DIR"))
        GTEST_SKIP() << "needs snmpd (kestro_engine_peers starts it)";
    LoadDescription("device T\nroot 1.3.6.1.2.1.1\nchilds Sys\n"
                    "item Sys\nuses 1.5.0, 1.7.0\n"
                    "states $1 == \"kestro-peer\" && $2 == 72\n"
                    "text down, $(1 sub 0 6) offers $(2 as hex)\n");
    MonDevice* d = ObjTreCreateDevice("T");
    ASSERT_TRUE(d && d->items);
    d->address = inet_addr(address);
    xUtilCopyText(d->password, sizeof d->password, "kestro");
    MonItem* item = d->items;
    ASSERT_EQ(1, SnmpStart(16174));
    Answers answers;
    answers.done = CreateEventA(NULL, TRUE, FALSE, NULL);
    SnmpLockRegistry();
    for (int i = 0; i < item->useCount; i++)
        SnmpSubscribe(&item->uses[i].oid, d->address, d->password, 1, &answers, OnAnswer);
    SnmpUnlockRegistry();
    // Not fatal, so the unsubscribing and cleanup below still run after a timeout.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(answers.done, 5000));

    MonValue v;
    MonValueInit(&v);
    ObjTreExpandItemText(xUtilMultiStrNth(item->texts, 1), item, &v);
    // The first six characters of kestro-peer, then 72 as eight hexadecimal digits: 0x48.
    EXPECT_EQ("text:kestro offers 00000048", Show(v));
    ASSERT_EQ(1, ObjTreEvalExpr(item->states[0].tokens, item->states[0].count, item, &v));
    EXPECT_EQ("int:1", Show(v));
    MonValueRelease(&v);

    SnmpLockRegistry();
    for (int i = 0; i < item->useCount; i++)
        SnmpUnsubscribe(&item->uses[i].oid, d->address, &answers);
    SnmpUnlockRegistry();
    SnmpStop();
    // Closed only after unsubscribing and stopping, since a late callback would still signal it.
    CloseHandle(answers.done);
    ObjTreDestroyDevice(d);
    ObjTreFreeAll();
}
