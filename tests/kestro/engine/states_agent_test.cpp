// Items polled from the project's SNMP agent: the value callback evaluates the item's state on
// the network thread and subscribes it again for its state's refresh time, as the application
// does; state changes run their log and set actions there, and the exit actions wait for their
// sets to complete.
#include "actiontestutil.h"
#include "objtretestutil.h"
#include "snmptestutil.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

const int kEnginePort = 16177;
const int kAgent = 18;

const char* kDescription = "device A\n"
                           "root 1.3.6.1.4.1.99\n"
                           "childs Link\n"
                           "function Log\n"
                           "log 0x10, Link $1\n"
                           "function Mark\n"
                           "set 1.8.$1, $2\n"
                           "item Link\n"
                           "uses 1.7.1.0\n"
                           "states $1 == 1, $1 == 2\n"
                           "text Idle, Up, Down\n"
                           "refresh time:1, time:2, *\n"
                           "action enter:Log:idle, enter:Log:up enter:Mark:1:up, "
                           "enter:Log:down enter:Mark:2:down exit:Mark:9:bye exit:Log:gone\n";

std::vector<int> g_states; // each state the callback saw change, under the registry lock
int g_answers;

void OnItemEvent(MonItem*) {}

void OnItemValue(void* user, SnmpStatus status) {
    MonItem* item = (MonItem*)user;
    if (status == 0) g_answers++;
    int before = item->currentState;
    int state = ObjTreItemEvalState(item);
    if (state != before) g_states.push_back(state);
    ObjTreItemSubscribe(item, state, OnItemValue, OnItemEvent);
}

struct ObjTreAgentStates : testing::Test {
    MonDevice* device = nullptr;
    ActionRecord record;
    void SetUp() override {
        if (!AgentAvailable())
            GTEST_SKIP() << "needs the SNMP agent (kestro_engine_peers starts it)";
        ASSERT_EQ("", LoadDescription(kDescription));
        device = ObjTreCreateDevice("A");
        ASSERT_TRUE(device && device->items);
        device->address = AgentAddress(kAgent);
        xUtilCopyText(device->password, sizeof device->password, "kestro");
        ASSERT_EQ("ok", AgentCommand("reset " + AgentAddressText(kAgent)));
        Value("int 1");
        RecordActions(&record);
        g_states.clear();
        g_answers = 0;
        ASSERT_EQ(1, SnmpStart(kEnginePort));
    }
    void TearDown() override {
        if (!device) return;
        SnmpStop();
        RecordActions(NULL);
        ObjTreDestroyDevice(device);
        ObjTreFreeAll();
    }
    void Value(const std::string& typeAndValue) {
        ASSERT_EQ("ok", AgentCommand("value " + AgentAddressText(kAgent) +
                                     " 1.3.6.1.4.1.99.7.1.0 " + typeAndValue));
    }
    // Waits until the log lines include line.
    bool WaitLine(const std::string& line) {
        struct Arg {
            ActionRecord* r;
            const std::string* line;
        } arg = {&record, &line};
        return WaitUntil(
            [](void* a) {
                Arg* x = (Arg*)a;
                for (const std::string& l : x->r->lines)
                    if (l == *x->line) return true;
                return false;
            },
            &arg, 8000);
    }
    // Sets the agent received, as "name" entries.
    std::vector<std::string> Sets() {
        std::vector<std::string> names;
        for (const AgentEntry& e : AgentLog(AgentAddressText(kAgent)))
            if (e.pdu == 3)
                for (const std::string& n : e.names)
                    names.push_back(n);
        return names;
    }
    // Reads of the link's object the agent received.
    size_t Gets() {
        size_t n = 0;
        for (const AgentEntry& e : AgentLog(AgentAddressText(kAgent)))
            n += e.pdu == 0 && std::find(e.names.begin(), e.names.end(),
                                         "1.3.6.1.4.1.99.7.1.0") != e.names.end();
        return n;
    }
};

} // namespace

TEST_F(ObjTreAgentStates, PolledValuesChangeStatesAndRunTheirActionsOnTheNetworkThread) {
    MonItem* link = device->items;
    std::string address = AgentAddressText(kAgent);
    ObjTreItemSubscribe(link, -1, OnItemValue, OnItemEvent);
    ASSERT_TRUE(WaitLine("log " + address + " 16 Link up"));
    Value("int 2");
    ASSERT_TRUE(WaitLine("log " + address + " 16 Link down"));
    Value("str other");
    ASSERT_TRUE(WaitLine("log " + address + " 16 Link idle"));

    SnmpLockRegistry();
    EXPECT_EQ((std::vector<int>{1, 2, 0}), g_states);
    EXPECT_EQ((std::vector<std::string>{"log " + address + " 16 Link up",
                                        "log " + address + " 16 Link down",
                                        "log " + address + " 16 Link idle"}),
              record.lines);
    char text[256];
    ObjTreItemGetText(link, link->currentState, text);
    EXPECT_STREQ("Idle", text);
    SnmpUnlockRegistry();

    // Each answer subscribed the item again: the reads go on every tenth of a second.
    size_t gets = Gets();
    DWORD start = GetTickCount();
    ASSERT_TRUE(WaitUntilQuiet([&] { return Gets() >= gets + 3; }, 10000,
                               "three more reads of the item"));
    size_t later = Gets();
    DWORD elapsed = GetTickCount() - start;
    EXPECT_LE(later - gets, elapsed / 100 + 2) << "faster than every tenth of a second";

    // The enter entries of states 1 and 2 set the agent's objects with their suffixes.
    struct Arg {
        ObjTreAgentStates* t;
    } arg = {this};
    EXPECT_TRUE(WaitUntil([](void* a) { return ((Arg*)a)->t->Sets().size() >= 2; }, &arg, 5000));
    EXPECT_EQ((std::vector<std::string>{"1.3.6.1.4.1.99.8.1", "1.3.6.1.4.1.99.8.2"}), Sets());

    // Unsubscribed, the item is read no more. A second object of the agent, read again after
    // each answer, shows that the engine goes on working meanwhile: after two of its reads
    // a request of the item still on its way has arrived, and after three more nothing new.
    ObjTreItemUnsubscribe(link);
    Probe marker;
    marker.oid = Oid("1.3.6.1.4.1.99.7.2.0");
    marker.address = device->address;
    auto readMarker = [&](size_t calls) {
        ASSERT_EQ(1, SnmpSubscribe(&marker.oid, marker.address, "kestro", 1, &marker,
                                   ProbeCallback));
        ASSERT_TRUE(WaitCalls(marker, calls, 10000)) << "read " << calls << " of the second object";
    };
    readMarker(1);
    readMarker(2);
    gets = Gets();
    for (size_t calls = 3; calls <= 5; calls++)
        readMarker(calls);
    EXPECT_EQ(gets, Gets());
}

TEST_F(ObjTreAgentStates, ExitActionsWaitForTheirSetsOneAfterTheOther) {
    MonItem* link = device->items;
    // Every answer comes 0.6 s late (before the first resend): the log entry behind the set
    // waits for it.
    ASSERT_EQ("ok", AgentCommand("set " + AgentAddressText(kAgent) + " delay=0.6"));
    DWORD start = GetTickCount();
    ObjTreRunExitActions(link, 2);
    DWORD took = GetTickCount() - start;
    // The set went out once.
    EXPECT_EQ((std::vector<std::string>{"log " + AgentAddressText(kAgent) + " 16 Link gone"}),
              record.lines);
    EXPECT_EQ((std::vector<std::string>{"1.3.6.1.4.1.99.8.9"}), Sets());
    EXPECT_GE(took, 550u);
    EXPECT_LT(took, 3000u);
    SnmpOid oid = Oid("1.3.6.1.4.1.99.8.9");
    MonValue v;
    MonValueInit(&v);
    EXPECT_EQ(0, SnmpGetCachedValue(&oid, device->address, &v)); // nobody watches it
}
