// The filter wizard's delete page: the rules of the table, of which the user deletes some;
// leaving the page saves the rest.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

INT_PTR CALLBACK FilterWizDeletePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND list = GetDlgItem(dialog, IDC_FILTER_LIST);
    switch (message) {
    case WM_INITDIALOG:
        FilterWizPageInit(dialog, lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        SetWindowLongPtrA(list, GWL_EXSTYLE,
                          GetWindowLongPtrA(list, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
        SetWindowPos(list, NULL, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        InitRuleList(list);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_FILTER_DELETE) {
            FilterRule* rule = GetSelectedRule(list);
            if (rule) {
                DeleteRuleItem(list, rule);
                FreeFilterRule(rule);
                SetWindowLongPtrA(dialog, DWLP_USER, GetWindowLongPtrA(dialog, DWLP_USER) + 1);
            }
        }
        break;
    case PSM_QUERYSIBLINGS:
        return FilterDlgResult(
            dialog, wParam == FILTER_QUERY_DELETED ? GetWindowLongPtrA(dialog, DWLP_USER) : 0);
    case WM_NOTIFY:
        switch (((NMHDR*)lParam)->code) {
        case PSN_SETACTIVE: {
            int active = FilterWizPageActive(dialog, FILTER_WIZ_DELETE);
            if (active == 0) {
                FreeRuleList(list);
                LoadRuleTable(list, (PluginContext*)FilterWizQuery(dialog, FILTER_QUERY_CONTEXT));
            }
            return FilterDlgResult(dialog, active);
        }
        case PSN_KILLACTIVE:
            // A filter that cannot be written whole stays in the table as it was, and the
            // page stays for the user to choose again.
            if (SaveRuleTable(list, (PluginContext*)FilterWizQuery(dialog, FILTER_QUERY_CONTEXT)) !=
                0)
                return FilterDlgResult(dialog, TRUE);
            FreeRuleList(list);
            return FilterDlgResult(dialog, FALSE);
        }
        break;
    case WM_DESTROY:
        FreeRuleList(list);
        FilterWizPageDestroy(dialog);
        break;
    }
    return FALSE;
}
