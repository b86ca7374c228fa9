// Rules written to table rows and read back: every rule reads back as itself, station names
// with inner white space and generated object names survive the round trip.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>

#include "tabstore.h"

namespace {

// Loads the store's one rule, saves it as a page does and loads it again, which must give the
// same rule; returns it as CanonicalRule gives it.
std::string SaveAndReload(TestTableStore& store) {
    std::vector<FilterRule*> rules = LoadRules(store);
    std::string before = rules.size() == 1 && rules[0] ? CanonicalRule(rules[0]) : "(unread)";
    EXPECT_EQ(0, SaveRules(store, rules));
    std::vector<FilterRule*> again = LoadRules(store);
    std::string after =
        again.size() == 1 && again[0] ? CanonicalRule(again[0]) : "(unread after the save)";
    EXPECT_EQ(before, after);
    FreeRules(rules);
    FreeRules(again);
    return before;
}

// The reader takes tabs and other control white space inside a station name; a rule that
// held one used to read but fail to save, and was lost.
TEST(RuleRoundTrip, StationNamesWithInnerWhiteSpaceWriteBack) {
    BindTestTableStore();
    TestTableStore store;
    store.rows(kRuleTable) = {{"Lab", "6", "%Hlab\tnet", "%H br\v,%Hx\r", "1", "0"}};
    std::string rule = SaveAndReload(store);
    EXPECT_NE(std::string::npos, rule.find("Hlab\tnet"));
    EXPECT_NE(std::string::npos, rule.find("Hbr\v"));
}

// An object named after a rule "-Web" followed an address in its column and read back as
// the end of an address range: the rule was saved but could not be read again.
TEST(RuleRoundTrip, GeneratedNamesNeverReadAsARange) {
    BindTestTableStore();
    TestTableStore store;
    // Too long for its column: part of it goes into an object named after the rule.
    store.addObject("BIG", "%A10.0.0.10 %A10.0.0.11 %Hbranch1 %Hbranch2 %S81,4");
    store.rows(kRuleTable) = {{"-Web", "6", "%L", "BIG", "1", "0"}};
    EXPECT_NE(std::string::npos, SaveAndReload(store).find("Hbranch2"));
}

TEST(RuleRoundTrip, TableRowsReadAndWriteBackToExactRows) {
    BindTestTableStore();
    TestTableStore store;
    store.addObject("WEBSRV", "%A10.0.0.5");
    store.addObject("tcp", "%P6");
    store.addObject("ANY", "");
    store.addObject("ANYHOST", "%A0.0.0.0 %M0.0.0.0");
    store.addObject("unused", "%L");
    store.rows(kRuleTable) = {
        {"Web", "TCP", "%L", "WEBSRV %S80,443", "1", "0"},
        {"Mail", "17,6", "", "%A10.0.0.0 %M255.0.0.0", "", "1"},
        {"Bad", "%Q", "", "", "1", "0"},
        {"Esp", "%P50", "ANY", "ANYHOST", "7", "512"},
        {"AllowIPsecESP", "50", "%E00A0C5123456", "%H branch", "1", "0"},
    };
    std::vector<FilterRule*> rules = LoadRules(store);
    ASSERT_EQ(5u, rules.size());
    EXPECT_EQ(nullptr, rules[2]);
    rules.erase(rules.begin() + 2);
    for (FilterRule* rule : rules)
        ASSERT_NE(nullptr, rule);
    EXPECT_EQ(0, SaveRules(store, rules));
    const std::vector<TestRow> expectedRules = {
        {"Web", "TCP", "%L", "%S80,443 %A10.0.0.5", "1", "0"},
        {"Mail", "TCP,UDP", "ANYHOST", "%A10.0.0.0 %M255.0.0.0", "256", "1"},
        {"Esp", "Esp0", "ANYHOST", "ANYHOST", "7", "512"},
        {"AllowIPsecESP", "AllowIPse0", "%E00A0C5123456", "%Hbranch", "1", "0"},
    };
    const std::vector<TestRow> expectedObjects = {
        {"TCP", "%P6"},   {"UDP", "%P17"},        {"ANYHOST", "%A0.0.0.0 %M0.0.0.0"},
        {"Esp0", "%P50"}, {"AllowIPse0", "%P50"},
    };
    EXPECT_EQ(expectedRules, store.rows(kRuleTable));
    EXPECT_EQ(expectedObjects, store.rows(kObjectTable));

    // What was written reads back into the same rules and writes the same rows again.
    std::vector<FilterRule*> again = LoadRules(store);
    ASSERT_EQ(rules.size(), again.size());
    for (size_t i = 0; i < rules.size(); ++i) {
        ASSERT_NE(nullptr, again[i]);
        EXPECT_EQ(CanonicalRule(rules[i]), CanonicalRule(again[i]));
    }
    EXPECT_EQ(0, SaveRules(store, again));
    EXPECT_EQ(expectedRules, store.rows(kRuleTable));
    EXPECT_EQ(expectedObjects, store.rows(kObjectTable));
    FreeRules(rules);
    FreeRules(again);
}

// A small generator of its own, so that every run checks the same rules.
struct Random {
    uint32_t state;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    uint32_t below(uint32_t n) { return (next() >> 8) % n; }
};

std::string RandomName(Random& r, size_t maxLength, bool forRule) {
    // The name set of the rule editor; station names leave out what separates items.
    static const char kRuleSet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz@{|}~!$%&'()"
        "+-,/:;<=>?[\\]^_`.0123456789";
    static const char kStationSet[] = "abcxyzABC0189%-._@!";
    const char* set = forRule ? kRuleSet : kStationSet;
    size_t setSize = strlen(set);
    size_t length = (forRule ? 0 : 1) + r.below((uint32_t)maxLength + (forRule ? 1 : 0));
    std::string name;
    for (size_t i = 0; i < length; ++i)
        name += set[r.below((uint32_t)setSize)];
    return name;
}

void AddRandomStations(Random& r, FilterStation** stations, uint32_t* count) {
    uint32_t n = r.below(4) == 0 ? 0 : r.below(r.below(5) == 0 ? 40 : 6);
    for (uint32_t i = 0; i < n; ++i) {
        FilterStation s = {};
        s.kind = r.below(5);
        switch (s.kind) {
        case FILTER_STATION_NAME:
            snprintf(s.name, sizeof(s.name), "%s", RandomName(r, 62, false).c_str());
            break;
        case FILTER_STATION_MAC:
            for (uint8_t& b : s.mac)
                b = (uint8_t)r.next();
            break;
        case FILTER_STATION_RANGE:
            s.range.from = r.next();
            s.range.to = r.below(2) ? s.range.from : r.next();
            break;
        case FILTER_STATION_NETWORK: {
            // A /32 network is written as a single address, so it is not drawn here.
            uint32_t zeroBits = 1 + r.below(32);
            s.net.address = r.next();
            s.net.mask = FilterHostToNet(zeroBits == 32 ? 0 : 0xFFFFFFFFu << zeroBits);
            break;
        }
        }
        AppendFilterStation(stations, count, &s);
    }
}

void RandomList(Random& r, char* list, uint32_t maxValue, bool ranges) {
    list[0] = 0;
    uint32_t n = r.below(3) == 0 ? 0 : 1 + r.below(12);
    std::string text;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t lo = 1 + r.below(maxValue);
        std::string element = std::to_string(lo);
        if (ranges && r.below(3) == 0)
            element += "-" + std::to_string(lo + r.below(maxValue - lo + 1));
        if (text.size() + element.size() + 1 > FILTER_LIST_MAX) break;
        text += (text.empty() ? "" : ",") + element;
    }
    snprintf(list, FILTER_LIST_MAX + 1, "%s", text.c_str());
}

TEST(RuleRoundTrip, EveryWrittenRuleReadsBackAsItself) {
    BindTestTableStore();
    TestTableStore store;
    Random r = {12345};
    std::vector<FilterRule*> rules;
    for (int i = 0; i < 400; ++i) {
        FilterRule* rule = NewFilterRule();
        size_t nameLength = r.below(3) == 0 ? 32 : 12;
        snprintf(rule->name, sizeof(rule->name), "%s", RandomName(r, nameLength, true).c_str());
        rule->action = r.below(2) ? FILTER_ACTION_TRANSFER : FILTER_ACTION_DROP;
        rule->vpn = r.below(3);
        RandomList(r, rule->protocols, 255, false);
        RandomList(r, rule->sourcePorts, 65535, true);
        RandomList(r, rule->destPorts, 65535, true);
        AddRandomStations(r, &rule->sources, &rule->sourceCount);
        AddRandomStations(r, &rule->dests, &rule->destCount);
        NormalizeFilterRule(rule);
        rules.push_back(rule);
    }
    EXPECT_EQ(0, SaveRules(store, rules));
    for (const TestRow& row : store.rows(kObjectTable)) {
        EXPECT_LE(row[0].size(), 32u);
        EXPECT_LE(row[1].size(), 64u) << row[0];
    }
    std::vector<FilterRule*> back = LoadRules(store);
    ASSERT_EQ(rules.size(), back.size());
    for (size_t i = 0; i < rules.size(); ++i) {
        ASSERT_NE(nullptr, back[i]) << store.rows(kRuleTable)[i][0];
        EXPECT_EQ(CanonicalRule(rules[i]), CanonicalRule(back[i])) << "rule " << i;
    }
    FreeRules(rules);
    FreeRules(back);
}

} // namespace
