// Table merging, joining and splitting of key-prefixed rows (the merge rules of a table).
#include "itemtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// A table Key, Text with merge_entrys on column 2 and max_len on the text column.
struct MergeTable {
    TestItem table{ITEM_TABLE, "Dns"};
    CfgItem* text;
    MergeTable(int maxLen, std::initializer_list<const char*> merge) {
        table.AddColumn(ITEM_ENTRYFIELD_TEXT, "1");
        text = table.AddColumn(ITEM_ENTRYFIELD_TEXT, "2");
        text->attr[2].n = maxLen;
        table.List(CFG_TABLE_MERGE_ENTRYS, merge);
    }
    std::string Rows() const { return TestRows(table.item, 2); }
};

} // namespace

TEST(TableMerge, JoinAndSplitRoundTrip) {
    MergeTable t(3, {"2"});
    t.table.AddRow({"DNS#0", "abc"});
    t.table.AddRow({"X", "short"});
    t.table.AddRow({"DNS#1", "def"});
    t.table.AddRow({"DNS#2", NULL}); // an empty part goes with the others
    CfgTableJoinEntries(t.table.item);
    EXPECT_EQ("DNS=abcdef;X=short;", t.Rows());
    EXPECT_TRUE((uint32_t)t.text->attr[2].n & CFG_MAXLEN_JOINED);
    EXPECT_EQ(2,
              CfgTableCountEntries(t.table.item, t.table.item->attr[CFG_TABLE_ROWS].rows->cells));
    CfgTableSplitEntries(t.table.item);
    EXPECT_EQ(3, t.text->attr[2].n);
    // Every text longer than its column is split, whether it was joined or not.
    EXPECT_EQ("DNS#0=abc;DNS#1=def;X#0=sho;X#1=rt;", t.Rows());
}

// Every row with a separator in its key used to scan all later rows for its other parts:
// a table of many entries took quadratic time to join.
TEST(TableMerge, JoinsLongTablesAtOnce) {
    MergeTable t(3, {"2"});
    const int entries = 65536;
    CfgTableRow** tail = &t.table.item->attr[CFG_TABLE_ROWS].rows;
    auto add = [&tail](const std::string& key, const char* text) {
        CfgTableRow* row = CfgNewRow();
        row->cells[0] = _strdup(key.c_str());
        row->cells[1] = _strdup(text);
        *tail = row;
        tail = &row->next;
    };
    for (int i = 0; i < entries; i++)
        add("E" + std::to_string(i) + "#0", "ab");
    add("E7#1", "cd");
    add("E0#1", "ef");
    DWORD start = GetTickCount();
    CfgTableJoinEntries(t.table.item);
    EXPECT_LT(GetTickCount() - start, 10000u);
    std::string rows = t.Rows();
    EXPECT_EQ(entries, (int)std::count(rows.begin(), rows.end(), ';'));
    EXPECT_EQ(0u, rows.find("E0=abef;E1=ab;E2=ab;"));
    EXPECT_NE(std::string::npos, rows.find(";E7=abcd;E8=ab;"));
}

TEST(TableMerge, ShortRowKeepsItsKey) {
    MergeTable t(8, {"2"});
    t.table.AddRow({"X", "short"});
    CfgTableJoinEntries(t.table.item);
    CfgTableSplitEntries(t.table.item);
    EXPECT_EQ("X=short;", t.Rows());
}

TEST(TableMerge, JoinerAndSeparator) {
    MergeTable t(2, {"2", "_", ",", ";"});
    t.table.AddRow({"A_0", "a;"});
    t.table.AddRow({"A_1", "b"});
    t.table.AddRow({"A_2", "c"});
    t.table.AddRow({"B#0", "x"}); // "#" is not this table's separator
    CfgTableJoinEntries(t.table.item);
    EXPECT_EQ("A=a;b;c;B#0=x;", t.Rows());
}

TEST(TableMerge, SplitPrefersSplitCharacters) {
    struct Case {
        const char* split;
        int maxLen;
        const char* text;
        const char* rows;
        int count;
    } cases[] = {
        {",", 5, "a,bc,defg", "K#0=a,bc,;K#1=defg;", 2},
        // A split character at the first position does not count.
        {",", 3, ",abcd", "K#0=,ab;K#1=cd;", 2},
        {NULL, 4, "abcdefghij", "K#0=abcd;K#1=efgh;K#2=ij;", 3},
        {";", 4, "abcd", "K=abcd;", 1},
    };
    for (const Case& c : cases) {
        // "\x01" occurs in no text: a list without split characters that has the entry.
        MergeTable t(c.maxLen, {"2", "#", c.split ? c.split : "\x01"});
        t.table.AddRow({"K", c.text});
        CfgTableJoinEntries(t.table.item);
        EXPECT_EQ(c.count, CfgTableCountEntries(t.table.item,
                                                t.table.item->attr[CFG_TABLE_ROWS].rows->cells))
            << c.text;
        CfgTableSplitEntries(t.table.item);
        EXPECT_EQ(c.rows, t.Rows()) << c.text;
        // Not joined any more: a row counts as one entry.
        EXPECT_EQ(
            1, CfgTableCountEntries(t.table.item, t.table.item->attr[CFG_TABLE_ROWS].rows->cells));
    }
}

TEST(TableMerge, OtherCellsAreCopiedToEveryPart) {
    TestItem table(ITEM_TABLE, "T");
    table.AddColumn(ITEM_ENTRYFIELD_TEXT, "1");
    table.AddColumn(ITEM_ENTRYFIELD_TEXT, "2")->attr[2].n = 2;
    table.AddColumn(ITEM_ENTRYFIELD_TEXT, "3");
    table.List(CFG_TABLE_MERGE_ENTRYS, {"2"});
    table.AddRow({"K", "abcde", "x"});
    CfgTableSplitEntries(table.item);
    EXPECT_EQ("K#0=ab=x;K#1=cd=x;K#2=e=x;", TestRows(table.item, 3));
}

TEST(TableMerge, InvalidRuleDoesNothing) {
    struct Case {
        const char* position;
        int kind;
        int maxLen;
    } cases[] = {
        {"1", ITEM_ENTRYFIELD_TEXT, 3}, // the key column
        {"3", ITEM_ENTRYFIELD_TEXT, 3}, // beyond num_columns
        {"x", ITEM_ENTRYFIELD_TEXT, 3}, // no position
        {"2", ITEM_SELECTION_LIST, 3},  // not an entry field
        {"2", ITEM_ENTRYFIELD_TEXT, 0}, // no max_len
    };
    for (const Case& c : cases) {
        TestItem table(ITEM_TABLE, "T");
        table.AddColumn(ITEM_ENTRYFIELD_TEXT, "1");
        CfgItem* col = table.AddColumn(c.kind, "2");
        col->attr[2].n = c.maxLen;
        table.List(CFG_TABLE_MERGE_ENTRYS, {c.position});
        table.AddRow({"K#0", "abcdef"});
        table.AddRow({"K#1", "gh"});
        CfgTableJoinEntries(table.item);
        EXPECT_EQ("K#0=abcdef;K#1=gh;", TestRows(table.item, 2));
        CfgTableSplitEntries(table.item);
        EXPECT_EQ("K#0=abcdef;K#1=gh;", TestRows(table.item, 2));
        EXPECT_EQ(1,
                  CfgTableCountEntries(table.item, table.item->attr[CFG_TABLE_ROWS].rows->cells));
    }
    TestItem plain(ITEM_TABLE, "T");
    EXPECT_EQ(1, CfgTableCountEntries(plain.item, NULL));
}

TEST(TableMerge, AtMostThirtySixPartsAndNothingLost) {
    MergeTable t(1, {"2"});
    std::string text(40, 'a');
    text[39] = 'z';
    t.table.AddRow({"K", text.c_str()});
    CfgTableJoinEntries(t.table.item);
    EXPECT_EQ(36,
              CfgTableCountEntries(t.table.item, t.table.item->attr[CFG_TABLE_ROWS].rows->cells));
    CfgTableSplitEntries(t.table.item);
    int rows = 0;
    std::string joined;
    const CfgTableRow* last = NULL;
    for (const CfgTableRow* r = t.table.item->attr[CFG_TABLE_ROWS].rows; r; r = r->next) {
        rows++;
        joined += r->cells[1];
        last = r;
    }
    EXPECT_EQ(36, rows);
    EXPECT_STREQ("K#Z", last->cells[0]);
    EXPECT_EQ(text, joined);
    // Joining again gives the whole text back.
    CfgTableJoinEntries(t.table.item);
    EXPECT_EQ("K=" + text + ";", t.Rows());
}
