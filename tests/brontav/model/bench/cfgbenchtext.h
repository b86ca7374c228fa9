// The synthetic description and configuration text that cfg_bench times under Wine and
// cfg_profile (tests/fuzz/perf) profiles natively: one generator, so both measure one text.
#pragma once

#include <stdio.h>

#include <string>

#include "brontav/model/cfg.h"

inline const int kItems = 3000;
inline const int kTables = 4;
inline const int kColumns = 5;
// Every kHidden-th item and column 3 of each table are hidden; 0 hides nothing.
inline int kHidden = 7;

// One version block: items (some hidden, some sharing a value through bit masks) and tables.
inline std::string MakeDescription() {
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
inline std::string MakeText(int lines) {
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
