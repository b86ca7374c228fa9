// Wizard paths, device and host operands, actions and skip conditions on the trees of
// data/wiz/trees.wiz.
// winsock2.h must come before windows.h, which the model headers bring in.
#include <winsock2.h>

#include "dsctest.h"
#include "itemtest.h" // TestRows

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint32_t NetAddress(unsigned a, unsigned b, unsigned c, unsigned d) {
    unsigned char bytes[4] = {(unsigned char)a, (unsigned char)b, (unsigned char)c,
                              (unsigned char)d};
    uint32_t address;
    memcpy(&address, bytes, 4);
    return address;
}

// Replaces the lookup of the machine's own addresses so that results do not depend on where the
// tests run. It returns the number of addresses written, and writes none when there is no room for
// both. The order matters: "set" from host.ipaddr is expected to store the first one, 127.0.0.1.
int TestHostAddresses(uint32_t* addresses, int max) {
    if (max < 2) return 0;
    addresses[0] = NetAddress(127, 0, 0, 1);
    addresses[1] = NetAddress(10, 1, 2, 3);
    return 2;
}

// Turns a multi-string, a run of NUL-terminated entries closed by an empty one, into "a|b" for
// comparison. A null list gives "(null)" and an empty list gives "", so tests can tell a missing
// value from an empty one.
std::string Entries(const char* list) {
    if (!list) return "(null)";
    std::string s;
    // Each step jumps over an entry and its NUL, so the list must end in a second NUL. A plain
    // string literal with only one terminator would be read past its end.
    for (const char* p = list; *p; p += strlen(p) + 1)
        s += std::string(s.empty() ? "" : "|") + p;
    return s;
}

// The wizard "Answers" and the configuration tree "Config" of trees.wiz, with values, rows
// and a device record.
struct WizTrees : ::testing::Test {
    // The fixture owns both trees; Free releases them and Build replaces them.
    WizDescription* wizard = nullptr;
    CfgDescription* config = nullptr;
    // Starts zeroed. Reset rebuilds the trees but not this record, so fields a test changes keep
    // their values until the test ends.
    WizDeviceInfo device = {};

    void SetUp() override {
        // The folder has to be chosen before Build, which reads the descriptions from it.
        DscTestUseFolder("wiz");
        WizSetHostAddressFn(TestHostAddresses);
        Build();
    }
    void TearDown() override {
        Free();
        // Passing NULL brings back the default lookup, so the fixed addresses do not leak into
        // later tests.
        WizSetHostAddressFn(NULL);
    }

    // Both trees are read with the wizard reader. The second one's sections are then moved into a
    // configuration description, because the actions take their configuration tree in that form.
    void Build() {
        wizard = WizReadDescription("Answers", "T", "1.0", NULL, 0, 0);
        WizDescription* c = WizReadDescription("Config", "T", "1.0", NULL, 0, 0);
        // A failed assertion here leaves only Build, not the test that called it through Reset.
        ASSERT_TRUE(wizard && c);
        config = (CfgDescription*)calloc(1, sizeof(CfgDescription));
        config->firstSection = c->firstSection;
        // The sections now belong to config. Without clearing this pointer, freeing the wizard
        // description below would free them as well and leave config dangling.
        c->firstSection = NULL;
        WizFreeDescription(c);
        // Values can be set only once both trees are in place, since Put looks its paths up
        // through W() and C().
        Put("wizard.Name", "first");
        Put("wizard.Name#2", "second");
        Put("wizard.Text", "0123456789");
        Put("config.Net", "192.168.10.77");
        Put("config.Name", "cfg");
        // The missing third cell of "beta" lets tests tell an empty cell from one with text.
        Rows("wizard.Rows", {{"alpha", "one", "x"}, {"beta", "two", NULL}});
        Rows("config.Routes",
             {{"10.0.0.0", "255.0.0.0", "gw1"}, {"192.168.0.0", "255.255.0.0", "gw2"}});
        // These rows have no key in their first cell, so the tests address them by position.
        Rows("config.Indexed", {{NULL, "a"}, {NULL, "b"}});
        device.deviceType = "R-200";
    }
    void Free() {
        WizFreeDescription(wizard);
        CfgFreeDescription(config);
        wizard = nullptr;
        config = nullptr;
    }
    // Gives a test fresh trees with the starting values. Item and row pointers obtained earlier
    // dangle afterwards and must be looked up again.
    void Reset() {
        Free();
        Build();
    }

    CfgSection* W() { return wizard->firstSection; }
    CfgSection* C() { return config->firstSection; }
    // Passes no row or column buffers, so it finds items and whole tables, while a path to a cell
    // gives null.
    CfgItem* Find(const char* path) { return WizFindItemByPath(W(), C(), path, NULL, NULL); }

    void Put(const char* path, const char* value) {
        CfgItem* item = Find(path);
        ASSERT_NE(nullptr, item) << path;
        // The tree owns its values as heap strings, so the old one is freed and the new one is a
        // copy rather than the caller's pointer.
        free(item->value);
        item->value = _strdup(value);
    }
    void Rows(const char* path, std::vector<std::vector<const char*>> rows) {
        CfgItem* table = Find(path);
        ASSERT_NE(nullptr, table) << path;
        for (const auto& cells : rows) {
            // Takes the address of the head pointer so that the first row of an empty table can be
            // linked in too. Rows already there are kept.
            CfgTableRow* row = CfgAppendRow(&table->attr[CFG_TABLE_ROWS].rows);
            for (size_t i = 0; i < cells.size(); i++)
                row->cells[i] = cells[i] ? _strdup(cells[i]) : NULL;
        }
    }
    // An item's value, a cell, or a table's rows ("a,b,c;" with "-" for an empty cell).
    std::string Get(const char* path) {
        // The lookup fills these only when the path names a cell; for an item or a whole table
        // they come back empty, which is how the cases below are told apart.
        char row[WIZ_PART_SIZE], column[WIZ_PART_SIZE];
        CfgItem* item = WizFindItemByPath(W(), C(), path, row, column);
        if (!item) return "(no item)";
        if (item->kind != ITEM_TABLE) return item->value ? item->value : "(none)";
        if (*row) {
            CfgTableRow* r = NULL;
            int index = 0;
            // The row is looked up with create set to 0, so checking a result can never add the
            // row it is looking for.
            if (!WizFindRow(item, row, 0, &r) || !WizFindColumnIndex(item, column, &index))
                return "(no cell)";
            // Column numbers start at 1 while the cells array starts at 0: column "Value" of
            // wizard.Rows is index 2 and lives in cells[1].
            return r->cells[index - 1] ? r->cells[index - 1] : "(none)";
        }
        return TestRows(item, item->attr[CFG_TABLE_NUM_COLUMNS].n);
    }

    // Runs one action (or a list built with Action) and returns the messages.
    std::string Do(const char* command, const std::vector<const char*>& args, int wizardOnly = 0) {
        WizAction* a = Action(command, args);
        std::string text = Run(a, wizardOnly);
        WizFreeActions(a);
        return text;
    }
    std::string Run(WizAction* actions, int wizardOnly = 0) {
        CapturedMessages messages;
        // The result must be 1 even when an action is faulty or skipped; such cases show only in
        // the messages, which are captured for the length of this call.
        EXPECT_EQ(1, WizDoActions(wizard, config, actions, &device, wizardOnly));
        return messages.Text();
    }
    // Builds an unlinked action on the heap, to be released with WizFreeActions. The arguments are
    // stored as a multi-string: {"a", "b"} becomes a, NUL, b, NUL and two closing NULs.
    static WizAction* Action(const char* command, const std::vector<const char*>& args) {
        std::string list;
        for (const char* arg : args)
            list += std::string(arg) + '\0';
        // Written even when there are no arguments, so an empty list is still properly ended.
        list += std::string(2, '\0');
        // Zeroed memory leaves next and skipWhen null, so a test has to link only what it needs.
        WizAction* a = (WizAction*)calloc(1, sizeof(WizAction));
        a->command = _strdup(command);
        a->args = (char*)malloc(list.size());
        // The block contains NULs between the arguments, so a string copy would stop after the
        // first one.
        memcpy(a->args, list.data(), list.size());
        return a;
    }
    // Copies all three strings to the heap because WizFreeConditions, or WizFreeActions for a
    // condition hung on an action, releases them.
    static WizCondition* Condition(const char* a, const char* b, const char* operation) {
        WizCondition* c = (WizCondition*)calloc(1, sizeof(WizCondition));
        c->operand1 = _strdup(a);
        c->operand2 = _strdup(b);
        c->operation = _strdup(operation);
        return c;
    }
};

using WizActions = WizTrees;
using WizPaths = WizTrees;
using WizConditions = WizTrees;

} // namespace

TEST_F(WizPaths, FindItemsAndCells) {
    CfgItem* first = Find("wizard.Name");
    ASSERT_NE(nullptr, first);
    // The second item of the same name is reached by walking on from the first, which gives an
    // expected pointer that does not depend on the "#2" syntax under test.
    CfgItem* second = CfgFindNextItem(W(), "Name", first);
    // A path part may have at most WIZ_PART_SIZE - 1 characters, leaving room for its NUL. One
    // character more makes the whole path fail instead of being cut to a name that might match
    // something else.
    std::string longPart(WIZ_PART_SIZE - 1, 'r');
    std::string tooLong(WIZ_PART_SIZE, 'r');
    std::string atLimit = "wizard.Rows." + longPart + ".Key";
    std::string beyond = "wizard.Rows." + tooLong + ".Key";
    struct {
        const char* path;
        bool cells;
        CfgItem* item;
        const char *row, *column;
    } cases[] = {
        {"wizard.Name", false, first, "", ""},
        {"wizard.Name#2", false, second, "", ""},
        {"wizard.Name#0x2", true, second, "", ""},
        {"wizard.Name#3", false, nullptr, "", ""},
        {"wizard.Name#0", false, nullptr, "", ""},
        {"wizard.Words", false, Find("wizard.Text"), "", ""}, // alias
        {"config.Name", false, CfgFindItem(C(), "Name"), "", ""},
        {"Name", true, nullptr, "", ""},
        {"wizard.Rows.beta.Value", true, Find("wizard.Rows"), "beta", "Value"},
        {"wizard.Rows.beta.Value", false, nullptr, "", ""}, // cells not asked for
        {"wizard.Rows.1", true, nullptr, "", ""},
        {"wizard.Name.a.b", true, nullptr, "", ""}, // the rest names no table
        {atLimit.c_str(), true, Find("wizard.Rows"), longPart.c_str(), "Key"},
        {beyond.c_str(), true, nullptr, "", ""},
    };
    for (const auto& c : cases) {
        // The buffers start with old text to show that the lookup clears them, also when it finds
        // nothing or the path has no cell part.
        char row[WIZ_PART_SIZE] = "old", column[WIZ_PART_SIZE] = "old";
        CfgItem* item =
            WizFindItemByPath(W(), C(), c.path, c.cells ? row : NULL, c.cells ? column : NULL);
        EXPECT_EQ(c.item, item) << c.path;
        if (c.cells) {
            EXPECT_STREQ(c.row, row) << c.path;
            EXPECT_STREQ(c.column, column) << c.path;
        }
    }
    // Without a configuration section, a config. path finds nothing even though the item exists in
    // the fixture's tree.
    EXPECT_EQ(nullptr, WizFindItemByPath(W(), NULL, "config.Name", NULL, NULL));
}

// In a cell path, 0 in place of the row selects a whole column and 0 in place of the column a
// whole row; 0 for both, or a table without a cell, has no value. Row keys match in any case. An
// existing but empty cell gives an empty list, whereas an unknown row or column gives null.
TEST_F(WizPaths, ValuesAreMultiStrings) {
    struct {
        const char *path, *value;
    } cases[] = {
        {"wizard.Name#2", "second"},
        {"wizard.Empty", ""},
        {"wizard.Missing", "(null)"},
        {"wizard.Rows.0.Key", "alpha|beta"},
        {"wizard.Rows.0.Extra", "x"}, // empty cells give no entry
        {"wizard.Rows.alpha.0", "alpha|one|x"},
        {"wizard.Rows.BETA.Value", "two"},
        {"wizard.Rows.2.2", "two"},
        {"wizard.Rows.beta.Extra", ""},
        {"wizard.Rows.0.0", "(null)"},
        {"wizard.Rows", "(null)"},
        {"wizard.Rows.zeta.Key", "(null)"},
        {"wizard.Rows.beta.Nothing", "(null)"},
        {"config.Routes.0.Dest", "10.0.0.0|192.168.0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, Entries(WizGetValueByPath(W(), C(), c.path))) << c.path;
}

// The cases run in order on one table, so what they create stays for the later checks. A part that
// matches no key is tried as a row number from 1, so "0x1" finds the first row, while "2x" is
// neither a key nor a number.
TEST_F(WizPaths, RowsAndColumnsOfTables) {
    CfgItem* rows = Find("wizard.Rows");
    CfgTableRow* row = NULL;
    struct {
        const char* part;
        int create;
        const char* found; // cell 1 of the row, or NULL
    } cases[] = {
        {"ALPHA", 0, "alpha"}, {"2", 0, "beta"},    {"0x1", 0, "alpha"},
        {"0", 0, nullptr},     {"3", 0, nullptr},   {"2x", 0, nullptr},
        {"-1", 0, nullptr},    {"Beta", 1, "beta"}, {"gamma", 1, "gamma"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.found != nullptr, WizFindRow(rows, c.part, c.create, &row) == 1) << c.part;
        // The row pointer is meaningful only after a successful lookup; after a failed one it may
        // still hold an earlier row.
        if (c.found) {
            EXPECT_STREQ(c.found, row->cells[0]) << c.part;
        }
    }
    // Only "gamma" was added. Asking to create "Beta" found the existing "beta", so creation does
    // not duplicate a key that differs only in case.
    EXPECT_EQ("alpha=one=x;beta=two=-;gamma=-=-;", TestRows(rows, 3));

    struct {
        const char* part;
        int index;
    } columns[] = {{"2", 2}, {"3", 3}, {"Extra", 3}, {"extra", 0}, {"4", 0}, {"0", 0}};
    // Unlike row keys, column names are case-sensitive: "Extra" is column 3 and "extra" is
    // unknown. An expected index of 0 stands for not found.
    for (const auto& c : columns) {
        int index = 0;
        EXPECT_EQ(c.index != 0, WizFindColumnIndex(rows, c.part, &index) == 1) << c.part;
        if (c.index) {
            EXPECT_EQ(c.index, index) << c.part;
        }
    }

    // Inserted rows go after the first n rows: the head for 0 and below, the end beyond.
    for (int position : {0, 2, -5, 99}) {
        // Each position counts the rows as they stand after the earlier inserts. Position 2
        // therefore lands behind "0" and "alpha", -5 goes to the head before "0", and 99 goes
        // after "gamma".
        ASSERT_EQ(1, WizInsertRow(rows, position, &row));
        row->cells[0] = _strdup(std::to_string(position).c_str());
    }
    EXPECT_EQ("-5;0;alpha;2;beta;gamma;99;", TestRows(rows, 1));

    char out[16];
    EXPECT_EQ(1, WizGetRowCells(rows, "alpha", out, 14)); // "alpha one x" and two NULs
    EXPECT_EQ("alpha|one|x", Entries(out));
    // One byte less than the call above is refused, which pins the limit for this row exactly.
    EXPECT_EQ(0, WizGetRowCells(rows, "alpha", out, 13));
    // The created and inserted rows have no cell in this column, so they add no entries.
    EXPECT_EQ(1, WizGetColumnCells(rows, "Value", out, sizeof out));
    EXPECT_EQ("one|two", Entries(out));
    EXPECT_EQ(0, WizGetColumnCells(Find("wizard.Name"), "1", out, sizeof out));
}

TEST_F(WizPaths, DeviceAndHostProperties) {
    device.ipAddress = NetAddress(192, 168, 1, 254);
    device.emptyConfig = 1;
    device.dhcpAddress = 1;
    device.hasFeatureWord = 1;
    // 0x12 has bits 0x10 and 0x02 set, so feature.0x10 is "1" and feature.4 is "0". A mask of 0
    // shares no bit with any word and gives "0" too.
    device.featureWord = 0x12;
    struct {
        const char *property, *value;
    } cases[] = {
        {"type", "R-200"},        {"TYPE", "R-200"},        {"ipaddr", "192.168.1.254"},
        {"flags.empty_cfg", "1"}, {"flags.auto_dhcp", "0"}, {"Flags.DHCP_addr", "1"},
        {"feature.0x10", "1"},    {"feature.4", "0"},       {"feature.0", "0"},
        {"serial", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.value, WizDeviceProperty(&device, c.property)) << c.property;
    device.hasFeatureWord = 0; // no feature word reported: every feature is there
    EXPECT_STREQ("1", WizDeviceProperty(&device, "feature.4"));
    EXPECT_STREQ("", WizDeviceProperty(NULL, "type"));

    EXPECT_EQ("127.0.0.1|10.1.2.3", Entries(WizHostProperty("ipaddr")));
    char name[256];
    // Language and country depend on the machine, so the expected text comes from the helper
    // functions instead of being fixed. The buffer is reused for the country, which is why the
    // language is compared first.
    xUtilGetUiLanguage(name, sizeof name);
    EXPECT_STREQ(name, WizHostProperty("language.name"));
    int code = xUtilGetUserCountry(name, sizeof name);
    EXPECT_STREQ(name, WizHostProperty("country.name"));
    EXPECT_EQ(std::to_string(code), WizHostProperty("country.code"));
    EXPECT_STREQ("", WizHostProperty("time"));

    struct {
        const char *operand, *value;
        bool literal;
    } operands[] = {
        {nullptr, "", false},
        {"*", "", false},
        {"device.type", "R-200", false},
        {"host.ipaddr", "127.0.0.1|10.1.2.3", false},
        {"wizard.Name", "first", false},
        {"wizard.Missing", "wizard.Missing", true},
        {"plain", "plain", true},
    };
    for (const auto& c : operands) {
        const char* value = WizResolveOperand(W(), C(), c.operand, &device);
        ASSERT_NE(nullptr, value);
        // An operand that names nothing known comes back as the very pointer passed in, which is
        // how a literal is recognised. A null operand and "*" give an empty list instead.
        EXPECT_EQ(c.literal, value == c.operand) << (c.operand ? c.operand : "NULL");
        // A literal carries only its own single NUL, so it must be compared as a plain string;
        // walking it with Entries would run past its end.
        EXPECT_EQ(c.value, c.literal ? std::string(value) : Entries(value));
    }
}

TEST_F(WizActions, ChangeItemsCellsAndTables) {
    struct {
        const char* command;
        // For "cut" on "0123456789", a lone -3 drops the last three characters. Two numbers are a
        // start and a count, so 2 and 3 remove "234"; a negative count keeps that many at the end,
        // so 2 and -3 remove "23456". A start before the text becomes 0, and a range that ends
        // before it starts removes nothing.
        std::vector<const char*> args;
        // The path to read afterwards need not be the one changed: some cases check that a
        // neighbour, such as the first of two equal names, stayed as it was, or that an unknown
        // row or column left the table alone.
        const char *check, *expected;
    } cases[] = {
        {"set", {"wizard.Name#2", "new"}, "wizard.Name#2", "new"},
        {"set", {"wizard.Name#2", "new"}, "wizard.Name", "first"},
        {"set", {"config.Name", "wizard.Name"}, "config.Name", "first"},
        {"set", {"config.Name", "wizard.Words"}, "config.Name", "0123456789"},
        {"set", {"config.Name", "device.type"}, "config.Name", "R-200"},
        {"set", {"config.Name", "host.ipaddr"}, "config.Name", "127.0.0.1"},
        {"set", {"config.Name", "wizard.Missing"}, "config.Name", "wizard.Missing"},
        {"set", {"config.Name", "*"}, "config.Name", ""},
        {"set", {"wizard.Rows.beta.Extra", "wizard.Name"}, "wizard.Rows.beta.Extra", "first"},
        {"set", {"wizard.Rows.2.Value", "v"}, "wizard.Rows.beta.Value", "v"},
        {"set", {"wizard.Rows.alpha.2", "v"}, "wizard.Rows.alpha.Value", "v"},
        {"set", {"wizard.Rows.gamma.Value", "v"}, "wizard.Rows", "alpha=one=x;beta=two=-;"},
        {"set", {"wizard.Rows.1.Nothing", "v"}, "wizard.Rows", "alpha=one=x;beta=two=-;"},
        {"setip", {"config.Net", "255.255.255.0", "and"}, "config.Net", "192.168.10.0"},
        {"setip", {"config.Net", "config.Net", "0.0.0.255", "or"}, "config.Net", "192.168.10.255"},
        {"setip", {"config.Name", "10.0.0.1", "0.0.0.3", "XOR"}, "config.Name", "10.0.0.2"},
        {"setip",
         {"config.Routes.2.Mask", "0.0.255.0", "Or"},
         "config.Routes.2.Mask",
         "255.255.255.0"},
        {"setip", {"config.Name", "255.255.255.0", "and"}, "config.Name", "0.0.0.0"},
        {"cut", {"wizard.Text", "-3"}, "wizard.Text", "0123456"},
        {"cut", {"wizard.Text", "20"}, "wizard.Text", "0123456789"},
        {"cut", {"wizard.Text", "2", "3"}, "wizard.Text", "0156789"},
        {"cut", {"wizard.Text", "2", "-3"}, "wizard.Text", "01789"},
        {"cut", {"wizard.Text", "2", "-30"}, "wizard.Text", "0123456789"},
        {"cut", {"wizard.Text", "-20"}, "wizard.Text", ""},
        {"cut", {"wizard.Text", "8", "5"}, "wizard.Text", "01234567"},
        {"cut", {"wizard.Text", "-99999999999999999999", "3"}, "wizard.Text", "3456789"},
        {"cut",
         {"wizard.Text", "wizard.Name#2", "-99999999999999999999"},
         "wizard.Text",
         "0123456789"},
        {"cat", {"wizard.Empty", "abc"}, "wizard.Empty", "abc"},
        {"cat", {"wizard.Text", "wizard.Name"}, "wizard.Text", "0123456789first"},
        {"cat", {"wizard.Rows.beta.Extra", "+"}, "wizard.Rows.beta.Extra", "+"},
        {"del", {"wizard.Name"}, "wizard.Name", "(none)"},
        {"del", {"wizard.Rows.alpha.Value"}, "wizard.Rows.alpha.Value", "(none)"},
        {"del", {"wizard.Rows", "BETA"}, "wizard.Rows", "alpha=one=x;"},
        {"del", {"wizard.Rows", "zeta"}, "wizard.Rows", "alpha=one=x;beta=two=-;"},
        // Whole tables: the key finds or appends a row; "#" and missing arguments keep cells.
        {"set", {"wizard.Rows", "beta", "#", "2b"}, "wizard.Rows", "alpha=one=x;beta=two=2b;"},
        {"set", {"wizard.Rows", "gamma", "g"}, "wizard.Rows", "alpha=one=x;beta=two=-;gamma=g=-;"},
        {"set",
         {"wizard.Rows", "wizard.Name", "wizard.Text"},
         "wizard.Rows",
         "alpha=one=x;beta=two=-;first=0123456789=-;"},
        {"set", {"config.Indexed", "0", "x"}, "config.Indexed", "-=x;-=a;-=b;"},
        {"set", {"config.Indexed", "1", "x", "extra"}, "config.Indexed", "-=a;-=x;-=b;"},
        {"set", {"config.Indexed", "99", "x"}, "config.Indexed", "-=a;-=b;-=x;"},
        {"cpy", {"config.Routes", "wizard.Rows"}, "config.Routes", "alpha=one=x;beta=two=-;"},
        {"cpy",
         {"wizard.Rows", "config.Routes"},
         "wizard.Rows",
         "10.0.0.0=255.0.0.0=gw1;192.168.0.0=255.255.0.0=gw2;"},
        {"cpy", {"wizard.Rows", "wizard.Rows"}, "wizard.Rows", "alpha=one=x;beta=two=-;"},
        {"move", {"wizard.Name", "x"}, "wizard.Name", "first"},
    };
    for (const auto& c : cases) {
        // Actions change the trees, so every case starts from fresh ones and does not depend on
        // its place in the list.
        Reset();
        Do(c.command, c.args);
        EXPECT_EQ(c.expected, Get(c.check)) << c.command << " " << c.args[0] << " " << c.args[1];
    }
}

// A device table of the most rows a text can give is copied whole and in order (each copied
// row was appended after a walk of the copies before it: minutes for this table).
TEST_F(WizActions, CopyTakesLongTablesWhole) {
    const int rows = 65536;
    Reset();
    CfgItem* routes = Find("config.Routes");
    ASSERT_NE(nullptr, routes);
    CfgFreeRows(routes->attr[CFG_TABLE_ROWS].rows);
    // The old rows have just been freed, so the head must be cleared before the list is built
    // anew.
    routes->attr[CFG_TABLE_ROWS].rows = NULL;
    // Points at the link to fill next, first the head and then the last row's next, so adding a
    // row takes the same time however long the list is.
    CfgTableRow** tail = &routes->attr[CFG_TABLE_ROWS].rows;
    for (int n = 0; n < rows; n++) {
        CfgTableRow* row = CfgNewRow();
        ASSERT_NE(nullptr, row);
        row->cells[0] = _strdup(("10." + std::to_string(n / 256) + "." + std::to_string(n % 256) +
                                 ".0").c_str());
        *tail = row;
        tail = &row->next;
    }
    std::string messages = Do("cpy", {"wizard.Rows", "config.Routes"});
    EXPECT_NE(std::string::npos, messages.find("copied rows: 65536\n")) << messages;
    int count = 0;
    const CfgTableRow* last = NULL;
    // Counts the rows by walking the copy rather than relying on the reported number; the first
    // and last keys then show that the order was kept.
    for (const CfgTableRow* r = Find("wizard.Rows")->attr[CFG_TABLE_ROWS].rows; r; r = r->next) {
        if (!count) {
            EXPECT_STREQ("10.0.0.0", r->cells[0]);
        }
        count++;
        last = r;
    }
    EXPECT_EQ(rows, count);
    ASSERT_NE(nullptr, last);
    EXPECT_STREQ("10.255.255.0", last->cells[0]);
}

TEST_F(WizActions, ReportProgressAndSkipOnlyTheFaultyAction) {
    // The message gives the item's description cut to 20 characters plus "...", then the new value
    // with the old one in brackets.
    EXPECT_EQ("doing wiz actions, set\n"
              "  item: wizard.Name (A rather long descri...)\n"
              "  new value: x [first]\n",
              Do("set", {"wizard.Name", "x"}));
    // Hidden values and the access password are never written in the clear.
    EXPECT_EQ("doing wiz actions, set\n"
              "  item: wizard.Secret ()\n"
              "  new value: * []\n",
              Do("set", {"wizard.Secret", "pw"}));
    // The comma operator sets the old value before the action runs, and the outer parentheses keep
    // the macro from seeing an extra argument. With a previous password present, both the new and
    // the old value must appear as "*".
    EXPECT_EQ("doing wiz actions, cat\n"
              "  item: config.Password ()\n"
              "  new value: * [*]\n",
              (Put("config.Password", "old"), Do("cat", {"config.Password", "pw"})));
    // Only the message is masked; the stored value is the real joined text.
    EXPECT_STREQ("oldpw", Find("config.Password")->value);

    struct {
        const char* command;
        std::vector<const char*> args;
        // When 1, config. items cannot be changed, and a target there is reported just like an
        // item that does not exist.
        int wizardOnly;
        const char* message;
    } cases[] = {
        {"set", {"wizard.Name"}, 0, "  ### warning: not enough parameters for action set\n"},
        {"setip",
         {"config.Net", "1.2.3.4"},
         0,
         "  ### warning: not enough parameters for action setip\n"},
        {"del", {}, 0, "  ### warning: not enough parameters for action del\n"},
        {"cat", {"wizard.Name"}, 0, "  ### warning: not enough parameters for action cat\n"},
        {"cut", {"wizard.Name"}, 0, "  ### warning: not enough parameters for action cut\n"},
        {"cpy", {"wizard.Rows"}, 0, "  ### warning: not enough parameters for action cpy\n"},
        {"set",
         {"wizard.Missing", "x"},
         0,
         "  ### warning: item wizard.Missing not found or not accessible\n"},
        {"set",
         {"config.Name", "x"},
         1,
         "  ### warning: item config.Name not found or not accessible\n"},
        {"disable",
         {"config.Name"},
         0,
         "  ### warning: item config.Name not found or not accessible\n"},
        {"enable", {}, 0, "  ### warning: item  not found or not accessible\n"},
        {"setip",
         {"config.Net", "1.2.3.4", "nand"},
         0,
         "  ### warning: unknown operation code nand for action setip\n"},
        {"setip",
         {"config.Routes", "1.2.3.4", "and"},
         0,
         "  ### warning: action setip makes no sense for a table\n"},
        {"cat",
         {"config.Routes", "x"},
         0,
         "  ### warning: action cat makes no sense for a table\n"},
        {"cut",
         {"config.Routes", "1"},
         0,
         "  ### warning: action cut makes no sense for a table\n"},
        {"cpy",
         {"config.Missing", "wizard.Rows"},
         0,
         "  ### warning: table config.Missing not found or not accessible\n"},
        {"cpy",
         {"config.Net", "wizard.Rows"},
         0,
         "  ### warning: table config.Net not found or not accessible\n"},
        {"cpy",
         {"config.Routes", "wizard.Rows"},
         1,
         "  ### warning: table config.Routes not found or not accessible\n"},
        {"cpy",
         {"config.Routes", "wizard.Name"},
         0,
         "  ### warning: table wizard.Name not found\n"},
    };
    for (const auto& c : cases) {
        Reset();
        // The heading line comes first even for a faulty action, followed by exactly one warning
        // and no progress lines.
        EXPECT_EQ(std::string("doing wiz actions, ") + c.command + "\n" + c.message,
                  Do(c.command, c.args, c.wizardOnly))
            << c.command;
        // Together with the table check below, this shows that a rejected action leaves its target
        // untouched instead of changing part of it.
        EXPECT_STREQ("cfg", Find("config.Name")->value);
        EXPECT_EQ("10.0.0.0=255.0.0.0=gw1;192.168.0.0=255.255.0.0=gw2;", Get("config.Routes"));
    }

    // The wizard-only flag keeps config. targets out of reach, not config. sources.
    Reset();
    Do("cpy", {"wizard.Rows", "config.Routes"}, 1);
    EXPECT_EQ("10.0.0.0=255.0.0.0=gw1;192.168.0.0=255.255.0.0=gw2;", Get("wizard.Rows"));
}

TEST_F(WizActions, EnableAndDisableWizardItems) {
    CfgItem* name = Find("wizard.Name");
    // Starts with only the rule's bit set. "disable" must add the wizard's bit beside it and
    // "enable" must clear that bit alone, otherwise a wizard could switch on an item that a rule
    // has disabled.
    name->uiFlags = CFG_UI_RULE_DISABLED;
    Do("disable", {"wizard.Name"});
    EXPECT_EQ((uint32_t)(CFG_UI_RULE_DISABLED | CFG_UI_WIZARD_DISABLED), name->uiFlags);
    Do("enable", {"wizard.Name"});
    EXPECT_EQ((uint32_t)CFG_UI_RULE_DISABLED, name->uiFlags);
}

TEST_F(WizActions, SkipActionsWhoseConditionHolds) {
    WizAction* first = Action("set", {"wizard.Name", "skipped"});
    // One condition that holds is enough to skip: the first is false because the text is not
    // "nothing", but the second is true because the name is still "first".
    first->skipWhen = Condition("wizard.Text", "nothing", "equal");
    first->skipWhen->next = Condition("wizard.Name", "first", "equal");
    first->next = Action("set", {"wizard.Text", "done"});
    // Conditions are checked when their action's turn comes. Had the first action run, the name
    // would be "skipped", this condition would hold and the text would stay unchanged.
    first->next->skipWhen = Condition("wizard.Name", "first", "!equal");
    EXPECT_EQ("doing wiz actions, skiping command set\n"
              "doing wiz actions, set\n"
              "  item: wizard.Text ()\n"
              "  new value: done [0123456789]\n",
              Run(first));
    WizFreeActions(first);
    EXPECT_STREQ("first", Find("wizard.Name")->value);
}

// "exists" and "empty" look at what the first operand refers to, so a literal does not exist and
// counts as empty. "contains" looks for a whole entry in the first operand's list, which a literal
// does not have. A leading "!" reverses a known operation, but an unknown one never holds, with or
// without it.
TEST_F(WizConditions, EvaluateTheOperations) {
    struct {
        const char *a, *b, *operation;
        int holds;
    } cases[] = {
        {"wizard.Name", "*", "exists", 1},
        {"wizard.Empty", "*", "exists", 1},
        {"wizard.Rows", "*", "exists", 1}, // an item without a value of its own
        {"wizard.Rows.beta.Value", "*", "exists", 1},
        {"wizard.Missing", "*", "exists", 0},
        {"literal", "*", "!exists", 1},
        {"wizard.Empty", "*", "empty", 1},
        {"wizard.Name", "*", "empty", 0},
        {"literal", "*", "empty", 1},
        {"*", "x", "empty", 1},
        {"wizard.Name", "*", "!empty", 1},
        {"wizard.Name", "first", "equal", 1},
        {"wizard.Name", "First", "equal", 0},
        {"wizard.Name", "wizard.Name#2", "equal", 0},
        {"wizard.Name", "first", "!equal", 0},
        {"device.type", "R-200", "equal", 1},
        {"host.ipaddr", "10.1.2.3", "contains", 1},
        {"host.ipaddr", "10.9.9.9", "contains", 0},
        {"host.ipaddr", "10.9.9.9", "!contains", 1},
        {"wizard.Rows.0.Key", "beta", "contains", 1},
        {"literal", "literal", "contains", 0},
        {"wizard.Name", "first", "bigger", 0},
        {"wizard.Name", "first", "!bigger", 0},
    };
    for (const auto& c : cases) {
        WizCondition* cond = Condition(c.a, c.b, c.operation);
        CapturedMessages messages;
        EXPECT_EQ(c.holds, WizCheckSkip(wizard, config, cond, &device))
            << c.a << " " << c.b << " " << c.operation;
        // Matches both "bigger" and "!bigger"; all the other operations must be evaluated without
        // any message.
        bool unknown = strstr(c.operation, "bigger") != nullptr;
        EXPECT_EQ(unknown ? std::string("  unknown oparator: ") + c.operation + "\n" : "",
                  messages.Text());
        WizFreeConditions(cond);
    }
    // Lives on the stack and points at string literals, so unlike the conditions above it must not
    // be passed to WizFreeConditions. The missing second operand has to be tolerated.
    WizCondition partial = {(char*)"wizard.Name", NULL, (char*)"!exists", NULL};
    EXPECT_EQ(0, WizCheckSkip(wizard, config, &partial, &device));
}

TEST(WizHost, DefaultLookupGivesTheComputersAddresses) {
    WSADATA data;
    // Winsock has to be started before any host name or address lookup, including the one behind
    // WizHostProperty.
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
    WizSetHostAddressFn(NULL);
    const char* list = WizHostProperty("ipaddr");
    char name[256];
    ASSERT_EQ(0, gethostname(name, sizeof name));
    hostent* host = gethostbyname(name);
    ASSERT_NE(nullptr, host);
    std::string expected;
    for (char** a = host->h_addr_list; *a; a++) {
        in_addr address;
        // Entries of h_addr_list are raw bytes in network order, four for IPv4, and are copied
        // because a char pointer promises no alignment.
        memcpy(&address, *a, 4);
        // inet_ntoa reuses its buffer on later calls, so its text is appended before the next
        // address is converted.
        expected += std::string(expected.empty() ? "" : "|") + inet_ntoa(address);
    }
    // Without this check, two empty lists would compare equal and the test would pass without
    // having seen an address.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(expected, Entries(list));
    WSACleanup();
}
