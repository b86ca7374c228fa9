// The "Filtering" page of the configuration sheet: the rule list with Add, Edit and Delete,
// the save of the whole filter when the sheet is applied, and the answer to the rule sheet's
// question whether a name is taken.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

#include <string.h>

// Edit and Delete act on the selected rule, so they are enabled only while there is one.
static void EnableRuleButtons(HWND dialog, HWND list) {
    BOOL selected = GetSelectedRule(list) != NULL;
    EnableWindow(GetDlgItem(dialog, IDC_FILTER_EDIT), selected);
    EnableWindow(GetDlgItem(dialog, IDC_FILTER_DELETE), selected);
}

static void AddRule(HWND dialog, HWND list, PluginContext* ctx) {
    FilterRule* rule = NewFilterRule();
    if (!rule) return;
    // Until InsertRuleItem succeeds the new rule belongs to this function, so both a cancelled
    // sheet and a failed insert free it.
    if (!EditFilterRule(dialog, ctx, rule)) {
        FreeFilterRule(rule);
        return;
    }
    NormalizeFilterRule(rule);
    if (InsertRuleItem(list, rule) < 0) {
        FreeFilterRule(rule);
        return;
    }
    // Marks the page as changed, which enables the sheet's Apply button. Cancelled edits return
    // before this point.
    PropSheet_Changed(GetParent(dialog), dialog);
}

// The rule is changed in place and keeps its address, by which UpdateRuleItem finds its item.
// Without a selection, as after a double click on empty space, nothing happens.
static void EditRule(HWND dialog, HWND list, PluginContext* ctx) {
    FilterRule* rule = GetSelectedRule(list);
    if (!rule || !EditFilterRule(dialog, ctx, rule)) return;
    NormalizeFilterRule(rule);
    UpdateRuleItem(list, rule);
    PropSheet_Changed(GetParent(dialog), dialog);
}

static void DeleteRule(HWND dialog, HWND list) {
    FilterRule* rule = GetSelectedRule(list);
    if (!rule) return;
    // The item goes before the rule is freed, so that the list does not hold a dead pointer.
    DeleteRuleItem(list, rule);
    FreeFilterRule(rule);
    // The list's own delete notification arrives while the item is still being removed, so the
    // buttons are set once more from the final state.
    EnableRuleButtons(dialog, list);
    PropSheet_Changed(GetParent(dialog), dialog);
}

static int NameTakenByOther(HWND list, const char* name, const FilterRule* asking) {
    int count = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        const FilterRule* rule = GetRuleAt(list, i);
        // The asking rule is skipped by address, so it may keep its own name. The comparison is
        // exact: "Web" does not take "web".
        if (rule && rule != asking && strcmp(rule->name, name) == 0) return 1;
    }
    return 0;
}

INT_PTR CALLBACK FilterPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND list = GetDlgItem(dialog, IDC_FILTER_LIST);
    PluginContext* ctx = (PluginContext*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        // The page record carries the context in its lParam. It is stored in the dialog because
        // later messages do not bring the record.
        ctx = (PluginContext*)((PROPSHEETPAGEA*)lParam)->lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)ctx);
        SetWindowLongPtrA(list, GWL_EXSTYLE,
                          GetWindowLongPtrA(list, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
        // A changed window style shows only after the frame is recalculated; the other flags keep
        // position, size and order.
        SetWindowPos(list, NULL, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        EnableWindow(GetDlgItem(dialog, IDC_FILTER_EDIT), FALSE);
        EnableWindow(GetDlgItem(dialog, IDC_FILTER_DELETE), FALSE);
        // The columns must exist before the load, which writes action texts into the second one.
        InitRuleList(list);
        LoadRuleTable(list, ctx);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_FILTER_ADD:
            AddRule(dialog, list, ctx);
            return TRUE;
        case IDC_FILTER_EDIT:
            EditRule(dialog, list, ctx);
            return TRUE;
        case IDC_FILTER_DELETE:
            DeleteRule(dialog, list);
            return TRUE;
        }
        break;
    case WM_FILTER_NAME_TAKEN:
        if (NameTakenByOther(list, (const char*)wParam, (const FilterRule*)lParam))
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
        return TRUE;
    case WM_NOTIFY: {
        NMHDR* header = (NMHDR*)lParam;
        if (header->idFrom == IDC_FILTER_LIST) {
            // Selecting and deselecting both arrive as item changes, so the buttons follow the
            // selection.
            if (header->code == LVN_ITEMCHANGED || header->code == LVN_DELETEITEM)
                EnableRuleButtons(dialog, list);
            else if (header->code == NM_DBLCLK)
                EditRule(dialog, list, ctx);
            break;
        }
        if (header->code == PSN_APPLY) {
            // A filter that cannot be written whole leaves the tables as they were; the page
            // stays so that the user can simplify the rules, as the message asks.
            bool saved = SaveRuleTable(list, ctx) == 0;
            // The invalid result keeps the sheet open on this page. The sheet sees either value
            // only because TRUE is returned.
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT,
                              saved ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
            return TRUE;
        }
        break;
    }
    case WM_DESTROY:
        // A parent gets WM_DESTROY before its children are destroyed, so the list can still be
        // read here to free its rules.
        FreeRuleList(list);
        break;
    }
    return FALSE;
}
