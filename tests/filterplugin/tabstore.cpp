// The in-memory table store the rule tests read and write through, answering the host's table
// functions the way the configuration program does.
#include "tabstore.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <winsock2.h>

// Keeps the rule and object tables as rows of strings and offers them to the plug-in through the
// host's function table. BindTestTableStore installs the Store functions in g_filterHost, and each
// of them casts the context it is given back to the store, so one binding serves any number of
// stores. It must be called before rules are loaded or saved. LoadRules parses rows into rules the
// caller owns, SaveRules writes them back, and the Describe and Canonical functions turn rules
// into text for comparison.
TestTableStore::TestTableStore() {
    tables[kRuleTable].columns = 6;
    tables[kObjectTable].columns = 2;
}

// The host compares names without regard to case.
static bool SameName(const std::string& cell, const char* text) {
    size_t i = 0;
    for (; i < cell.size() && text[i]; ++i)
        if (tolower((unsigned char)cell[i]) != tolower((unsigned char)text[i])) return false;
    // Both texts must end together: "TCP" against "TC" stops at index 2 with a letter left over
    // and does not match.
    return i == cell.size() && !text[i];
}

std::string TestTableStore::object(const std::string& name) const {
    for (const TestRow& row : tables.at(kObjectTable).rows)
        if (SameName(row[0], name.c_str())) return row[1];
    // A marker rather than an empty string, because an object such as ANY may exist with an empty
    // value.
    return "<none>";
}

static TestTable* FindTable(PluginContext* ctx, const char* table) {
    auto* store = reinterpret_cast<TestTableStore*>(ctx);
    // Looked up with find because the index operator would create a table for an unknown name.
    auto it = store->tables.find(table);
    return it == store->tables.end() ? nullptr : &it->second;
}

static int StoreGetTabRow(PluginContext* ctx, const char* table, int row, int lastColumn,
                          char** buffers, int* sizes) {
    TestTable* t = FindTable(ctx, table);
    if (!t || row < 0 || row >= (int)t->rows.size()) return 0;
    for (int c = 0; c <= lastColumn && c < t->columns; ++c) {
        const std::string& cell = t->rows[row][c];
        // Each size counts the terminator and must be at least 1: with a size of 4 the cell
        // "WEBSRV" is cut to "WEB".
        size_t n = std::min(cell.size(), (size_t)sizes[c] - 1);
        memcpy(buffers[c], cell.data(), n);
        buffers[c][n] = 0;
    }
    // The table's full column count is returned even if fewer cells were copied; 0 means that the
    // table or row does not exist.
    return t->columns;
}

static int StoreSetTabRow(PluginContext* ctx, const char* table, int row, int lastColumn,
                          const char** texts) {
    TestTable* t = FindTable(ctx, table);
    if (!t || row < 0 || row >= (int)t->rows.size()) return 0;
    // The whole row is replaced: a last column of 1 in the rule table empties columns 2 to 5, and
    // a null text empties its cell.
    for (int c = 0; c < t->columns; ++c)
        t->rows[row][c] = c <= lastColumn && texts[c] ? texts[c] : "";
    return t->columns;
}

static int StoreAddTabRow(PluginContext* ctx, const char* table, int position) {
    TestTable* t = FindTable(ctx, table);
    if (!t) return -1;
    int count = (int)t->rows.size();
    // A position outside the table appends: with three rows, both -1 and 9 give row 3, while 1
    // moves the rows from 1 on down. The row really used is returned, or -1 for an unknown table.
    if (position < 0 || position >= count) position = count;
    t->rows.insert(t->rows.begin() + position, TestRow(t->columns));
    return position;
}

static int StoreDelTabRow(PluginContext* ctx, const char* table, int row) {
    TestTable* t = FindTable(ctx, table);
    if (!t || row < 0 || row >= (int)t->rows.size()) return 0;
    // The rows below move up by one, so indexes a caller holds past this row are no longer right.
    t->rows.erase(t->rows.begin() + row);
    return 1;
}

static int StoreFindTabRow(PluginContext* ctx, const char* table, int column, const char* text) {
    TestTable* t = FindTable(ctx, table);
    if (!t || column < 0 || column >= t->columns) return -1;
    for (size_t r = 0; r < t->rows.size(); ++r) {
        const std::string& cell = t->rows[r][column];
        // Empty cells are passed over, so an empty text finds nothing. Row 0 is a valid result,
        // which is why failure is -1 here and not 0.
        if (!cell.empty() && SameName(cell, text)) return (int)r;
    }
    return -1;
}

void BindTestTableStore() {
    // Starts from a fresh table so that no function bound by an earlier test stays in place.
    g_filterHost = FilterHostApi();
    g_filterHost.getTabRow = StoreGetTabRow;
    g_filterHost.setTabRow = StoreSetTabRow;
    g_filterHost.addTabRow = StoreAddTabRow;
    g_filterHost.delTabRow = StoreDelTabRow;
    g_filterHost.findTabRow = StoreFindTabRow;
}

// ---------------------------------------------------------------------------------------------
// Rule helpers

static std::string Dotted(uint32_t address) {
    // Fits the longest dotted address, 15 characters, and its terminator.
    char text[16];
    FormatIpAddress(address, text, sizeof(text));
    return text;
}

static std::string DescribeStation(const FilterStation& s) {
    switch (s.kind) {
    case FILTER_STATION_LOCAL:
        return "L";
    case FILTER_STATION_NAME:
        return "H" + std::string(s.name);
    case FILTER_STATION_MAC:
        return "E" + std::string(FormatMacAddress(s.mac));
    case FILTER_STATION_RANGE:
        return "A" + Dotted(s.range.from) +
               (s.range.to != s.range.from ? "-" + Dotted(s.range.to) : std::string());
    case FILTER_STATION_NETWORK:
        return "N" + Dotted(s.net.address) + "/" + Dotted(s.net.mask);
    default:
        return "?" + std::to_string(s.kind);
    }
}

static std::string DescribeStations(const FilterStation* stations, uint32_t count) {
    std::string text;
    for (uint32_t i = 0; i < count; ++i)
        text += (i ? "," : "") + DescribeStation(stations[i]);
    return text;
}

// Leaves out name, action and VPN setting and keeps the stations in their stored order;
// CanonicalRule covers those fields and ignores the order.
std::string DescribeRule(const FilterRule* rule) {
    return std::string("P:") + rule->protocols + "|SP:" + rule->sourcePorts +
           "|DP:" + rule->destPorts + "|S:" + DescribeStations(rule->sources, rule->sourceCount) +
           "|D:" + DescribeStations(rule->dests, rule->destCount);
}

uint32_t Ip(const char* dotted) {
    // The result is in network byte order, and text that is no address gives the same value as
    // 255.255.255.255.
    return inet_addr(dotted);
}

FilterStation LocalStation() {
    FilterStation s = {};
    s.kind = FILTER_STATION_LOCAL;
    return s;
}

FilterStation NameStation(const char* name) {
    FilterStation s = {};
    s.kind = FILTER_STATION_NAME;
    snprintf(s.name, sizeof(s.name), "%s", name);
    return s;
}

FilterStation MacStation(const char* hex12) {
    FilterStation s = {};
    s.kind = FILTER_STATION_MAC;
    for (int i = 0; i < 6; ++i) {
        // Reads two digits at a time: for "00A0C5123456", index 2 starts at offset 4 and gives C5.
        // The text must have all twelve digits, since the offsets are not checked against its
        // length.
        unsigned byte = 0;
        sscanf(hex12 + 2 * i, "%2x", &byte);
        s.mac[i] = (uint8_t)byte;
    }
    return s;
}

FilterStation AddressStation(const char* address, const char* to) {
    FilterStation s = {};
    s.kind = FILTER_STATION_RANGE;
    s.range.from = Ip(address);
    // Without an end address the range starts and ends at the same one.
    s.range.to = Ip(to ? to : address);
    return s;
}

FilterStation NetworkStation(const char* address, const char* mask) {
    FilterStation s = {};
    s.kind = FILTER_STATION_NETWORK;
    s.net.address = Ip(address);
    s.net.mask = Ip(mask);
    return s;
}

std::vector<FilterRule*> LoadRules(TestTableStore& store) {
    std::vector<FilterRule*> rules;
    for (const TestRow& row : store.rows(kRuleTable)) {
        FilterRule* rule = NewFilterRule();
        RuleParseError error;
        if (!ParseRuleColumns(store.ctx(), row[1].c_str(), row[2].c_str(), row[3].c_str(), rule,
                              &error)) {
            FreeFilterRule(rule);
            // The null keeps the result in step with the table, so entry i always belongs to row
            // i.
            rules.push_back(nullptr);
            continue;
        }
        snprintf(rule->name, sizeof(rule->name), "%.32s", row[0].c_str());
        rule->action = (uint32_t)atoi(row[4].c_str());
        // An empty or non-numeric action cell reads as 0 and becomes a drop rule; an empty VPN
        // cell simply stays 0.
        if (rule->action == 0) rule->action = FILTER_ACTION_DROP;
        rule->vpn = (uint32_t)atoi(row[5].c_str());
        // Done once all the fields are filled in, so that rules compare in their normal form.
        NormalizeFilterRule(rule);
        rules.push_back(rule);
    }
    return rules;
}

int SaveRules(TestTableStore& store, const std::vector<FilterRule*>& rules) {
    // Both tables are emptied first, so afterwards they hold only what this save wrote. A rule
    // that fails is counted and the rest are still written.
    store.clear(kRuleTable);
    store.clear(kObjectTable);
    int failed = 0;
    for (FilterRule* rule : rules)
        if (!WriteFilterRule(rule, store.ctx())) ++failed;
    return failed;
}

void FreeRules(std::vector<FilterRule*>& rules) {
    for (FilterRule* rule : rules)
        FreeFilterRule(rule);
    // Emptied so that a second call cannot free the same rules again.
    rules.clear();
}

// A rule as DescribeRule gives it, with each station list sorted as text: stations that the
// normal form finds equal may come back in another order.
// Each station described on its own (a name may hold "|" or ","), the list sorted.
static std::string SortedStations(const FilterStation* stations, uint32_t count) {
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < count; ++i)
        texts.push_back(DescribeStation(stations[i]));
    std::sort(texts.begin(), texts.end());
    std::string text;
    for (const std::string& t : texts)
        text += t + ",";
    return text;
}

std::string CanonicalRule(const FilterRule* rule) {
    // A rule "Web" with action 1 and VPN setting 0 begins "Web|1|0|P:".
    return std::string(rule->name) + "|" + std::to_string(rule->action) + "|" +
           std::to_string(rule->vpn) + "|P:" + rule->protocols + "|SP:" + rule->sourcePorts +
           "|DP:" + rule->destPorts + "|S:" + SortedStations(rule->sources, rule->sourceCount) +
           "|D:" + SortedStations(rule->dests, rule->destCount) + "|";
}
