// The SNMP client against the project's scripted agent: resend schedule, batching, one message
// in flight, tooBig and error answers, forged answers, sets and traps.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <set>

#include "snmptestutil.h"

namespace {

const int kEnginePort = 16171;

struct AgentEngineTest : ::testing::Test {
    void SetUp() override {
        if (!AgentAvailable())
            GTEST_SKIP() << "needs the SNMP agent (kestro_engine_peers starts it)";
        ASSERT_EQ("ok", AgentCommand("reset *"));
        ASSERT_EQ(1, SnmpStart(kEnginePort));
    }
    void TearDown() override {
        if (AgentAvailable()) SnmpStop();
    }
    // n probes on name prefix.N of device k, subscribed under one lock so they are due at the
    // same tick.
    std::vector<std::unique_ptr<Probe>> Subscribe(int k, const char* prefix, int n,
                                                  int intervalMs = 1) {
        std::vector<std::unique_ptr<Probe>> probes;
        SnmpLockRegistry();
        for (int i = 1; i <= n; i++) {
            probes.emplace_back(new Probe);
            Probe* p = probes.back().get();
            p->oid = Oid((std::string(prefix) + "." + std::to_string(i)).c_str());
            p->address = AgentAddress(k);
            EXPECT_EQ(1, SnmpSubscribe(&p->oid, p->address, NULL, intervalMs, p, ProbeCallback));
        }
        SnmpUnlockRegistry();
        return probes;
    }
    void Script(int k, const std::string& settings) {
        ASSERT_EQ("ok", AgentCommand("set " + AgentAddressText(k) + " " + settings));
    }
};

bool AllCalled(std::vector<std::unique_ptr<Probe>>& probes, unsigned long timeoutMs) {
    for (auto& p : probes)
        if (!WaitCalls(*p, 1, timeoutMs)) return false;
    return true;
}

TEST_F(AgentEngineTest, ResendScheduleFollowsTheResponseClass) {
    // Each device answers its first request after the given time (or never), then nothing.
    struct {
        int device;
        const char* script;
        int answered;    // the first read gets an answer
        double sends[4]; // seconds after the first send of the failing series
        double failsAfter;
    } cases[] = {
        {0, "drop=-1", 0, {0, 1.0, 2.5, 5.0}, 10.0},
        {1, "delays=0.5 answers=1", 1, {0, 1.0, 2.5, 5.0}, 10.0},
        {2, "delays=1.5,1.5 answers=2", 1, {0, 2.5, 5.0, 10.0}, 15.0},
        {3, "delays=3.0 answers=1", 1, {0, 5.0, 10.0, 15.0}, 20.0},
    };
    std::vector<std::unique_ptr<Probe>> probes;
    for (auto& c : cases) {
        Script(c.device, c.script);
        probes.push_back(std::move(Subscribe(c.device, "1.3.6.1.4.1.99.7", 1)[0]));
        probes.back()->resubscribeMs = c.answered ? 1 : 0;
    }
    DWORD start = GetTickCount();
    for (size_t i = 0; i < probes.size(); i++) {
        Probe& p = *probes[i];
        ASSERT_TRUE(WaitCalls(p, 1 + cases[i].answered, 26000)) << i;
    }
    (void)start;
    const double tolerance = 0.35;
    for (size_t i = 0; i < probes.size(); i++) {
        auto& c = cases[i];
        Probe& p = *probes[i];
        std::vector<AgentEntry> log = AgentLog(AgentAddressText(c.device));
        SnmpLockRegistry();
        std::vector<int> statuses = p.statuses;
        std::vector<unsigned long> times = p.times;
        int responseClass = SnmpFindDevice(p.address)->responseClass;
        SnmpUnlockRegistry();
        ASSERT_EQ((size_t)(1 + c.answered), statuses.size()) << i;
        EXPECT_EQ(-1, statuses.back()) << i;
        EXPECT_EQ(0, responseClass) << i; // a failed series resets the class
        if (c.answered) {
            EXPECT_EQ(0, statuses[0]) << i;
        }
        // The failing series is the last four messages, all with one request id.
        ASSERT_GE(log.size(), 4u) << i;
        size_t first = log.size() - 4;
        for (int k = 0; k < 4; k++) {
            EXPECT_NEAR(c.sends[k], log[first + k].t - log[first].t, tolerance) << i << " " << k;
            EXPECT_EQ(log[first].requestId, log[first + k].requestId) << i;
        }
        EXPECT_EQ((uint32_t)c.answered, log[first].requestId) << i;
        // Failure: the series' last tick, measured from the callback of the answer or from
        // the first send (which follows the subscription at the next tick).
        double base = c.answered ? (times[0] / 1000.0) : (start / 1000.0);
        EXPECT_NEAR(c.failsAfter, times.back() / 1000.0 - base, tolerance + 0.15) << i;
    }
}

TEST_F(AgentEngineTest, AnswerTimeSetsTheResponseClass) {
    struct {
        int device;
        const char* delays;
        int responseClass;
    } cases[] = {{0, "0.5", 0}, {1, "1.5", 1}, {2, "2.8", 2}};
    std::vector<std::unique_ptr<Probe>> probes;
    for (auto& c : cases) {
        Script(c.device, std::string("delays=") + c.delays + " answers=1");
        probes.push_back(std::move(Subscribe(c.device, "1.3.6.1.4.1.99.8", 1)[0]));
    }
    for (auto& p : probes)
        ASSERT_TRUE(WaitCalls(*p, 1, 5000));
    SnmpLockRegistry();
    for (size_t i = 0; i < probes.size(); i++) {
        EXPECT_EQ(0, probes[i]->statuses[0]);
        EXPECT_EQ(cases[i].responseClass, SnmpFindDevice(probes[i]->address)->responseClass);
        EXPECT_EQ(1u, SnmpFindDevice(probes[i]->address)->requestId & 0xFFFFFF);
    }
    SnmpUnlockRegistry();
}

TEST_F(AgentEngineTest, BatchesAtMost32NamesWithOneMessageInFlight) {
    Script(4, "delay=0.3");
    auto probes = Subscribe(4, "1.3.6.1.4.1.99.1", 40);
    ASSERT_TRUE(AllCalled(probes, 5000));
    std::vector<AgentEntry> log = AgentLog(AgentAddressText(4));
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(32u, log[0].names.size());
    EXPECT_EQ(8u, log[1].names.size());
    EXPECT_EQ(0u, log[0].requestId);
    EXPECT_EQ(1u, log[1].requestId);
    EXPECT_GE(log[1].t - log[0].t, 0.3); // the second batch waited for the first answer
    std::set<std::string> names(log[0].names.begin(), log[0].names.end());
    names.insert(log[1].names.begin(), log[1].names.end());
    EXPECT_EQ(40u, names.size()); // each name once
    SnmpLockRegistry();
    for (size_t i = 0; i < probes.size(); i++) {
        EXPECT_EQ(0, probes[i]->statuses[0]);
        EXPECT_EQ(std::to_string(i + 1), probes[i]->values[0]); // the agent answers the last arc
    }
    SnmpUnlockRegistry();
}

TEST_F(AgentEngineTest, BatchWeightKeepsLongNamesInOneMessage) {
    // 32 names of 120 octets cannot travel together: the weight splits them so that every
    // message fits 1024 octets and all reads are answered.
    std::string prefix = "1.3.6.1.4.1.99";
    for (int i = 0; i < 57; i++)
        prefix += ".1000";
    auto probes = Subscribe(5, prefix.c_str(), 32);
    ASSERT_TRUE(AllCalled(probes, 8000));
    std::vector<AgentEntry> log = AgentLog(AgentAddressText(5));
    ASSERT_GE(log.size(), 4u);
    size_t names = 0;
    for (auto& e : log)
        names += e.names.size();
    EXPECT_EQ(32u, names);
    SnmpLockRegistry();
    for (auto& p : probes)
        EXPECT_EQ(0, p->statuses[0]);
    SnmpUnlockRegistry();
}

TEST_F(AgentEngineTest, TooBigMakesEveryNameTravelAlone) {
    Script(6, "toobig=1");
    auto probes = Subscribe(6, "1.3.6.1.4.1.99.2", 5);
    ASSERT_TRUE(AllCalled(probes, 5000));
    std::vector<AgentEntry> log = AgentLog(AgentAddressText(6));
    ASSERT_EQ(6u, log.size());
    EXPECT_EQ(5u, log[0].names.size());
    for (size_t i = 1; i < log.size(); i++) // in the order of the batch
        EXPECT_EQ(std::vector<std::string>{log[0].names[i - 1]}, log[i].names);
    SnmpLockRegistry();
    for (auto& p : probes)
        EXPECT_EQ(std::vector<int>{0}, p->statuses);
    SnmpUnlockRegistry();
}

TEST_F(AgentEngineTest, ErrorAtIndexCompletesOnlyThatBinding) {
    Script(7, "error=2,3,1"); // noSuchName at the third binding, once
    auto probes = Subscribe(7, "1.3.6.1.4.1.99.3", 4);
    ASSERT_TRUE(AllCalled(probes, 5000));
    std::vector<AgentEntry> log = AgentLog(AgentAddressText(7));
    ASSERT_EQ(2u, log.size());
    ASSERT_EQ(4u, log[0].names.size());
    std::vector<std::string> others = log[0].names;
    std::string third = others[2];
    others.erase(others.begin() + 2);
    EXPECT_EQ(others, log[1].names);
    SnmpLockRegistry();
    for (auto& p : probes) {
        bool inError = OidText(p->oid) == third;
        EXPECT_EQ(std::vector<int>{inError ? 2 : 0}, p->statuses) << OidText(p->oid);
        EXPECT_EQ(inError ? "" : OidText(p->oid).substr(17), p->values[0]);
    }
    SnmpUnlockRegistry();
}

TEST_F(AgentEngineTest, ErrorsThatNameNoBindingEndAfterAFewTries) {
    // Error index 0, an index beyond the bindings, a tooBig for a single name and a tooBig
    // without bindings would otherwise be resent forever.
    struct {
        int device;
        const char* script;
        int names;
        int status;
        size_t messages;
    } cases[] = {
        {8, "error=5,0,-1", 4, 5, 3},
        {9, "error=2,9,-1", 2, 2, 3},
        {10, "toobig=0", 1, 1, 4}, // marked to travel alone, then three tries
        {11, "toobig=0 toobigempty=1", 2, 1, 7},
    };
    std::vector<std::vector<std::unique_ptr<Probe>>> all;
    for (auto& c : cases) {
        Script(c.device, c.script);
        all.push_back(Subscribe(c.device, "1.3.6.1.4.1.99.4", c.names));
    }
    for (size_t i = 0; i < all.size(); i++)
        ASSERT_TRUE(AllCalled(all[i], 8000)) << i;
    // Nothing further goes out: two reads of another device, each a whole round trip with
    // the engine's ticks in between, let any further message of these series show first.
    auto first = Subscribe(15, "1.3.6.1.4.1.99.4", 1);
    ASSERT_TRUE(AllCalled(first, 8000)) << "first marker read";
    auto second = Subscribe(15, "1.3.6.1.4.1.99.4", 1);
    ASSERT_TRUE(AllCalled(second, 8000)) << "second marker read";
    for (size_t i = 0; i < all.size(); i++) {
        EXPECT_EQ(cases[i].messages, AgentLog(AgentAddressText(cases[i].device)).size()) << i;
        SnmpLockRegistry();
        for (auto& p : all[i])
            EXPECT_EQ(std::vector<int>{cases[i].status}, p->statuses) << i;
        SnmpUnlockRegistry();
    }
}

TEST_F(AgentEngineTest, OnlyTheExpectedAnswerCounts) {
    // Before each real answer the agent sends a forged one with another request id and one
    // from another source port, both carrying "spoof".
    Script(12, "spoof=1 delay=0.4");
    ASSERT_EQ("ok", AgentCommand("value " + AgentAddressText(12) + " 1.3.6.1.4.1.99.5.1 str real"));
    auto probes = Subscribe(12, "1.3.6.1.4.1.99.5", 1);
    ASSERT_TRUE(AllCalled(probes, 3000));
    // An answer for the next request id from an address without a record.
    std::string fake = "30 2A 02 01 00 04 06 70 75 62 6C 69 63 A2 1D 02 01 01 02 01 00 02 01 00 "
                       "30 12 30 10 06 0A 2B 06 01 04 01 63 05 01 00 00 04 02 68 69";
    ASSERT_EQ("ok", AgentCommand("raw " + AgentAddressText(13) + " 161 127.0.0.1 " +
                                 std::to_string(kEnginePort) + " " + fake));
    // A read of another device after it: the engine has taken the forged answer meanwhile.
    auto marker = Subscribe(15, "1.3.6.1.4.1.99.5", 1);
    ASSERT_TRUE(AllCalled(marker, 8000)) << "marker read";
    SnmpLockRegistry();
    EXPECT_EQ(std::vector<int>{0}, probes[0]->statuses);
    EXPECT_EQ(std::vector<std::string>{"real"}, probes[0]->values);
    EXPECT_EQ(1u, SnmpFindDevice(AgentAddress(12))->requestId);
    EXPECT_EQ(nullptr, SnmpFindDevice(AgentAddress(13)));
    SnmpUnlockRegistry();
}

TEST_F(AgentEngineTest, SetsGoOneAtATimeAndEchoIntoWatchedNodes) {
    int k = 14;
    Script(k, "delay=0.2 readonly=1.3.6.1.4.1.99.6.4");
    std::string a = AgentAddressText(k);
    const char* names[] = {"1.3.6.1.4.1.99.6.1", "1.3.6.1.4.1.99.6.2", "1.3.6.1.4.1.99.6.3",
                           "1.3.6.1.4.1.99.6.4"};
    Probe watcher;
    watcher.oid = Oid(names[0]);
    watcher.address = AgentAddress(k);
    Probe done[4];
    MonValue values[4];
    for (auto& v : values)
        MonValueInit(&v);
    MonValueSetInt(&values[0], 5);
    MonValueSetText(&values[1], "abc");
    MonValueSetIpAddr(&values[2], inet_addr("10.1.2.3"));
    MonValueSetText(&values[3], "locked");
    SnmpLockRegistry();
    SnmpSubscribe(&watcher.oid, watcher.address, NULL, 0, &watcher, ProbeCallback);
    for (int i = 0; i < 4; i++) {
        done[i].oid = Oid(names[i]);
        done[i].address = watcher.address;
        EXPECT_EQ(1, SnmpQueueSet(&done[i].oid, done[i].address, "private", &values[i], &done[i],
                                  ProbeCallback, 0));
    }
    SnmpUnlockRegistry();
    for (auto& d : done)
        ASSERT_TRUE(WaitCalls(d, 1, 5000));
    std::vector<AgentEntry> log = AgentLog(a);
    ASSERT_EQ(4u, log.size());
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(3, log[i].pdu);
        EXPECT_EQ(std::vector<std::string>{names[i]}, log[i].names);
        EXPECT_EQ((2u << 24) | (uint32_t)i, log[i].requestId);
        if (i) {
            EXPECT_GE(log[i].t - log[i - 1].t, 0.2);
        }
    }
    SnmpLockRegistry();
    EXPECT_EQ(std::vector<int>{0}, done[0].statuses);
    EXPECT_EQ(std::vector<int>{0}, done[1].statuses);
    EXPECT_EQ(std::vector<int>{0}, done[2].statuses);
    EXPECT_EQ(std::vector<int>{4}, done[3].statuses);
    EXPECT_EQ(std::vector<std::string>{"5"}, watcher.values);
    SnmpUnlockRegistry();
    for (auto& v : values)
        MonValueRelease(&v);
}

TEST_F(AgentEngineTest, SharedNodeIsReadOnceForAllSubscribers) {
    Probe probes[3];
    SnmpLockRegistry();
    for (auto& p : probes) {
        p.oid = Oid("1.3.6.1.4.1.99.9.1");
        p.address = AgentAddress(15);
        SnmpSubscribe(&p.oid, p.address, "public", 1, &p, ProbeCallback);
    }
    SnmpUnlockRegistry();
    for (auto& p : probes)
        ASSERT_TRUE(WaitCalls(p, 1, 3000));
    EXPECT_EQ(1u, AgentLog(AgentAddressText(15)).size());
    SnmpLockRegistry();
    for (auto& p : probes)
        EXPECT_EQ(std::vector<int>{0}, p.statuses);
    SnmpUnlockRegistry();
}

TEST_F(AgentEngineTest, TrapsFromKnownSendersRefreshWatchedValues) {
    Probe p;
    p.oid = Oid("1.3.6.1.4.1.99.10.1");
    p.address = AgentAddress(16);
    SnmpSubscribe(&p.oid, p.address, NULL, 0, &p, ProbeCallback);
    std::string port = std::to_string(kEnginePort), self = AgentAddressText(16);
    std::string other = AgentAddressText(17);
    struct {
        std::string from;
        const char* specific;
        const char* value;
    } traps[] = {
        {self, "2", "two"},                  // not specific trap 1
        {other + "," + self, "1", "forged"}, // another sender naming the device inside
        {self, "1", "trapped"},
    };
    for (auto& t : traps)
        ASSERT_EQ("ok", AgentCommand("trap " + t.from + " 127.0.0.1 " + port + " 6 " + t.specific +
                                     " 1.3.6.1.4.1.99.10.1 str " + t.value));
    ASSERT_TRUE(WaitCalls(p, 1, 3000));
    Sleep(300);
    SnmpLockRegistry();
    EXPECT_EQ(std::vector<int>{0}, p.statuses);
    EXPECT_EQ(std::vector<std::string>{"trapped"}, p.values);
    SnmpUnlockRegistry();
}

} // namespace
