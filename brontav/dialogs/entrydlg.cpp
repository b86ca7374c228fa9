// The entry dialog: one table row in a dialog built from the table's column items. The values
// are checked by the item controls, the first column stays unique in the table dialog's list and
// the row may not need more device entries than are free; the row changes only when every check
// has passed.
#include "brontav/dialogs/dlgint.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Help pairs of the entry dialog: its variable slot and the closing pair.
DWORD g_entryHelp[] = {0, 0, 0, 0};

// Another row of the list has this first cell.
int FirstCellTaken(HWND list, const CfgTableRow* row, const char* text) {
    int count = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        // An item the list cannot deliver is passed over; the search goes on with the next index.
        if (!SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item)) continue;
        const CfgTableRow* other = (const CfgTableRow*)item.lParam;
        // The edited row is left out by its address, so it does not clash with its own name. A row
        // without a first cell matches nothing, and case counts: "Gate" and "gate" are two names.
        if (other && other != row && other->cells[0] && strcmp(other->cells[0], text) == 0)
            return 1;
    }
    return 0;
}

// Looks the row up by the pointer kept in the list item's lParam. The message answers with an
// index or -1, so 0 already means found.
int InList(HWND list, const CfgTableRow* row) {
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = (LPARAM)row;
    return SendMessageA(list, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find) >= 0;
}

void FreeCells(char** cells, int n) {
    for (int i = 0; i < n; i++) {
        free(cells[i]);
        cells[i] = NULL;
    }
}

// Works on copies until the last loop: each early return frees them and leaves both the row and
// the dialog as they were.
void OnOk(HWND dialog, TableEntryParam* param) {
    CfgItem* table = param->table;
    CfgTableRow* row = param->row;
    CfgItem* items[CFG_MAX_COLUMNS];
    int cell[CFG_MAX_COLUMNS];
    char* collected[CFG_MAX_COLUMNS] = {};
    int n = CfgItemListControls(dialog, CFG_ITEM_BASE_ID, items, CFG_MAX_COLUMNS);
    // Each entry starts as the row's cell, so that a control the user left alone keeps it.
    for (int i = 0; i < n; i++) {
        // collected[i] belongs to the i-th item found through the controls, while cell[i] is that
        // item's column in the row, negative when it has none. Later steps go through cell[i] and
        // must not take i for a column.
        cell[i] = DlgColumnIndex(table, items[i]);
        if (cell[i] >= 0 && row->cells[cell[i]]) collected[i] = _strdup(row->cells[cell[i]]);
    }
    if (!CfgItemApplyRow(dialog, CFG_ITEM_BASE_ID, param->firstSection, collected)) {
        FreeCells(collected, n);
        return;
    }
    for (int i = 0; i < n && param->list; i++) {
        if (cell[i] != 0 || !collected[i]) continue;
        // A row already listed under an unchanged name needs no search. A row that is not in the
        // list yet is checked even when its name is unchanged, since another row may hold that
        // name.
        int same = row->cells[0] && strcmp(row->cells[0], collected[i]) == 0;
        if ((!same || !InList(param->list, row)) &&
            FirstCellTaken(param->list, row, collected[i])) {
            CfgItemMessage(dialog, IDS_CFG_DUPLICATE,
                           "An entry with this name already exists in this table.", NULL, NULL,
                           IDS_ERROR, MB_OK, IDI_HAND);
            SetFocus(GetNextDlgTabItem(dialog, NULL, FALSE));
            FreeCells(collected, n);
            return;
        }
    }
    char* after[CFG_MAX_COLUMNS];
    // The array borrows pointers from the row and from the copies just to count the entries of the
    // future row. It owns nothing, so it is not freed.
    memcpy(after, row->cells, sizeof after);
    for (int i = 0; i < n; i++)
        if (cell[i] >= 0) after[cell[i]] = collected[i];
    if (CfgTableCountEntries(table, after) > param->freeEntries) {
        CfgItemMessage(dialog, IDS_CFG_TABLE_FULL,
                       "This table does not contain enough free entries to hold a value of this "
                       "length. Please enter a shorter value or delete some other entries from "
                       "this table.",
                       NULL, NULL, IDS_WARNING, MB_OK, IDI_EXCLAMATION);
        FreeCells(collected, n);
        return;
    }
    for (int i = 0; i < n; i++) {
        if (cell[i] < 0) {
            free(collected[i]);
            continue;
        }
        // The copy passes to the row here, after the old cell is released. Copies without a column
        // have no new owner and are freed above.
        free(row->cells[cell[i]]);
        row->cells[cell[i]] = collected[i];
    }
    EndDialog(dialog, 1);
}

} // namespace

INT_PTR CALLBACK EditTableItemDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    TableEntryParam* param = (TableEntryParam*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        param = (TableEntryParam*)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)param);
        CfgItemInitRow(dialog, param->table, param->row->cells, CFG_ITEM_BASE_ID, param->locked);
        xUtilCenterWindow(dialog, GetWindow(dialog, GW_OWNER));
        return TRUE;
    case WM_COMMAND:
        TraceMsg("Brontavel.CfgDlg.EditTableItemDlgProc(); WM_COMMAND\n");
        // Controls can send WM_COMMAND before WM_INITDIALOG has stored the parameter.
        if (!param) break;
        // The high word is 0 for a button click and 1 for an accelerator; other notifications from
        // these ids go to CfgItemCommand.
        if (LOWORD(wParam) == IDOK && HIWORD(wParam) <= 1) {
            OnOk(dialog, param);
        } else if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) <= 1) {
            EndDialog(dialog, 0);
        } else {
            CfgItemCommand(dialog, LOWORD(wParam), HIWORD(wParam), param->firstSection,
                           param->table, NULL);
        }
        return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
        SliderValueText(dialog, GetDlgCtrlID((HWND)lParam), message);
        return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return CfgItemHelp(dialog, message, wParam, lParam, g_entryHelp);
    case WM_DESTROY:
        CfgItemCleanupAll(dialog, CFG_ITEM_BASE_ID);
        break;
    }
    return FALSE;
}

// Runs the dialog modally and returns 1 after an accepted OK. Cancel (0) and a dialog that could
// not be created (-1) both give 0, so the caller sees a changed row just for 1.
int CfgEditTableRow(HWND owner, TableEntryParam* param, const char* title) {
    if (!param || !param->table || !param->row) return 0;
    DLGTEMPLATE* tpl =
        BuildDlgTemplate(DlgModule(), param->table->firstColumn, title, DLG_KIND_TABLE_ENTRY);
    if (!tpl) return 0;
    INT_PTR result =
        DialogBoxIndirectParamA(DlgModule(), tpl, owner, EditTableItemDlgProc, (LPARAM)param);
    // The template has to outlive the modal call, which builds the dialog from it.
    free(tpl);
    return result == 1;
}
