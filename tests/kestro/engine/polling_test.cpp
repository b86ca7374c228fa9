// Item subscriptions in the engine's registry (the engine is not started, so reads stay armed
// where the tests can see them): refresh times, forced reads, instance suffixes that move a
// subscription, variables that are not polled, and the events of refresh entries.
#include "objtretestutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* kDescription = "device P\n"
                           "root 1.3.6.1.4.1.99\n"
                           "register 50, enter:Fire menu:Fire2\n"
                           "childs Port, Plain\n"
                           "function Fire\n"
                           "setevent Changed\n"
                           "function Fire2\n"
                           "setevent Reset\n"
                           "item Port\n"
                           "uses 1.1.0, 1.2.$1, 1.3.x$1\n"
                           "states $1 == 1\n"
                           "refresh time:10 event:Changed event:reset, time:0\n"
                           "item Plain\n"
                           "refresh event:Changed\n";

const char* kIndex = "1.3.6.1.4.1.99.1.0";

void OnValue(void*, SnmpStatus) {}
void OnEvent(MonItem*) {}

struct ObjTrePolling : testing::Test {
    MonDevice* device = nullptr;
    MonItem* port = nullptr;
    void SetUp() override {
        ASSERT_EQ("", LoadDescription(kDescription));
        device = ObjTreCreateDevice("P");
        ASSERT_TRUE(device && device->items);
        port = device->items;
        device->address = inet_addr("10.4.0.1");
        SetFakeInt(kIndex, 0);
    }
    void TearDown() override {
        ClearFakeValues();
        SnmpFreeAll();
        ObjTreDestroyDevice(device);
        ObjTreFreeAll();
    }
    // The countdown of an identifier's node, -1 without node or subscriber of the item.
    int Countdown(const char* oid) {
        SnmpOid o;
        OidFromText(oid, &o);
        SnmpNode* node = SnmpFindNode(SnmpFindDevice(device->address), &o, 0);
        if (!node) return -1;
        for (int i = 0; i < node->subscriberCount; i++)
            if (node->userData[i] == port) return node->countdown;
        return -1;
    }
    std::string Var(int n) {
        char text[SNMP_OID_TEXT_ROOM];
        OidToText(&port->uses[n].oid, text, sizeof text);
        return text;
    }
    // Events the item waits for, in device order.
    std::string Events(MonItem* item) {
        std::string names;
        for (MonEvent* e = device->events; e; e = e->next)
            for (MonEventSubscriber* s = e->subscribers; s; s = s->next)
                if (s->item == item) names += std::string(names.empty() ? "" : ",") + e->name;
        return names;
    }
};

} // namespace

TEST_F(ObjTrePolling, SubscriptionsFollowRefreshTimesAndInstanceSuffixes) {
    // State 0 polls every second; $1 is 0, so the second variable is not polled.
    EXPECT_EQ(1, ObjTreItemSubscribe(port, 0, OnValue, OnEvent));
    EXPECT_EQ(10, Countdown("1.3.6.1.4.1.99.1.0"));
    EXPECT_EQ(-1, Countdown("1.3.6.1.4.1.99.2.0"));
    EXPECT_EQ(1, port->uses[1].notPolled);
    EXPECT_EQ(10, Countdown("1.3.6.1.4.1.99.3")); // a text value adds no suffix
    EXPECT_EQ("Changed,Reset", Events(port));
    EXPECT_EQ(1, port->subscribed & 1);

    // The suffix appears: the variable is read at the next tick.
    SetFakeInt(kIndex, 7);
    EXPECT_EQ(1, ObjTreItemResubscribe(port, OnValue));
    EXPECT_EQ(1, Countdown("1.3.6.1.4.1.99.2.7"));
    EXPECT_EQ(10, Countdown("1.3.6.1.4.1.99.1.0"));

    // It changes while the item subscribes for a state of refresh time 0: the old identifier
    // goes, the new one is read at once, the others only register; no events in that state.
    SetFakeInt(kIndex, 8);
    EXPECT_EQ(1, ObjTreItemSubscribe(port, 1, OnValue, OnEvent));
    EXPECT_EQ(-1, Countdown("1.3.6.1.4.1.99.2.7"));
    EXPECT_EQ(1, Countdown("1.3.6.1.4.1.99.2.8"));
    EXPECT_EQ(10, Countdown("1.3.6.1.4.1.99.1.0"));
    EXPECT_EQ("", Events(port));

    // A forced subscription reads everything at the next tick and leaves the events alone.
    ObjTreSubscribeEvents(port, "changed\0", OnEvent);
    EXPECT_EQ(1, ObjTreItemSubscribe(port, -1, OnValue, OnEvent));
    EXPECT_EQ(1, Countdown("1.3.6.1.4.1.99.1.0"));
    EXPECT_EQ(1, Countdown("1.3.6.1.4.1.99.3"));
    EXPECT_EQ("Changed", Events(port));

    // The suffix goes back to 0: not polled any more.
    SetFakeInt(kIndex, 0);
    EXPECT_EQ(1, ObjTreItemResubscribe(port, OnValue));
    EXPECT_EQ(-1, Countdown("1.3.6.1.4.1.99.2.8"));
    EXPECT_EQ(-1, Countdown("1.3.6.1.4.1.99.2.0"));

    EXPECT_EQ(1, ObjTreItemUnsubscribe(port));
    EXPECT_EQ(nullptr, SnmpFindDevice(device->address)->tree);
    EXPECT_EQ("1.3.6.1.4.1.99.2", Var(1));
    EXPECT_EQ(0, port->uses[1].baseLength);
    EXPECT_EQ("", Events(port));
    EXPECT_EQ(0, port->subscribed & 1);
    EXPECT_EQ(0, ObjTreItemResubscribe(port, OnValue));
    EXPECT_EQ(0, ObjTreItemUnsubscribe(port));

    // Refresh time 0 registers the variables without arming a read.
    EXPECT_EQ(1, ObjTreItemSubscribe(port, 1, OnValue, OnEvent));
    EXPECT_EQ(0, Countdown("1.3.6.1.4.1.99.1.0"));
    EXPECT_EQ(1, ObjTreItemUnsubscribe(port));

    // An item without variables waits for no events.
    EXPECT_EQ(1, ObjTreItemSubscribe(port->nextSibling, 0, OnValue, OnEvent));
    EXPECT_EQ("", Events(port->nextSibling));
}

TEST_F(ObjTrePolling, QueryOidReportsChangesOfSuffixAndPolling) {
    struct {
        int var;
        int set; // 1: int value, 2: none, 3: text
        uint32_t value;
        int changed;
        const char* oid;
        int notPolled;
    } steps[] = {
        {0, 1, 5, 0, "1.3.6.1.4.1.99.1.0", 0}, // no template
        {1, 1, 5, 1, "1.3.6.1.4.1.99.2.5", 0},
        {1, 1, 5, 0, "1.3.6.1.4.1.99.2.5", 0}, // same suffix
        {1, 1, 6, 1, "1.3.6.1.4.1.99.2.6", 0},
        {1, 2, 0, 1, "1.3.6.1.4.1.99.2", 1}, // none: no suffix, not polled
        {1, 2, 0, 0, "1.3.6.1.4.1.99.2", 1},
        {1, 3, 0, 1, "1.3.6.1.4.1.99.2", 0},   // a text: polled without suffix
        {1, 1, 0, 1, "1.3.6.1.4.1.99.2.0", 1}, // int 0: not polled
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        auto& s = steps[i];
        if (s.set == 1) SetFakeInt(kIndex, s.value);
        if (s.set == 2) ClearFakeValues();
        if (s.set == 3) SetFakeText(kIndex, "abc");
        SnmpOid previous;
        EXPECT_EQ(s.changed, ObjTreUpdateQueryOid(&port->uses[s.var], &previous, port)) << i;
        EXPECT_EQ(s.oid, Var(s.var)) << i;
        EXPECT_EQ(s.notPolled, port->uses[s.var].notPolled) << i;
    }
    ObjTreRestoreQueryOid(&port->uses[1]);
    EXPECT_EQ("1.3.6.1.4.1.99.2", Var(1));
    EXPECT_EQ(0, port->uses[1].baseLength);
}

namespace {

std::vector<std::string> g_calls;
MonItem* g_other;

void CallA(MonItem* item) {
    g_calls.push_back(std::string("A:") + item->reference);
    // The callbacks change the list while the event is being delivered.
    ObjTreUnsubscribeEvents(g_other);
}
void CallB(MonItem* item) {
    g_calls.push_back(std::string("B:") + item->reference);
}

} // namespace

TEST_F(ObjTrePolling, EventsCallTheirSubscribersInOrderWhileTheListChanges) {
    MonItem* plain = port->nextSibling;
    MonEvent* changed = ObjTreFindEvent(device, "Changed");
    ObjTreSubscribeEvents(port, "CHANGED\0", CallB);
    ObjTreSubscribeEvents(plain, "Changed\0Reset\0", CallB);
    ObjTreSubscribeEvents(port, "changed\0", CallA); // replaces the callback, keeps the place
    g_calls.clear();
    g_other = plain;
    ObjTreFireEvent(changed);
    EXPECT_EQ((std::vector<std::string>{"A:Port"}), g_calls); // Plain left before its turn

    g_calls.clear();
    ObjTreSubscribeEvents(plain, "Changed\0", CallB);
    ObjTreSubscribeEvents(port, "Changed\0", CallB);
    ObjTreFireEvent(changed);
    EXPECT_EQ((std::vector<std::string>{"B:Port", "B:Plain"}), g_calls);
    ObjTreSubscribeEvents(port, NULL, CallB); // no names: out of every event
    EXPECT_EQ(nullptr, changed->subscribers->next);
    EXPECT_EQ(plain, changed->subscribers->item);
}
