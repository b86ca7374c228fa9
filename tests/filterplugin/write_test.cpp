// Writing rules into table rows: fixed and generated protocol objects, station columns, packing
// long columns into objects, unique names, failures that add no row, and the normal form.
#include <gtest/gtest.h>

#include <ctype.h>

#include <algorithm>
#include <set>
#include <string>

#include "tabstore.h"

namespace {

// Each test starts with an empty store bound to g_filterHost and a new rule called "Web". The
// tests compose cells from the rule, then check the text, the objects left in the store, and often
// the rule that reading the text back gives. Binding again in SetUp matters because
// FailuresAddNoRow sets one of the global host functions to null. Helpers that use ASSERT macros
// return only from themselves, so the calling test carries on after such a failure.
class RuleWrite : public testing::Test {
  protected:
    void SetUp() override {
        BindTestTableStore();
        rule = NewFilterRule();
        snprintf(rule->name, sizeof(rule->name), "Web");
    }
    void TearDown() override { FreeFilterRule(rule); }

    void setName(const char* name) { snprintf(rule->name, sizeof(rule->name), "%s", name); }
    void addSource(const FilterStation& s) {
        ASSERT_TRUE(AppendFilterStation(&rule->sources, &rule->sourceCount, &s));
    }
    // The buffer takes 40 characters and the terminator, the limit that the packing tests check.
    // The result goes through ok, so that a test can expect a failure.
    std::string sourceColumn(bool* ok = nullptr) {
        char out[41];
        bool result = ComposeStationColumn(store.ctx(), rule, rule->sourcePorts, rule->sources,
                                           rule->sourceCount, out, sizeof(out)) != 0;
        if (ok) *ok = result;
        return out;
    }
    // "name=definition;" for every object, in table order.
    std::string objects() {
        std::string text;
        for (const TestRow& row : store.rows(kObjectTable))
            text += row[0] + "=" + row[1] + ";";
        return text;
    }
    // Reads a source column back through the objects just written.
    std::string readBack(const std::string& column) {
        // The rule is normalised before it is described, so a caller can compare with another
        // normalised rule whatever order the packing chose. A parse failure comes back as text
        // that matches no description, which puts the parser's message into the failed comparison.
        FilterRule* back = NewFilterRule();
        RuleParseError error;
        bool ok = ParseRuleText(store.ctx(), column.c_str(), kRuleSeparators, RULE_COLUMN_SOURCE,
                                back, &error) != 0;
        NormalizeFilterRule(back);
        std::string text = ok ? DescribeRule(back) : "parse error in " + std::string(error.text);
        FreeFilterRule(back);
        return text;
    }
    // The objects named from column, and those they name, all exist and fit their cells.
    void expectObjectsComplete(const std::string& column) {
        // A worklist that starts with the column and then takes the definition of each object
        // found. The set holds names already followed, so a shared object is looked up once and
        // objects naming each other cannot loop for ever.
        std::set<std::string> seen;
        std::vector<std::string> pending = {column};
        while (!pending.empty()) {
            std::string text = pending.back();
            pending.pop_back();
            size_t start = 0;
            while (start < text.size()) {
                size_t end = text.find(' ', start);
                if (end == std::string::npos) end = text.size();
                std::string token = text.substr(start, end - start);
                start = end + 1;
                // Parts that start with % or a digit, or contain a dot, are literal values; what
                // remains is taken as an object name. An empty token comes from two spaces in a
                // row.
                if (token.empty() || token[0] == '%' || isdigit((unsigned char)token[0]) ||
                    token.find('.') != std::string::npos)
                    continue;
                if (!seen.insert(token).second) continue;
                std::string definition = store.object(token);
                ASSERT_NE("<none>", definition) << token;
                EXPECT_LE(token.size(), 32u);
                EXPECT_LE(definition.size(), 64u);
                pending.push_back(definition);
            }
        }
        // No object is left over from a trial of longer names.
        EXPECT_EQ(seen.size(), store.rows(kObjectTable).size());
    }

    // ctx() is the address of this member, so the store has to stay in place while the filter code
    // uses it.
    TestTableStore store;
    FilterRule* rule = nullptr;
};

// The objects are compared in table order, which need not be the column's order: "17,6" gives the
// column "UDP,TCP", yet TCP is added first. "1,6,17" gets a generated object; the fixed names
// joined as "ICMP,TCP,UDP" would need 12 characters where the cell has 10.
TEST_F(RuleWrite, ProtocolColumnsUseFixedOrGeneratedObjects) {
    const struct {
        const char* name;
        const char* protocols;
        const char* column;
        const char* objects;
    } cases[] = {
        {"Web", "", "ANY", "ANY=;"},
        {"Web", "0,6", "ANY", "ANY=;"},
        {"Web", "6,abc", "ANY", "ANY=;"},
        {"Web", "6,17", "TCP,UDP", "TCP=%P6;UDP=%P17;"},
        {"Web", "17,6", "UDP,TCP", "TCP=%P6;UDP=%P17;"},
        {"Web", "1,6", "ICMP,TCP", "TCP=%P6;ICMP=%P1;"},
        {"Web", "1,6,17", "Web0", "Web0=%P1,6,17;"},
        {"Web", "6,47", "Web0", "Web0=%P6,47;"},
        // A generated name is cut to the column's 10 characters instead of losing the rule.
        {"AllowIPsecESP", "50", "AllowIPse0", "AllowIPse0=%P50;"},
        // Names that would read as a number, an escape or several tokens are made safe.
        {"6to4", "41", "_6to40", "_6to40=%P41;"},
        {"%x", "41", "_x0", "_x0=%P41;"},
        {"-x", "41", "_x0", "_x0=%P41;"},
        {"a,b+c", "41", "a_b_c0", "a_b_c0=%P41;"},
        {"", "41", "_0", "_0=%P41;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.protocols);
        // With the objects of earlier cases still there, the generated numbers would not restart
        // at 0 and the object list would hold more than this case wrote.
        store.clear(kObjectTable);
        setName(c.name);
        snprintf(rule->protocols, sizeof(rule->protocols), "%s", c.protocols);
        char out[11];
        EXPECT_TRUE(ComposeProtocolColumn(store.ctx(), rule, out, sizeof(out)));
        EXPECT_STREQ(c.column, out);
        EXPECT_EQ(c.objects, objects());
    }
}

// The store is deliberately not cleared between the rules, so that "AllowIPsecAH" meets the
// "AllowIPse0" left by "AllowIPsecESP".
TEST_F(RuleWrite, GeneratedProtocolNamesReadBackAsTheRulesProtocols) {
    // Rules of long names that cut to the same name still get objects of their own.
    const char* names[] = {"AllowIPsecESP", "AllowIPsecAH", "6to4", "12345678901"};
    const char* protocols[] = {"50", "51", "41", "47,50"};
    for (int i = 0; i < 4; ++i) {
        setName(names[i]);
        snprintf(rule->protocols, sizeof(rule->protocols), "%s", protocols[i]);
        char out[11];
        ASSERT_TRUE(ComposeProtocolColumn(store.ctx(), rule, out, sizeof(out)));
        FilterRule* back = NewFilterRule();
        RuleParseError error;
        EXPECT_TRUE(ParseRuleColumns(store.ctx(), out, "", "", back, &error)) << out;
        EXPECT_STREQ(protocols[i], back->protocols) << out;
        FreeFilterRule(back);
    }
    // Each rule is read back before the next is written, so a later rule overwriting an earlier
    // object would go unnoticed there. The count of four shows that none did.
    EXPECT_EQ(4u, store.rows(kObjectTable).size());
}

TEST_F(RuleWrite, UniqueNamesCountUpAndKeepThirtyTwoCharacters) {
    char out[33];
    setName("WebOnly");
    // The return value is the length of the name, 8 for "WebOnly0". Making a name does not reserve
    // it; it counts as taken once an object of that name is in the table.
    EXPECT_EQ(8, MakeUniqueObjectName(store.ctx(), rule, out, sizeof(out)));
    EXPECT_STREQ("WebOnly0", out);
    store.addObject("webonly0", ""); // the host compares without regard to case
    MakeUniqueObjectName(store.ctx(), rule, out, sizeof(out));
    EXPECT_STREQ("WebOnly1", out);

    std::string longName(32, 'n');
    setName(longName.c_str());
    MakeUniqueObjectName(store.ctx(), rule, out, sizeof(out));
    EXPECT_EQ(longName.substr(0, 31) + "0", out);
    // Takes the suffixes 0 to 9. The next one has two digits, so the stem gives up one more
    // character: 30 + 2 is again 32.
    for (int i = 0; i < 10; ++i)
        store.addObject(longName.substr(0, 31) + std::to_string(i), "");
    EXPECT_EQ(32, MakeUniqueObjectName(store.ctx(), rule, out, sizeof(out)));
    EXPECT_EQ(longName.substr(0, 30) + "10", out);
}

TEST_F(RuleWrite, StationColumnsWriteEachKindAsItsPart) {
    const struct {
        const char* ports;
        std::vector<FilterStation> stations;
        const char* column;
    } cases[] = {
        {"", {}, "ANYHOST"},
        {"80,443", {}, "ANYHOST %S80,443"},
        {"80", {}, "%S80 ANYHOST"},
        {"", {NetworkStation("10.0.0.0", "255.0.0.0")}, "%A10.0.0.0 %M255.0.0.0"},
        {"", {NetworkStation("10.0.0.1", "255.255.255.255")}, "%A10.0.0.1"},
        {"", {NetworkStation("255.255.255.0", "255.255.255.0")}, "%A255.255.255.0 %M255.255.255.0"},
        {"", {AddressStation("10.0.0.1", "10.0.0.9")}, "%A10.0.0.1-10.0.0.9"},
        {"", {MacStation("00A0C5123456")}, "%E00A0C5123456"},
        {"22", {LocalStation(), NameStation("branch")}, "%L %S22 %Hbranch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        store.clear(kObjectTable);
        ResetFilterRule(rule);
        snprintf(rule->sourcePorts, sizeof(rule->sourcePorts), "%s", c.ports);
        for (const FilterStation& s : c.stations)
            addSource(s);
        bool ok;
        EXPECT_EQ(c.column, sourceColumn(&ok));
        EXPECT_TRUE(ok);
        // The ANYHOST object is written just for an empty station list, since the column then
        // refers to it by name.
        EXPECT_EQ(c.stations.empty() ? "ANYHOST=%A0.0.0.0 %M0.0.0.0;" : "", objects());
    }
}

TEST_F(RuleWrite, LongColumnsPackIntoObjectsNamedAfterTheRule) {
    // Five single addresses of 15 characters: total 90, one object of three parts.
    setName("r");
    const char* addresses[] = {"192.168.100.101", "192.168.100.102", "192.168.100.103",
                               "192.168.100.104", "192.168.100.105"};
    for (const char* a : addresses)
        addSource(AddressStation(a));
    // Taken while the store is still empty, from one %A part listing the five addresses, so the
    // expected value does not depend on packing.
    std::string expected = readBack("%A192.168.100.101,192.168.100.102,192.168.100.103,"
                                    "192.168.100.104,192.168.100.105");
    bool ok;
    std::string column = sourceColumn(&ok);
    ASSERT_TRUE(ok);
    // Each part is "%A" and 15 characters, 17 in all, or 18 with a separator; five make the 90.
    // Three parts in the object take 3 * 17 + 2 = 53. The column keeps two parts and the name: 17
    // + 1 + 17 + 1 + 2 = 38.
    EXPECT_EQ(38u, column.size());
    EXPECT_EQ("r0", column.substr(column.size() - 2));
    ASSERT_EQ(1u, store.rows(kObjectTable).size());
    EXPECT_EQ(53u, store.object("r0").size());
    EXPECT_EQ(expected, readBack(column));
}

TEST_F(RuleWrite, PackingMixesPartsOfDistinctLengths) {
    setName("mix");
    snprintf(rule->sourcePorts, sizeof(rule->sourcePorts), "20-22,80,443,8080-8090");
    addSource(LocalStation());
    addSource(NameStation("headquarters-main-site"));
    addSource(NameStation("b"));
    addSource(MacStation("00A0C5123456"));
    addSource(AddressStation("10.1.2.3"));
    addSource(AddressStation("172.16.100.1", "172.16.100.254"));
    addSource(NetworkStation("192.168.0.0", "255.255.0.0"));
    addSource(NetworkStation("10.0.0.0", "255.0.0.0"));
    // Normalising works in place, so the expected text comes from a copy and the rule under test
    // keeps its order.
    FilterRule* copy = NewFilterRule();
    *copy = *rule;
    // The struct assignment copied the pointer to the rule's own station list. It must be dropped
    // before appending, or the copy would grow, reorder and free a list that the rule still owns.
    copy->sources = nullptr;
    copy->sourceCount = 0;
    for (uint32_t i = 0; i < rule->sourceCount; ++i)
        AppendFilterStation(&copy->sources, &copy->sourceCount, &rule->sources[i]);
    NormalizeFilterRule(copy);
    std::string expected = DescribeRule(copy);
    FreeFilterRule(copy);

    bool ok;
    std::string column = sourceColumn(&ok);
    ASSERT_TRUE(ok);
    EXPECT_LE(column.size(), 40u);
    // The nine parts take 155 characters and 8 spaces. A column of 40 and one object of 64 cannot
    // hold that, so at least two objects are needed.
    EXPECT_GE(store.rows(kObjectTable).size(), 2u);
    EXPECT_EQ(expected, readBack(column));
    expectObjectsComplete(column);
}

TEST_F(RuleWrite, LongRuleNamesStillPackManyStations) {
    // With names of 32 characters two generated names never share a definition, so the
    // column falls back to shorter names rather than dropping the rule.
    std::string name(31, 'x');
    // With a digit added the name has 32 characters, and two such names with a space take 65, one
    // more than a definition holds. Objects could then never be nested two to a definition.
    setName(name.c_str());
    for (int i = 1; i <= 30; ++i) {
        std::string a = "10.0." + std::to_string(i) + ".1";
        addSource(NetworkStation(a.c_str(), "255.255.255.0"));
    }
    bool ok;
    std::string column = sourceColumn(&ok);
    ASSERT_TRUE(ok);
    EXPECT_LE(column.size(), 40u);
    std::string back = readBack(column);
    // Each network is described with one capital N, which appears nowhere else in the text, so the
    // count is the number of networks that survived.
    EXPECT_EQ(30u, (size_t)std::count(back.begin(), back.end(), 'N'));
    expectObjectsComplete(column);
    for (const TestRow& row : store.rows(kObjectTable))
        EXPECT_EQ(0u, row[0].find("xxxx"));
}

TEST_F(RuleWrite, StationsTheTextCannotHoldFailTheColumn) {
    const char* names[] = {"a,b", "a+b", "a b", ""};
    for (const char* n : names) {
        // Stations add up across addSource calls. Without the reset, the bad name of an earlier
        // case would fail the column by itself and hide a name that was wrongly accepted.
        ResetFilterRule(rule);
        addSource(NameStation(n));
        bool ok;
        sourceColumn(&ok);
        EXPECT_FALSE(ok) << "'" << n << "'";
    }
    ResetFilterRule(rule);
    FilterStation odd = {};
    odd.kind = 7;
    addSource(odd);
    bool ok;
    sourceColumn(&ok);
    EXPECT_FALSE(ok);
}

TEST_F(RuleWrite, RulesAppendOneRowWithAllSixCells) {
    setName("Web");
    rule->action = FILTER_ACTION_TRANSFER;
    rule->vpn = FILTER_VPN_UNENCRYPTED_ONLY;
    snprintf(rule->protocols, sizeof(rule->protocols), "6");
    snprintf(rule->destPorts, sizeof(rule->destPorts), "80,443");
    addSource(LocalStation());
    ASSERT_TRUE(WriteFilterRule(rule, store.ctx()));
    ASSERT_EQ(1u, store.rows(kRuleTable).size());
    // The parentheses around the row keep the macro from splitting its arguments at the commas
    // inside the braces. The last two cells hold the action and the VPN mode as decimal numbers.
    EXPECT_EQ((TestRow{"Web", "TCP", "%L", "ANYHOST %S80,443", "1", "512"}),
              store.rows(kRuleTable)[0]);
    EXPECT_EQ("TCP=%P6;ANYHOST=%A0.0.0.0 %M0.0.0.0;", objects());
}

TEST_F(RuleWrite, FailuresAddNoRow) {
    addSource(NameStation("a,b"));
    EXPECT_FALSE(WriteFilterRule(rule, store.ctx()));
    EXPECT_TRUE(store.rows(kRuleTable).empty());
    // The other columns were composed all the same.
    EXPECT_EQ("ANY=;ANYHOST=%A0.0.0.0 %M0.0.0.0;", objects());

    ResetFilterRule(rule);
    store.tables.erase(kRuleTable); // the host has no such table
    EXPECT_FALSE(WriteFilterRule(rule, store.ctx()));

    g_filterHost.addTabRow = nullptr; // a host without the export
    // Indexing creates the erased table again, so the next failure can come only from the null
    // function and not from a missing table.
    store.tables[kRuleTable].columns = 6;
    EXPECT_FALSE(WriteFilterRule(rule, store.ctx()));
    EXPECT_FALSE(PutFilterObject(store.ctx(), "new", "%L"));
}

TEST_F(RuleWrite, PutReplacesAnObjectOfTheSameNameInAnyCase) {
    store.addObject("Other", "%L");
    store.addObject("web0", "%P1");
    EXPECT_TRUE(PutFilterObject(store.ctx(), "Web0", "%P6"));
    EXPECT_TRUE(PutFilterObject(store.ctx(), "New", "%P17"));
    // The replaced object keeps its place in the table but takes the new spelling, "web0" becoming
    // "Web0".
    EXPECT_EQ("Other=%L;Web0=%P6;New=%P17;", objects());
}

// ---------------------------------------------------------------------------------------------
// Normal form

TEST(RuleNormalize, ProtocolAndPortLists) {
    // The same text is read by two sets of rules. Protocols go up to 255 and keep just the start
    // of a range; ports go up to 65535 and join overlapping or adjacent ranges, so "1-5,3-9,11,10"
    // gives "1,3,10,11" and "1-11". A 0 or a word means all and empties the list. When no entry is
    // in range the text stays as it was, because an empty list would mean all.
    const struct {
        const char* in;
        const char* protocols;
        const char* ports;
    } cases[] = {
        {"17,6,6,17", "6,17", "6,17"},
        {"80,20-21,22,443,0x50", "20,22,80", "20-22,80,443"},
        {"100-90", "100", "100"},
        {"0", "", ""},
        {"abc", "", ""},
        {"6,0,17", "", ""},
        {"1-5,3-9,11,10", "1,3,10,11", "1-11"},
        {"65535,65534", "65535,65534", "65534-65535"},
        {"", "", ""},
        // Out of range: left out, never cut to low bits ("256" would become 0, "all").
        {"6,256", "6", "6,256"},
        {"256", "256", "256"},
        {"80,65536", "80", "80"},
        {"65536", "65536", "65536"},
        {"80-70000", "80", "80-70000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        FilterRule* rule = NewFilterRule();
        snprintf(rule->protocols, sizeof(rule->protocols), "%s", c.in);
        snprintf(rule->sourcePorts, sizeof(rule->sourcePorts), "%s", c.in);
        snprintf(rule->destPorts, sizeof(rule->destPorts), "%s", c.in);
        NormalizeFilterRule(rule);
        EXPECT_STREQ(c.protocols, rule->protocols);
        EXPECT_STREQ(c.ports, rule->sourcePorts);
        EXPECT_STREQ(c.ports, rule->destPorts);
        FreeFilterRule(rule);
    }
}

TEST(RuleNormalize, StationsSortByKindThenValueAndAnyHostEmptiesTheList) {
    FilterRule* rule = NewFilterRule();
    const FilterStation sources[] = {NetworkStation("10.0.0.0", "255.0.0.0"),
                                     NetworkStation("0.0.0.0", "0.0.0.0"), LocalStation()};
    for (const FilterStation& s : sources)
        AppendFilterStation(&rule->sources, &rule->sourceCount, &s);
    const FilterStation dests[] = {
        AddressStation("10.0.0.5", "10.0.0.9"),
        NameStation("b"),
        AddressStation("10.0.0.7"),
        NetworkStation("10.0.0.0", "255.0.0.0"),
        NameStation("a"),
        MacStation("00A0C5000002"),
        NetworkStation("10.0.0.0", "255.255.0.0"),
        AddressStation("9.255.255.255"),
        NetworkStation("9.0.0.0", "255.0.0.0"),
        LocalStation(),
        MacStation("00A0C5000001"),
        NameStation("\xE4"), // bytes compare unsigned
        AddressStation("200.0.0.1"),
        AddressStation("10.0.0.1", "10.0.0.2"),
    };
    for (const FilterStation& s : dests)
        AppendFilterStation(&rule->dests, &rule->destCount, &s);
    NormalizeFilterRule(rule);
    EXPECT_EQ(0u, rule->sourceCount);
    EXPECT_EQ(nullptr, rule->sources);
    EXPECT_EQ("P:|SP:|DP:|S:|D:L,Ha,Hb,H\xE4,E00A0C5000001,E00A0C5000002,A9.255.255.255,"
              "A10.0.0.7,A200.0.0.1,A10.0.0.1-10.0.0.2,A10.0.0.5-10.0.0.9,N9.0.0.0/255.0.0.0,"
              "N10.0.0.0/255.255.0.0,N10.0.0.0/255.0.0.0",
              DescribeRule(rule));
    FreeFilterRule(rule);
}

} // namespace
