// Plug-in pages and the exported configuration functions: the functions on a hand-built tree,
// and a real test plug-in loaded from the program folder that binds them by name.
#include "dlgtest.h"
#include "filterplugin/filter.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <type_traits>

// The filter plug-in binds the exports with these types.
static_assert(std::is_same<decltype(&BrontavCfgGetDeviceInfo), BrontavCfgGetDeviceInfoFn>::value,
              "");
// Binding by name needs a cast that the compiler cannot check, so a signature that drifts from the
// plug-in's type has to stop the build here.
static_assert(std::is_same<decltype(&BrontavCfgGetPluginParam), BrontavCfgGetPluginParamFn>::value,
              "");
static_assert(std::is_same<decltype(&BrontavCfgGetValue), BrontavCfgGetValueFn>::value, "");
static_assert(std::is_same<decltype(&BrontavCfgSetValue), BrontavCfgSetValueFn>::value, "");
static_assert(std::is_same<decltype(&BrontavCfgGetTabRow), BrontavCfgGetTabRowFn>::value, "");
static_assert(std::is_same<decltype(&BrontavCfgSetTabRow), BrontavCfgSetTabRowFn>::value, "");
static_assert(std::is_same<decltype(&BrontavCfgAddTabRow), BrontavCfgAddTabRowFn>::value, "");
static_assert(std::is_same<decltype(&BrontavCfgDelTabRow), BrontavCfgDelTabRowFn>::value, "");
static_assert(std::is_same<decltype(&BrontavCfgFindTabRow), BrontavCfgFindTabRowFn>::value, "");

namespace {

// Appends a row at the end of the list and gives each cell its own heap copy. NULL marks an empty
// cell, and cells after the end of the list are not touched. Nothing checks the count, so the list
// must not be longer than the row's cell array.
CfgTableRow* AddRow(CfgItem* table, std::initializer_list<const char*> cells) {
    CfgTableRow* row = CfgAppendRow(&table->attr[CFG_TABLE_ROWS].rows);
    int c = 0;
    for (const char* cell : cells) {
        row->cells[c++] = cell ? _strdup(cell) : NULL;
    }
    return row;
}

// Walks the list itself and not through the exports, so it can confirm what they report.
int RowCount(CfgItem* table) {
    int n = 0;
    for (CfgTableRow* row = table->attr[CFG_TABLE_ROWS].rows; row; row = row->next)
        n++;
    return n;
}

// Row 0 is the first. An empty cell comes back as a null pointer and a missing row as "<no row>",
// so a test can tell the two apart. The column is not checked.
const char* Cell(CfgItem* table, int row, int column) {
    CfgTableRow* r = table->attr[CFG_TABLE_ROWS].rows;
    while (r && row-- > 0)
        r = r->next;
    return r ? r->cells[column] : "<no row>";
}

// A device whose configuration has a plug-in section (with a rule table and an item "ip" of
// its own) and a second section, and a running wizard with an item "ip" as well.
class PluginHost : public ::testing::Test {
  protected:
    DeviceEntry device = {};
    CfgSection* plugin = NULL;
    CfgItem* table = NULL;
    CfgItem* configIp = NULL;
    CfgItem* wizardIp = NULL;
    CfgItem* byName = NULL;
    CfgItem* byAlias = NULL;
    TestPluginLog log = {};
    PluginContext config = {};
    PluginContext wizard = {};

    void SetUp() override {
        xUtilCopyText(device.deviceType, sizeof device.deviceType, "Olvarn 800");
        xUtilCopyText(device.name, sizeof device.name, "Office");
        xUtilCopyText(device.firmwareVersion, sizeof device.firmwareVersion, "2.14");
        xUtilCopyText(device.firmwareDate, sizeof device.firmwareDate, "01.02.2003");
        // The highest bit is set, so a copy that lost bits or changed the width of the word would
        // show up in the comparison.
        device.featureWord = 0x80000005u;

        plugin = NewTestSection("section_plugin");
        plugin->module = TestList({"dlgplugin.dll"});
        // The address of the fixture's log travels to the plug-in as hexadecimal text in the
        // parameter list. 32 characters are enough for the 16 digits of a 64-bit pointer and the
        // terminator.
        char address[32];
        snprintf(address, sizeof address, "%llx", (unsigned long long)(UINT_PTR)&log);
        // Keys and values alternate in one flat list: the value is simply the entry after its key.
        plugin->moduleParams = TestList({"log", address, "mode", "expert", "macfilter", "on"});
        table = AddTestItem(plugin, ITEM_TABLE, "Rules", "RuleTable");
        table->attr[CFG_TABLE_NUM_COLUMNS].n = 5;
        AddRow(table, {"web", "6", "LAN", "WAN", "1"});
        // This row has no name and only two cells, so row 1 serves the tests of empty cells.
        AddRow(table, {NULL, "17"});
        AddRow(table, {"Mail", "6"});
        configIp = AddTestItem(plugin, ITEM_ENTRYFIELD_IPADDRESS, "Address", "ip");
        configIp->value = _strdup("10.0.0.1");
        CfgSection* net = NewTestSection("Net");
        plugin->next = net;
        net->firstSection = plugin;
        byName = AddTestItem(net, ITEM_ENTRYFIELD_TEXT, "Gateway", "gw");
        byAlias = AddTestItem(net, ITEM_ENTRYFIELD_TEXT, "Other", "other");
        // The alias equals the name of the item before it except for case. A search for "gw"
        // therefore matches both, and the order of the items decides.
        byAlias->alias = TestList({"GW"});
        // The descriptions come from the heap because TearDown hands them to the free functions.
        // The fixture's other pointers only point into these trees.
        device.cfgDescription = (CfgDescription*)calloc(1, sizeof(CfgDescription));
        device.cfgDescription->firstSection = plugin;

        WizDescription* wiz = (WizDescription*)calloc(1, sizeof(WizDescription));
        wiz->firstSection = NewTestSection("Wizard");
        wizardIp = AddTestItem(wiz->firstSection, ITEM_ENTRYFIELD_IPADDRESS, "Address", "ip");
        device.wizDescription = wiz;

        // Both contexts name the same device and section and differ only in their kind, so any
        // difference in what they can reach comes from the kind alone.
        config = {NULL, &device, PLUGIN_KIND_CONFIG, plugin, NULL};
        wizard = {NULL, &device, PLUGIN_KIND_WIZARD, plugin, NULL};
    }
    // The contexts are released first, while the table that they refer to still exists; the trees
    // go afterwards.
    void TearDown() override {
        CfgTabIndexRelease(&config);
        CfgTabIndexRelease(&wizard);
        CfgFreeDescription(device.cfgDescription);
        WizFreeDescription(device.wizDescription);
    }
};

} // namespace

// The size includes the terminator: 7 bytes hold "Olvarn" and size 1 holds just the empty string,
// and both still count as success. The selectors 0 and 6 give 0 and leave the buffer alone.
TEST_F(PluginHost, DeviceInfoIsCutToTheBuffer) {
    struct {
        int what;
        int size;
        int result;
        const char* text;
    } cases[] = {
        {1, 64, 1, "Olvarn 800"}, {2, 64, 1, "Office"},    {3, 64, 1, "2.14"},
        {4, 64, 1, "01.02.2003"}, {1, 7, 1, "Olvarn"},     {2, 1, 1, ""},
        {6, 64, 0, "unchanged"},  {0, 64, 0, "unchanged"},
    };
    for (const auto& c : cases) {
        char buffer[64] = "unchanged";
        EXPECT_EQ(BrontavCfgGetDeviceInfo(&config, c.what, buffer, c.size), c.result) << c.what;
        EXPECT_STREQ(buffer, c.text) << c.what << " size " << c.size;
    }
    // Selector 5 delivers four raw bytes and no text. A number cannot be cut usefully, so a buffer
    // of 3 bytes is refused and stays unchanged, where a text would be shortened.
    uint32_t word = 0;
    EXPECT_EQ(BrontavCfgGetDeviceInfo(&config, 5, (char*)&word, 4), 1);
    EXPECT_EQ(word, 0x80000005u);
    char small[4] = "abc";
    EXPECT_EQ(BrontavCfgGetDeviceInfo(&config, 5, small, 3), 0);
    EXPECT_STREQ(small, "abc");
}

// The result is the length of the whole value, however much of it fits. With size 3 the buffer
// gets "ex" and the result is still 6, so a caller can ask with NULL and 0 first and then provide
// 7 bytes. An unknown key gives 0.
TEST_F(PluginHost, PluginParamsMatchKeysAndValuesIgnoringCase) {
    char buffer[16] = "";
    EXPECT_EQ(BrontavCfgGetPluginParam(&config, "MODE", buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "expert");
    EXPECT_EQ(BrontavCfgGetPluginParam(&config, "mode", NULL, 0), 6);
    EXPECT_EQ(BrontavCfgGetPluginParam(&config, "mode", buffer, 3), 6);
    EXPECT_STREQ(buffer, "ex");
    // Values count as keys too: the entry after "expert" is "macfilter".
    EXPECT_EQ(BrontavCfgGetPluginParam(&config, "Expert", buffer, sizeof buffer), 9);
    EXPECT_STREQ(buffer, "macfilter");
    EXPECT_EQ(BrontavCfgGetPluginParam(&config, "on", buffer, sizeof buffer), 0); // last entry
    EXPECT_EQ(BrontavCfgGetPluginParam(&config, "missing", buffer, sizeof buffer), 0);
}

TEST_F(PluginHost, ValuesAreReadAndReplaced) {
    char buffer[32] = "";
    EXPECT_EQ(BrontavCfgGetValue(&config, "IP", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "10.0.0.1");
    EXPECT_EQ(BrontavCfgSetValue(&config, "ip", "10.1.1.1"), 1);
    EXPECT_STREQ(configIp->value, "10.1.1.1");
    EXPECT_EQ(configIp->changed, 1u);
    // NULL empties the item. Reading it then succeeds with an empty string, so only the result
    // tells an empty value from an unknown name.
    EXPECT_EQ(BrontavCfgSetValue(&config, "ip", NULL), 1);
    EXPECT_EQ(configIp->value, nullptr);
    // The buffer is filled first, so that the empty string below must have been written by the
    // call.
    strcpy(buffer, "x");
    EXPECT_EQ(BrontavCfgGetValue(&config, "ip", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "");
    // A configuration page sees only its own section.
    EXPECT_EQ(BrontavCfgGetValue(&config, "gw", buffer, sizeof buffer), 0);
    EXPECT_EQ(BrontavCfgSetValue(&config, "gw", "1"), 0);
    // A refused write must not mark the item as changed.
    EXPECT_EQ(byName->changed, 0u);
}

TEST_F(PluginHost, TableRowsAreReadCutAndWritten) {
    char b[5][8];
    // The fill has no terminator and occurs in no cell, so a buffer that the call skipped is easy
    // to recognise.
    memset(b, '#', sizeof b);
    char* buffers[5] = {b[0], b[1], b[2], b[3], b[4]};
    int sizes[5] = {8, 8, 3, 8, 8};
    // The fourth argument is the last column wanted, counted from 0 and included: 2 fills three
    // buffers. The result is the table's column count, 5, and not the number of cells copied.
    EXPECT_EQ(BrontavCfgGetTabRow(&config, "RuleTable", 0, 2, buffers, sizes), 5);
    EXPECT_STREQ(b[0], "web");
    EXPECT_STREQ(b[1], "6");
    EXPECT_STREQ(b[2], "LA"); // cut to size - 1
    EXPECT_EQ(b[3][0], '#');  // beyond the last column: untouched
    // A last column of 63 is limited to the table's five columns. Without that limit the call
    // would run past the ends of both arrays, which have five entries.
    EXPECT_EQ(BrontavCfgGetTabRow(&config, "RuleTable", 1, 63, buffers, sizes), 5);
    EXPECT_STREQ(b[0], ""); // empty cell
    EXPECT_STREQ(b[4], "");
    EXPECT_EQ(BrontavCfgGetTabRow(&config, "RuleTable", 3, 1, buffers, sizes), 0);
    EXPECT_EQ(BrontavCfgGetTabRow(&config, "RuleTable", -1, 1, buffers, sizes), 0);
    EXPECT_EQ(BrontavCfgGetTabRow(&config, "ip", 0, 1, buffers, sizes), 0); // not a table

    const char* texts[5] = {"ftp", NULL, "x", "y", "z"};
    // Writing replaces the whole row. With 1 as the last column just "ftp" and NULL are taken from
    // the texts, and columns 2 to 4 become empty although the array has entries for them.
    EXPECT_EQ(BrontavCfgSetTabRow(&config, "RuleTable", 0, 1, texts), 5);
    EXPECT_STREQ(Cell(table, 0, 0), "ftp");
    for (int c = 1; c < 5; c++)
        EXPECT_EQ(Cell(table, 0, c), nullptr) << c; // NULL text and columns past last emptied
    EXPECT_EQ(table->changed, 1u);
    // Cleared so that the two refused calls below can be seen to leave the mark alone.
    table->changed = 0;
    EXPECT_EQ(BrontavCfgSetTabRow(&config, "RuleTable", 3, 4, texts), 0);
    EXPECT_EQ(BrontavCfgSetTabRow(&config, "ip", 0, 4, texts), 0);
    EXPECT_EQ(table->changed, 0u);
}

TEST_F(PluginHost, ValuesWithLineBreaksOrControlCharactersAreRefused) {
    // Such a value would add lines of its own to the configuration text.
    const char* bad[] = {"10.0.0.2\r\nPassword = x", "a\nb", "tab\there", "bell\a", "del\x7f"};
    for (const char* text : bad) {
        configIp->changed = 0;
        EXPECT_EQ(BrontavCfgSetValue(&config, "ip", text), 0) << text;
        EXPECT_STREQ(configIp->value, "10.0.0.1");
        EXPECT_EQ(configIp->changed, 0u);
        // The good text comes before the bad one: the row must be checked completely before its
        // first cell is written, or "ok" would replace "web".
        const char* texts[2] = {"ok", text};
        EXPECT_EQ(BrontavCfgSetTabRow(&config, "RuleTable", 0, 1, texts), 0) << text;
        EXPECT_STREQ(table->attr[CFG_TABLE_ROWS].rows->cells[0], "web") << "row unchanged";
        EXPECT_STREQ(table->attr[CFG_TABLE_ROWS].rows->cells[1], "6");
    }
    // Characters beyond ASCII are text, not control characters.
    EXPECT_EQ(BrontavCfgSetValue(&config, "ip", "caf\xe9"), 1);
}

TEST_F(PluginHost, RowsAreAddedAndDeletedByPosition) {
    // The result is the position of the new row, which is why failure is -1 and not 0. Rows from
    // that position on move down: after the adds at 0 and 2 the order is new, "web", new, "17",
    // "Mail". Both 99 and -1 append, at 5 and 6.
    EXPECT_EQ(BrontavCfgAddTabRow(&config, "RuleTable", 0), 0);
    EXPECT_EQ(Cell(table, 0, 0), nullptr);
    EXPECT_STREQ(Cell(table, 1, 0), "web");
    EXPECT_EQ(BrontavCfgAddTabRow(&config, "RuleTable", 2), 2);
    EXPECT_STREQ(Cell(table, 3, 1), "17");
    EXPECT_EQ(BrontavCfgAddTabRow(&config, "RuleTable", 99), 5);
    EXPECT_EQ(BrontavCfgAddTabRow(&config, "RuleTable", -1), 6);
    EXPECT_EQ(RowCount(table), 7);
    EXPECT_EQ(BrontavCfgAddTabRow(&config, "ip", -1), -1);
    EXPECT_EQ(BrontavCfgAddTabRow(&config, "nothing", -1), -1);

    // Deleting answers 1 or 0. With "web" gone the seven rows become six and "17" moves from
    // position 3 to 2, so position 6 is now just past the end.
    EXPECT_EQ(BrontavCfgDelTabRow(&config, "RuleTable", 1), 1); // "web"
    EXPECT_EQ(RowCount(table), 6);
    EXPECT_STREQ(Cell(table, 2, 1), "17");
    EXPECT_EQ(BrontavCfgDelTabRow(&config, "RuleTable", 6), 0);
    EXPECT_EQ(BrontavCfgDelTabRow(&config, "ip", 0), 0);
    EXPECT_EQ(RowCount(table), 6);
}

// The first match wins: "6" stands in column 1 of rows 0 and 2, and the answer is 0. Empty text
// finds nothing even though row 1 has an empty first cell, and a column outside 0 to 4 gives -1 as
// well.
TEST_F(PluginHost, FindRowComparesIgnoringCaseAndSkipsEmptyCells) {
    struct {
        int column;
        const char* text;
        int row;
    } cases[] = {
        {0, "MAIL", 2},  {0, "web", 0}, {1, "6", 0},     {0, "", -1},
        {0, "none", -1}, {5, "x", -1},  {-1, "web", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrontavCfgFindTabRow(&config, "RuleTable", c.column, c.text), c.row)
            << c.column << " " << c.text;
    EXPECT_EQ(BrontavCfgFindTabRow(&config, "ip", 0, "10.0.0.1"), -1);
}

// The lookup by first cell follows every add, change and delete through the exports, also
// from a second page's context on the same table, in the row order of the list.
TEST_F(PluginHost, FindRowFollowsEveryChangeOfTheRows) {
    // The reference answer: a plain search from the head of the list, with the same rules of first
    // match, ignored case and skipped empty cells.
    auto walk = [&](const char* text) {
        int index = 0;
        for (CfgTableRow* row = table->attr[CFG_TABLE_ROWS].rows; row; row = row->next, index++)
            if (row->cells[0] && *row->cells[0] && _stricmp(row->cells[0], text) == 0) return index;
        return -1;
    };
    // Names that differ only in case give many duplicates, so deleting or renaming the first
    // holder must bring the next one forward. The empty name makes cells that must never be found.
    static const char* names[] = {"a", "B", "c", "A", "b", "", "web", "MAIL"};
    PluginContext* contexts[] = {&config, &wizard};
    // The seed is fixed, so every run makes the same changes and a failing step can be reached
    // again.
    unsigned seed = 12345;
    auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after very few steps, so they are shifted out
        // before the remainder is taken.
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 3000; step++) {
        // About one step in ten uses the second context, which then has to notice the changes made
        // through the first, and the other way round.
        PluginContext* ctx = contexts[next(10) == 0 ? 1 : 0];
        int rows = RowCount(table);
        switch (next(6)) {
        case 0:
        case 1:
            // Three quarters of the adds append. The others insert at a position from 0 to the row
            // count, both included.
            BrontavCfgAddTabRow(ctx, "RuleTable", next(4) == 0 ? (int)next(rows + 1) : -1);
            break;
        case 2:
        case 3: {
            const char* texts[] = {names[next(8)], "x"};
            if (rows) BrontavCfgSetTabRow(ctx, "RuleTable", (int)next(rows), 1, texts);
            break;
        }
        case 4:
            // Half of the deletes take the first row and a quarter the last, since the ends of the
            // list are where links and positions go wrong most easily.
            if (rows)
                BrontavCfgDelTabRow(ctx, "RuleTable",
                                    next(2) ? 0 : (next(2) ? rows - 1 : (int)next(rows)));
            break;
        case 5:
            // Adds are twice as frequent as the deletes of case 4, so the table grows. Above 40
            // rows this case deletes too and the two balance, which keeps the searches short.
            if (rows > 40) BrontavCfgDelTabRow(ctx, "RuleTable", 0);
            break;
        }
        // Every name is looked up after every step, so a wrong answer is caught at the change that
        // caused it.
        for (const char* name : names)
            ASSERT_EQ(BrontavCfgFindTabRow(ctx, "RuleTable", 0, name), *name ? walk(name) : -1)
                << "step " << step << " name '" << name << "'";
        // The count was taken before the change. If the last of 3 rows is chosen and one has just
        // been deleted, position 2 no longer exists, hence the second look at the count below.
        int at = rows ? (int)next((unsigned)rows) : 0;
        char cell[8] = "", *buffers[] = {cell};
        int sizes[] = {sizeof cell};
        if (at < RowCount(table)) {
            ASSERT_EQ(BrontavCfgGetTabRow(ctx, "RuleTable", at, 0, buffers, sizes), 5);
            const char* expected = Cell(table, at, 0);
            ASSERT_STREQ(cell, expected ? expected : "") << "step " << step << " row " << at;
        }
    }
}

// A wizard page chooses the tree with the prefix "wizard." or "config.", in any case; without a
// prefix the configuration is searched, so "ip" gives the configuration's item. A configuration
// page finds "ip" in its own section but not "gw" in the next one.
TEST_F(PluginHost, NamesOnWizardPagesReachWizardAndConfiguration) {
    struct {
        PluginContext* ctx;
        const char* name;
        CfgItem* item;
    } cases[] = {
        {&config, "ip", configIp},        {&config, "gw", NULL},
        {&wizard, "wizard.ip", wizardIp}, {&wizard, "WIZARD.IP", wizardIp},
        {&wizard, "config.ip", configIp}, {&wizard, "ip", configIp},
        {&wizard, "wizard.gw", NULL},     {&wizard, "Config.gw", byName},
        {&wizard, "gw", byName}, // the first item whose alias or name matches
        {&wizard, "other", byAlias},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindCfgItemByName(c.ctx, c.name), c.item) << c.name;
    // The real pointer is kept aside and put back, because TearDown frees it.
    WizDescription* running = device.wizDescription;
    // This value is a marker and no address: the lookup has to recognise it before following the
    // pointer.
    device.wizDescription = (WizDescription*)-1; // after the DEFAULT wizard
    EXPECT_EQ(FindCfgItemByName(&wizard, "wizard.ip"), nullptr);
    device.wizDescription = running;
}

// ---------------------------------------------------------------------------------------------
// Loading the test plug-in

TEST_F(PluginHost, ConfigPageIsFilledByThePluginThroughTheExports) {
    for (int easy : {0, 1}) {
        SCOPED_TRACE(easy);
        // The log is cleared in place. Its address is already written in the plug-in's parameters
        // and must stay the same.
        log = {};
        PROPSHEETPAGEA page = {};
        page.dwSize = PROPSHEETPAGEA_V1_SIZE;
        // Taken before loading, because the plug-in changes the table while the page is being
        // loaded.
        int rows = RowCount(table);
        ASSERT_EQ(LoadConfigPluginPage(plugin, &page, &device, easy), 1);
        PluginContext* ctx = (PluginContext*)page.lParam;
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->device, &device);
        EXPECT_EQ(ctx->kind, PLUGIN_KIND_CONFIG);
        EXPECT_EQ(ctx->section, plugin);
        EXPECT_NE(ctx->pluginCallback, nullptr);
        std::string path = ProgramFolder() + "dlgplugin.dll";
        EXPECT_EQ(ctx->library, GetModuleHandleA(path.c_str()));
        EXPECT_EQ(page.dwSize, (DWORD)PROPSHEETPAGEA_V1_SIZE);
        EXPECT_EQ(page.dwFlags, (DWORD)(PSP_USETITLE | PSP_USECALLBACK));
        // The page carries the host's callback, while the plug-in's own is kept in the context.
        // That lets the host act on the release of the page too.
        EXPECT_EQ(page.pfnCallback, &PluginPageCallback);
        EXPECT_EQ(page.hInstance, ctx->library);
        EXPECT_STREQ(page.pszTitle, "Plug-in");

        EXPECT_EQ(log.entryCalls, 1);
        EXPECT_EQ(log.kind, PLUGIN_KIND_CONFIG);
        EXPECT_EQ(log.mode, easy ? PLUGIN_MODE_SIMPLE : PLUGIN_MODE_COMPLETE);
        EXPECT_EQ(log.presetSize, (DWORD)PROPSHEETPAGEA_V1_SIZE);
        EXPECT_EQ(log.hostModule, GetModuleHandleA(NULL));
        // One for each of the nine exports whose types are checked at the top.
        EXPECT_EQ(log.bound, 9);
        EXPECT_STREQ(log.deviceType, "Olvarn 800");
        EXPECT_STREQ(log.mode_param, "expert");
        EXPECT_EQ(log.paramLength, 6);
        // The plug-in appends a row and deletes an earlier one. In the first pass there are 3
        // rows: the new one is added and found at 3, then moves to 2 when the other goes, and the
        // count is 3 again.
        EXPECT_EQ(log.addedRow, rows);
        EXPECT_EQ(log.setRow, 5);
        EXPECT_EQ(log.foundRow, rows);
        EXPECT_STREQ(log.cell0, "Plug");
        EXPECT_EQ(log.setValue, 1);
        EXPECT_STREQ(log.value, "10.0.0.9");
        EXPECT_EQ(log.deletedRow, 1);
        EXPECT_EQ(RowCount(table), rows);
        EXPECT_STREQ(Cell(table, rows - 1, 0), "Plug");
        EXPECT_EQ(Cell(table, rows - 1, 2), nullptr);

        // The sheet's release of the page frees the library after the plug-in's callback.
        HPROPSHEETPAGE handle = CreatePropertySheetPageA(&page);
        ASSERT_NE(handle, nullptr);
        DestroyPropertySheetPage(handle);
        EXPECT_EQ(log.releases, 1);
        // A null handle shows that no reference to the library is left.
        EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
        // Removes the row that the plug-in left. Otherwise the second pass would add its row at 3,
        // but the search for the same name would stop at the old one at 2.
        BrontavCfgDelTabRow(&config, "RuleTable", rows - 1);
    }
}

TEST_F(PluginHost, StarLoadsTheLibraryWithTheProgramsName) {
    free(plugin->module);
    plugin->module = TestList({"*"});
    PROPSHEETPAGEA page = {};
    page.dwSize = PROPSHEETPAGEA_V1_SIZE;
    ASSERT_EQ(LoadConfigPluginPage(plugin, &page, &device, 0), 1);
    PluginContext* ctx = (PluginContext*)page.lParam;
    char path[MAX_PATH];
    // The path has to be read before the release below, which unloads the library.
    GetModuleFileNameA(ctx->library, path, sizeof path);
    EXPECT_EQ(std::string(path), ProgramFolder() + "dialogs_tests.dll");
    // No page handle was created here, so the release that the property sheet would send is made
    // by hand.
    EXPECT_EQ(PluginPageCallback(NULL, PSPCB_RELEASE, &page), 1u);
    EXPECT_EQ(GetModuleHandleA((ProgramFolder() + "dialogs_tests.dll").c_str()), nullptr);
}

TEST_F(PluginHost, OnlyPlainNamesInTheProgramFolderLoad) {
    std::string full = ProgramFolder() + "dlgplugin.dll";
    std::string up = "..\\tests\\dlgplugin.dll";
    const char* names[] = {
        full.c_str(),   up.c_str(), "sub/dlgplugin.dll", "C:dlgplugin.dll", "..", "missing.dll",
        "comctl32.dll", // on the search path, not in the program folder
    };
    for (const char* name : names) {
        free(plugin->module);
        plugin->module = TestList({name});
        PROPSHEETPAGEA page = {};
        page.dwSize = PROPSHEETPAGEA_V1_SIZE;
        EXPECT_EQ(LoadConfigPluginPage(plugin, &page, &device, 0), 0) << name;
        // A failed load leaves the page record as the caller prepared it.
        EXPECT_EQ(page.dwFlags, 0u) << name;
        EXPECT_EQ(page.lParam, 0) << name;
    }
    free(plugin->module);
    // The second entry of the list names the function to call. The library itself exists here, so
    // it is loaded before the missing function is noticed and must be unloaded again.
    plugin->module = TestList({"dlgplugin.dll", "NoSuchEntry"});
    PROPSHEETPAGEA page = {};
    page.dwSize = PROPSHEETPAGEA_V1_SIZE;
    EXPECT_EQ(LoadConfigPluginPage(plugin, &page, &device, 0), 0);
    EXPECT_EQ(GetModuleHandleA(full.c_str()), nullptr);
    // Covers all the attempts above: none of them got as far as the plug-in's entry.
    EXPECT_EQ(log.entryCalls, 0);
    free(plugin->module);
    plugin->module = NULL;
    EXPECT_EQ(LoadConfigPluginPage(plugin, &page, &device, 0), 0);
}

// The header title lies within a V2 record but after the end of a V1 record. The variable has room
// for it in both cases, so a write past the announced size would replace the sentinel instead of
// going unnoticed.
TEST_F(PluginHost, WizardPagesGetTheRecordSizeOfTheirStyle) {
    static const char* const kSentinel = "host's own";
    struct {
        DWORD size;
        int header;
    } cases[] = {{PROPSHEETPAGEA_V2_SIZE, 1}, {PROPSHEETPAGEA_V1_SIZE, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        log = {};
        PROPSHEETPAGEA page = {};
        page.dwSize = c.size;
        page.pszHeaderTitle = kSentinel;
        ASSERT_EQ(LoadWizardPluginPage(plugin, &page, &device), 1);
        EXPECT_EQ(log.kind, PLUGIN_KIND_WIZARD);
        EXPECT_EQ(log.mode, PLUGIN_MODE_WIZARD);
        EXPECT_EQ(log.presetSize, c.size);
        EXPECT_EQ((page.dwFlags & PSP_USEHEADERTITLE) != 0, c.header != 0);
        // Beyond the record's size the host's fields stay as they were.
        EXPECT_STREQ(page.pszHeaderTitle, c.header ? "Plug-in header" : kSentinel);
        EXPECT_EQ(((PluginContext*)page.lParam)->kind, PLUGIN_KIND_WIZARD);
        // Each pass releases its page, so the next one loads the library anew.
        PluginPageCallback(NULL, PSPCB_RELEASE, &page);
        EXPECT_EQ(log.releases, 1);
    }
}

TEST_F(PluginHost, PageWithoutOwnCallbackStillFreesTheLibrary) {
    free(plugin->module);
    plugin->module = TestList({"dlgplugin.dll", "PluginNoCallback"});
    PROPSHEETPAGEA page = {};
    page.dwSize = PROPSHEETPAGEA_V1_SIZE;
    ASSERT_EQ(LoadConfigPluginPage(plugin, &page, &device, 0), 1);
    // The host needs its callback even when the plug-in has none, since the release of the page is
    // where the library is freed.
    EXPECT_TRUE(page.dwFlags & PSP_USECALLBACK);
    EXPECT_EQ(((PluginContext*)page.lParam)->pluginCallback, nullptr);
    HPROPSHEETPAGE handle = CreatePropertySheetPageA(&page);
    ASSERT_NE(handle, nullptr);
    DestroyPropertySheetPage(handle);
    // The entry without a callback has nothing to count the release with, so the unloaded module
    // below is the evidence here.
    EXPECT_EQ(log.releases, 0);
    EXPECT_EQ(GetModuleHandleA((ProgramFolder() + "dlgplugin.dll").c_str()), nullptr);
}

// A configuration sheet as the user sees it: a generated page and the plug-in's page.
static INT_PTR CALLBACK BuiltPageProc(HWND, UINT message, WPARAM, LPARAM) {
    // TRUE for WM_INITDIALOG lets the system set the focus. FALSE for the rest leaves them to the
    // default handling.
    return message == WM_INITDIALOG;
}

TEST_F(PluginHost, SheetShowsGeneratedAndPluginPagesAndReleasesThePlugin) {
    TestSection built("Line & Port");
    built.Add(ITEM_ENTRYFIELD_TEXT, "Host name", "name");
    DLGTEMPLATE* tpl = BuildDlgTemplate(GetModuleHandleA(NULL), built.first(), "Line & Port", 1);
    ASSERT_NE(tpl, nullptr);
    // The sheet walks the records by their dwSize, so they are packed at the V1 size.
    alignas(8) BYTE records[2 * PROPSHEETPAGEA_V1_SIZE] = {};
    PROPSHEETPAGEA* first = (PROPSHEETPAGEA*)records;
    PROPSHEETPAGEA* second = (PROPSHEETPAGEA*)(records + PROPSHEETPAGEA_V1_SIZE);
    first->dwSize = PROPSHEETPAGEA_V1_SIZE;
    first->dwFlags = PSP_DLGINDIRECT;
    first->hInstance = GetModuleHandleA(NULL);
    first->pResource = tpl;
    first->pfnDlgProc = BuiltPageProc;
    second->dwSize = PROPSHEETPAGEA_V1_SIZE;
    ASSERT_EQ(LoadConfigPluginPage(plugin, second, &device, 0), 1);

    PROPSHEETHEADERA header = {};
    header.dwSize = PROPSHEETHEADERA_V1_SIZE;
    // Modeless, so PropertySheetA returns the window at once and the test can examine it without a
    // message loop. The test must then destroy the window itself.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_NOAPPLYNOW;
    header.hInstance = GetModuleHandleA(NULL);
    header.pszCaption = "Configuration";
    header.nPages = 2;
    header.ppsp = first;
    HWND sheet = (HWND)PropertySheetA(&header);
    ASSERT_NE(sheet, nullptr);
    HWND tab = (HWND)SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0);
    ASSERT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 2);
    char text[64] = "";
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(tab, TCM_GETITEMA, 0, (LPARAM)&item);
    EXPECT_STREQ(text, "Line && Port"); // shown with one literal ampersand
    SendMessageA(tab, TCM_GETITEMA, 1, (LPARAM)&item);
    EXPECT_STREQ(text, "Plug-in");

    // A page's window is created when the page is first selected, so the plug-in's page has to be
    // chosen before its window can be asked for.
    SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
    HWND page = (HWND)SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    ASSERT_NE(page, nullptr);
    GetWindowTextA(GetWindow(page, GW_CHILD), text, sizeof text);
    EXPECT_STREQ(text, "This page comes from the test plug-in.");

    // Destroying the sheet releases its pages, which calls the plug-in once and unloads it. The
    // template is freed only afterwards, because the first page uses that memory directly.
    DestroyWindow(sheet);
    free(tpl);
    EXPECT_EQ(log.releases, 1);
    EXPECT_EQ(GetModuleHandleA((ProgramFolder() + "dlgplugin.dll").c_str()), nullptr);
}
