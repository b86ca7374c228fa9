// Reading rule texts: the rule and object columns into rules or the offset and object of the
// first bad item, nested objects, address texts and the station and protocol display texts.
#include <gtest/gtest.h>

#include <string>

#include <winsock2.h>

#include "tabstore.h"

namespace {

// Fixture for the rule text tests. Googletest builds a new fixture object for each test, so
// objects added to the store in one test are gone in the next. The rule lives from SetUp to
// TearDown and is reused by the parse calls within a test.
class RuleParse : public testing::Test {
  protected:
    void SetUp() override {
        // One test below replaces the global g_filterHost and does not put it back, so the store
        // is bound again before each test instead of once for the suite.
        BindTestTableStore();
        rule = NewFilterRule();
    }
    void TearDown() override { FreeFilterRule(rule); }

    // Clears the error and the rule first, so that what a test finds in them comes from this call
    // alone. After a failure the rule is not cleared: it still holds the items read before the bad
    // one, which the protocol length test relies on.
    bool parse(int column, const char* text) {
        memset(&error, 0, sizeof(error));
        ResetFilterRule(rule);
        return ParseRuleText(store.ctx(), text, kRuleSeparators, column, rule, &error) != 0;
    }

    TestTableStore store;
    FilterRule* rule = nullptr;
    RuleParseError error;
};

struct ParseCase {
    int column;
    const char* text;
    const char* expected; // DescribeRule of the result, or NULL when the parse fails
    // Compared for failing rows only; in the rows that succeed the 0 is a filler. It counts
    // characters from the start of the column text.
    int errorOffset;
};

const int P = RULE_COLUMN_PROTOCOL, S = RULE_COLUMN_SOURCE, D = RULE_COLUMN_DEST;

// The column decides how a bare token is read: "6" is a protocol number in the protocol column but
// an object name in a station column. An escape names its own field, so "%P6" in the source column
// still sets the protocol. What cannot continue an item starts the next one: in "6abc" the number
// ends at the a, and "abc" is then found as the object holding "%P17", giving 6,17. A mask needs a
// single address before it, so after a range the error stands at the mask's value, offset 22.
TEST_F(RuleParse, ColumnTextsGiveExactRulesOrTheOffsetOfTheBadItem) {
    store.addObject("TCP", "%P6");
    store.addObject("abc", "%P17");
    store.addObject("WEB", "%S80");
    const ParseCase cases[] = {
        {P, "TCP", "P:6|SP:|DP:|S:|D:", 0},
        {P, "tcp", "P:6|SP:|DP:|S:|D:", 0}, // object names ignore case
        {P, "6,17", "P:6,17|SP:|DP:|S:|D:", 0},
        {P, "%P 0x11 , 6", "P:17,6|SP:|DP:|S:|D:", 0},
        {P, "% p 010", "P:8|SP:|DP:|S:|D:", 0}, // octal, escape in lower case
        {P, "6abc", "P:6,17|SP:|DP:|S:|D:", 0},
        {P, "6,", "P:6|SP:|DP:|S:|D:", 0},
        {P, "6 UNKNOWN", nullptr, 2},
        {P, "%S80", nullptr, 1},
        {P, "%", "P:|SP:|DP:|S:|D:", 0},
        {P, "  ,+ ", "P:|SP:|DP:|S:|D:", 0},
        {P, "%P", "P:|SP:|DP:|S:|D:", 0},
        {P, "%P  ", "P:|SP:|DP:|S:|D:", 0},
        // Numbers beyond their field are refused where they stand, never cut to low bits.
        {P, "%P300", nullptr, 2},
        {P, "%P256", nullptr, 2},
        {P, "%P255", "P:255|SP:|DP:|S:|D:", 0},
        {P, "%P6,300", nullptr, 4},
        {P, "300", nullptr, 0},
        {P, "6,256", nullptr, 2},
        {P, "%P0x1FFFFFFFF", nullptr, 2},
        {S, "%S80-79", "P:|SP:80-79|DP:|S:|D:", 0},
        {S, "%S 80 - 90, 100", "P:|SP:80-90,100|DP:|S:|D:", 0},
        {S, "%S65535", "P:|SP:65535|DP:|S:|D:", 0},
        {S, "%S70000", nullptr, 2},
        {S, "%S65536", nullptr, 2},
        {S, "%S80-65536", nullptr, 5},
        {S, "%S80,65536", nullptr, 5},
        {S, "%S80-", nullptr, 2}, // "80-" is no port, so it is read as an object name
        {D, "%S443", "P:|SP:|DP:443|S:|D:", 0},
        {D, "WEB", "P:|SP:|DP:80|S:|D:", 0},
        {S, "%P6", "P:6|SP:|DP:|S:|D:", 0},
        {S, "TCP", "P:6|SP:|DP:|S:|D:", 0},
        {S, "6", nullptr, 0}, // station columns read every token as an object name
        {S, "%A10.0.0.0 %M255.0.0.0", "P:|SP:|DP:|S:N10.0.0.0/255.0.0.0|D:", 0},
        {S, "%A10.0.0.1 %M255.255.255.255", "P:|SP:|DP:|S:A10.0.0.1|D:", 0},
        {S, "%A10.0.0.1-10.0.0.9 %M255.0.0.0", nullptr, 22},
        {S, "%M255.0.0.0", nullptr, 2},
        {S, "%L %M255.0.0.0", nullptr, 5},
        {S, "%A1.2.3.4,5.6.7.8-5.6.7.9", "P:|SP:|DP:|S:A1.2.3.4,A5.6.7.8-5.6.7.9|D:", 0},
        {S, "%A 1.2.3.4 - 1.2.3.9", "P:|SP:|DP:|S:A1.2.3.4-1.2.3.9|D:", 0},
        {S, "%A1.2.3.4-x", nullptr, 10},
        {S, "%A1.2.3.4.", nullptr, 9}, // the trailing dot is given back and read as a name
        {S, "%A010.0.0.1", "P:|SP:|DP:|S:A8.0.0.1|D:", 0},
        {S, "%A10.1", "P:|SP:|DP:|S:A10.0.0.1|D:", 0},
        {S, "%A300.1.1.1", "P:|SP:|DP:|S:A255.255.255.255|D:", 0},
        {S, "%E0010", "P:|SP:|DP:|S:E000000000010|D:", 0},
        {S, "%E123", "P:|SP:|DP:|S:E000000000123|D:", 0},
        {S, "%E123456789ABC", "P:|SP:|DP:|S:E123456789ABC|D:", 0},
        {S, "%E123456789ABCD", nullptr, 14},
        {S, "%H,abc", "P:17|SP:|DP:|S:|D:", 0},
        {S, "%H,nothing", nullptr, 3},
        {S, "%Hx+%Hy", "P:|SP:|DP:|S:Hx,Hy|D:", 0},
        {S, "%Ha , b", "P:|SP:|DP:|S:Ha,Hb|D:", 0},
        {S, "%H%L", "P:|SP:|DP:|S:H%L|D:", 0},
        {D, "%l %a1.2.3.4", "P:|SP:|DP:|S:|D:L,A1.2.3.4", 0},
        {D, "%L", "P:|SP:|DP:|S:|D:L", 0},
        {D, "%A1.2.3.4 %Q", nullptr, 11},
        {D, "% Q", nullptr, 2},
        {D, "%1", nullptr, 1},
    };
    for (const ParseCase& c : cases) {
        // Adds the rule text to a failure message. The assertions below leave the whole test, so
        // rows after a failing one are not tried in that run.
        SCOPED_TRACE(c.text);
        bool ok = parse(c.column, c.text);
        if (c.expected) {
            ASSERT_TRUE(ok);
            EXPECT_EQ(c.expected, DescribeRule(rule)) << "column " << c.column;
            EXPECT_EQ(0u, error.kind);
        } else {
            ASSERT_FALSE(ok);
            // The three objects used by the table hold valid texts, so a failure in these rows
            // lies in the column text itself and must be reported as a column error. An unknown
            // name counts as an error of the text that mentions it.
            EXPECT_EQ((uint32_t)RULE_ERROR_COLUMN, error.kind);
            EXPECT_EQ((uint32_t)c.column, error.column);
            EXPECT_EQ((uint32_t)c.errorOffset, error.errorOffset);
            EXPECT_STREQ(c.text, error.text);
        }
    }
}

TEST_F(RuleParse, ProtocolsStopAtSixtyTwoCharactersAndTheRestIsAName) {
    // Fifteen numbers of three digits and fourteen commas make the 59 characters. Adding ",7"
    // gives 61, which still fits in 62; ",8" would make 63. The 8 is therefore looked up as an
    // object name, and as there is none yet, the error stands at its offset 7 in "MANY 7 8".
    std::string list; // 100,101,...,114: 59 characters
    for (int v = 100; v <= 114; ++v)
        list += (list.empty() ? "" : ",") + std::to_string(v);
    store.addObject("MANY", "%P" + list);
    ASSERT_FALSE(parse(P, "MANY 7 8"));
    EXPECT_EQ(list + ",7", rule->protocols);
    EXPECT_EQ(7u, error.errorOffset);
    // An object with an empty text contributes nothing but does exist. That the same rule text now
    // succeeds shows that the 8 was read as a name and not as a protocol.
    store.addObject("8", "");
    EXPECT_TRUE(parse(P, "MANY 7 8"));
}

TEST_F(RuleParse, ErrorsInObjectsNameTheInnermostObject) {
    store.addObject("A", "%A1.2.3.4 B");
    store.addObject("B", "%L %Q");
    store.addObject("C", "%L missing");
    // The path is column text, A, B, and the bad escape is in B. The error carries B's name and
    // text, with the offset counted in that text: in "%L %Q" the Q is at 4. The column stays the
    // one where reading began, so a caller can still tell which column led there.
    ASSERT_FALSE(parse(S, "%L A"));
    EXPECT_EQ((uint32_t)RULE_ERROR_OBJECT, error.kind);
    EXPECT_EQ((uint32_t)S, error.column);
    EXPECT_STREQ("B", error.objectName);
    EXPECT_STREQ("%L %Q", error.text);
    EXPECT_EQ(4u, error.errorOffset);

    // The unknown name stands in the text of C, so this is an object error, unlike an unknown name
    // written directly in a column.
    ASSERT_FALSE(parse(D, "c"));
    EXPECT_EQ((uint32_t)RULE_ERROR_OBJECT, error.kind);
    EXPECT_EQ((uint32_t)D, error.column);
    EXPECT_STREQ("C", error.objectName); // the name as the table holds it
    EXPECT_STREQ("%L missing", error.text);
    EXPECT_EQ(3u, error.errorOffset);
}

TEST_F(RuleParse, ObjectsNestFifteenDeepAndTheDepthCounterIsResetOnEveryWayOut) {
    // O1 -> O2 -> ... -> O15 = "%P6", and D1 -> ... -> D16 one level too deep.
    for (int i = 1; i <= 15; ++i)
        store.addObject("O" + std::to_string(i), i < 15 ? "O" + std::to_string(i + 1) : "%P6");
    for (int i = 1; i <= 16; ++i)
        store.addObject("D" + std::to_string(i), i < 16 ? "D" + std::to_string(i + 1) : "%P6");
    store.addObject("SELF", "%P1 SELF");
    store.addObject("LOOPA", "LOOPB");
    store.addObject("LOOPB", "LOOPA");
    store.addObject("BADESC", "O2 %Q");
    store.addObject("BADNUM", "%P999");
    store.addObject("DEEPBAD", "O1 BADESC");

    ASSERT_TRUE(parse(P, "O1"));
    EXPECT_STREQ("6", rule->protocols);

    // D1 is the first level, which puts D16 on the sixteenth. The refused reference is the whole
    // text of D15, hence offset 0. An object that names itself fails in the same way, with the
    // error at the reference inside its own text.
    ASSERT_FALSE(parse(P, "D1"));
    EXPECT_EQ((uint32_t)RULE_ERROR_OBJECT, error.kind);
    EXPECT_STREQ("D15", error.objectName); // the text that holds the reference too deep
    EXPECT_STREQ("D16", error.text);
    EXPECT_EQ(0u, error.errorOffset);

    ASSERT_FALSE(parse(P, "SELF"));
    EXPECT_STREQ("SELF", error.objectName);
    EXPECT_STREQ("%P1 SELF", error.text);
    EXPECT_EQ(4u, error.errorOffset);

    // After each failing way out of the recursion a full-depth chain still reads.
    const char* failing[] = {"SELF", "LOOPA", "D1", "BADESC", "BADNUM", "DEEPBAD", "missing"};
    // O1 needs all fifteen levels, so a counter left even one too high by the failure before it
    // would make O1 fail; a shorter chain would hide that. The texts fail at different points:
    // "missing" enters no object, while BADESC reads the chain from O2 to its end and then fails
    // on its own escape. Repeating the rounds also shows a leftover that adds up.
    for (int round = 0; round < 3; ++round) {
        for (const char* text : failing) {
            SCOPED_TRACE(text);
            EXPECT_FALSE(parse(P, text));
            EXPECT_TRUE(parse(P, "O1"));
            EXPECT_STREQ("6", rule->protocols);
        }
    }
}

TEST_F(RuleParse, ColumnsStopAtTheFirstThatFails) {
    store.addObject("TCP", "%P6");
    // Filled with garbage on purpose: unlike the parse helper, this test leaves it to
    // ParseRuleColumns to clear the error, and the kind and the empty rule name are checked for
    // that.
    memset(&error, 0xCC, sizeof(error));
    ASSERT_TRUE(ParseRuleColumns(store.ctx(), "TCP", "%A1.2.3.4", "%L", rule, &error));
    EXPECT_EQ("P:6|SP:|DP:|S:A1.2.3.4|D:L", DescribeRule(rule));
    EXPECT_EQ(0u, error.kind);
    EXPECT_STREQ("", error.ruleName);

    // The first call left one destination in the rule. Without the reset, the count of 0 at the
    // end would say nothing about whether the destination column was skipped after the source
    // failed.
    ResetFilterRule(rule);
    ASSERT_FALSE(ParseRuleColumns(store.ctx(), "TCP", "%L UNKNOWN", "%L", rule, &error));
    EXPECT_EQ((uint32_t)RULE_COLUMN_SOURCE, error.column);
    EXPECT_EQ(3u, error.errorOffset);
    EXPECT_EQ(0u, rule->destCount);
}

TEST_F(RuleParse, MissingHostFunctionsFindNoObject) {
    store.addObject("TCP", "%P6");
    // With an empty host interface the object table cannot be asked, so "TCP" fails although the
    // store holds it. A plain number needs no lookup and still parses.
    g_filterHost = FilterHostApi();
    EXPECT_FALSE(parse(P, "TCP"));
    EXPECT_TRUE(parse(P, "6"));
}

// ---------------------------------------------------------------------------------------------
// Address texts

TEST(FilterAddress, IpAddressesReadLikeTheSocketsConversion) {
    const struct {
        const char* text;
        const char* address; // expected, dotted
        int used;            // characters read
    } cases[] = {
        {"1.2.3.4", "1.2.3.4", 7},
        {"1.2.3.4.5", "1.2.3.4", 7},
        {"1.2.3.4-", "1.2.3.4", 7},
        {"10.1", "10.0.0.1", 4},
        {"10.1.", "10.0.0.1", 4},
        {"10", "0.0.0.10", 2},
        {"167772161", "10.0.0.1", 9},
        {"1.65535", "1.0.255.255", 7},
        {"1.16777216", "255.255.255.255", 10},
        {"010.0.0.010", "8.0.0.8", 11},
        {"08.0.0.1", "255.255.255.255", 8},
        {"256.1.1.1", "255.255.255.255", 9},
        {"1..2", "255.255.255.255", 4},
        {"4294967296", "255.255.255.255", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t address = 0;
        const char* end;
        ASSERT_TRUE(ParseIpAddress(c.text, &address, &end));
        // The end pointer tells the caller where to go on. A dot or dash that does not belong to
        // the address is not consumed, so "10.1." uses 4 characters.
        EXPECT_EQ(c.used, end - c.text);
        char text[16];
        FormatIpAddress(address, text, sizeof(text));
        EXPECT_STREQ(c.address, text);
        // The platform's own conversion agrees on what was read.
        EXPECT_EQ(inet_addr(std::string(c.text, (size_t)c.used).c_str()), address);
    }
    uint32_t address = 7;
    const char* end;
    const char* text = ".1.2.3";
    // Without a leading digit there is no address at all: the call returns false and the end
    // pointer stays at the start, unlike the malformed addresses above.
    EXPECT_FALSE(ParseIpAddress(text, &address, &end));
    EXPECT_EQ(text, end);
}

// Short texts are filled with zeros on the left, so "123" becomes 000000000123. Reading stops
// after twelve digits or at the first character that is no hex digit; the thirteenth digit of
// "123456789ABCD" is left for the caller.
TEST(FilterAddress, PhysicalAddressesPairDigitsFromTheRight) {
    const struct {
        const char* text;
        const char* expected;
        int used;
    } cases[] = {
        {"0010", "000000000010", 4},          {"123", "000000000123", 3},
        {"a1b2c3d4e5f6", "A1B2C3D4E5F6", 12}, {"123456789ABCD", "123456789ABC", 12},
        {"12-34", "000000000012", 2},
    };
    for (const auto& c : cases) {
        uint8_t mac[6];
        const char* end;
        ASSERT_TRUE(ParseMacAddress(c.text, mac, &end)) << c.text;
        EXPECT_STREQ(c.expected, FormatMacAddress(mac)) << c.text;
        EXPECT_EQ(c.used, end - c.text) << c.text;
    }
    uint8_t mac[6];
    const char* end;
    EXPECT_FALSE(ParseMacAddress("xyz", mac, &end));
}

TEST(FilterDisplay, StationAndProtocolTexts) {
    char text[128];
    const struct {
        FilterStation station;
        const char* expected;
    } stations[] = {
        {LocalStation(), "All stations in local network"},
        {NameStation("branch"), "Station branch"},
        {MacStation("00A0C5123456"), "Physical address 00A0C5123456"},
        {AddressStation("10.0.0.1"), "IP address 10.0.0.1"},
        {AddressStation("10.0.0.1", "10.0.0.9"), "IP addresses 10.0.0.1 - 10.0.0.9"},
        {NetworkStation("10.0.0.0", "255.0.0.0"), "IP network 10.0.0.0 / 255.0.0.0"},
    };
    for (const auto& c : stations) {
        int n = FormatStationText(&c.station, text, sizeof(text));
        EXPECT_STREQ(c.expected, text);
        EXPECT_EQ((int)strlen(c.expected), n);
    }
    FilterStation other = {};
    // No station kind has this number, so the text must come out empty with length 0, and not keep
    // what the loop above left in the buffer.
    other.kind = 9;
    EXPECT_EQ(0, FormatStationText(&other, text, sizeof(text)));
    EXPECT_STREQ("", text);
    // Eight bytes hold seven characters and the terminator. "Station branch" is cut to "Station",
    // and the result is the length written, 7, not the length the full text would need.
    char small[8];
    EXPECT_EQ(7, FormatStationText(&stations[1].station, small, sizeof(small)));
    EXPECT_STREQ("Station", small);

    // Protocols with a known name come first and bare numbers after them, each group in the order
    // of the text: "17,47,6" gives UDP,TCP,47. Numbers are read by value, so 0x11 is shown as UDP
    // too.
    const struct {
        const char* protocols;
        const char* expected;
    } protocols[] = {
        {"17,47,6", "UDP,TCP,47"}, {"", ""}, {"50,51", "50,51"}, {"1", "ICMP"},
        {"0x11,1", "UDP,ICMP"},
    };
    for (const auto& c : protocols) {
        int n = FormatProtocolText(c.protocols, text, sizeof(text));
        EXPECT_STREQ(c.expected, text) << c.protocols;
        EXPECT_EQ((int)strlen(c.expected), n);
    }
}

} // namespace
