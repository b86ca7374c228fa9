// The configuration text reader and writer of cfg_bench, built natively without sanitizers
// so that perf sees where they spend their time (same sources, same synthetic description
// and text). Run by hand: perf record build/fuzz/cfg_profile [lines [rounds]]
#include "brontav/model/cfg.h"
#include "fuzzsupport.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

namespace {

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

const int kItems = 3000;
const int kTables = 4;
const int kColumns = 5;
// Every kHidden-th item and column 3 of each table are hidden; 0 hides nothing.
int kHidden = 7;

// One version block: items (some hidden, some sharing a value through bit masks) and tables.
std::string MakeDescription() {
    std::string t = "version \"BENCH 1.0\", English\n";
    char line[256];
    for (int i = 0; i < kItems; i++) {
        if (i % 100 == 0) {
            snprintf(line, sizeof line, "section page%d, \"Page %d\"\n", i / 100, i / 100);
            t += line;
        }
        if (i % 10 == 9)
            snprintf(line, sizeof line, "entryfield_numbers Mask%d, 0x%x\n", i / 20, 1 << (i % 8));
        else
            snprintf(line, sizeof line, "entryfield_text Item%d\n  description \"Item %d\"\n%s", i,
                     i, kHidden && i % kHidden == 0 ? "  hidden 1\n" : "");
        t += line;
    }
    for (int n = 0; n < kTables; n++) {
        snprintf(line, sizeof line, "table Table%d\n  num_columns %d\n", n, kColumns);
        t += line;
        for (int c = 1; c <= kColumns; c++) {
            snprintf(line, sizeof line, "entryfield_text %d\n%s", c,
                     kHidden && c == 3 ? "  hidden 1\n" : "");
            t += line;
        }
    }
    return t;
}

// About `lines` lines: every item once, then table rows, and lines the tree does not know.
std::string MakeText(int lines) {
    std::string t = "[BENCH]\r\n";
    char line[256];
    int n = 1;
    for (int i = 0; i < kItems && n < lines; i++, n++) {
        if (i % 10 == 9)
            snprintf(line, sizeof line, "    Mask%d = %d\r\n", i / 20, i % 256);
        else if (kHidden && i % kHidden == 0)
            snprintf(line, sizeof line, "    Item%d == %s\r\n", i,
                     xUtilEncodePassword(("secret" + std::to_string(i)).c_str()));
        else
            snprintf(line, sizeof line, "    Item%d = value of item %d\r\n", i, i);
        t += line;
    }
    for (int row = 1; n < lines; row++)
        for (int table = 0; table < kTables && n < lines; table++) {
            snprintf(line, sizeof line, "    <Table%d>\r\n", table);
            t += line;
            n++;
            for (int c = 1; c <= kColumns && n < lines; c++, n++) {
                snprintf(line, sizeof line, "      Table%d-%02x = cell %d of row %d\r\n", table, c,
                         c, row);
                t += line;
            }
            if (row % 50 == 0 && n < lines) {
                snprintf(line, sizeof line, "    Unknown%d = kept\r\n", row);
                t += line;
                n++;
            }
        }
    return t;
}

} // namespace

int main(int argc, char** argv) {
    int lines = argc > 1 ? atoi(argv[1]) : 20000;
    int rounds = argc > 2 ? atoi(argv[2]) : 50;
    // "read" leaves out the write, for a profile of the reader alone.
    bool writes = argc <= 3 || strcmp(argv[3], "read") != 0;
    FuzzQuietMessages();
    FuzzSetDescriptionText(MakeDescription());
    std::string text = MakeText(lines);
    double plain = 0, read = 0, write = 0;
    for (int round = 0; round < rounds; round++) {
        FILE* stream = FuzzStream(text);
        double t0 = Now();
        char line[1024];
        volatile size_t total = 0;
        while (fgets(line, sizeof line, stream))
            total += strlen(line);
        rewind(stream);
        plain += Now() - t0;
        CfgDescription* tree = CfgReadDescription("BENCH", "1.0", NULL, 0, 0, 0);
        if (!tree) return 1;
        t0 = Now();
        CfgReadConfigFile(stream, tree);
        read += Now() - t0;
        if (writes) {
            t0 = Now();
            FILE* out = CfgWriteConfigFile(stream, tree, 1);
            write += Now() - t0;
            if (out) fclose(out);
        } else {
            fclose(stream);
        }
        CfgFreeDescription(tree);
    }
    printf("%d lines: plain read %.2f ms, read %.2f ms (%.2f), write %.2f ms\n", lines,
           plain * 1000 / rounds, read * 1000 / rounds, read / plain, write * 1000 / rounds);
    return 0;
}
