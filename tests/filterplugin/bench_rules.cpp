// Speed of reading and saving whole filters on the configuration program's own table functions
// (the exports that brontav.dll calls): filters of 1,000 to 10,000 rules whose columns name the
// 50 objects of the object table are read (parse and normal form) and saved (both tables
// emptied, every rule written with its fixed and generated objects). The baseline, in the same
// run, writes the very rows that the save produced through the same functions, without any
// lookup; a save that stays a small multiple of it at every size is linear.
// Run by hand: wine-run bench_rules.exe [largest filter]
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "brontav/dialogs/cfgdlg.h"
#include "filterplugin/filter.h"

static const int kObjects = 50;

typedef std::vector<std::vector<std::string>> Rows;

static double Now() {
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)frequency.QuadPart;
}

static long sFinds;
static int CountedFind(PluginContext* ctx, const char* table, int column, const char* text) {
    ++sFinds;
    return BrontavCfgFindTabRow(ctx, table, column, text);
}

static void BindProgramFunctions() {
    FilterHostApi api = {};
    api.getTabRow = BrontavCfgGetTabRow;
    api.setTabRow = BrontavCfgSetTabRow;
    api.addTabRow = BrontavCfgAddTabRow;
    api.delTabRow = BrontavCfgDelTabRow;
    api.findTabRow = CountedFind;
    g_filterHost = api;
}

static CfgItem* AddTable(CfgSection* section, const char* name, int columns) {
    CfgItem* item = (CfgItem*)calloc(1, sizeof(CfgItem));
    item->kind = ITEM_TABLE;
    item->name = _strdup(name);
    item->attr[CFG_TABLE_NUM_COLUMNS].n = columns;
    CfgItem** link = &section->firstItem;
    while (*link)
        link = &(*link)->next;
    *link = item;
    return item;
}

static void SetRows(CfgItem* table, const Rows& rows) {
    CfgFreeRows(table->attr[CFG_TABLE_ROWS].rows);
    table->attr[CFG_TABLE_ROWS].rows = NULL;
    CfgTableRow** link = &table->attr[CFG_TABLE_ROWS].rows;
    for (const auto& cells : rows) {
        *link = CfgNewRow();
        for (size_t c = 0; c < cells.size(); c++)
            (*link)->cells[c] = cells[c].empty() ? NULL : _strdup(cells[c].c_str());
        link = &(*link)->next;
    }
}

static Rows GetRows(CfgItem* table, int columns) {
    Rows rows;
    for (CfgTableRow* row = table->attr[CFG_TABLE_ROWS].rows; row; row = row->next) {
        rows.emplace_back();
        for (int c = 0; c < columns; c++)
            rows.back().push_back(row->cells[c] ? row->cells[c] : "");
    }
    return rows;
}

// 10 protocol objects and 40 station objects, then rules of every kind that name them.
static void FillFilter(CfgItem* rules, CfgItem* objects, int count) {
    Rows objectRows, ruleRows;
    for (int i = 0; i < kObjects; ++i) {
        std::string name = "obj" + std::to_string(i);
        if (i < 10)
            objectRows.push_back({name, "%P" + std::to_string(40 + i) + ",6"});
        else
            objectRows.push_back({name, "%A10." + std::to_string(i) + ".0.0 %M255.255.0.0 %S" +
                                            std::to_string(1000 + i) + " %H" + name + "site"});
    }
    static const char* protocols[] = {"obj3", "6,17", "%P1", "", "obj7 %P50"};
    for (int r = 0; r < count; ++r) {
        std::string n = std::to_string(r);
        std::string a = std::to_string(r % 250), b = std::to_string(r % 200);
        std::string source =
            "obj" + std::to_string(10 + r % 40) + " %A192.168." + a + ".1-192.168." + a + ".9";
        std::string dest = "obj" + std::to_string(10 + (r * 7) % 40) + " obj" +
                           std::to_string(10 + (r * 3) % 40) + " %S80,443 %L";
        if (r % 3 == 0) dest += " %E00A0C5" + std::string(6 - b.size(), '0') + b;
        ruleRows.push_back({"rule" + n, protocols[r % 5], source, dest, r % 2 ? "1" : "256", "0"});
    }
    SetRows(objects, objectRows);
    SetRows(rules, ruleRows);
}

// Every rule of "RuleTable", read and normalised as the filter page loads them.
static std::vector<FilterRule*> LoadRules(PluginContext* ctx) {
    std::vector<FilterRule*> rules;
    for (int row = 0;; row++) {
        char name[33], protocol[11], source[41], dest[41], action[11], vpn[11];
        char* cells[6] = {name, protocol, source, dest, action, vpn};
        int sizes[6] = {33, 11, 41, 41, 11, 11};
        if (!FilterHostGetTabRow(ctx, kRuleTable, row, RULE_TABLE_LAST_COLUMN, cells, sizes)) break;
        FilterRule* rule = NewFilterRule();
        RuleParseError error;
        if (!ParseRuleColumns(ctx, protocol, source, dest, rule, &error)) {
            FreeFilterRule(rule);
            rules.push_back(NULL);
            continue;
        }
        snprintf(rule->name, sizeof rule->name, "%s", name);
        rule->action = (uint32_t)atoi(action);
        NormalizeFilterRule(rule);
        rules.push_back(rule);
    }
    return rules;
}

// The save: both tables emptied, every rule written. Returns the rules that failed.
static int SaveRules(PluginContext* ctx, const std::vector<FilterRule*>& rules) {
    while (FilterHostDelTabRow(ctx, kRuleTable, 0)) {
    }
    while (FilterHostDelTabRow(ctx, kObjectTable, 0)) {
    }
    int failed = 0;
    for (FilterRule* rule : rules)
        if (!rule || !WriteFilterRule(rule, ctx)) ++failed;
    return failed;
}

// The same rows written through the same functions, without a lookup.
static void WriteRowsPlain(PluginContext* ctx, const Rows& ruleRows, const Rows& objectRows) {
    while (BrontavCfgDelTabRow(ctx, kRuleTable, 0)) {
    }
    while (BrontavCfgDelTabRow(ctx, kObjectTable, 0)) {
    }
    struct {
        const char* table;
        const Rows* rows;
        int last;
    } tables[] = {{kObjectTable, &objectRows, OBJECT_TABLE_LAST_COLUMN},
                  {kRuleTable, &ruleRows, RULE_TABLE_LAST_COLUMN}};
    for (const auto& t : tables) {
        for (const auto& cells : *t.rows) {
            const char* texts[6];
            for (size_t c = 0; c < cells.size() && c < 6; c++)
                texts[c] = cells[c].c_str();
            int row = BrontavCfgAddTabRow(ctx, t.table, -1);
            BrontavCfgSetTabRow(ctx, t.table, row, t.last, texts);
        }
    }
}

int main(int argc, char** argv) {
    int largest = argc > 1 ? atoi(argv[1]) : 10000;
    if (largest < 1000) return 2;
    BindProgramFunctions();
    DeviceEntry device = {};
    CfgSection* section = (CfgSection*)calloc(1, sizeof(CfgSection));
    section->name = _strdup("section_filter");
    section->firstSection = section;
    CfgItem* rules = AddTable(section, "RuleTable", 6);
    CfgItem* objects = AddTable(section, "ObjectTable", 2);
    device.cfgDescription = (CfgDescription*)calloc(1, sizeof(CfgDescription));
    device.cfgDescription->firstSection = section;

    printf("%8s %10s %10s %10s %10s %9s %12s\n", "rules", "read ms", "save ms", "plain ms",
           "save/plain", "us/rule", "lookups");
    const int sizes[] = {1000, 2000, 4000, 10000, largest};
    for (size_t s = 0; s < sizeof sizes / sizeof *sizes; s++) {
        int count = sizes[s];
        if (count > largest || (s == 4 && largest == 10000)) continue;
        // A fresh page for every filter: its context starts without an index.
        PluginContext ctx = {NULL, &device, PLUGIN_KIND_CONFIG, section, NULL, NULL};
        FillFilter(rules, objects, count);
        double t0 = Now();
        std::vector<FilterRule*> loaded = LoadRules(&ctx);
        double t1 = Now();
        sFinds = 0;
        int failed = SaveRules(&ctx, loaded);
        double t2 = Now();
        if (failed) fprintf(stderr, "%d rules failed\n", failed);
        Rows ruleRows = GetRows(rules, 6), objectRows = GetRows(objects, 2);
        double t3 = Now();
        WriteRowsPlain(&ctx, ruleRows, objectRows);
        double t4 = Now();
        if (GetRows(rules, 6) != ruleRows || GetRows(objects, 2) != objectRows)
            fprintf(stderr, "the plain write differs from the save\n");
        printf("%8d %10.1f %10.1f %10.1f %10.2f %9.1f %12ld\n", count, 1000 * (t1 - t0),
               1000 * (t2 - t1), 1000 * (t4 - t3), (t2 - t1) / (t4 - t3), 1e6 * (t2 - t1) / count,
               sFinds);
        for (FilterRule* rule : loaded)
            FreeFilterRule(rule);
        CfgTabIndexRelease(&ctx);
    }
    CfgFreeDescription(device.cfgDescription);
    return 0;
}
