// The SNMP client's registry: subscriptions, countdowns, node sharing and pruning, sets.
// Runs without the network thread.
#include <gtest/gtest.h>
#include <winsock2.h>

#include "snmptestutil.h"

namespace {

// These tests drive the registry by direct calls and inspect its nodes, countdowns and request
// lists, which stay still because the network thread is not running. The fixture uses one device
// address throughout, and TearDown frees the registry so that no node reaches the next test. The
// tests after the fixture cover tick arithmetic and the opening and closing of sockets, including
// a real engine start.
struct RegistryTest : ::testing::Test {
    uint32_t address = 0x0A0000FE; // never contacted: no thread runs here
    void TearDown() override { SnmpFreeAll(); }
    // Looks the node up without creating it, so null means that the identifier has no node in the
    // device's tree.
    SnmpNode* Node(const char* text) {
        SnmpOid oid = Oid(text);
        return SnmpFindNode(SnmpFindDevice(address), &oid, 0);
    }
};

void Ignore(void*, SnmpStatus) {}

// A tick is 100 ms and intervals round up: 1001 ms gives 11 ticks, 1 ms gives 1. A second
// subscription can shorten the countdown but not lengthen it: 500 after 1000 gives 5, 2000 after
// 1000 stays at 10. Zero and negative intervals arm nothing.
TEST_F(RegistryTest, IntervalArmsCountdownRoundedUpToTicks) {
    struct {
        int first, second, countdown;
    } cases[] = {{1000, 0, 10},    {1001, 0, 11}, {1, 0, 1},     {1000, 500, 5},
                 {1000, 2000, 10}, {0, 0, 0},     {100, 101, 1}, {-5, 0, 0}};
    int user = 0;
    for (auto& c : cases) {
        SnmpOid oid = Oid("1.3.6.1.2.1.1.5.0");
        ASSERT_EQ(1, SnmpSubscribe(&oid, address, "public", c.first, &user, Ignore));
        // The same user pointer marks the same subscriber, so this changes the existing entry and
        // the count stays 1.
        if (c.second) SnmpSubscribe(&oid, address, "public", c.second, &user, NULL);
        EXPECT_EQ(c.countdown, Node("1.3.6.1.2.1.1.5.0")->countdown) << c.first << " " << c.second;
        EXPECT_EQ(1, Node("1.3.6.1.2.1.1.5.0")->subscriberCount);
        SnmpUnsubscribe(&oid, address, &user);
        // The node goes with its last subscriber, so the next row starts without an old countdown.
        EXPECT_EQ(nullptr, Node("1.3.6.1.2.1.1.5.0"));
    }
}

TEST_F(RegistryTest, SubscribersShareOneNodeUpToTheLimit) {
    // Only the addresses matter: each element serves as a distinct user pointer.
    static int users[SNMP_MAX_SUBSCRIBERS + 1];
    SnmpOid oid = Oid("1.3.6.1.2.1.2.2.1.10.1");
    for (int i = 0; i < SNMP_MAX_SUBSCRIBERS; i++)
        ASSERT_EQ(1, SnmpSubscribe(&oid, address, NULL, 1000, &users[i], Ignore));
    EXPECT_EQ(0, SnmpSubscribe(&oid, address, NULL, 1000, &users[SNMP_MAX_SUBSCRIBERS], Ignore));
    // Even a full node accepts a user it already has, because no new slot is needed. The null
    // callback leaves the stored one in place.
    EXPECT_EQ(1, SnmpSubscribe(&oid, address, NULL, 1000, &users[7], NULL)); // known one
    SnmpNode* node = Node("1.3.6.1.2.1.2.2.1.10.1");
    EXPECT_EQ(SNMP_MAX_SUBSCRIBERS, node->subscriberCount);
    EXPECT_EQ((void*)Ignore, (void*)node->callbacks[7]); // kept its callback
    EXPECT_STREQ("public", SnmpFindDevice(address)->readCommunity);

    // Removing one moves the later slots forward, callbacks and user data together.
    EXPECT_EQ(1, SnmpUnsubscribe(&oid, address, &users[3]));
    EXPECT_EQ(0, SnmpUnsubscribe(&oid, address, &users[3]));
    EXPECT_EQ(&users[4], node->userData[3]);
    EXPECT_EQ(SNMP_MAX_SUBSCRIBERS - 1, node->subscriberCount);
}

// Removing a subscription may delete only the nodes that no other watched identifier passes
// through. Here system lies on the path to name, and ifs branches off one level higher.
TEST_F(RegistryTest, PruningKeepsPathsOfOtherWatchedIdentifiers) {
    int a = 0, b = 0, c = 0;
    SnmpOid system = Oid("1.3.6.1.2.1.1"), name = Oid("1.3.6.1.2.1.1.5.0"),
            ifs = Oid("1.3.6.1.2.1.2.1.0");
    SnmpSubscribe(&system, address, NULL, 0, &a, Ignore);
    SnmpSubscribe(&name, address, NULL, 0, &b, Ignore);
    SnmpSubscribe(&ifs, address, NULL, 0, &c, Ignore);
    EXPECT_EQ(1, SnmpUnsubscribe(&system, address, &a));
    ASSERT_NE(nullptr, Node("1.3.6.1.2.1.1")); // still leads to 1.3.6.1.2.1.1.5.0
    EXPECT_EQ(1, Node("1.3.6.1.2.1.1.5.0")->subscriberCount);
    EXPECT_EQ(1, SnmpUnsubscribe(&name, address, &b));
    EXPECT_EQ(nullptr, Node("1.3.6.1.2.1.1")); // the whole unshared run went
    EXPECT_EQ(nullptr, Node("1.3.6.1.2.1.1.5"));
    ASSERT_NE(nullptr, Node("1.3.6.1.2.1")); // shared with 1.3.6.1.2.1.2.1.0
    ASSERT_NE(nullptr, Node("1.3.6.1.2.1.2.1.0"));
    EXPECT_EQ(1, SnmpUnsubscribe(&ifs, address, &c));
    // The device entry itself remains, with an empty tree.
    EXPECT_EQ(nullptr, SnmpFindDevice(address)->tree);
}

TEST_F(RegistryTest, CachedValuesAndSets) {
    SnmpOid oid = Oid("1.3.6.1.2.1.1.6.0");
    MonValue v;
    MonValueInit(&v);
    // Without a node the lookup fails. Once subscribed it succeeds, but the value has kind none
    // until an answer arrives.
    EXPECT_EQ(0, SnmpGetCachedValue(&oid, address, &v));
    EXPECT_EQ(0, SnmpCancelSets(address)); // never used
    int user = 0;
    SnmpSubscribe(&oid, address, "ro", 0, &user, Ignore);
    EXPECT_EQ(1, SnmpGetCachedValue(&oid, address, &v));
    EXPECT_EQ(MON_VALUE_NONE, v.kind);

    MonValueSetText(&v, "hall");
    EXPECT_EQ(1, SnmpQueueSet(&oid, address, NULL, &v, &user, Ignore, 1));
    EXPECT_STREQ("public", SnmpFindDevice(address)->writeCommunity);
    EXPECT_EQ(1, SnmpQueueSet(&oid, address, "", &v, &user, Ignore, 0));
    // An empty write community is kept as given; only null is replaced by public.
    EXPECT_STREQ("", SnmpFindDevice(address)->writeCommunity);
    EXPECT_EQ(1, SnmpQueueSet(&oid, address, "rw", &v, &user, Ignore, 0));
    EXPECT_STREQ("rw", SnmpFindDevice(address)->writeCommunity);
    MonValueSetText(&v, "changed"); // the queued copy is the engine's own
    SnmpRequest* r = SnmpFindDevice(address)->requests;
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(SNMP_REQUEST_SET, r->kind);
    EXPECT_STREQ("hall", r->value.value.text);
    // Sets change the write community alone; reads go on with the one given at subscription.
    EXPECT_STREQ("ro", SnmpFindDevice(address)->readCommunity);
    EXPECT_EQ(1, SnmpCancelSets(address));
    // Cancelled sets are marked done but can remain linked in the list.
    for (r = SnmpFindDevice(address)->requests; r; r = r->next)
        EXPECT_TRUE(r->done);
    MonValueRelease(&v);
}

// A tick is due only after more than 100 ms: 1000 - 899 = 101 is due, 1000 - 900 = 100 is not.
// Unsigned subtraction carries this across the wrap: 0x60 - 0xFFFFFFF0 gives 0x70, or 112, which
// is due.
TEST(SnmpTicks, DueAcrossTheTickCountWrap) {
    struct {
        uint32_t now, last;
        int due;
    } cases[] = {{1000, 899, 1},
                 {1000, 900, 0},
                 {0x00000050u, 0xFFFFFFF0u, 0},
                 {0x00000060u, 0xFFFFFFF0u, 1},
                 {0xFFFFFFFFu, 0xFFFFFF00u, 1},
                 {5, 5, 0}};
    for (auto& c : cases)
        EXPECT_EQ(c.due, SnmpTickDue(c.now, c.last)) << c.now << " " << c.last;
    // The values checked sit on both sides of the class limits: 9 and 10, then 24 and 25.
    EXPECT_EQ(0, SnmpResponseClass(9));
    EXPECT_EQ(1, SnmpResponseClass(10));
    EXPECT_EQ(1, SnmpResponseClass(24));
    EXPECT_EQ(2, SnmpResponseClass(25));
}

} // namespace

TEST(SnmpSockets, ViewSocketsAreSeparateAndClose) {
    UINT_PTR a = SnmpOpenSocket(), b = SnmpOpenSocket();
    EXPECT_NE(0u, a);
    EXPECT_NE(0u, b);
    EXPECT_NE(a, b);
    SnmpCloseSocket(a);
    SnmpCloseSocket(b);
    SnmpCloseSocket(0); // nothing to close
}

TEST(SnmpSockets, StartFailsCleanlyWhenThePortIsTaken) {
    WSADATA wsa;
    // The test opens its own socket before the engine starts, so it needs Winsock itself; the
    // matching WSACleanup is at the end.
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET taken = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    ASSERT_EQ(0, bind(taken, (sockaddr*)&local, sizeof local)); // any free port
    int length = sizeof local;
    // Binding to port 0 let the system choose, so the chosen number has to be read back.
    getsockname(taken, (sockaddr*)&local, &length);
    int port = ntohs(local.sin_port);
    EXPECT_EQ(0, SnmpStart(port));
    closesocket(taken);
    // The same port works once it is free, which shows that the failed start released what it had
    // opened.
    ASSERT_EQ(1, SnmpStart(port)); // nothing was left half open
    EXPECT_EQ(1, SnmpStop());
    WSACleanup();
}
