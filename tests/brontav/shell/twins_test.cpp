// Two simulated routers edited together: a value that differs asks before it changes, a table
// that differs is merged in each of the three ways, Cancel keeps every device's own table, and
// the tables a menu brings are copied to every device.
#include "shelltest.h"

#include <string.h>

#include "brontav/dialogs/cfgdlg.h"

static const char* kFirst = "[OLVARN R-200 DSL]\r\n"
                            "    Name = Office\r\n"
                            "    Location = Head office\r\n"
                            "    Contact = it@office.example\r\n"
                            "    <Routes>\r\n"
                            "      Routes-01 = 10.1.0.0\r\n"
                            "      Routes-02 = 255.255.0.0\r\n"
                            "      Routes-03 = DSL\r\n"
                            "      Routes-04 = 1\r\n"
                            "    <Routes>\r\n"
                            "      Routes-01 = 10.2.0.0\r\n"
                            "      Routes-02 = 255.255.0.0\r\n"
                            "      Routes-03 = DSL\r\n"
                            "      Routes-04 = 2\r\n";
// The counterpart of kFirst: "dsl" in the shared route and a route of its own, 10.3.0.0. Changing
// the case of that one cell would change what the "identical only" merge keeps.
static const char* kSecond = "[OLVARN R-200 DSL]\r\n"
                             "    Name = Branch\r\n"
                             "    Location = Lyon\r\n"
                             "    Contact = it@office.example\r\n"
                             "    <Routes>\r\n"
                             "      Routes-01 = 10.1.0.0\r\n"
                             "      Routes-02 = 255.255.0.0\r\n"
                             "      Routes-03 = dsl\r\n"
                             "      Routes-04 = 1\r\n"
                             "    <Routes>\r\n"
                             "      Routes-01 = 10.3.0.0\r\n"
                             "      Routes-02 = 255.255.0.0\r\n"
                             "      Routes-03 = DSL\r\n"
                             "      Routes-04 = 3\r\n";

// Two description trees of the same device type and firmware, each filled from its own text and
// then linked item by item. The tests hand items of tree 0 to the code under test and look at both
// trees afterwards, so device 0 is the one that is edited and device 1 the one that follows.
struct Twins : MainWindowFixture {
    // NULL from the start: googletest runs TearDown even when an ASSERT in SetUp fails, and the
    // loop there visits both pointers.
    CfgDescription* trees[2] = {};
    void SetUp() override {
        SetUpProgram("[Options]\r\nSearchAtStartup=0\r\n");
        // The index reads the data set copied into this program folder.
        ASSERT_TRUE(UseProgramData(dir, {"bronolvr.dsc"}));
        const char* texts[2] = {kFirst, kSecond};
        for (int i = 0; i < 2; i++) {
            trees[i] =
                CfgReadDescription("OLVARN R-200 DSL", "3.42.0010", "English", 0xFFFFFFFFu, 0, 0);
            ASSERT_TRUE(trees[i] != NULL);
            // The reader takes a FILE, so the text goes through a temporary one. Without rewind
            // the position would stay at the end of what was written, and C also demands a
            // reposition between writing and reading. fclose deletes the file.
            FILE* f = tmpfile();
            fputs(texts[i], f);
            rewind(f);
            CfgReadConfigFile(f, trees[i]);
            fclose(f);
        }
        // Linking needs both trees, so it follows the loop. Without it the items of device 0 would
        // have no twin to compare with, merge with or copy to.
        CfgLinkTwinItems(trees[0], trees[1]);
    }
    void TearDown() override {
        // The base class is torn down while the trees still exist, and the index is closed after
        // both are freed.
        MainWindowFixture::TearDown();
        for (CfgDescription* t : trees)
            CfgFreeDescription(t);
        DscIndexExit();
    }
    CfgItem* Item(int device, const char* name) {
        return CfgFindItem(trees[device]->firstSection, name);
    }
    // The table's rows as "cell1/cell3;" texts.
    std::string Rows(int device) {
        std::string text;
        for (CfgTableRow* r = Item(device, "Routes")->attr[CFG_TABLE_ROWS].rows; r; r = r->next)
            text += std::string(r->cells[0] ? r->cells[0] : "") + "/" +
                    (r->cells[2] ? r->cells[2] : "") + ";";
        return text;
    }
};

TEST_F(Twins, RowsThatDifferOnlyInLetterCaseAreDifferent) {
    EXPECT_TRUE(TwinTablesDiffer(Item(0, "Routes")));
    // These rows live on the stack and their cells point at local arrays, so they must not go to
    // CfgFreeRows.
    CfgTableRow a = {}, b = {};
    char x[] = "DSL", y[] = "dsl";
    a.cells[2] = x;
    b.cells[2] = y;
    EXPECT_FALSE(CfgRowCellsEqual(&a, &b, CFG_MAX_COLUMNS));
    EXPECT_TRUE(CfgRowCellsEqual(&a, &b, 2)); // the first two cells are both missing
    b.cells[2] = x;
    EXPECT_TRUE(CfgRowCellsEqual(&a, &b, CFG_MAX_COLUMNS));
}

// MergeTwinTables returns after its dialog has closed, so the answer is armed before the call and
// runs inside it. Each round starts from the same two tables, because device 0's rows are put back
// at the end of the loop.
TEST_F(Twins, MergeDialogOffersThreeWays) {
    const struct {
        int button;
        const char* first;
    } cases[] = {
        {IDC_MERGE_ALL, "10.1.0.0/DSL;10.2.0.0/DSL;10.3.0.0/DSL;"},
        {IDC_MERGE_COMMON, ""}, // the 10.1 rows differ in the case of "dsl"
        {IDC_MERGE_DISCARD, ""},
    };
    for (const auto& c : cases) {
        CfgItem* table = Item(0, "Routes");
        int ok;
        // The merge changes device 0's list itself, so the rows to restore must be a separate
        // copy.
        CfgTableRow* saved = CfgCopyRows(table->attr[CFG_TABLE_ROWS].rows, &ok);
        int startedOnMerge = 0;
        DialogWatchdog watchdog(20000, "the Edit Table dialog");
        ArmDialogSteps({{"Edit Table", [&](HWND dialog) {
                             // Read before the next line moves the selection, so it records which
                             // choice the dialog opened with.
                             startedOnMerge = IsDlgButtonChecked(dialog, IDC_MERGE_ALL);
                             CheckRadioButton(dialog, IDC_MERGE_ALL, IDC_MERGE_DISCARD, c.button);
                             // Posted, not sent: the dialog handles OK from its own message loop
                             // after this step has returned, instead of closing underneath it.
                             PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                         }}});
        EXPECT_EQ(MergeTwinTables(window, table), 1);
        EXPECT_TRUE(startedOnMerge);
        EXPECT_EQ(Rows(0), c.first) << c.button;
        EXPECT_EQ(table->changed, 1u);
        // The merged rows are freed and the saved ones become the table's property again. Clearing
        // the flag lets the next round prove that its own merge sets it.
        CfgFreeRows(table->attr[CFG_TABLE_ROWS].rows);
        table->attr[CFG_TABLE_ROWS].rows = saved;
        table->changed = 0;
    }
    // Identical rows are kept by "identical only".
    CfgFreeRows(Item(1, "Routes")->attr[CFG_TABLE_ROWS].rows);
    // Freed rows must not stay reachable, since the copy that follows works on this same list.
    Item(1, "Routes")->attr[CFG_TABLE_ROWS].rows = NULL;
    // Device 1 now has the same rows as device 0. No step is armed for the merge that follows, so
    // a question would find nobody to answer it.
    CopyTableToTwins(Item(0, "Routes"));
    EXPECT_EQ(MergeTwinTables(window, Item(0, "Routes")), 1) << "equal tables ask nothing";
}

TEST_F(Twins, CancelAfterAMergeLeavesEveryDevicesTable) {
    const std::string first = Rows(0), second = Rows(1);
    DialogWatchdog watchdog(20000, "the Edit Table and table dialogs");
    // The steps follow the order of the dialogs: first the merge question, accepted with its
    // preselected choice, then the table itself, which is cancelled with the merged rows already
    // in it.
    ArmDialogSteps({
        {"Edit Table", [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDOK, 0); }},
        {"Routing table", [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); }},
    });
    EXPECT_EQ(CfgEditTable(window, Item(0, "Routes"), trees[0]->firstSection), 0);
    // Both dialogs must have appeared; otherwise unchanged tables would prove nothing about
    // undoing a merge.
    EXPECT_EQ(DialogStepsDone(), 2u);
    EXPECT_EQ(Rows(0), first);
    EXPECT_EQ(Rows(1), second);
    // Cancel in the question itself changes nothing either.
    ArmDialogSteps(
        {{"Edit Table", [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); }}});
    EXPECT_EQ(CfgEditTable(window, Item(0, "Routes"), trees[0]->firstSection), 0);
    EXPECT_EQ(Rows(0), first);
    EXPECT_EQ(Rows(1), second);
    // OK after the merge gives both devices the merged rows.
    ArmDialogSteps({
        {"Edit Table", [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDOK, 0); }},
        {"Routing table", [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDOK, 0); }},
    });
    EXPECT_EQ(CfgEditTable(window, Item(0, "Routes"), trees[0]->firstSection), 1);
    EXPECT_EQ(Rows(0), "10.1.0.0/DSL;10.2.0.0/DSL;10.3.0.0/DSL;");
    // Device 1's "dsl" is gone: it receives device 0's merged list as a whole, not just the rows
    // it lacked.
    EXPECT_EQ(Rows(1), Rows(0));
}

// Tables of tens of thousands of rows on both devices, half of them shared: merged, every row
// of the other device that is new comes after the table's own; identical only keeps the shared
// half. A missing first cell and an empty one are different rows.
TEST_F(Twins, LongTablesMergeRowByRow) {
    const int rows = 40000;
    auto fill = [&](int device, int from) {
        CfgItem* table = Item(device, "Routes");
        CfgFreeRows(table->attr[CFG_TABLE_ROWS].rows);
        table->attr[CFG_TABLE_ROWS].rows = NULL;
        // Points at the link where the next row goes, so appending does not walk the list again
        // for each of the 40000 rows.
        CfgTableRow** tail = &table->attr[CFG_TABLE_ROWS].rows;
        for (int n = from; n < from + rows; n++) {
            CfgTableRow* row = CfgNewRow();
            char key[32];
            snprintf(key, sizeof key, "10.%d.%d.0", n / 256, n % 256);
            row->cells[0] = _strdup(key);
            row->cells[2] = _strdup("DSL");
            *tail = row;
            tail = &row->next;
        }
        *tail = CfgNewRow(); // a last row: no first cell on device 0, an empty one on device 1
        if (device == 1) (*tail)->cells[0] = _strdup("");
    };
    fill(0, 0);
    fill(1, rows / 2);
    // Returns the number of rows on device 0 and checks the keys at both ends. A missing first
    // cell reads as "(none)", which keeps it apart from an empty one.
    auto count = [&](const char* firstKey, const char* lastKey) {
        int n = 0;
        std::string first, last;
        for (CfgTableRow* r = Item(0, "Routes")->attr[CFG_TABLE_ROWS].rows; r; r = r->next, n++) {
            std::string key = r->cells[0] ? r->cells[0] : "(none)";
            if (!n) first = key;
            last = key;
        }
        EXPECT_EQ(first, firstKey);
        EXPECT_EQ(last, lastKey);
        return n;
    };
    // Merging all gives 40001 own rows, 20000 new ones and the row with the empty first cell:
    // 60002. "Identical only" gives 20000, and the two closing rows drop out because a missing
    // cell does not equal an empty one.
    const struct {
        int button;
        int rows;
        const char *first, *last;
    } cases[] = {
        // device 1's new rows after the table's own, its empty first cell last
        {IDC_MERGE_ALL, rows + rows / 2 + 2, "10.0.0.0", ""},
        {IDC_MERGE_COMMON, rows / 2, "10.78.32.0", "10.156.63.0"},
    };
    for (const auto& c : cases) {
        CfgItem* table = Item(0, "Routes");
        int ok;
        CfgTableRow* saved = CfgCopyRows(table->attr[CFG_TABLE_ROWS].rows, &ok);
        DialogWatchdog watchdog(20000, "the Edit Table dialog");
        ArmDialogSteps({{"Edit Table", [&](HWND dialog) {
                             CheckRadioButton(dialog, IDC_MERGE_ALL, IDC_MERGE_DISCARD, c.button);
                             PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                         }}});
        EXPECT_EQ(MergeTwinTables(window, table), 1);
        EXPECT_EQ(count(c.first, c.last), c.rows) << c.button;
        CfgFreeRows(table->attr[CFG_TABLE_ROWS].rows);
        table->attr[CFG_TABLE_ROWS].rows = saved;
    }
}

TEST_F(Twins, TablesThatTheMenuBringsAreCopiedToEveryDevice) {
    // A menu table with an overlay table and a table joined behind them, on two devices.
    CfgItem items[2][3] = {};
    // The array ends in two zero bytes, the written one and the one the literal adds.
    char menu[] = "1\0";
    for (int d = 0; d < 2; d++) {
        for (int i = 0; i < 3; i++) {
            items[d][i].kind = ITEM_TABLE;
            items[d][i].next = i < 2 ? &items[d][i + 1] : NULL;
            // The twin link runs from device 0 to device 1, where the chain ends.
            items[d][i].twin = d == 0 ? &items[1][i] : NULL;
        }
        items[d][0].attr[CFG_TABLE_MENU].text = menu;
        items[d][1].attr[CFG_TABLE_OVERLAY].n = 1;
        items[d][2].attr[CFG_TABLE_JOIN].n = 1;
    }
    for (int i = 0; i < 3; i++) {
        // Device 1's tables stay empty, so a row found there later can have come from the copy
        // alone.
        CfgTableRow* row = CfgAppendRow(&items[0][i].attr[CFG_TABLE_ROWS].rows);
        row->cells[0] = _strdup(("row of table " + std::to_string(i)).c_str());
    }
    std::vector<CfgItem*> group;
    CfgTableGroup(&items[0][0], group);
    EXPECT_EQ(group.size(), 3u);
    // Called once, for the menu table, yet the checks below expect the overlay and the joined
    // table to be copied with it.
    EXPECT_EQ(CopyTableToTwins(&items[0][0]), 1);
    for (int i = 0; i < 3; i++) {
        CfgTableRow* copied = items[1][i].attr[CFG_TABLE_ROWS].rows;
        // ASSERT, because the next line reads through the pointer.
        ASSERT_TRUE(copied != NULL) << "table " << i;
        EXPECT_STREQ(copied->cells[0], ("row of table " + std::to_string(i)).c_str());
    }
    for (int d = 0; d < 2; d++)
        for (int i = 0; i < 3; i++)
            CfgFreeRows(items[d][i].attr[CFG_TABLE_ROWS].rows);
}

// The general page of both devices, built and bound as the sheet builds it.
static HWND GeneralPage(CfgSection* section) {
    // The template and CfgItemInitAll both start from the section's first item, so the controls
    // and the items they are bound to come from the same list. The caller has to unbind and
    // destroy the page it gets; NULL means that the template or the window could not be made.
    DLGTEMPLATE* t = BuildDlgTemplate(GetModuleHandleA(NULL), section->firstItem, "General",
                                      DLG_KIND_TABLE_ENTRY);
    if (!t) return NULL;
    HWND page = CreateDialogIndirectParamA(
        GetModuleHandleA(NULL), t, NULL,
        [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; }, 0);
    // The window has been created from the template by now, so the memory is no longer needed,
    // whether or not creation succeeded.
    free(t);
    if (page) CfgItemInitAll(page, section->firstItem, CFG_ITEM_BASE_ID, section->firstSection);
    return page;
}

TEST_F(Twins, ChangingADifferingValueAsksAndNoStoresNothing) {
    CfgSection* general = trees[0]->firstSection;
    // "No" has to come first: it leaves "Head office" and "Lyon" stored, so the second round still
    // finds a difference. After "Yes" both devices hold "Basement" and there would be nothing to
    // ask.
    const struct {
        int answer;
        const char* first;
        const char* second;
        const char* field;
    } cases[] = {
        {IDNO, "Head office", "Lyon", ""},
        {IDYES, "Basement", "Basement", "Basement"},
    };
    for (const auto& c : cases) {
        HWND page = GeneralPage(general);
        ASSERT_TRUE(page != NULL);
        HWND location = GetDlgItem(page, FindItemControl(page, Item(0, "Location")));
        // Starts as "x", so an empty result must have been written by GetWindowTextA.
        char shown[64] = "x";
        GetWindowTextA(location, shown, sizeof shown);
        EXPECT_STREQ(shown, "") << "a differing value shows empty";
        SetWindowTextA(location, "Basement");
        // Setting the text clears an edit control's modified flag, so the flag is set afterwards
        // to make the change count as the user's.
        SendMessageA(location, EM_SETMODIFY, TRUE, 0);
        std::string asked;
        ArmDialogSteps({{"Warning", [&](HWND box) {
                             asked = DialogMessage(box);
                             PostMessageA(box, WM_COMMAND, c.answer, 0);
                         }}});
        DialogWatchdog watchdog(20000, "the question before the change");
        // The result is 1 for "No" as well: declining the change does not make the apply fail.
        EXPECT_EQ(CfgItemApplyAll(page, CFG_ITEM_BASE_ID, general, NULL), 1);
        EXPECT_EQ(DialogStepsDone(), 1u);
        // rfind from position 0 can match at the start alone, so this tests how the message begins
        // and leaves the rest of its wording open.
        EXPECT_EQ(asked.rfind("The selected devices have different settings for the 'Location' "
                              "parameter.",
                              0),
                  0u)
            << asked;
        EXPECT_STREQ(Item(0, "Location")->value, c.first);
        EXPECT_STREQ(Item(1, "Location")->value, c.second);
        // After "No" the field goes back to empty, its look for differing values, instead of
        // keeping the refused "Basement".
        GetWindowTextA(location, shown, sizeof shown);
        EXPECT_STREQ(shown, c.field);
        // The same value on both devices asks nothing and stays.
        DisarmDialogSteps();
        EXPECT_EQ(CfgItemApplyAll(page, CFG_ITEM_BASE_ID, general, NULL), 1);
        EXPECT_STREQ(Item(0, "Contact")->value, "it@office.example");
        EXPECT_STREQ(Item(1, "Contact")->value, "it@office.example");
        // The bindings are released while the page and its controls still exist.
        CfgItemCleanupAll(page, CFG_ITEM_BASE_ID);
        DestroyWindow(page);
    }
}
