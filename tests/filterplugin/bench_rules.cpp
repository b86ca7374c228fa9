// Speed of reading and writing whole filters: filters of 1,000 rules whose columns name the 50
// objects of the object table, read (parse and normal form) and written back (with the fixed
// and generated objects), ten times over; then one filter of 10,000 rules at once.
// Run by hand: wine-run bench_rules.exe [rules per filter] [filters]
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <windows.h>

#include "tabstore.h"

static const int kObjects = 50;

static double Now() {
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)frequency.QuadPart;
}

// Time spent inside the table store, to tell the store's share from the filter code's.
static double sStoreSeconds;
static long sFinds;
static BrontavCfgFindTabRowFn sFind;
static BrontavCfgGetTabRowFn sGet;
static BrontavCfgSetTabRowFn sSet;
static BrontavCfgAddTabRowFn sAdd;

static int TimedFind(PluginContext* ctx, const char* table, int column, const char* text) {
    double t = Now();
    int r = sFind(ctx, table, column, text);
    sStoreSeconds += Now() - t;
    ++sFinds;
    return r;
}
static int TimedGet(PluginContext* ctx, const char* table, int row, int last, char** b, int* s) {
    double t = Now();
    int r = sGet(ctx, table, row, last, b, s);
    sStoreSeconds += Now() - t;
    return r;
}
static int TimedSet(PluginContext* ctx, const char* table, int row, int last, const char** c) {
    double t = Now();
    int r = sSet(ctx, table, row, last, c);
    sStoreSeconds += Now() - t;
    return r;
}
static int TimedAdd(PluginContext* ctx, const char* table, int position) {
    double t = Now();
    int r = sAdd(ctx, table, position);
    sStoreSeconds += Now() - t;
    return r;
}

static void BindTimedStore() {
    BindTestTableStore();
    sFind = gFilterHost.findTabRow, gFilterHost.findTabRow = TimedFind;
    sGet = gFilterHost.getTabRow, gFilterHost.getTabRow = TimedGet;
    sSet = gFilterHost.setTabRow, gFilterHost.setTabRow = TimedSet;
    sAdd = gFilterHost.addTabRow, gFilterHost.addTabRow = TimedAdd;
}

// 10 protocol objects and 40 station objects, then rules of every kind that name them.
static void FillFilter(TestTableStore& store, int rules) {
    store.clear(kRuleTable);
    store.clear(kObjectTable);
    for (int i = 0; i < kObjects; ++i) {
        std::string name = "obj" + std::to_string(i);
        if (i < 10)
            store.addObject(name, "%P" + std::to_string(40 + i) + ",6");
        else
            store.addObject(name, "%A10." + std::to_string(i) + ".0.0 %M255.255.0.0 %S" +
                                      std::to_string(1000 + i) + " %H" + name + "site");
    }
    static const char* protocols[] = {"obj3", "6,17", "%P1", "", "obj7 %P50"};
    for (int r = 0; r < rules; ++r) {
        std::string n = std::to_string(r);
        std::string a = std::to_string(r % 250), b = std::to_string(r % 200);
        std::string source =
            "obj" + std::to_string(10 + r % 40) + " %A192.168." + a + ".1-192.168." + a + ".9";
        std::string dest = "obj" + std::to_string(10 + (r * 7) % 40) + " obj" +
                           std::to_string(10 + (r * 3) % 40) + " %S80,443 %L";
        if (r % 3 == 0) dest += " %E00A0C5" + std::string(6 - b.size(), '0') + b;
        store.rows(kRuleTable)
            .push_back({"rule" + n, protocols[r % 5], source, dest, r % 2 ? "1" : "256", "0"});
    }
}

// Reads and writes one filter; returns the seconds it took and counts the rules.
static double RunFilter(TestTableStore& store, int rules, int* done) {
    FillFilter(store, rules);
    double start = Now();
    std::vector<FilterRule*> loaded = LoadRules(store);
    int failed = SaveRules(store, loaded);
    double seconds = Now() - start;
    for (FilterRule* rule : loaded)
        if (!rule) ++failed;
    if (failed) fprintf(stderr, "%d rules failed\n", failed);
    *done += (int)loaded.size() - failed;
    FreeRules(loaded);
    return seconds;
}

int main(int argc, char** argv) {
    int rules = argc > 1 ? atoi(argv[1]) : 1000;
    int filters = argc > 2 ? atoi(argv[2]) : 10;
    if (rules < 1 || filters < 1) return 2;
    BindTimedStore();
    TestTableStore store;

    int done = 0;
    double total = 0, worst = 0;
    sStoreSeconds = 0;
    for (int f = 0; f < filters; ++f) {
        double s = RunFilter(store, rules, &done);
        total += s;
        if (s > worst) worst = s;
    }
    printf("%d filters of %d rules (%d objects): %.1f ms per filter (worst %.1f ms), "
           "%.0f rules/s read and written\n",
           filters, rules, kObjects, 1000.0 * total / filters, 1000.0 * worst, done / total);
    printf("  of which %.1f ms per filter in the table store (%ld lookups per filter, %zu objects "
           "after a save)\n  filter code alone: %.1f ms per filter, %.0f rules/s\n",
           1000.0 * sStoreSeconds / filters, sFinds / filters, store.rows(kObjectTable).size(),
           1000.0 * (total - sStoreSeconds) / filters, done / (total - sStoreSeconds));

    done = 0;
    sStoreSeconds = 0;
    double s = RunFilter(store, rules * filters, &done);
    printf("1 filter of %d rules: %.1f ms (%.1f ms in the table store), %.0f rules/s\n",
           rules * filters, 1000.0 * s, 1000.0 * sStoreSeconds, done / s);
    return 0;
}
