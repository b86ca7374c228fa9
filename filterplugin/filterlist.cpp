// The rule list of the filter pages, and the load of the whole filter from "RuleTable" into it
// and its save back into "RuleTable" and "ObjectTable".
#include "filterplugin/plugin.h"
#include "res/filterres.h"

#include "xutil/xutil.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// List items

INT_PTR FilterDlgResult(HWND dialog, LONG_PTR result) {
    // The stored result counts only when the dialog procedure returns TRUE, so both are done here
    // and a handler can return this call directly.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result);
    return TRUE;
}

void FilterErrorMessage(HWND window, unsigned textId) {
    char text[512];
    FilterPluginLoadString(textId, text, sizeof text);
    MessageBoxA(window, text, NULL, MB_ICONERROR | MB_OK);
}

// Gives 0 for a code without a text; FilterActionText then leaves its output as an empty string.
static unsigned ActionTextId(uint32_t action) {
    switch (action) {
    case FILTER_ACTION_TRANSFER:
        return IDS_ACTION_TRANSFER;
    case FILTER_ACTION_DROP:
        return IDS_ACTION_DROP;
    case FILTER_ACTION_DROP_NOT_CONNECTED:
        return IDS_ACTION_DROP_NOT_CONNECTED;
    case FILTER_ACTION_DROP_DEFAULT_ROUTE:
        return IDS_ACTION_DROP_DEFAULT_ROUTE;
    default:
        return 0;
    }
}

void FilterActionText(uint32_t action, char* out, int size) {
    if (size < 1) return;
    out[0] = 0;
    unsigned id = ActionTextId(action);
    if (id) FilterPluginLoadString(id, out, size);
}

static void AddColumn(HWND list, int index, unsigned textId, int dialogUnits) {
    char text[64];
    FilterPluginLoadString(textId, text, sizeof text);
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = text;
    // A horizontal dialog unit is a quarter of the base width. Multiplying first keeps the
    // fraction: with a base width of 8, 55 units become 8 * 55 / 4 = 110 pixels.
    column.cx = LOWORD(GetDialogBaseUnits()) * dialogUnits / 4;
    column.iSubItem = index;
    SendMessageA(list, LVM_INSERTCOLUMNA, (WPARAM)index, (LPARAM)&column);
}

void InitRuleList(HWND list) {
    AddColumn(list, 0, IDS_COLUMN_NAME, 55);
    AddColumn(list, 1, IDS_COLUMN_ACTION, 84);
    // The bitmap is cut into images 16 pixels wide, and its RGB(0, 128, 128) pixels become
    // transparent. UpdateRuleItem picks image 0 or 1 from it. If the load fails, the list works
    // without images.
    HIMAGELIST images = ImageList_LoadImageA(g_filterModule, MAKEINTRESOURCEA(IDB_FILTER_IMAGES),
                                             16, 0, RGB(0, 128, 128), IMAGE_BITMAP, 0);
    if (images) SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)images);
}

// Finds an item by the rule pointer in its lParam, not by name or a remembered index, since
// indexes shift when items are deleted. Returns -1 when the rule is not listed.
static int FindRuleItem(HWND list, const FilterRule* rule) {
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = (LPARAM)rule;
    return (int)SendMessageA(list, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find);
}

// Appends the rule at the end and lets UpdateRuleItem fill in the image and the action column.
// From a result of 0 or more the list owns the rule; on a negative one the caller still does and
// must free it.
int InsertRuleItem(HWND list, FilterRule* rule) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM | LVIF_TEXT;
    item.iItem = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    item.pszText = rule->name;
    item.lParam = (LPARAM)rule;
    int index = (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
    if (index >= 0) UpdateRuleItem(list, rule);
    return index;
}

void UpdateRuleItem(HWND list, FilterRule* rule) {
    int index = FindRuleItem(list, rule);
    if (index < 0) return;
    LVITEMA item = {};
    item.mask = LVIF_IMAGE | LVIF_TEXT;
    item.iItem = index;
    // Only the transfer action gets image 0. Any other code, even one without a text, gets image
    // 1.
    item.iImage = rule->action == FILTER_ACTION_TRANSFER ? 0 : 1;
    item.pszText = rule->name;
    SendMessageA(list, LVM_SETITEMA, 0, (LPARAM)&item);
    char action[64];
    FilterActionText(rule->action, action, sizeof action);
    // The same record now addresses the action column of the same item. The mask drops to text
    // alone, so the image set above is not touched.
    item.mask = LVIF_TEXT;
    item.iSubItem = 1;
    item.pszText = action;
    SendMessageA(list, LVM_SETITEMA, 0, (LPARAM)&item);
    // The action column takes the width that the name column leaves: 300 client pixels less 110
    // give 190. It is measured again on each update because a scroll bar that appears narrows the
    // client area.
    RECT client;
    GetClientRect(list, &client);
    int first = (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0);
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(client.right - first, 0));
}

void DeleteRuleItem(HWND list, FilterRule* rule) {
    int index = FindRuleItem(list, rule);
    if (index >= 0) SendMessageA(list, LVM_DELETEITEM, (WPARAM)index, 0);
}

// Returns the pointer that the item holds, not a copy, so changes to it are changes to the listed
// rule. NULL for a negative index or one past the end.
FilterRule* GetRuleAt(HWND list, int index) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (index < 0 || !SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item)) return NULL;
    return (FilterRule*)item.lParam;
}

FilterRule* GetSelectedRule(HWND list) {
    int index = (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    return index >= 0 ? GetRuleAt(list, index) : NULL;
}

// The list view does not free what lParam points to, so the rules are freed first, while the items
// can still be read for their pointers. The items go right after, as they hold dead pointers by
// then.
void FreeRuleList(HWND list) {
    int count = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < count; i++)
        FreeFilterRule(GetRuleAt(list, i));
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Load and save

// The decimal number at the start of a cell; 0 without digits. Capped rather than wrapped, so
// a long number cannot turn into a small action code.
static uint32_t CellNumber(const char* cell) {
    uint64_t value = 0;
    for (; *cell >= '0' && *cell <= '9'; cell++) {
        // The value is at most 0xFFFFFFFF before this step, so ten times that plus 9 fits in 64
        // bits. The text "4294967297" is capped here, where 32-bit arithmetic would have wrapped
        // to 1.
        value = value * 10 + (uint64_t)(*cell - '0');
        if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return (uint32_t)value;
}

enum { CELL_NAME, CELL_PROTOCOL, CELL_SOURCE, CELL_DEST, CELL_ACTION, CELL_VPN, CELL_COUNT };

int LoadRuleTable(HWND list, PluginContext* ctx) {
    int loaded = 0;
    for (int row = 0;; row++) {
        char name[33], protocol[11], source[41], dest[41], action[11], vpn[11];
        char* cells[CELL_COUNT] = {name, protocol, source, dest, action, vpn};
        int sizes[CELL_COUNT] = {sizeof name, sizeof protocol, sizeof source,
                                 sizeof dest, sizeof action,   sizeof vpn};
        // A cell that the host leaves unwritten must read as empty, not as whatever the stack
        // held.
        for (char* cell : cells)
            cell[0] = 0;
        if (FilterHostGetTabRow(ctx, kRuleTable, row, RULE_TABLE_LAST_COLUMN, cells, sizes) == 0)
            break;
        FilterRule* rule = NewFilterRule();
        if (!rule) break;
        RuleParseError error;
        bool keep = true;
        // Each pass parses all three columns again, so a row with several mistakes brings up one
        // dialog after another until it parses or the user gives up.
        while (!ParseRuleColumns(ctx, protocol, source, dest, rule, &error)) {
            // The parser is not given the rule's name, so it is added here for the dialog.
            xUtilCopyText(error.ruleName, sizeof error.ruleName, name);
            bool correctable =
                error.kind == RULE_ERROR_OBJECT ||
                (error.kind == RULE_ERROR_COLUMN && error.column <= RULE_COLUMN_DEST);
            // Any result but 1 leaves the rule out, including the -1 of a dialog that could not be
            // created.
            if (!correctable ||
                DialogBoxParamA(g_filterModule, MAKEINTRESOURCEA(IDD_FILTER_BAD_RULE), list,
                                EditBadRuleText, (LPARAM)&error) != 1) {
                keep = false;
                break;
            }
            // A faulty object is corrected under its own name through ctx, while a faulty column
            // is corrected only in this row's buffers.
            if (error.kind == RULE_ERROR_OBJECT) {
                PutFilterObject(ctx, error.objectName, error.text);
            } else {
                // The parser counts columns from the protocol, which is the second cell: its
                // column 0 is cells[1].
                char* column = cells[CELL_PROTOCOL + error.column];
                // Cut to the column's width, as the table holds it.
                xUtilCopyText(column, (size_t)sizes[CELL_PROTOCOL + error.column], error.text);
            }
            // The failed parse may have filled part of the rule, so the next one starts from a
            // reset rule.
            ResetFilterRule(rule);
        }
        if (!keep) {
            FreeFilterRule(rule);
            continue;
        }
        xUtilCopyText(rule->name, sizeof rule->name, name);
        rule->action = CellNumber(action);
        // An empty action cell or one without leading digits reads as 0 and becomes a drop, so an
        // unclear rule does not let traffic through.
        if (rule->action == 0) rule->action = FILTER_ACTION_DROP;
        rule->vpn = CellNumber(vpn);
        NormalizeFilterRule(rule);
        if (InsertRuleItem(list, rule) < 0) {
            FreeFilterRule(rule);
            continue;
        }
        loaded++;
    }
    return loaded;
}

// The rows of a table as they are, to put back when the new filter cannot be written whole.
// Cells are read far wider than the columns, so that what the configuration holds comes back
// unchanged.
typedef std::vector<std::vector<std::string>> TableRows;

static TableRows ReadAllRows(PluginContext* ctx, const char* table, int lastColumn) {
    TableRows rows;
    enum { kCellRoom = 1024 };
    // lastColumn is the highest index, not a count, hence one more buffer. The buffers are not
    // resized afterwards, so the pointers taken from them stay valid for all rows.
    std::vector<std::vector<char>> room((size_t)lastColumn + 1, std::vector<char>(kCellRoom));
    std::vector<char*> cells;
    std::vector<int> sizes((size_t)lastColumn + 1, (int)kCellRoom);
    for (auto& cell : room)
        cells.push_back(cell.data());
    for (int row = 0;; row++) {
        for (char* cell : cells)
            cell[0] = 0;
        if (FilterHostGetTabRow(ctx, table, row, lastColumn, cells.data(), sizes.data()) == 0)
            break;
        // Builds a string from each cell pointer, so the row keeps its own copy and the buffers
        // can serve the next row.
        rows.emplace_back(cells.begin(), cells.end());
    }
    return rows;
}

static void EmptyTable(PluginContext* ctx, const char* table) {
    // Row 0 is deleted again and again, as the next row moves up into its place, until the host
    // reports that nothing was deleted.
    while (FilterHostDelTabRow(ctx, table, 0)) {
    }
}

static void WriteAllRows(PluginContext* ctx, const char* table, int lastColumn,
                         const TableRows& rows) {
    // Rows already written from the new filter must go first, or the old ones would be mixed with
    // them.
    EmptyTable(ctx, table);
    for (const auto& cells : rows) {
        std::vector<const char*> texts;
        for (const std::string& cell : cells)
            texts.push_back(cell.c_str());
        int row = FilterHostAddTabRow(ctx, table, -1);
        if (row >= 0) FilterHostSetTabRow(ctx, table, row, lastColumn, texts.data());
    }
}

int SaveRuleTable(HWND list, PluginContext* ctx) {
    // Rules are written only as a whole filter: a rule that cannot be written must not be lost
    // from the configuration because the old rows were deleted first.
    TableRows oldRules = ReadAllRows(ctx, kRuleTable, RULE_TABLE_LAST_COLUMN);
    TableRows oldObjects = ReadAllRows(ctx, kObjectTable, OBJECT_TABLE_LAST_COLUMN);
    EmptyTable(ctx, kRuleTable);
    EmptyTable(ctx, kObjectTable);
    int failed = 0;
    int count = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    // The rules are written in list order. The loop goes on after a failure so that the result
    // counts every failed rule.
    for (int i = 0; i < count; i++) {
        FilterRule* rule = GetRuleAt(list, i);
        if (rule && !WriteFilterRule(rule, ctx)) failed++;
    }
    if (failed) {
        // One failed rule is enough to put both tables back, so that rules and objects keep
        // matching each other.
        WriteAllRows(ctx, kRuleTable, RULE_TABLE_LAST_COLUMN, oldRules);
        WriteAllRows(ctx, kObjectTable, OBJECT_TABLE_LAST_COLUMN, oldObjects);
        FilterErrorMessage(list, IDS_RULES_NOT_WRITTEN);
    }
    return failed;
}
