// The filter configuration page and the filter wizard's intro page: the pages that the entries
// hand to the configuration program.
#include "filterplugin/plugin.h"
#include "res/resource.h"

INT_PTR CALLBACK FilterPageProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    HWND list = GetDlgItem(dialog, IDC_FILTER_LIST);
    PluginContext* ctx = (PluginContext*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        ctx = (PluginContext*)((PROPSHEETPAGEA*)lParam)->lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)ctx);
        SetWindowLongPtrA(list, GWL_EXSTYLE,
                          GetWindowLongPtrA(list, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
        SetWindowPos(list, NULL, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        InitRuleList(list);
        LoadRuleTable(list, ctx);
        return TRUE;
    }
    case WM_NOTIFY:
        if (((NMHDR*)lParam)->code == PSN_APPLY) {
            SaveRuleTable(list, ctx);
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        FreeRuleList(list);
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK FilterWizIntroProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, ((PROPSHEETPAGEA*)lParam)->lParam);
        CheckDlgButton(dialog, IDC_WIZ_ADD_RULES, BST_CHECKED);
        return TRUE;
    }
    return FALSE;
}
