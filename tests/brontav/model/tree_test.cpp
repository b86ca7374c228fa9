// The configuration tree: finding items, columns, sections and groups, alternative addresses,
// access passwords, pruning, clones and missing-item lists.
#include <winsock2.h> // before windows.h

#include "dsctest.h"

#include <gtest/gtest.h>

#include <string.h>

#include <regex>
#include <string>

namespace {

// The trees are read anew for each test because the tests set values, add rows and prune. A failed
// assertion in SetUp skips the test body but still runs TearDown.
struct TreeTest : ::testing::Test {
    CfgDescription* t1 = nullptr;
    CfgDescription* t2 = nullptr;
    void SetUp() override {
        DscTestUseFolder("desc");
        t1 = CfgReadDescription("T1", "1.0", NULL, 0, 0, 0);
        t2 = CfgReadDescription("T2", "1.0", NULL, 0, 0, 0);
        ASSERT_TRUE(t1 && t2);
    }
    void TearDown() override {
        CfgFreeDescription(t1);
        CfgFreeDescription(t2);
    }
    // Section and index count from 0 over top-level items, table columns not included. There is no
    // bounds check, so both must exist in the fixture.
    CfgItem* Item(CfgDescription* t, int section, int index) {
        CfgSection* s = t->firstSection;
        while (section--)
            s = s->next;
        CfgItem* item = s->firstItem;
        while (index--)
            item = item->next;
        return item;
    }
};

void SetValue(CfgItem* item, const char* value) {
    // The item owns its value as heap memory: the old one is freed and the new one is a copy,
    // since a literal could not be freed.
    free(item->value);
    item->value = _strdup(value);
}

} // namespace

TEST_F(TreeTest, FindItemByAliasNameAndCount) {
    CfgSection* first = t1->firstSection;
    CfgItem* opt1 = Item(t1, 0, 0);
    CfgItem* opt2 = Item(t1, 0, 1);
    CfgItem* after = Item(t1, 0, 5);
    CfgItem* opt3 = Item(t1, 1, 0);
    // The number after # counts items of that name from 1 across sections, so opt#3 is in the
    // second one; 0, -1 and 4 find nothing. A match by alias ignores the number: Options#3 is
    // still opt1. Case does not matter, but the full name does.
    struct {
        const char* key;
        CfgItem* expected;
    } cases[] = {
        {"Opt", opt1},      {"OPT#2", opt2},     {"opt#3", opt3},     {"Opt#4", nullptr},
        {"Opt#0", nullptr}, {"Opt#-1", nullptr}, {"Op", nullptr},     {"Opts", nullptr},
        {"options", opt1},  {"Options#3", opt1}, {"Option", nullptr}, {"Optionsx", nullptr},
        {"Lan", after},     {"lan#2", after},    {"", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CfgFindItem(first, c.key)) << c.key;
    EXPECT_EQ(nullptr, CfgFindItem(first, nullptr));

    EXPECT_EQ(opt2, CfgFindNextItem(first, "OPT", opt1));
    EXPECT_EQ(opt3, CfgFindNextItem(first, "opt", opt2));
    EXPECT_EQ(nullptr, CfgFindNextItem(first, "opt", opt3));
    EXPECT_EQ(nullptr, CfgFindNextItem(first, nullptr, opt1));
}

TEST_F(TreeTest, FindColumnsSectionsAndGroups) {
    CfgSection* first = t1->firstSection;
    CfgItem* hosts = Item(t1, 1, 2);
    ASSERT_EQ(ITEM_TABLE, hosts->kind);
    CfgItem* addr1 = hosts->firstColumn->next;
    EXPECT_EQ(addr1, CfgFindColumn(hosts, "addr"));
    EXPECT_EQ(addr1->next, CfgFindColumn(hosts, "Addr#2"));
    EXPECT_EQ(nullptr, CfgFindColumn(hosts, "Addr#0"));
    EXPECT_EQ(nullptr, CfgFindColumn(hosts, "Add"));

    EXPECT_EQ(first->next, CfgFindSectionOfItem(first, hosts));
    EXPECT_EQ(nullptr, CfgFindSectionOfItem(first, addr1)) << "columns are not top-level items";

    CfgItem* group = Item(t1, 0, 2);
    EXPECT_EQ(group, CfgFindGroupOfItem(first, Item(t1, 0, 3)));
    EXPECT_EQ(nullptr, CfgFindGroupOfItem(first, Item(t1, 0, 5))) << "after group_end";
    EXPECT_EQ(nullptr, CfgFindGroupOfItem(first, group)) << "a group is not its own group";
    EXPECT_EQ(nullptr, CfgFindGroupOfItem(first, Item(t1, 0, 0)));
}

TEST_F(TreeTest, AlternativeAddressesPreferTheLongestCommonPrefix) {
    CfgItem* lan = Item(t1, 0, 3);
    CfgItem* hosts = Item(t1, 1, 2);
    uint32_t current = inet_addr("10.0.0.7");
    uint32_t buffer[4];
    // Filled with ones so that a buffer left untouched does not pass for a cleared one.
    memset(buffer, 0xff, sizeof buffer);
    EXPECT_EQ(current, CfgGetAlternativeAddresses(t1, current, buffer, sizeof buffer));
    EXPECT_EQ(0u, buffer[0]) << "no address items with values: the buffer is cleared";
    EXPECT_EQ(0u, buffer[3]);

    SetValue(lan, "192.168.1.1");
    CfgTableRow* row = CfgAppendRow(&hosts->attr[CFG_TABLE_ROWS].rows);
    row->cells[0] = _strdup("a");
    row->cells[1] = _strdup("10.0.0.1");
    row = CfgAppendRow(&hosts->attr[CFG_TABLE_ROWS].rows);
    row->cells[2] = _strdup("10.0.0.2");
    row = CfgAppendRow(&hosts->attr[CFG_TABLE_ROWS].rows);
    row->cells[1] = _strdup("0.0.0.0"); // converts to 0: skipped

    CapturedMessages messages;
    EXPECT_EQ(inet_addr("10.0.0.1"), CfgGetAlternativeAddresses(t1, current, buffer, 16));
    EXPECT_EQ(inet_addr("10.0.0.2"), buffer[1]);
    EXPECT_EQ(inet_addr("192.168.1.1"), buffer[2]);
    EXPECT_EQ(0u, buffer[3]);
    EXPECT_EQ("", messages.Text());

    CfgGetAlternativeAddresses(t1, current, buffer, 8);
    EXPECT_EQ(inet_addr("10.0.0.1"), buffer[0]);
    EXPECT_EQ(inet_addr("192.168.1.1"), buffer[1]);
    EXPECT_EQ("warning: alternative ip address buffer to small, 10.0.0.2 will be ignored\n",
              messages.Text());
}

TEST(CommonPrefixBits, CountsEqualLeadingBits) {
    struct {
        const char *a, *b;
        int bits;
    } cases[] = {
        {"10.0.0.7", "10.0.0.7", 32},       {"10.0.0.7", "10.0.0.1", 29},
        {"10.0.0.0", "10.0.0.1", 31},       {"0.0.0.0", "128.0.0.0", 0},
        {"192.168.0.1", "192.169.0.1", 15},
    };
    // The last bytes 7 and 1 differ by 0000 0110, so their five leading bits are equal, and the
    // three equal bytes before them make it 29. inet_addr gives network byte order, so the count
    // has to start at the first byte in memory.
    for (const auto& c : cases)
        EXPECT_EQ(c.bits, CommonPrefixBits(inet_addr(c.a), inet_addr(c.b))) << c.a << " " << c.b;
}

TEST_F(TreeTest, AccessPasswordIsTheFirstVeryImportantText) {
    // An empty string means that the password item exists without a value; null, as for t2 below,
    // means that there is no such item.
    EXPECT_STREQ("", CfgGetAccessPassword(t1));
    SetValue(Item(t1, 1, 1), "secret");
    EXPECT_STREQ("secret", CfgGetAccessPassword(t1));
    EXPECT_EQ(nullptr, CfgGetAccessPassword(t2));
}

TEST_F(TreeTest, PruneKeepsUntitledAndMulticfgTitles) {
    // T1: First (not multicfg), Second (multicfg through an item), the plug-in page Plug.
    CfgPruneSections(t1);
    EXPECT_STREQ("second", t1->firstSection->name);
    EXPECT_EQ(nullptr, t1->firstSection->next);
    // The old head was removed, so the firstSection pointer of the section that is left must have
    // moved too.
    EXPECT_EQ(t1->firstSection, t1->firstSection->firstSection);

    // T2 has an untitled section: every section stays.
    CfgPruneSections(t2);
    ASSERT_NE(nullptr, t2->firstSection->next);
    EXPECT_STREQ("plain", t2->firstSection->next->name);
}

TEST_F(TreeTest, CloneCopiesItemsButNoRowsOrModules) {
    // Taken before the row and the changed flag are added. The dump does not print that flag, so
    // it gets a check of its own below.
    std::string expected = DscTestDump(t1);
    CfgItem* hosts = Item(t1, 1, 2);
    CfgAppendRow(&hosts->attr[CFG_TABLE_ROWS].rows)->cells[0] = _strdup("x");
    Item(t1, 0, 0)->changed = 1;
    // T9 does not fit the pattern of the tree, so there is no clone; 1.0.5 below fits 1.0.
    EXPECT_EQ(nullptr, CfgCloneDescription(t1, "T9", "1.0", 0));

    CfgDescription* clone = CfgCloneDescription(t1, "T1", "1.0.5", 0);
    ASSERT_NE(nullptr, clone);
    // The plug-in page loses its module and parameters; the rows stay behind.
    size_t at = expected.find(" module=");
    expected.erase(at, expected.find('\n', at) - at);
    EXPECT_EQ(expected, DscTestDump(clone));
    EXPECT_EQ(nullptr, clone->firstSection->next->firstItem->next->next->attr[1].rows);
    EXPECT_EQ(1, CfgAnyItemFlagged(clone)) << "changed is copied";

    // The copy owns its own texts.
    CfgItem* opt = Item(t1, 0, 0);
    // Changes the characters in place; a text shared with the clone would change there too.
    opt->name[0] = 'X';
    opt->alias[0] = 'X';
    EXPECT_STREQ("Opt", clone->firstSection->firstItem->name);
    EXPECT_STREQ("Options", clone->firstSection->firstItem->alias);

    CfgLinkTwinItems(t1, clone);
    // opt was renamed to Xpt just before and still gets its twin, so the pairing does not need
    // equal names or aliases.
    EXPECT_EQ(clone->firstSection->firstItem, opt->twin);
    EXPECT_EQ(clone->firstSection->next->firstItem->next, Item(t1, 1, 1)->twin);
    CfgFreeDescription(clone);
}

TEST_F(TreeTest, AnyItemFlaggedLooksAtTopLevelItems) {
    EXPECT_EQ(0, CfgAnyItemFlagged(t1));
    Item(t1, 1, 2)->firstColumn->changed = 1;
    EXPECT_EQ(0, CfgAnyItemFlagged(t1));
    // A value other than 1 counts as flagged too, while the flag of the column alone did not.
    Item(t1, 1, 2)->changed = 4;
    EXPECT_EQ(1, CfgAnyItemFlagged(t1));
}

TEST_F(TreeTest, ListMissingItemsNamesItemsAndColumns) {
    ScratchFolder dir;
    std::string path = dir.path + "\\missing.txt";
    FILE* f = fopen(path.c_str(), "w+b");
    ASSERT_NE(nullptr, f);
    // Lists what t2 has and t1 lacks. An untitled section leaves the title blank, hence the extra
    // space before / plain, and a column is given after its table, as in Hosts : Gateway.
    CfgListMissingItems(t2, t1, f);
    rewind(f);
    char text[1024] = {};
    fread(text, 1, sizeof text - 1, f);
    // Closed before dir goes out of scope, because its destructor deletes the file and then the
    // folder.
    fclose(f);
    EXPECT_STREQ("  First / first / Grp / New item\r\n"
                 "  First / first / Alone\r\n"
                 "   / plain / Hosts : Gateway\r\n",
                 text);
}

TEST(TreeCopy, CloneCopiesTheSlotsOfEveryKind) {
    DscTestUseFolder("desc");
    CapturedMessages quiet;
    CfgDescription* full = CfgReadDescription("R-200", "3.42", "English", 0, 0, 0);
    ASSERT_NE(nullptr, full);
    CfgDescription* clone = CfgCloneDescription(full, "R-200", "3.42.7", 0);
    ASSERT_NE(nullptr, clone);
    // Default rows, modules, parameters and a section's own multicfg stay behind.
    std::string expected =
        std::regex_replace(DscTestDump(full), std::regex(" 2=\\{[^ \n]*\\}"), "");
    // A dot does not match a line end, so the cut runs from module to multicfg on one line, the
    // section's own flag included. The pattern above takes adjacent rows in one match, as its
    // class excludes blanks but not braces; it needs default cells without blanks.
    expected = std::regex_replace(expected, std::regex(" module=.* multicfg"), "");
    EXPECT_EQ(expected, DscTestDump(clone));
    CfgFreeDescription(full);
    CfgFreeDescription(clone);
}
