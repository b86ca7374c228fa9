// The table dialog: a table's rows in a report list, edited one by one in the entry dialog. The
// dialog works on copies of the rows; OK puts them into the tree in list order, Cancel leaves
// the table and its changed word untouched.
#include "brontav/dialogs/dlgint.h"

#include <vector>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Ties a list column to its cell. The two numbers differ once a column is skipped: if the first
// table column is not shown, list column 0 shows cell 1.
struct ShownColumn {
    CfgItem* item;
    int cell; // index into the row's cells
};

// Allocated zeroed in WM_INITDIALOG, kept in DWLP_USER and freed in WM_DESTROY. The row copies are
// not held here: each list item owns its row through its lParam.
struct TableDlgState {
    CfgItem* table;
    CfgSection* firstSection;
    HMENU menu;
    // A submenu of menu, destroyed together with it.
    HMENU popup;
    int shown;
    ShownColumn columns[CFG_MAX_COLUMNS];
    char on[64], off[64];
    int dirty; // something changed: OK marks the table changed
    HICON icons[2];
};

// Help pairs of the table dialog (with the variable slot and the closing pair).
DWORD g_tableHelp[] = {IDC_CFG_TABLE_ADD,
                       540,
                       IDC_CFG_TABLE_EDIT,
                       541,
                       IDC_CFG_TABLE_COPY,
                       542,
                       IDC_CFG_TABLE_REMOVE,
                       543,
                       IDC_CFG_TABLE_LIST,
                       544,
                       0,
                       0,
                       0,
                       0};

// NULL for messages that arrive before WM_INITDIALOG has stored the state or after WM_DESTROY has
// freed it, so the dialog procedure tests it.
TableDlgState* StateOf(HWND dialog) {
    return (TableDlgState*)GetWindowLongPtrA(dialog, DWLP_USER);
}

HWND List(HWND dialog) {
    return GetDlgItem(dialog, IDC_CFG_TABLE_LIST);
}

const char* Label(const CfgItem* item) {
    const char* first = DlgEntry(item->description, 0);
    return first && *first ? first : (item->name ? item->name : "");
}

// The limit counts entries as CfgTableCountEntries does, not list rows. Unlimited is the largest
// unsigned value, so callers can compare a count with it without a special case.
uint32_t MaxItems(const CfgItem* table) {
    int32_t n = table->attr[CFG_TABLE_MAX_ITEMS].n;
    // A table without a limit takes as many rows as the user adds.
    return n > 0 ? (uint32_t)n : 0xFFFFFFFFu;
}

// The entry dialog takes the number as an int; without the cap an unlimited 0xFFFFFFFF would
// arrive as -1.
int FreeEntries(uint32_t room) {
    return room > 0x7FFFFFFFu ? 0x7FFFFFFF : (int)room;
}

int HasAutoSort(const CfgItem* table) {
    const char* keys = table->attr[CFG_TABLE_AUTO_SORT].text;
    return keys && *keys;
}

int ItemCount(HWND list) {
    return (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
}

// NULL for a bad index as well as for an item whose row has been taken away, so callers test the
// result.
CfgTableRow* RowAt(HWND list, int index) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item)) return NULL;
    return (CfgTableRow*)item.lParam;
}

// Only swaps the pointer: the row that was there is not freed, and the caller has to keep track of
// it.
void SetRowAt(HWND list, int index, CfgTableRow* row) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    item.lParam = (LPARAM)row;
    SendMessageA(list, LVM_SETITEMA, 0, (LPARAM)&item);
}

// Index of the first selected row, or -1 when there is none.
int Selected(HWND list) {
    return (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
}

void Select(HWND list, int index) {
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)index, (LPARAM)&item);
    SendMessageA(list, LVM_ENSUREVISIBLE, (WPARAM)index, FALSE);
}

// The list takes over the row and frees it in LVN_DELETEITEM. The texts stay empty until the next
// TABLEDLG_REFRESH.
int InsertRow(HWND list, int index, CfgTableRow* row) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM | LVIF_TEXT;
    item.iItem = index;
    item.pszText = (char*)"";
    item.lParam = (LPARAM)row;
    return (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
}

uint32_t EntriesNeeded(HWND dialog) {
    return (uint32_t)SendMessageA(dialog, TABLEDLG_ENTRIES, 0, 0);
}

// The row begins with the default_add values (every one present and equal).
int BeginsWithDefaults(const CfgItem* table, const CfgTableRow* row) {
    const char* add = table->attr[CFG_TABLE_DEFAULT_ADD].text;
    // Entry 0 is the text of the button and menu item, so the values start at entry 1 and entry i
    // belongs to cell i - 1.
    for (int i = 1; DlgEntry(add, i) && i <= CFG_MAX_COLUMNS; i++)
        if (!row->cells[i - 1] || strcmp(row->cells[i - 1], DlgEntry(add, i)) != 0) return 0;
    return 1;
}

// Has to run after each change of the rows or the selection. The default button is also off while
// some row already begins with the default values, so that row is not added twice.
void UpdateButtons(HWND dialog, TableDlgState* state) {
    HWND list = List(dialog);
    int selected = Selected(list);
    int count = ItemCount(list);
    int room = EntriesNeeded(dialog) < MaxItems(state->table);
    EnableWindow(GetDlgItem(dialog, IDC_CFG_TABLE_ADD), room);
    EnableWindow(GetDlgItem(dialog, IDC_CFG_TABLE_EDIT), selected >= 0);
    EnableWindow(GetDlgItem(dialog, IDC_CFG_TABLE_REMOVE), selected >= 0);
    EnableWindow(GetDlgItem(dialog, IDC_CFG_TABLE_UP), selected > 0);
    EnableWindow(GetDlgItem(dialog, IDC_CFG_TABLE_DOWN), selected >= 0 && selected < count - 1);
    EnableWindow(GetDlgItem(dialog, IDC_CFG_TABLE_DEFAULT),
                 room && !SendMessageA(dialog, TABLEDLG_DEFAULTROW, 0, 0));
}

// Follows the same rules as UpdateButtons, with Copy added, which has no button there; a change to
// one belongs in the other too. EnableMenuItem ignores commands that the menu does not have, such
// as Up and Down of a sorted table.
void GrayMenu(HWND dialog, TableDlgState* state, HMENU menu) {
    HWND list = List(dialog);
    int selected = Selected(list);
    int count = ItemCount(list);
    int room = EntriesNeeded(dialog) < MaxItems(state->table);
    struct {
        int id;
        int on;
    } rules[] = {
        {IDC_CFG_TABLE_ADD, room},
        {IDC_CFG_TABLE_EDIT, selected >= 0},
        {IDC_CFG_TABLE_COPY, room && selected >= 0},
        {IDC_CFG_TABLE_REMOVE, selected >= 0},
        {IDC_CFG_TABLE_UP, selected > 0},
        {IDC_CFG_TABLE_DOWN, selected >= 0 && selected < count - 1},
        {IDC_CFG_TABLE_DEFAULT, room && !SendMessageA(dialog, TABLEDLG_DEFAULTROW, 0, 0)},
    };
    for (auto& r : rules)
        EnableMenuItem(menu, (UINT)r.id, MF_BYCOMMAND | (r.on ? MF_ENABLED : MF_GRAYED));
}

// The entry dialog on a row of the list (or a new one); 1 when the row was updated.
int EditRow(HWND dialog, TableDlgState* state, CfgTableRow* row, UINT titleId, const char* fallback,
            int freeEntries) {
    // Gives titles such as "Ports - New Entry" for a table labelled "Ports".
    std::string title = std::string(Label(state->table)) + " - " + DlgLoadText(titleId, fallback);
    TableEntryParam param = {List(dialog), state->table, row, state->firstSection, freeEntries, 0};
    return CfgEditTableRow(dialog, &param, title.c_str());
}

// Common end of adding, editing and removing. keep is a row pointer rather than an index because
// sorting can move the row; it is looked up again afterwards and selected. Removal passes NULL,
// having chosen the selection itself.
void AfterChange(HWND dialog, TableDlgState* state, CfgTableRow* keep) {
    HWND list = List(dialog);
    SendMessageA(dialog, TABLEDLG_REFRESH, 0, 0);
    if (HasAutoSort(state->table)) SortTableRows(list, state->table, 0);
    SendMessageA(dialog, TABLEDLG_REFRESH, 0, 0);
    SendMessageA(dialog, TABLEDLG_AUTOSIZE, 0, 0);
    state->dirty = 1;
    if (keep) {
        for (int i = 0; i < ItemCount(list); i++)
            if (RowAt(list, i) == keep) Select(list, i);
    }
    UpdateButtons(dialog, state);
}

// Takes over the row: it ends up in the list, or is freed when there is no room or the user
// cancels. Callers must not use it after the call. A null row from a failed allocation is ignored.
void AddRow(HWND dialog, TableDlgState* state, CfgTableRow* row, UINT titleId,
            const char* fallback) {
    uint32_t needed = EntriesNeeded(dialog);
    uint32_t max = MaxItems(state->table);
    if (!row) return;
    // The limit is tested first because the subtraction is unsigned: with needed above max it
    // would wrap to a huge number of free entries.
    if (needed >= max ||
        !EditRow(dialog, state, row, titleId, fallback, FreeEntries(max - needed))) {
        CfgFreeRows(row);
        return;
    }
    HWND list = List(dialog);
    // Added at the end; with automatic sorting AfterChange then moves it to its place.
    InsertRow(list, ItemCount(list), row);
    AfterChange(dialog, state, row);
}

void Command(HWND dialog, TableDlgState* state, int id) {
    HWND list = List(dialog);
    int selected = Selected(list);
    switch (id) {
    case IDC_CFG_TABLE_ADD:
        AddRow(dialog, state, CfgNewRow(), IDS_CFG_NEW_ENTRY, "New Entry");
        break;
    case IDC_CFG_TABLE_DEFAULT: {
        if (EntriesNeeded(dialog) >= MaxItems(state->table)) break;
        CfgTableRow* row = CfgNewRow();
        const char* add = state->table->attr[CFG_TABLE_DEFAULT_ADD].text;
        for (int i = 1; row && DlgEntry(add, i) && i <= CFG_MAX_COLUMNS; i++)
            row->cells[i - 1] = _strdup(DlgEntry(add, i));
        AddRow(dialog, state, row, IDS_CFG_NEW_ENTRY, "New Entry");
        break;
    }
    case IDC_CFG_TABLE_COPY: {
        if (selected < 0 || EntriesNeeded(dialog) >= MaxItems(state->table)) break;
        CfgTableRow* row = CfgCopyRow(RowAt(list, selected));
        const char* index = state->table->attr[CFG_TABLE_AUTO_INDEX].text;
        // When the automatic index is on, the copy starts with an empty first cell instead of
        // repeating the source row's value. Base 0 lets the setting be decimal, octal or
        // hexadecimal.
        if (row && DlgEntry(index, 0) && strtol(DlgEntry(index, 0), NULL, 0) != 0) {
            free(row->cells[0]);
            row->cells[0] = NULL;
        }
        AddRow(dialog, state, row, IDS_CFG_COPY_ENTRY, "Copy Entry");
        break;
    }
    case IDC_CFG_TABLE_EDIT: {
        // The entry dialog gets the list's own row, not another copy, so an accepted edit is in
        // the list already and only its texts need a refresh.
        CfgTableRow* row = selected >= 0 ? RowAt(list, selected) : NULL;
        if (!row) break;
        uint32_t needed = EntriesNeeded(dialog);
        uint32_t own = (uint32_t)CfgTableCountEntries(state->table, row->cells);
        // The row's own entries are counted in needed but may be used again. With a limit of 10, 8
        // needed and 3 of them in this row, 10 + 3 - 8 leaves 5 for the edited row.
        uint32_t room = MaxItems(state->table) + own - needed;
        // The sum has lowered the unlimited value by the entries of the other rows; this sets it
        // back.
        if (MaxItems(state->table) == 0xFFFFFFFFu) room = 0xFFFFFFFFu;
        if (EditRow(dialog, state, row, IDS_CFG_EDIT_ENTRY, "Edit Entry", FreeEntries(room)))
            AfterChange(dialog, state, row);
        break;
    }
    case IDC_CFG_TABLE_REMOVE:
        if (selected < 0) break;
        // The list answers with LVN_DELETEITEM, which frees the row, so no pointer to it may be
        // used from here on.
        SendMessageA(list, LVM_DELETEITEM, (WPARAM)selected, 0);
        // Selects the row that moved up into the gap, or the new last one: removing index 2 of
        // three rows leaves two and selects index 1.
        if (ItemCount(list) > 0) Select(list, selected < ItemCount(list) ? selected : selected - 1);
        AfterChange(dialog, state, NULL);
        break;
    case IDC_CFG_TABLE_UP:
    case IDC_CFG_TABLE_DOWN: {
        // Up and Down exchange the row pointers of two neighbouring items. The items themselves
        // stay, so their texts must be refreshed and the selection must follow the moved row.
        int other = id == IDC_CFG_TABLE_UP ? selected - 1 : selected + 1;
        if (selected < 0 || other < 0 || other >= ItemCount(list)) break;
        CfgTableRow* a = RowAt(list, selected);
        CfgTableRow* b = RowAt(list, other);
        SetRowAt(list, selected, b);
        SetRowAt(list, other, a);
        SendMessageA(dialog, TABLEDLG_REFRESH, 0, 0);
        Select(list, other);
        state->dirty = 1;
        UpdateButtons(dialog, state);
        break;
    }
    case IDOK: {
        CfgTableRow* head = NULL;
        CfgTableRow** tail = &head;
        for (int i = 0; i < ItemCount(list); i++) {
            CfgTableRow* row = RowAt(list, i);
            // The row now passes to the tree. Without this, emptying the list in WM_DESTROY would
            // free it through LVN_DELETEITEM while the tree still uses it.
            SetRowAt(list, i, NULL);
            if (!row) continue;
            // Ends the chain here for now; the next row, if there is one, is linked in through
            // tail.
            row->next = NULL;
            *tail = row;
            tail = &row->next;
        }
        // The old rows can go because the list worked on copies. Pointers into the table's
        // previous rows are invalid after this.
        CfgFreeRows(state->table->attr[CFG_TABLE_ROWS].rows);
        state->table->attr[CFG_TABLE_ROWS].rows = head;
        // Sets the mark but does not clear it, so an earlier change of the table stays recorded
        // when this dialog changed nothing.
        if (state->dirty) state->table->changed = 1;
        EndDialog(dialog, 1);
        break;
    }
    case IDCANCEL:
        EndDialog(dialog, 0);
        break;
    }
}

void ShowContextMenu(HWND dialog, TableDlgState* state, HWND target, LPARAM lParam) {
    HWND list = List(dialog);
    // The casts to short keep the sign: screen coordinates are negative on a monitor to the left
    // of or above the main one.
    POINT p = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    if (target == list) {
        HWND header = (HWND)SendMessageA(list, LVM_GETHEADER, 0, 0);
        RECT h;
        // A click on the column header asks for help on that column instead of opening the menu.
        // An lParam of -1 means the keyboard, which has no position to test.
        if (lParam != -1 && header && GetWindowRect(header, &h) && PtInRect(&h, p)) {
            HDHITTESTINFO hit = {};
            hit.pt = p;
            ScreenToClient(header, &hit.pt);
            int column = (int)SendMessageA(header, HDM_HITTEST, 0, (LPARAM)&hit);
            if (column >= 0 && column < state->shown) {
                // Pairs of control and help number, closed by a zero pair. The list's id is paired
                // with the number of the clicked column.
                DWORD pairs[] = {(DWORD)IDC_CFG_TABLE_LIST,
                                 (DWORD)state->columns[column].item->helpId, 0, 0};
                CfgHelp(list, HELP_CONTEXTMENU, (ULONG_PTR)pairs);
            }
            return;
        }
        // Opened from the keyboard, the menu appears in the middle of the selected row, or at the
        // list's corner when no row is selected.
        if (lParam == -1) {
            RECT r;
            int selected = Selected(list);
            if (selected >= 0) {
                // LVM_GETITEMRECT reads left on entry to learn which rectangle is wanted and then
                // overwrites it.
                r.left = LVIR_BOUNDS;
                SendMessageA(list, LVM_GETITEMRECT, (WPARAM)selected, (LPARAM)&r);
                p.x = (r.left + r.right) / 2;
                p.y = (r.top + r.bottom) / 2;
            } else {
                p.x = p.y = 0;
            }
            ClientToScreen(list, &p);
        }
        GrayMenu(dialog, state, state->popup);
        TrackPopupMenu(state->popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, p.x, p.y, 0, dialog, NULL);
        return;
    }
    // Indexes 10 and 11 follow the five fixed pairs. As zeros they already close the table there.
    g_tableHelp[10] = g_tableHelp[11] = 0;
    CfgHelp(target, HELP_CONTEXTMENU, (ULONG_PTR)g_tableHelp);
}

void InitDialog(HWND dialog, TableDlgState* state) {
    CfgItem* table = state->table;
    HWND list = List(dialog);
    xUtilCopyText(state->on, sizeof state->on, DlgLoadText(IDS_CFG_ON, "On").c_str());
    xUtilCopyText(state->off, sizeof state->off, DlgLoadText(IDS_CFG_OFF, "Off").c_str());
    HMENU menu = LoadMenuA(DlgModule(), MAKEINTRESOURCEA(IDM_CFG_TABLE));
    state->menu = menu;
    state->popup = menu ? GetSubMenu(menu, 0) : NULL;
    SetWindowTextA(dialog, Label(table));
    EnableWindow(GetDlgItem(dialog, IDC_CFG_TABLE_EDIT), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_CFG_TABLE_REMOVE), FALSE);
    // A sorted table decides its own order, so moving rows up and down is taken out of the menu;
    // otherwise the two buttons get their icons.
    if (HasAutoSort(table)) {
        if (state->popup) {
            DeleteMenu(state->popup, IDC_CFG_TABLE_UP, MF_BYCOMMAND);
            DeleteMenu(state->popup, IDC_CFG_TABLE_DOWN, MF_BYCOMMAND);
            DeleteMenu(state->popup, 3, MF_BYPOSITION); // the separator before them
        }
    } else {
        int ids[2] = {IDI_CFG_MOVE_UP, IDI_CFG_MOVE_DOWN};
        int buttons[2] = {IDC_CFG_TABLE_UP, IDC_CFG_TABLE_DOWN};
        for (int i = 0; i < 2; i++) {
            // Loaded without LR_SHARED, so the dialog owns the icons and destroys them in
            // WM_DESTROY.
            state->icons[i] =
                (HICON)LoadImageA(DlgModule(), MAKEINTRESOURCEA(ids[i]), IMAGE_ICON, 16, 16, 0);
            SendDlgItemMessageA(dialog, buttons[i], BM_SETIMAGE, IMAGE_ICON,
                                (LPARAM)state->icons[i]);
        }
    }
    const char* add = table->attr[CFG_TABLE_DEFAULT_ADD].text;
    // The first entry of the attribute is the caption. Without it there is no command for a
    // default row and its button is destroyed, so later code must expect GetDlgItem to return NULL
    // for it.
    if (DlgEntry(add, 0)) {
        if (state->popup) {
            AppendMenuA(state->popup, MF_SEPARATOR, 0, NULL);
            AppendMenuA(state->popup, MF_STRING, IDC_CFG_TABLE_DEFAULT, DlgEntry(add, 0));
        }
        SetDlgItemTextA(dialog, IDC_CFG_TABLE_DEFAULT, DlgEntry(add, 0));
    } else {
        DestroyWindow(GetDlgItem(dialog, IDC_CFG_TABLE_DEFAULT));
    }

    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // cell counts the skipped columns as well, since continue still runs the loop's increment. It
    // has to stay in step with the row's cells, while shown counts only the columns put into the
    // list.
    int cell = 0;
    for (CfgItem* column = table->firstColumn; column && cell < CFG_MAX_COLUMNS;
         column = column->next, cell++) {
        if (column->name && strcmp(column->name, "0") == 0) continue;
        if (column->kind == ITEM_READONLY_TEXT && CfgItemAttrNumber(column, "hidden")) continue;
        // A description with two or more entries supplies its second one as the header, a shorter
        // one its first; the column's name is the last resort.
        const char* header =
            xUtilMultiStrCount(column->description ? column->description : "\0") < 2
                ? DlgEntry(column->description, 0)
                : DlgEntry(column->description, 1);
        if (!header || !*header) header = column->name ? column->name : "";
        LVCOLUMNA lvc = {};
        lvc.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
        lvc.fmt = LVCFMT_LEFT;
        // A provisional width, replaced by TABLEDLG_AUTOSIZE once the texts are in.
        lvc.cx = 60;
        lvc.pszText = (char*)header;
        SendMessageA(list, LVM_INSERTCOLUMNA, (WPARAM)state->shown, (LPARAM)&lvc);
        state->columns[state->shown].item = column;
        state->columns[state->shown].cell = cell;
        state->shown++;
    }
    int index = 0;
    for (CfgTableRow* row = table->attr[CFG_TABLE_ROWS].rows; row; row = row->next)
        InsertRow(list, index++, CfgCopyRow(row));
    // A table kept in order shows its rows in that order from the start.
    if (HasAutoSort(table)) SortTableRows(list, table, 0);
    if (index) Select(list, 0);

    xUtilResizeDlgInit(dialog, XUTIL_RESIZE_GRIP);
    xUtilResizeDlgAddControl(dialog, IDOK, XUTIL_ANCHOR_RIGHT);
    xUtilResizeDlgAddControl(dialog, IDCANCEL, XUTIL_ANCHOR_RIGHT);
    xUtilResizeDlgAddControl(dialog, IDC_CFG_TABLE_LIST,
                             XUTIL_ANCHOR_STRETCH_RIGHT | XUTIL_ANCHOR_STRETCH_BOTTOM);
    int buttons[] = {IDC_CFG_TABLE_ADD,     IDC_CFG_TABLE_EDIT, IDC_CFG_TABLE_REMOVE,
                     IDC_CFG_TABLE_DEFAULT, IDC_CFG_TABLE_UP,   IDC_CFG_TABLE_DOWN};
    // The default button may have been destroyed above, hence the test for each control.
    for (int id : buttons)
        if (GetDlgItem(dialog, id))
            xUtilResizeDlgAddControl(dialog, id, XUTIL_ANCHOR_RIGHT | XUTIL_ANCHOR_BOTTOM);

    // The texts have to be in the list before the columns are measured.
    SendMessageA(dialog, TABLEDLG_REFRESH, 0, 0);
    int total = 0;
    SendMessageA(dialog, TABLEDLG_AUTOSIZE, (WPARAM)&total, 0);
    RECT client;
    GetClientRect(list, &client);
    if (total > client.right) {
        RECT window, work;
        GetWindowRect(dialog, &window);
        // Widens the window by what the columns lack: a total of 420 in a client width of 300 adds
        // 120. The result is cut to the work area when that is known.
        int width = window.right - window.left + total - client.right;
        if (xUtilGetWorkArea(dialog, &work) && width > work.right - work.left)
            width = work.right - work.left;
        SetWindowPos(dialog, NULL, 0, 0, width, window.bottom - window.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Centred after the resize, so that the final width counts.
    xUtilCenterWindow(dialog, GetWindow(dialog, GW_OWNER));
    UpdateButtons(dialog, state);
}

// cell and column name the same table column: one finds the value in a row, the other tells
// CfgCompareValues how to read it.
struct SortKey {
    int cell;
    CfgItem* column;
    int flags;
};
struct SortKeys {
    int count;
    SortKey keys[CFG_MAX_COLUMNS];
};

} // namespace

// The keys are tried in order and a later one only breaks ties of those before it. A missing row
// compares as equal to any other.
int CALLBACK CompareTableRows(LPARAM a, LPARAM b, LPARAM keys) {
    const CfgTableRow* x = (const CfgTableRow*)a;
    const CfgTableRow* y = (const CfgTableRow*)b;
    const SortKeys* k = (const SortKeys*)keys;
    if (!x || !y || !k) return 0;
    for (int i = 0; i < k->count; i++) {
        const SortKey& key = k->keys[i];
        int d = CfgCompareValues(key.column, x->cells[key.cell], y->cells[key.cell], key.flags);
        if (d) return d;
    }
    return 0;
}

// column counts the table's columns from 1, including those not shown; 0 or less means the keys of
// the automatic sorting. Returns 0 and leaves the order alone when no usable key is found.
int SortTableRows(HWND list, CfgItem* table, int column) {
    SortKeys keys = {};
    CfgItem* columns[CFG_MAX_COLUMNS] = {};
    int n = 0;
    for (CfgItem* c = table->firstColumn; c && n < CFG_MAX_COLUMNS; c = c->next)
        columns[n++] = c;
    if (column > 0) {
        if (column > n) return 0;
        keys.keys[0] = {column - 1, columns[column - 1], 0};
        keys.count = 1;
    } else {
        const char* list2 = table->attr[CFG_TABLE_AUTO_SORT].text;
        // Each entry is a column number followed by optional letters: "3d" stops strtol at the d
        // and gives cell 2 in descending order. Entries whose number is not a column of the table
        // are skipped.
        for (int i = 0; DlgEntry(list2, i) && keys.count < CFG_MAX_COLUMNS; i++) {
            const char* text = DlgEntry(list2, i);
            char* rest = NULL;
            long number = strtol(text, &rest, 10);
            if (number <= 0 || number > n) continue;
            int flags = 0;
            for (; rest && *rest; rest++) {
                if (*rest == 'd' || *rest == 'D') flags |= CFG_COMPARE_DESCENDING;
                if (*rest == 'm' || *rest == 'M') flags |= CFG_COMPARE_REVERSED_IP;
            }
            keys.keys[keys.count++] = {(int)number - 1, columns[number - 1], flags};
        }
    }
    if (!keys.count) return 0;
    // The list passes the items' lParam values, the row pointers, to the comparison. The keys can
    // live on the stack because the sort is finished when SendMessage returns.
    SendMessageA(list, LVM_SORTITEMS, (WPARAM)&keys, (LPARAM)CompareTableRows);
    return 1;
}

INT_PTR CALLBACK TableDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    TableDlgState* state = StateOf(dialog);
    switch (message) {
    case WM_INITDIALOG: {
        TableDlgParam* param = (TableDlgParam*)lParam;
        state = (TableDlgState*)calloc(1, sizeof(TableDlgState));
        if (!state) {
            // Ends with 0, the same as Cancel, so CfgEditTable restores the table.
            EndDialog(dialog, 0);
            return TRUE;
        }
        state->table = param->table;
        state->firstSection = param->firstSection;
        // Stored before InitDialog, because the private messages and list notifications it
        // triggers look the state up here.
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)state);
        InitDialog(dialog, state);
        return TRUE;
    }
    // Writes the texts of all rows anew from their cells. It must follow each change of cells or
    // row pointers, as the list does not see those by itself.
    case TABLEDLG_REFRESH: {
        if (!state) break;
        HWND list = List(dialog);
        for (int i = 0; i < ItemCount(list); i++) {
            CfgTableRow* row = RowAt(list, i);
            for (int c = 0; row && c < state->shown; c++) {
                const char* text =
                    CfgTableCellText(state->table, state->columns[c].item,
                                     row->cells[state->columns[c].cell], state->on, state->off);
                LVITEMA item = {};
                item.iSubItem = c;
                item.pszText = (char*)(text ? text : "");
                SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)i, (LPARAM)&item);
            }
        }
        return TRUE;
    }
    case TABLEDLG_AUTOSIZE: {
        if (!state) break;
        HWND list = List(dialog);
        int total = 0;
        for (int c = 0; c < state->shown; c++) {
            SendMessageA(list, LVM_SETCOLUMNWIDTH, (WPARAM)c, LVSCW_AUTOSIZE_USEHEADER);
            total += (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, (WPARAM)c, 0);
        }
        // wParam is the address of an int for the total width, or 0 when the sender does not need
        // it.
        if (wParam) *(int*)wParam = total;
        return TRUE;
    }
    case TABLEDLG_ENTRIES: {
        if (!state) break;
        HWND list = List(dialog);
        uint32_t needed = 0;
        for (int i = 0; i < ItemCount(list); i++) {
            CfgTableRow* row = RowAt(list, i);
            if (row) needed += (uint32_t)CfgTableCountEntries(state->table, row->cells);
        }
        // A dialog procedure's return value only says that the message was handled; the answer for
        // SendMessage travels in DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, (LONG_PTR)needed);
        return TRUE;
    }
    case TABLEDLG_DEFAULTROW: {
        if (!state) break;
        HWND list = List(dialog);
        CfgTableRow* found = NULL;
        // Answers with the last matching row, or NULL. The test of the attribute matters because
        // BeginsWithDefaults accepts any row when there are no values to compare.
        if (state->table->attr[CFG_TABLE_DEFAULT_ADD].text)
            for (int i = 0; i < ItemCount(list); i++)
                if (RowAt(list, i) && BeginsWithDefaults(state->table, RowAt(list, i)))
                    found = RowAt(list, i);
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, (LONG_PTR)found);
        return TRUE;
    }
    case WM_COMMAND:
        // Lets through menu commands and button clicks (0) and accelerators (1), and drops other
        // control notifications with higher codes.
        if (state && HIWORD(wParam) <= 1) Command(dialog, state, LOWORD(wParam));
        return TRUE;
    case WM_NOTIFY: {
        NMHDR* notify = (NMHDR*)lParam;
        if (!state || notify->idFrom != IDC_CFG_TABLE_LIST) break;
        // Every notification answers 0: LVN_DELETEALLITEMS must not stop LVN_DELETEITEM, which
        // frees the rows, whatever an earlier private message left in the result.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        switch (notify->code) {
        case LVN_ITEMCHANGED:
            UpdateButtons(dialog, state);
            break;
        case LVN_DELETEITEM:
            // The one place where rows leaving the list are freed, for Remove as well as for
            // closing. After OK the items hold NULL and the tree keeps its rows.
            CfgFreeRows((CfgTableRow*)((NMLISTVIEW*)lParam)->lParam);
            EnableWindow(GetDlgItem(dialog, IDC_CFG_TABLE_ADD), TRUE);
            break;
        case NM_DBLCLK:
            // A double click beside the rows does nothing when no row is selected, since the edit
            // command checks that.
            Command(dialog, state, IDC_CFG_TABLE_EDIT);
            break;
        case LVN_KEYDOWN:
            if (((NMLVKEYDOWN*)lParam)->wVKey == VK_DELETE)
                Command(dialog, state, IDC_CFG_TABLE_REMOVE);
            break;
        case LVN_COLUMNCLICK: {
            int column = ((NMLISTVIEW*)lParam)->iSubItem;
            // Clicks on the header are ignored for a table that sorts itself, as another order
            // would break its own.
            if (HasAutoSort(state->table) || column < 0 || column >= state->shown) break;
            // SortTableRows counts from 1 and by table column, so a list column showing cell 2 is
            // sorted as column 3.
            SortTableRows(List(dialog), state->table, state->columns[column].cell + 1);
            SendMessageA(dialog, TABLEDLG_REFRESH, 0, 0);
            // The order of the rows is part of the table, so sorting counts as a change.
            state->dirty = 1;
            UpdateButtons(dialog, state);
            break;
        }
        }
        return TRUE;
    }
    case WM_INITMENUPOPUP:
        if (state) GrayMenu(dialog, state, (HMENU)wParam);
        return TRUE;
    case WM_CONTEXTMENU:
        if (state) ShowContextMenu(dialog, state, (HWND)wParam, lParam);
        return TRUE;
    case WM_HELP: {
        HELPINFO* info = (HELPINFO*)lParam;
        g_tableHelp[10] = g_tableHelp[11] = 0;
        if (info) CfgHelp((HWND)info->hItemHandle, HELP_WM_HELP, (ULONG_PTR)g_tableHelp);
        return TRUE;
    }
    case WM_DESTROY:
        if (state) {
            // The rows still in the list are freed by LVN_DELETEITEM as the list goes.
            SendMessageA(List(dialog), LVM_DELETEALLITEMS, 0, 0);
            if (state->menu) DestroyMenu(state->menu);
            for (HICON icon : state->icons)
                if (icon) DestroyIcon(icon);
            // Freed only after the list has been emptied, because WM_NOTIFY without a state skips
            // LVN_DELETEITEM and the rows would leak.
            free(state);
            SetWindowLongPtrA(dialog, DWLP_USER, 0);
        }
        break;
    }
    return FALSE;
}

// Returns 1 when the edit was accepted and 0 otherwise. Past the early exits, even a cancelled
// edit replaces the row objects of the whole group by copies, so callers must not keep row
// pointers across the call.
int CfgEditTable(HWND dialog, CfgItem* table, CfgSection* firstSection) {
    if (!table || table->kind != ITEM_TABLE) return 0;
    // The rows as they were before any merge: Cancel gives them back to the first device, and
    // the other devices are only written on OK, so every device keeps its own table.
    std::vector<CfgItem*> group;
    CfgTableGroup(table, group);
    std::vector<CfgTableRow*> before(group.size());
    std::vector<uint32_t> changed(group.size());
    for (size_t i = 0; i < group.size(); i++) {
        int ok;
        // Taken before MergeTwinTables can touch the rows. ok is needed because an empty table
        // also gives NULL.
        before[i] = CfgCopyRows(group[i]->attr[CFG_TABLE_ROWS].rows, &ok);
        changed[i] = group[i]->changed;
        if (!ok) {
            // Stops before i: the failed copy has already freed its own part.
            for (size_t k = 0; k < i; k++)
                CfgFreeRows(before[k]);
            return 0;
        }
    }
    // Stays 0 when the merge does not go ahead, which leads to the restoring loop at the end.
    int result = 0;
    if (MergeTwinTables(dialog, table)) {
        if (table->attr[CFG_TABLE_MENU].text) {
            result = StaticTableMenu(dialog, FindItemControl(dialog, table), table, firstSection);
        } else {
            // Undone by CfgTableSplitEntries after the dialog, whichever way it ends, and before
            // the rows are copied to the other tables.
            CfgTableJoinEntries(table);
            TableDlgParam param = {table, firstSection};
            result = (int)DialogBoxParamA(
                DlgModule(),
                MAKEINTRESOURCEA(HasAutoSort(table) ? IDD_CFG_TABLE_SORTED : IDD_CFG_TABLE_MANUAL),
                dialog, TableDlgProc, (LPARAM)&param);
            CfgTableSplitEntries(table);
        }
    }
    // Anything but 1 counts as Cancel, including the -1 that DialogBoxParamA returns when the
    // dialog could not be created.
    if (result == 1) {
        for (CfgTableRow* rows : before)
            CfgFreeRows(rows);
        CopyTableToTwins(table);
        return 1;
    }
    for (size_t i = 0; i < group.size(); i++) {
        CfgFreeRows(group[i]->attr[CFG_TABLE_ROWS].rows);
        // The saved rows pass to the tree here and so are not freed. The changed word goes back
        // with them, which leaves no trace of the merge.
        group[i]->attr[CFG_TABLE_ROWS].rows = before[i];
        group[i]->changed = changed[i];
    }
    return 0;
}
