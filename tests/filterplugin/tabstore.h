// An in-memory store of configuration tables that answers the host's table functions the way
// the configuration program does; the filter code reaches it through g_filterHost.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "filterplugin/filter.h"

typedef std::vector<std::string> TestRow;

struct TestTable {
    int columns;
    std::vector<TestRow> rows;
};

struct TestTableStore {
    std::map<std::string, TestTable> tables;

    // A store with an empty "RuleTable" (6 columns) and "ObjectTable" (2 columns).
    TestTableStore();
    // The context that the filter code passes back to the host functions.
    PluginContext* ctx() { return reinterpret_cast<PluginContext*>(this); }
    std::vector<TestRow>& rows(const char* table) { return tables[table].rows; }
    void addObject(const std::string& name, const std::string& definition) {
        rows(kObjectTable).push_back({name, definition});
    }
    // The definition of an object, or "<none>".
    std::string object(const std::string& name) const;
    void clear(const char* table) { tables[table].rows.clear(); }
};

// Points g_filterHost at the store functions.
void BindTestTableStore();

// ---------------------------------------------------------------------------------------------
// Rule helpers

// A compact text of everything a rule holds, for exact comparisons:
// "P:6,17|SP:|DP:80|S:A10.0.0.1,N10.0.0.0/255.0.0.0|D:L,Hname,E001122334455,A1.2.3.4-1.2.3.9".
std::string DescribeRule(const FilterRule* rule);
// The rule's name, action and VPN mode and DescribeRule's text with each station list sorted:
// stations that the normal form finds equal may come back in another order.
std::string CanonicalRule(const FilterRule* rule);

FilterStation LocalStation();
FilterStation NameStation(const char* name);
FilterStation MacStation(const char* hex12);
FilterStation AddressStation(const char* address, const char* to = nullptr);
FilterStation NetworkStation(const char* address, const char* mask);
uint32_t Ip(const char* dotted);

// Reads every "RuleTable" row into normalised rules, as a page load does; a row that does not
// read gives a null entry.
std::vector<FilterRule*> LoadRules(TestTableStore& store);
// Clears both tables and writes the rules, as a save does; returns the number that failed.
int SaveRules(TestTableStore& store, const std::vector<FilterRule*>& rules);
void FreeRules(std::vector<FilterRule*>& rules);
