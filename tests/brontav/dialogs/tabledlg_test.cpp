// Tables of the configuration sheet as a user edits them: the table dialog with its entry
// dialog, sorting and the limit of entries, Cancel, and the static table menu with its overlay
// sheet.
#include "sheettest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The helpers mostly queue steps with script.Then, and nothing happens until Run. A step that
// returns false is tried again later, which is how it waits for a window or a state. The steps
// that find the dialogs store them in table and entry for the steps after them.
struct TableFixture : SheetFixture {
    HWND table = NULL, entry = NULL;
    CfgItem* Routes() { return Item("Routes"); }
    CfgItem* Column(CfgItem* t, int n) {
        // n counts from 1, and a number past the last column gives NULL.
        CfgItem* c = t->firstColumn;
        for (int i = 1; c && i < n; i++)
            c = c->next;
        return c;
    }
    int Rows(CfgItem* t) {
        int n = 0;
        // Counts the rows in the tree, while ListCount counts those on display. The tests compare
        // the two to tell an edit in the dialog from one that has been taken over.
        for (CfgTableRow* r = t->attr[CFG_TABLE_ROWS].rows; r; r = r->next)
            n++;
        return n;
    }
    std::string Cell(CfgItem* t, int row, int column) {
        // Rows count from 0 but columns from 1: Cell(t, 2, 1) is the first cell of the third row.
        // A missing row and a NULL cell both give "(none)".
        CfgTableRow* r = t->attr[CFG_TABLE_ROWS].rows;
        for (int i = 0; r && i < row; i++)
            r = r->next;
        return r && r->cells[column - 1] ? r->cells[column - 1] : "(none)";
    }
    HWND List() { return GetDlgItem(table, IDC_CFG_TABLE_LIST); }
    int ListCount() { return (int)SendMessageA(List(), LVM_GETITEMCOUNT, 0, 0); }
    std::string ListText(int row, int column) {
        char text[256] = "";
        LVITEMA item = {};
        // Here columns count from 0 as the list view does, so ListText(1, 1) is the mask of the
        // second row, which Cell would call column 2.
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(List(), LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
        return text;
    }
    // Steps: the Routing group, the page of a table, and its button clicked.
    void OpenTablePage(int page, const char* tableName) {
        WaitForSheet();
        script.Then("the Routing group", [this] {
            ChooseGroup(sheet, 1);
            return true;
        });
        // Captures by value, because page and tableName are gone when Run executes the step. The
        // table name is kept as a pointer, so it must outlive the run; the callers pass literals.
        script.Then(std::string("the page of ") + tableName, [=] {
            if (PageIndex() != page) {
                // The page change is only posted, so the step returns false and checks the index
                // again on its next try.
                PostMessageA(sheet, PSM_SETCURSEL, (WPARAM)page, 0);
                return false;
            }
            int id = ItemId(Page(), Item(tableName));
            // An id of 0 means the page has no control for the table yet, so the step waits.
            if (!id) return false;
            PostClick(Page(), id);
            return true;
        });
    }
    // Once the table dialog has closed, the sheet's button; then the sheet closes.
    void AfterTableClosed(int button) {
        script.Then("the table dialog closed", [=] {
            // Looks for the caption "Routes", so this helper works for that table only.
            if (FindDialog("Routes")) return false;
            PostMessageA(sheet, PSM_PRESSBUTTON, (WPARAM)button, 0);
            return true;
        });
    }
    // The table dialog's OK was posted: the sheet is cancelled once it has closed; the run.
    bool RunCancellingTheSheet() {
        // The order matters: the closing steps have to be queued before Run starts. A table's OK
        // writes to the tree at once, so its rows can still be checked after the sheet itself was
        // cancelled.
        AfterTableClosed(PSBTN_CANCEL);
        WaitClosed();
        Run();
        return script.Done();
    }
    void SelectRow(int row) {
        ListView_SetItemState(List(), row, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
    }
    void WaitTable() {
        script.Then("the table dialog 'Routes'", [this] {
            table = FindDialog("Routes");
            // The window can be found before its list is filled, so a row count above 0 is awaited
            // as well. A table without rows would therefore never pass this step.
            return table && IsWindowEnabled(table) && ListCount() > 0;
        });
    }
    // Add, then the entry dialog filled with the texts and OK.
    void AddRow(const char* network, const char* mask, const char* comment) {
        script.Then("Add enabled", [this] {
            if (!IsWindowEnabled(GetDlgItem(table, IDC_CFG_TABLE_ADD))) return false;
            // Posted, because the click opens a modal dialog and a sent message would not return
            // until that dialog had closed.
            PostClick(table, IDC_CFG_TABLE_ADD);
            return true;
        });
        FillEntry("Routes - New Entry", network, mask, comment);
    }
    void FillEntry(const char* caption, const char* network, const char* mask,
                   const char* comment) {
        // The lambda copies the pointers, not the characters, so the caption and texts must stay
        // valid until Run has finished. String literals do.
        script.Then(std::string("the entry dialog '") + caption + "'", [=] {
            entry = FindDialog(caption);
            if (!entry || !IsWindowEnabled(entry)) return false;
            const char* texts[3] = {network, mask, comment};
            // A NULL text leaves its field as it is, which lets a second call correct one field of
            // a dialog that stayed open.
            for (int c = 0; c < 3; c++)
                if (texts[c])
                    PasteText(GetDlgItem(entry, ItemId(entry, Column(Routes(), c + 1))), texts[c]);
            PostClick(entry, IDOK);
            return true;
        });
    }
};

} // namespace

TEST_F(TableFixture, RowsAddedInTheEntryDialogReachTheTreeOnOk) {
    // The steps capture these locals by reference, which works because Run is called in this same
    // function before they go out of scope.
    std::string duplicate;
    int rowsShown = 0, addAtLimit = 1, added = 0;
    std::string shownMask;
    OpenTablePage(PAGE_ROUTES, "Routes");
    WaitTable();
    script.Then("the rows of the table", [&] {
        rowsShown = ListCount();
        shownMask = ListText(1, 1);
        return true;
    });
    AddRow("192.168.50.0", "255.255.255.0", "guest");
    // Waits for the first new row to arrive, two plus one, before the next Add.
    script.Then("three rows", [&] { return ListCount() == 3; });
    // A network that another row has: refused, the dialog stays with the typed values.
    AddRow("10.0.0.0", "255.255.0.0", "again");
    Answer("already exists", IDOK, &duplicate);
    FillEntry("Routes - New Entry", "10.9.0.0", NULL, NULL);
    script.Then("four rows, and Add disabled at max_items", [&] {
        // Both conditions are needed: the fourth row must be listed and the entry dialog gone
        // before Add's state is read and OK is clicked.
        if (ListCount() != 4 || FindDialog("Routes - New Entry")) return false;
        addAtLimit = IsWindowEnabled(GetDlgItem(table, IDC_CFG_TABLE_ADD));
        // Read before OK is posted: the list shows four rows while the tree still has two.
        added = Rows(Routes());
        PostClick(table, IDOK);
        return true;
    });
    AfterTableClosed(PSBTN_OK);
    ConfirmAndClose();
    // Run gives 1 for a sheet closed with OK; the Cancel test below expects 0.
    EXPECT_EQ(1, Run());
    ASSERT_TRUE(script.Done()) << script.Failures();
    EXPECT_EQ(2, rowsShown);
    EXPECT_EQ("255.240.0.0", shownMask);
    EXPECT_EQ("An entry with this name already exists in this table.", duplicate);
    EXPECT_FALSE(addAtLimit);
    EXPECT_EQ(2, added) << "the tree's rows change only on OK";
    // The new rows come after the two existing ones, so they are at index 2 and 3.
    ASSERT_EQ(4, Rows(Routes()));
    EXPECT_EQ("192.168.50.0", Cell(Routes(), 2, 1));
    EXPECT_EQ("255.255.255.0", Cell(Routes(), 2, 2));
    EXPECT_EQ("guest", Cell(Routes(), 2, 3));
    EXPECT_EQ("10.9.0.0", Cell(Routes(), 3, 1));
    EXPECT_EQ("255.255.0.0", Cell(Routes(), 3, 2)) << "typed before the refusal, kept";
    EXPECT_NE(0u, Routes()->changed);
}

TEST_F(TableFixture, CancelLeavesTheRowsAndTheChangedWordAsTheyWere) {
    // The start values cannot be correct results, so a step that never ran cannot pass the checks
    // by chance.
    int shownAfterRemove = -1, rowsAfterCancel = -1;
    uint32_t changedAfterCancel = 99;
    OpenTablePage(PAGE_ROUTES, "Routes");
    WaitTable();
    script.Then("the first row removed", [&] {
        SelectRow(0);
        // Sent instead of posted, so the row has left the list when it is counted in the next
        // statement.
        SendMessageA(table, WM_COMMAND, MAKEWPARAM(IDC_CFG_TABLE_REMOVE, BN_CLICKED), 0);
        shownAfterRemove = ListCount();
        PostClick(table, IDCANCEL);
        return true;
    });
    script.Then("the table dialog cancelled", [&] {
        if (FindDialog("Routes")) return false;
        // Taken after the table dialog has closed but before the sheet is cancelled, so the values
        // show what the table's own Cancel did.
        rowsAfterCancel = Rows(Routes());
        changedAfterCancel = Routes()->changed;
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        return true;
    });
    WaitClosed();
    EXPECT_EQ(0, Run());
    ASSERT_TRUE(script.Done()) << script.Failures();
    EXPECT_EQ(1, shownAfterRemove);
    EXPECT_EQ(2, rowsAfterCancel);
    EXPECT_EQ(0u, changedAfterCancel);
    EXPECT_EQ("10.0.0.0", Cell(Routes(), 0, 1));
}

TEST_F(TableFixture, AHeaderClickSortsAndOkKeepsThatOrder) {
    std::vector<std::string> before, after;
    OpenTablePage(PAGE_ROUTES, "Routes");
    WaitTable();
    script.Then("the rows sorted by comment", [&] {
        for (int i = 0; i < ListCount(); i++)
            before.push_back(ListText(i, 2));
        // Builds the notification that a list view sends for a header click. There is no row,
        // hence iItem -1, and iSubItem 2 is the comment column. It is sent, so the rows are
        // already sorted when they are read again.
        NMLISTVIEW click = {};
        click.hdr.hwndFrom = List();
        click.hdr.idFrom = IDC_CFG_TABLE_LIST;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iItem = -1;
        click.iSubItem = 2;
        SendMessageA(table, WM_NOTIFY, IDC_CFG_TABLE_LIST, (LPARAM)&click);
        for (int i = 0; i < ListCount(); i++)
            after.push_back(ListText(i, 2));
        PostClick(table, IDOK);
        return true;
    });
    ASSERT_TRUE(RunCancellingTheSheet()) << script.Failures();
    EXPECT_EQ((std::vector<std::string>{"office", "lab"}), before);
    EXPECT_EQ((std::vector<std::string>{"lab", "office"}), after);
    EXPECT_EQ("172.16.0.0", Cell(Routes(), 0, 1));
    EXPECT_EQ("lab", Cell(Routes(), 0, 3));
}

TEST_F(TableFixture, CopyStartsFromTheSelectedRowAndMoveUpReordersTheRows) {
    std::string copiedMask;
    OpenTablePage(PAGE_ROUTES, "Routes");
    WaitTable();
    script.Then("the second row copied from the menu", [&] {
        SelectRow(1);
        PostClick(table, IDC_CFG_TABLE_COPY);
        return true;
    });
    script.Then("the entry dialog 'Routes - Copy Entry' with the row's cells", [&] {
        entry = FindDialog("Routes - Copy Entry");
        if (!entry) return false;
        // Read before anything is typed, so it shows what the copy brought along. The network is
        // then replaced, because the table refuses a network that another row already has.
        copiedMask = DlgText(entry, ItemId(entry, Column(Routes(), 2)));
        PasteText(GetDlgItem(entry, ItemId(entry, Column(Routes(), 1))), "172.17.0.0");
        PostClick(entry, IDOK);
        return true;
    });
    script.Then("three rows, the copy moved up once", [&] {
        if (ListCount() != 3 || FindDialog("Routes - Copy Entry")) return false;
        SelectRow(2);
        SendMessageA(table, WM_COMMAND, MAKEWPARAM(IDC_CFG_TABLE_UP, BN_CLICKED), 0);
        PostClick(table, IDOK);
        return true;
    });
    ASSERT_TRUE(RunCancellingTheSheet()) << script.Failures();
    EXPECT_EQ("255.240.0.0", copiedMask);
    ASSERT_EQ(3, Rows(Routes()));
    EXPECT_EQ("10.0.0.0", Cell(Routes(), 0, 1));
    EXPECT_EQ("172.17.0.0", Cell(Routes(), 1, 1));
    EXPECT_EQ("lab", Cell(Routes(), 1, 3));
    EXPECT_EQ("172.16.0.0", Cell(Routes(), 2, 1));
}

TEST_F(TableFixture, StaticMenuOpensTheOverlaySheetOfTheChosenRow) {
    std::vector<std::string> texts;
    std::vector<int> icons;
    std::string overlayPages;
    CfgItem* ports = Item("Ports");
    // The overlay sheet edits one row across two tables: the row of "lan1" is row 0 in Ports and
    // in PortSpeed.
    CfgItem* speed = Item("PortSpeed");
    OpenTablePage(PAGE_PORTS, "Ports");
    script.Then("the menu of the ports", [&] {
        HWND menu = FindMenuWindow();
        if (!menu) return false;
        // MN_GETHMENU turns the popup's window into its menu handle. The texts and icons are then
        // read from the record behind each item's dwItemData.
        HMENU handle = (HMENU)SendMessageA(menu, MN_GETHMENU, 0, 0);
        for (int i = 0; i < GetMenuItemCount(handle); i++) {
            MENUITEMINFOA info = {sizeof info};
            info.fMask = MIIM_DATA;
            GetMenuItemInfoA(handle, (UINT)i, TRUE, &info);
            CfgMenuRecord* record = (CfgMenuRecord*)info.dwItemData;
            texts.push_back(record ? record->text : "?");
            // -2 marks an item without a record, which keeps it apart from -1, the result
            // ValueListIndex gives when no icon matches.
            icons.push_back(record ? record->icon : -2);
        }
        // The menu's own message loop takes these keys from the queue. The first Down selects the
        // first item and Return chooses it, which opens "lan1".
        PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
        return true;
    });
    HWND overlay = NULL;
    script.Then("the overlay sheet 'Ports - lan1'", [&] {
        overlay = FindDialog("Ports - lan1");
        // The overlay is used only once it has a current page, because the switch is looked up on
        // that page.
        if (!overlay || !CurrentPage(overlay)) return false;
        HWND tab = (HWND)SendMessageA(overlay, PSM_GETTABCONTROL, 0, 0);
        char text[64];
        for (int i = 0; i < TabCtrl_GetItemCount(tab); i++) {
            TCITEMA item = {};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            TabCtrl_GetItem(tab, i, &item);
            overlayPages += std::string(text) + ";";
        }
        // The switch of the first page changed, then the second page's selection.
        HWND page = CurrentPage(overlay);
        // Sent, so the switch has changed before the posted page change takes effect.
        SendMessageA(GetDlgItem(page, ItemId(page, Column(ports, 2))), BM_CLICK, 0, 0);
        PostMessageA(overlay, PSM_SETCURSEL, 1, 0);
        return true;
    });
    script.Then("the speed page", [&] {
        HWND page = CurrentPage(overlay);
        // The id stays 0 until the speed page is the current one, so the step repeats until then.
        int id = page ? ItemId(page, Column(speed, 1)) : 0;
        if (!id) return false;
        HWND combo = GetDlgItem(page, id);
        SendMessageA(combo, CB_SETCURSEL, 1, 0);
        // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's choice would
        // cause is sent by hand.
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)combo);
        PostMessageA(overlay, PSM_PRESSBUTTON, PSBTN_OK, 0);
        return true;
    });
    script.Then("the overlay sheet closed", [&] {
        // The outer sheet is cancelled only after the overlay has gone. The changed cells are
        // still there afterwards, so the overlay's OK had already stored them.
        if (IsWindow(overlay)) return false;
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        return true;
    });
    WaitClosed();
    Run();
    ASSERT_TRUE(script.Done()) << script.Failures();
    // The detail column is a hidden one: its text never shows.
    EXPECT_EQ((std::vector<std::string>{"lan1 (*)", "lan2 (*)"}), texts);
    EXPECT_EQ((std::vector<int>{0, 1}), icons);
    // Each tab's text is followed by a semicolon, so this checks the number and order of the pages
    // as well as their titles.
    EXPECT_EQ("Ports;Speed;", overlayPages);
    EXPECT_EQ("off", Cell(ports, 0, 2));
    EXPECT_EQ("hunter2", Cell(ports, 0, 3)) << "the hidden cell was left alone";
    EXPECT_EQ("10", Cell(speed, 0, 1));
    EXPECT_EQ("swordfish", Cell(ports, 1, 3)) << "the other row is untouched";
    EXPECT_NE(0u, ports->changed);
}

TEST(StaticTableMenu, IconListsGiveOneIconOrOnePerValue) {
    // The literal's own terminator adds a second NUL, which ends the list. A list with a single
    // entry gives its number for any value, so "x" gives 3.
    const char single[] = "3\0";
    // Values and icon numbers alternate. The pieces are separate literals because "\0" followed
    // directly by the digit 0 or 1 would be read as one octal escape. The match is exact: "off"
    // gives 1, but "On" gives -1.
    const char pairs[] = "on\0"
                         "0\0"
                         "off\0"
                         "1\0";
    struct {
        const char* list;
        const char* value;
        int icon;
    } cases[] = {{single, "x", 3},
                 {pairs, "off", 1},
                 {pairs, "On", -1},
                 {pairs, NULL, -1},
                 {pairs, "maybe", -1}};
    for (auto& c : cases)
        EXPECT_EQ(c.icon, ValueListIndex(c.list, c.value)) << (c.value ? c.value : "NULL");
}

TEST_F(TableFixture, TwoDevicesShowTheirSharedTableAndBothGetItsRows) {
    CfgDescription* second = ReadSheetFixture();
    ASSERT_TRUE(second != NULL);
    DeviceEntry other = {};
    xUtilCopyText(other.name, sizeof other.name, "lab-dev-2");
    other.cfgDescription = second;
    // The fixture's device now points at a local record, so the link has to be removed before this
    // function ends.
    device.nextInChain = &other;
    std::string nameShown = "?";
    int nameEnabled = -1;
    script.Then("the sheet of both devices", [&] {
        sheet = FindDialog("lab-dev, ... Configuration");
        if (!sheet || !CurrentPage(sheet)) return false;
        HWND name = Control(Item("Name"));
        nameShown = WindowText(name);
        nameEnabled = IsWindowEnabled(name);
        ChooseGroup(sheet, 1);
        return true;
    });
    script.Then("the Routes table opened", [&] {
        // The id is looked up only on the Routes page and is 0 otherwise, so the step repeats
        // until the page has changed.
        int id = PageIndex() == PAGE_ROUTES ? ItemId(Page(), Item("Routes")) : 0;
        // The shared table's button has to be enabled, in contrast to the Name field, which is
        // disabled when two devices are shown.
        if (!id || !IsWindowEnabled(GetDlgItem(Page(), id))) return false;
        PostClick(Page(), id);
        return true;
    });
    WaitTable();
    AddRow("192.168.9.0", "255.255.255.0", "shared");
    script.Then("three rows", [&] {
        if (ListCount() != 3 || FindDialog("Routes - New Entry")) return false;
        PostClick(table, IDOK);
        return true;
    });
    ASSERT_TRUE(RunCancellingTheSheet()) << script.Failures();
    EXPECT_EQ("", nameShown) << "a setting that is not shared shows no value";
    EXPECT_EQ(0, nameEnabled);
    // The row was added through the first device's tree. Looking the table up by name in the
    // second tree shows that the row was carried over there too.
    CfgItem* twin = CfgFindItem(second->firstSection, "Routes");
    ASSERT_EQ(3, Rows(twin));
    EXPECT_EQ("shared", Cell(twin, 2, 3));
    // Unlinks the local record before its description is freed, so that the fixture's device is
    // not left pointing at either.
    device.nextInChain = NULL;
    CfgFreeDescription(second);
}
