// Device search: directed broadcasts on 127.0.0.0/8 beside the simulator, and the limited
// broadcast inside a network namespace of the test's own (run_search_in_netns.sh).
#include "devtest.h"

#include <algorithm>

namespace {

// Gives each test its own settings file with short search times. The fixtures hold it as a member,
// so it exists before SetUp and goes after TearDown, and a test can still change keys through Set.
struct SearchIni {
    char path[MAX_PATH];
    SearchIni() {
        char dir[MAX_PATH];
        GetTempPathA(sizeof dir, dir);
        GetTempFileNameA(dir, "INI", 0, path);
        Set("SearchTimeoutLAN", "2");
        Set("SearchTimeoutWAN", "1");
        CfgSetIniPath(path);
    }
    void Set(const char* key, const char* value) {
        WritePrivateProfileStringA("Options", key, value, path);
    }
    ~SearchIni() {
        // The path is taken back before the file is deleted, so the configuration code is not left
        // pointing at a missing file.
        CfgSetIniPath(NULL);
        DeleteFileA(path);
    }
};

// Owns the block from SearchRequestNew and releases it with free. Fields are reached through ->,
// while SearchDevices gets the plain pointer r.r. A copy would free the block twice, so keep it in
// one place.
struct Request {
    SearchRequest* r = SearchRequestNew();
    ~Request() { free(r); }
    SearchRequest* operator->() { return r; }
};

std::vector<std::string> Macs(SearchRequest* r) {
    std::vector<std::string> out;
    for (int i = 0; i < r->resultCount; i++)
        out.push_back(r->results[i].macAddress);
    // Devices may answer in any order; sorting lets the tests compare with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

// Search requests the client sent, by destination.
std::vector<std::string> RequestTargets() {
    // local is the address and port at which the simulator received the packet, so for a broadcast
    // it shows the broadcast address itself.
    std::vector<std::string> out;
    for (const SimPacket& p : SimPackets("in", "RRQ"))
        if (p.file == "sysinfo") out.push_back(p.local);
    return out;
}

// Points the search at the simulator's own port for the length of a test. The port setting
// outlives the test, so TearDown puts 69 back for those that follow.
class SearchWan : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_SIMULATOR();
        SimReset();
        DevSetSearchPort(SimPort());
    }
    void TearDown() override { DevSetSearchPort(69); }
    SearchIni ini;
};

TEST_F(SearchWan, SameMacGivesOneResultAndAFullAnswerStillParses) {
    SimSet("\"sysinfo_full\": true, \"name\": \"full\"");
    SimAdd("127.0.0.4", "\"mac\": \"00A057000004\"");
    SimAdd("127.0.0.5", "\"mac\": \"00A057000004\""); // the same device on another interface
    Request r;
    r->searchFlags = SEARCH_WAN;
    r->remoteAddress = Ip("127.0.0.0");
    r->remoteNetmask = Ip("255.255.255.0");
    // The returned count has to be stored, because Macs and the loop below run up to resultCount.
    r->resultCount = SearchDevices(r.r);
    EXPECT_EQ(Macs(r.r), (std::vector<std::string>{"00A057000004", "00A0570A0B0C"}));
    EXPECT_EQ(r->foundCount, 2);
    for (int i = 0; i < r->resultCount; i++) {
        const DeviceEntry& d = r->results[i];
        EXPECT_EQ(d.checkAtStart, 0);
        EXPECT_EQ(d.interfaceKind, DEVICE_IF_IP);
        if (std::string(d.macAddress) == "00A0570A0B0C") {
            EXPECT_STREQ(d.name, "full");
            EXPECT_EQ(d.ipAddress, Ip("127.0.0.2"));
        }
    }
    // The full 512-byte answer is refused with ERROR 3; the others get ACK 1.
    int errors = 0, acks = 0;
    for (const SimPacket& p : SimLog("in")) {
        if (p.line.find("\"search\": true") == std::string::npos) continue;
        if (p.op == "ERROR" && p.raw == "0005000300" && p.local.rfind("127.0.0.2:", 0) == 0)
            errors++;
        if (p.op == "ACK" && p.raw == "00040001") acks++;
    }
    // Lower bounds, so that a repeated request with its further answers does not fail the test.
    EXPECT_GE(errors, 1);
    EXPECT_GE(acks, 2);
    // Exactly the 16-byte request, to the directed broadcast address.
    for (const SimPacket& p : SimPackets("in", "RRQ"))
        EXPECT_EQ(p.raw, "0001737973696e666f006f6374657400");
}

TEST_F(SearchWan, StartupListTakesOnlyCompletePairs) {
    ini.Set("SearchStartupLAN", "0");
    ini.Set("SearchStartupWAN", "1");
    ini.Set("SearchStartupWANList", "127.0.0.0;255.255.255.0;127.0.1.0;");
    Request r;
    r->searchFlags = SEARCH_STARTUP;
    EXPECT_EQ(SearchDevices(r.r), 1);
    EXPECT_EQ(r->remoteAddress, Ip("127.0.0.0"));
    EXPECT_EQ(r->remoteNetmask, Ip("255.255.255.0"));
    std::vector<std::string> targets = RequestTargets();
    ASSERT_FALSE(targets.empty());
    for (const std::string& t : targets)
        EXPECT_EQ(t.rfind("127.0.0.255:", 0), 0u) << t;
}

TEST_F(SearchWan, NothingIsSentOnceTheResultsAreFull) {
    Request r;
    // Only the count is set to the limit, with no entries behind it. The search has to return that
    // count without sending a packet.
    r->foundCount = SEARCH_MAX_RESULTS;
    r->searchFlags = SEARCH_WAN;
    r->remoteAddress = Ip("127.0.0.0");
    r->remoteNetmask = Ip("255.255.255.0");
    EXPECT_EQ(SearchDevices(r.r), SEARCH_MAX_RESULTS);
    EXPECT_TRUE(RequestTargets().empty());
}

TEST_F(SearchWan, CancelEndsTheSearchAtOnceAndSkipsTheRest) {
    // The long timeout makes a search that waits in spite of the cancel miss the 500 ms limit by
    // far. The cancel is set before the call, so no second thread is needed.
    ini.Set("SearchTimeoutWAN", "30");
    Request r;
    r->searchFlags = SEARCH_WAN | SEARCH_LAN;
    r->remoteAddress = Ip("127.0.0.0");
    r->remoteNetmask = Ip("255.255.255.0");
    r->cancelRequested = 1;
    DWORD start = GetTickCount();
    EXPECT_EQ(SearchDevices(r.r), 0);
    // The unsigned difference stays right even if GetTickCount wraps to 0 in between.
    EXPECT_LT(GetTickCount() - start, 500u);
    EXPECT_EQ(r->phase, 0);
}

// Inside the namespace: the simulator listens on port 69 of every address.
class NetnsSearch : public ::testing::Test {
  protected:
    // Sets no search port, unlike SearchWan, because these tests are about the standard port 69.
    void SetUp() override {
        if (EnvText("DEVSIM_NETNS").empty())
            GTEST_SKIP()
                << "runs inside the test's network namespace only (run_search_in_netns.sh)";
        SimReset();
    }
    SearchIni ini;
};

TEST_F(NetnsSearch, LocalNetworkFindsEachDeviceOnceAndAsksDeliveryStateDevicesAgain) {
    // Our own address is what the host name resolves to; a device in delivery state takes the
    // .254 address of each of our networks (with its netmask of 255.255.255.0).
    char host[256];
    gethostname(host, sizeof host);
    hostent* h = gethostbyname(host);
    ASSERT_TRUE(h);
    uint32_t own;
    memcpy(&own, h->h_addr_list[0], 4);
    in_addr requery;
    requery.s_addr = (own & Ip("255.255.255.0")) | Ip("0.0.0.254");
    SimAdd("127.0.0.4", "\"mac\": \"00A057000004\"");
    SimAdd("127.0.0.5", "\"mac\": \"00A057000004\"");
    SimAdd("127.0.0.6", std::string("\"mac\": \"00A057000006\", \"delivery_state\": true, "
                                    "\"requery_address\": \"") +
                            inet_ntoa(requery) + "\"");
    Request r;
    r->searchFlags = SEARCH_LAN;
    r->resultCount = SearchDevices(r.r);
    EXPECT_EQ(Macs(r.r),
              (std::vector<std::string>{"00A057000004", "00A057000006", "00A0570A0B0C"}));
    for (int i = 0; i < r->resultCount; i++) {
        const DeviceEntry& d = r->results[i];
        EXPECT_EQ(d.checkAtStart, 1) << "found on the local network";
        EXPECT_EQ(d.status, 110);
        if (std::string(d.macAddress) == "00A057000006") {
            EXPECT_EQ(d.ipAddress, requery.s_addr) << "counted at the address it answered from";
        }
    }
    bool asked = false;
    for (const std::string& t : RequestTargets())
        asked = asked || t.rfind(std::string(inet_ntoa(requery)) + ":69", 0) == 0;
    EXPECT_TRUE(asked) << "the delivery-state device is asked again at its new address";
}

TEST_F(NetnsSearch, PortZeroMeansSixtyNine) {
    // The entry starts as zeros and its port is not set. The simulator listens on 69 here, so an
    // answer proves that 0 was taken as 69.
    DeviceEntry d = {};
    d.ipAddress = Ip("127.0.0.2");
    d.tftpTimeout = 3;
    EXPECT_EQ(DevCheck(&d), 1);
    EXPECT_EQ(d.status, 110);
}

} // namespace
