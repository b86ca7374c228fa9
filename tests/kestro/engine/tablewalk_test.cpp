// The views' synchronous table walk and set against the project's agent (a simulated Olvarn
// device, a looping agent, forged answers, a read-only reset) and net-snmp's snmpd's ifTable.
#include <winsock2.h>
#include <windows.h>

#include "kestro/engine/objtre.h"
#include "snmptestutil.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

// The columns array a row arrives in belongs to Walk and is gone when Walk returns, so each row is
// kept here as its own strings.
struct Rows {
    std::vector<std::vector<std::string>> rows;
};

// Called by the walk once per finished row, with Rows passed through the untyped argument. The
// texts keep the order of the job's column array, not of the column numbers: a walk for {2, 1}
// puts column 2 at index 0.
void TakeRow(void* argument, SnmpTableColumn* columns, int count) {
    std::vector<std::string> row;
    for (int i = 0; i < count; i++)
        row.push_back(columns[i].text);
    ((Rows*)argument)->rows.push_back(row);
}

struct WalkFixture : ::testing::Test {
    // 0 stands for no open socket. TearDown also runs after a skipped SetUp, which returns before
    // the socket is opened, so it closes only a nonzero one.
    UINT_PTR socket = 0;
    void SetUp() override {
        if (!AgentAvailable()) GTEST_SKIP() << "needs the peers (kestro_engine_peers)";
        socket = SnmpOpenSocket();
        ASSERT_NE(0u, socket);
    }
    void TearDown() override {
        if (socket) SnmpCloseSocket(socket);
        // Settings such as loop=1 or drop=-1 stay in the agent process after the test, so they are
        // reset here or the next test would meet them.
        if (AgentAvailable()) AgentCommand("reset *");
    }
    // Fills a job and calls the thread function directly, so the walk is over when the call
    // returns. That is what allows the job to point at the local columns and rows. The vector must
    // not be resized once its data pointer is in the job.
    Rows Walk(uint32_t address, const char* community, const char* entry,
              std::vector<int> columnNumbers, DWORD* took = NULL) {
        std::vector<SnmpTableColumn> columns(columnNumbers.size());
        for (size_t i = 0; i < columns.size(); i++)
            columns[i].column = columnNumbers[i];
        SnmpTableJob job = {};
        Rows rows;
        job.socket = socket;
        job.address = address;
        xUtilCopyText(job.community, sizeof job.community, community);
        OidFromText(entry, &job.entry);
        job.columns = columns.data();
        job.columnCount = (int)columns.size();
        job.row = TakeRow;
        job.rowArgument = &rows;
        DWORD start = GetTickCount();
        SnmpTableWalkThread(&job);
        if (took) *took = GetTickCount() - start;
        // This holds for failed walks too: the job's own count must equal the number of callback
        // calls, 0 included.
        EXPECT_EQ((int)rows.rows.size(), job.rows);
        return rows;
    }
};

const char* kAccounting = "1.3.6.1.4.1.47110.3.1.1";

} // namespace

TEST_F(WalkFixture, AccountingTableGivesOneRowPerEntryInColumnOrder) {
    ASSERT_EQ("ok", AgentCommand("profile " + AgentAddressText(4) + " olvarn 3"));
    // Column 2 is asked for first and column 7 is left out, so index and column number differ:
    // index 0 is column 2, index 1 is column 1 and index 4 is column 5.
    Rows r = Walk(AgentAddress(4), "public", kAccounting, {2, 1, 3, 4, 5, 6, 8, 9});
    ASSERT_EQ(3u, r.rows.size());
    EXPECT_EQ("00A057000001", r.rows[0][0]);
    EXPECT_EQ("LANUSER-pc12", r.rows[0][1]);
    EXPECT_EQ("000000000002", r.rows[1][0]);
    EXPECT_EQ("", r.rows[1][1]); // an empty user
    EXPECT_EQ("HQ1", r.rows[0][2]);
    EXPECT_EQ(std::to_string(7919), r.rows[0][4]);
    // Forged answers (another request id, another port) change nothing.
    AgentCommand("set " + AgentAddressText(4) + " spoof=1");
    Rows again = Walk(AgentAddress(4), "public", kAccounting, {2, 1});
    EXPECT_EQ(3u, again.rows.size());
}

TEST_F(WalkFixture, LoopingAgentEndsTheWalkAtOnce) {
    ASSERT_EQ("ok", AgentCommand("profile " + AgentAddressText(5) + " olvarn 3"));
    AgentCommand("set " + AgentAddressText(5) + " loop=1");
    DWORD took = 0;
    Rows r = Walk(AgentAddress(5), "public", kAccounting, {2, 1}, &took);
    EXPECT_EQ(0u, r.rows.size());
    // The time tells the two empty results apart: a silent agent takes at least 9500 ms, as the
    // next test shows, while this agent does answer and the walk stops on that answer.
    EXPECT_LT(took, 2000u) << "one answer that does not move on ends it";
}

TEST_F(WalkFixture, LostRequestsAreSentAgainAndSilenceEndsTheWalk) {
    ASSERT_EQ("ok", AgentCommand("profile " + AgentAddressText(6) + " olvarn 2"));
    AgentCommand("set " + AgentAddressText(6) + " drop=2");
    Rows r = Walk(AgentAddress(6), "public", kAccounting, {1});
    EXPECT_EQ(2u, r.rows.size());
    AgentCommand("set " + AgentAddressText(6) + " drop=-1");
    DWORD took = 0;
    r = Walk(AgentAddress(6), "public", kAccounting, {1}, &took);
    EXPECT_EQ(0u, r.rows.size());
    // Ten waits of 1000 ms make 10000 ms, and the bound leaves 500 ms of room for timer
    // inaccuracy.
    EXPECT_GE(took, 9500u); // ten sends of a second each
}

TEST_F(WalkFixture, SnmpdIfTableGivesItsRows) {
    const char* snmpd = getenv("KESTRO_SNMPD");
    ASSERT_TRUE(snmpd != NULL);
    uint32_t address;
    ASSERT_TRUE(xUtilParseIPv4(snmpd, &address));
    Rows r = Walk(address, "kestro", "1.3.6.1.2.1.2.2.1", {1, 2});
    ASSERT_GE(r.rows.size(), 1u);
    EXPECT_EQ("1", r.rows[0][0]);
    EXPECT_EQ("lo", r.rows[0][1]);
    // The expected rows as snmpwalk gives them, when the peer run left them.
    const char* dir = getenv("KESTRO_PEER_DIR");
    // If the file can't be opened, the comparison is skipped and the test rests on the first row
    // alone.
    std::string path = std::string(dir ? dir : "") + "\\ifdescr.txt";
    FILE* f = fopen(path.c_str(), "rb");
    if (f) {
        std::vector<std::string> expected;
        char line[512];
        while (fgets(line, sizeof line, f)) {
            std::string text(line);
            // The file is opened in binary mode, so a line may end in CR LF, and both must go
            // before the text can equal a cell.
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            if (!text.empty()) expected.push_back(text);
        }
        fclose(f);
        // The loop below indexes the rows by the expected count, so a difference has to end the
        // test here. The file is already closed by then.
        ASSERT_EQ(expected.size(), r.rows.size());
        for (size_t i = 0; i < expected.size(); i++)
            EXPECT_EQ(expected[i], r.rows[i][1]);
    }
}

TEST_F(WalkFixture, SetSucceedsOnlyForTheDevicesCleanAnswer) {
    ASSERT_EQ("ok", AgentCommand("profile " + AgentAddressText(7) + " olvarn 3"));
    SnmpSetJob job = {};
    job.socket = socket;
    job.address = AgentAddress(7);
    OidFromText("1.3.6.1.4.1.47110.3.2.0", &job.name);
    EXPECT_EQ(1, SnmpSetThread(&job));
    EXPECT_EQ(1, job.success);
    // The reset emptied the table.
    EXPECT_EQ(0u, Walk(AgentAddress(7), "public", kAccounting, {1}).rows.size());
    // A read-only answer ends it at once without success.
    AgentCommand("set " + AgentAddressText(7) + " readonly=1.3.6.1.4.1.47110.3.2.0");
    DWORD start = GetTickCount();
    EXPECT_EQ(0, SnmpSetThread(&job));
    // The job is reused and success was 1 after the first set, so 0 here shows that the call
    // itself clears it.
    EXPECT_EQ(0, job.success);
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(0, SnmpSetThread(NULL));
}
