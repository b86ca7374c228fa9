// The codec and the client against net-snmp: snmpd polled, batched and set, traps sent with
// snmptrap, and the packets that net-snmp's tools dumped compared octet for octet.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "snmptestutil.h"

namespace {

const int kEnginePort = 16172;

std::string PeerDir() {
    const char* dir = getenv("KESTRO_PEER_DIR");
    return dir ? dir : "";
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The packets of a net-snmp -d dump: "Sending"/"Received" headers, then "0000: 30 37 ..." lines
// whose hex area is 16 groups wide, followed by their printable form.
std::vector<std::vector<unsigned char>> DumpedPackets(const std::string& text) {
    std::vector<std::vector<unsigned char>> packets;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Sending ", 0) == 0 || line.rfind("Received ", 0) == 0) {
            packets.emplace_back();
            continue;
        }
        if (packets.empty() || line.size() < 8 || line[4] != ':' || line[5] != ' ') continue;
        std::string hexArea = line.substr(6, 51);
        std::vector<unsigned char> b = HexBytes(hexArea.c_str());
        packets.back().insert(packets.back().end(), b.begin(), b.end());
    }
    return packets;
}

struct SnmpdTest : ::testing::Test {
    uint32_t snmpd = 0;
    void SetUp() override {
        const char* a = getenv("KESTRO_SNMPD");
        if (!a || PeerDir().empty()) GTEST_SKIP() << "needs snmpd (kestro_engine_peers starts it)";
        snmpd = inet_addr(a);
    }
};

struct SnmpdEngineTest : SnmpdTest {
    void SetUp() override {
        SnmpdTest::SetUp();
        if (!IsSkipped()) {
            ASSERT_EQ(1, SnmpStart(kEnginePort));
        }
    }
    void TearDown() override {
        if (snmpd) SnmpStop();
    }
};

TEST_F(SnmpdTest, CodecMatchesNetSnmpPackets) {
    auto get = DumpedPackets(ReadFileText(PeerDir() + "/get-dump.txt"));
    ASSERT_EQ(2u, get.size());
    // The request, read back as if it were an answer, gives its request id and names; the
    // codec must then build the very same octets.
    std::vector<unsigned char> request = get[0];
    DecodeRecord asAnswer;
    ASSERT_GT(request.size(), 15u);
    size_t tagAt = request[1] < 0x80 ? 2 + 3 + 8 : 3 + 3 + 8;
    ASSERT_EQ(0xA0, request[tagAt]);
    request[tagAt] = 0xA2;
    ASSERT_EQ(request.size(),
              BerParseMessage(request.data(), request.size(), RecordDecoded, &asAnswer));
    ASSERT_EQ(5u, asAnswer.levels.size());
    SnmpOid names[3];
    for (int i = 0; i < 3; i++)
        names[i] = Oid(asAnswer.levels[2 + i].name.c_str());
    EXPECT_EQ("1.3.6.1.2.1.1.5.0", asAnswer.levels[2].name);
    unsigned char out[SNMP_MESSAGE_MAX];
    size_t n = BerBuildGetRequest("kestro", (uint32_t)asAnswer.levels[1].requestId, names, 3, out);
    EXPECT_EQ(BytesHex(get[0].data(), get[0].size()), BytesHex(out, n));

    // The answer decodes to what snmpget printed.
    DecodeRecord answer;
    ASSERT_EQ(get[1].size(), BerParseMessage(get[1].data(), get[1].size(), RecordDecoded, &answer));
    ASSERT_EQ(5u, answer.levels.size());
    EXPECT_EQ(asAnswer.levels[1].requestId, answer.levels[1].requestId);
    EXPECT_EQ("kestro-peer", answer.levels[2].value);
    EXPECT_EQ("kestro@example.test", answer.levels[3].value);
    EXPECT_EQ(MON_VALUE_INT, answer.levels[4].kind);
    EXPECT_EQ("72", answer.levels[4].value);
    std::string printed = ReadFileText(PeerDir() + "/get-dump.txt");
    EXPECT_NE(std::string::npos, printed.find(".1.3.6.1.2.1.1.5.0 = STRING: \"kestro-peer\""));
    EXPECT_NE(std::string::npos, printed.find(".1.3.6.1.2.1.1.7.0 = INTEGER: 72"));

    auto trap = DumpedPackets(ReadFileText(PeerDir() + "/trap-dump.txt"));
    ASSERT_EQ(1u, trap.size());
    DecodeRecord t;
    EXPECT_EQ(0u, BerParseMessage(trap[0].data(), trap[0].size(), RecordDecoded, &t));
    ASSERT_EQ(2u, t.levels.size());
    EXPECT_EQ("kestro", t.levels[0].community);
    EXPECT_EQ("1.3.6.1.4.1.99", t.levels[1].name);
    EXPECT_EQ("127.0.0.169 6 1 12345", t.levels[1].value);
    DecodeRecord b;
    EXPECT_EQ(t.trapVarbindsLength,
              BerParseTrapVarbinds(t.trapVarbinds, t.trapVarbindsLength, RecordDecoded, &b));
    ASSERT_EQ(2u, b.levels.size());
    EXPECT_EQ("1.3.6.1.4.1.99.10.1", b.levels[0].name);
    EXPECT_EQ("from snmptrap", b.levels[0].value);
    EXPECT_EQ("4294967289", b.levels[1].value); // INTEGER -7
}

TEST_F(SnmpdEngineTest, PollsABatchAndCompletesTheMissingName) {
    const char* names[] = {"1.3.6.1.2.1.1.5.0",  "1.3.6.1.2.1.1.4.0", "1.3.6.1.2.1.1.7.0",
                           "1.3.6.1.2.1.1.99.0", "1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.3.0"};
    std::vector<std::unique_ptr<Probe>> probes;
    SnmpLockRegistry();
    for (const char* name : names) {
        probes.emplace_back(new Probe);
        probes.back()->oid = Oid(name);
        probes.back()->address = snmpd;
        SnmpSubscribe(&probes.back()->oid, snmpd, "kestro", 1, probes.back().get(), ProbeCallback);
    }
    SnmpUnlockRegistry();
    for (auto& p : probes)
        ASSERT_TRUE(WaitCalls(*p, 1, 5000));
    SnmpLockRegistry();
    EXPECT_EQ(std::vector<std::string>{"kestro-peer"}, probes[0]->values);
    EXPECT_EQ(std::vector<std::string>{"kestro@example.test"}, probes[1]->values);
    EXPECT_EQ(std::vector<std::string>{"72"}, probes[2]->values);
    EXPECT_EQ(std::vector<int>{2}, probes[3]->statuses); // noSuchName in SNMPv1
    EXPECT_FALSE(probes[4]->values[0].empty());
    EXPECT_GT(atoi(probes[5]->values[0].c_str()), 0); // sysUpTime in TimeTicks
    for (int i : {0, 1, 2, 4, 5})
        EXPECT_EQ(std::vector<int>{0}, probes[i]->statuses) << names[i];
    // The missing name was answered at its error index; the others went again in one batch.
    EXPECT_EQ(2u, SnmpFindDevice(snmpd)->requestId);
    SnmpUnlockRegistry();
}

TEST_F(SnmpdEngineTest, SetWritesAVariable) {
    const char* value = getenv("KESTRO_SET_VALUE");
    ASSERT_NE(nullptr, value);
    Probe readOnly, written, readBack;
    SnmpOid location = Oid("1.3.6.1.2.1.1.6.0");
    MonValue v;
    MonValueInit(&v);
    MonValueSetText(&v, "refused");
    SnmpQueueSet(&location, snmpd, "kestro", &v, &readOnly, ProbeCallback, 0);
    ASSERT_TRUE(WaitCalls(readOnly, 1, 5000));
    MonValueSetText(&v, value);
    SnmpQueueSet(&location, snmpd, "kestrowrite", &v, &written, ProbeCallback, 0);
    MonValueRelease(&v);
    ASSERT_TRUE(WaitCalls(written, 1, 5000));
    readBack.oid = location;
    readBack.address = snmpd;
    SnmpSubscribe(&location, snmpd, "kestro", 1, &readBack, ProbeCallback);
    ASSERT_TRUE(WaitCalls(readBack, 1, 5000));
    SnmpLockRegistry();
    ASSERT_EQ(1u, readOnly.statuses.size());
    EXPECT_GT(readOnly.statuses[0], 0); // the read community may not write
    EXPECT_EQ(std::vector<int>{0}, written.statuses);
    EXPECT_EQ(std::vector<std::string>{value}, readBack.values);
    SnmpUnlockRegistry();
    // peers.sh checks with snmpget that snmpd serves the value now.
    std::ofstream(PeerDir() + "/set-done") << "set " << value << "\n";
}

TEST_F(SnmpdEngineTest, TakesTrapsFromSnmptrapOfKnownSendersOnly) {
    Probe p;
    p.oid = Oid("1.3.6.1.2.1.1.5.0");
    p.address = snmpd;
    SnmpSubscribe(&p.oid, snmpd, "kestro", 0, &p, ProbeCallback); // watched, not polled
    std::ofstream(PeerDir() + "/trap-ready") << kEnginePort << "\n";
    // peers.sh sends the stranger's trap first, then snmpd's, one after the other to one port:
    // once snmpd's has been taken, the stranger's was read before it.
    ASSERT_TRUE(WaitCalls(p, 1, 10000));
    ASSERT_TRUE(WaitUntilQuiet([] { return !ReadFileText(PeerDir() + "/trap-sent").empty(); },
                               10000, "peers.sh to have sent both traps"));
    SnmpLockRegistry();
    EXPECT_EQ(std::vector<int>{0}, p.statuses);
    EXPECT_EQ(std::vector<std::string>{"trap from 127.0.0.169"}, p.values);
    SnmpUnlockRegistry();
}

} // namespace
