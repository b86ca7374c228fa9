// A page of the overlay sheet: one row of one table, shown through the table's column items.
// The values are collected when the page is left and written into the row when the sheet
// applies, so Cancel changes nothing.
#include "brontav/dialogs/dlgint.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Help pairs of the row pages: the variable slot and the closing pair.
DWORD g_rowHelp[] = {0, 0, 0, 0};

struct RowPageState {
    TableEntryParam* param;
    char* collected[CFG_MAX_COLUMNS]; // entry i belongs to the i-th item found on the page
    CfgItem* items[CFG_MAX_COLUMNS];
    int count;
};

RowPageState* StateOf(HWND page) {
    return (RowPageState*)GetWindowLongPtrA(page, DWLP_USER);
}

INT_PTR Answer(HWND page, LONG_PTR result) {
    SetWindowLongPtrA(page, DWLP_MSGRESULT, result);
    return TRUE;
}

} // namespace

INT_PTR CALLBACK TableRowPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    RowPageState* state = StateOf(page);
    switch (message) {
    case WM_INITDIALOG: {
        TableEntryParam* param = (TableEntryParam*)((PROPSHEETPAGEA*)lParam)->lParam;
        state = (RowPageState*)calloc(1, sizeof(RowPageState));
        if (!state) return TRUE;
        state->param = param;
        SetWindowLongPtrA(page, DWLP_USER, (LONG_PTR)state);
        CfgItemInitRow(page, param->table, param->row ? param->row->cells : NULL, CFG_ITEM_BASE_ID,
                       0);
        state->count = CfgItemListControls(page, CFG_ITEM_BASE_ID, state->items, CFG_MAX_COLUMNS);
        // Each entry starts as the row's cell: a control the user left alone keeps it.
        for (int i = 0; i < state->count && param->row; i++) {
            int cell = DlgColumnIndex(param->table, state->items[i]);
            if (cell >= 0 && param->row->cells[cell])
                state->collected[i] = _strdup(param->row->cells[cell]);
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (state && DlgCarried(GetDlgItem(page, LOWORD(wParam))))
            CfgItemCommand(page, LOWORD(wParam), HIWORD(wParam), state->param->firstSection,
                           state->param->table, NULL);
        return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
        SliderValueText(page, GetDlgCtrlID((HWND)lParam), message);
        return TRUE;
    case WM_NOTIFY: {
        NMHDR* notify = (NMHDR*)lParam;
        if (!state) break;
        if (notify->code == PSN_KILLACTIVE)
            return Answer(page, CfgItemApplyRow(page, CFG_ITEM_BASE_ID, state->param->firstSection,
                                                state->collected)
                                    ? FALSE
                                    : TRUE);
        if (notify->code == PSN_APPLY) {
            CfgTableRow* row = state->param->row;
            for (int i = 0; row && i < state->count; i++) {
                int cell = DlgColumnIndex(state->param->table, state->items[i]);
                if (cell < 0) continue;
                char* copy = state->collected[i] ? _strdup(state->collected[i]) : NULL;
                if (state->collected[i] && !copy) continue;
                free(row->cells[cell]);
                row->cells[cell] = copy;
            }
            return Answer(page, PSNRET_NOERROR);
        }
        break;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
        return CfgItemHelp(page, message, wParam, lParam, g_rowHelp);
    case WM_DESTROY:
        if (state) {
            for (char* cell : state->collected)
                free(cell);
            free(state);
            SetWindowLongPtrA(page, DWLP_USER, 0);
        }
        CfgItemCleanupAll(page, CFG_ITEM_BASE_ID);
        break;
    }
    return FALSE;
}
