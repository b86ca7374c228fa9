// The filter wizard's name and action page for the rule being built.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

// Moves the name and action between the controls and the rule that the intro page holds, fetched
// by query at each notification. Showing the page loads the controls from the rule, and leaving it
// stores them back, so the values survive moves between pages. The window property marks the
// dialog from its creation until WM_DESTROY.
const char* const kFilterNamePageProp = "FilterWizNamePage";

INT_PTR CALLBACK FilterWizNamePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        FilterWizPageInit(dialog, lParam);
        InitRuleNameEdit(dialog);
        SetPropA(dialog, kFilterNamePageProp, (HANDLE)1);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) >= IDC_ACTION_DROP && LOWORD(wParam) <= IDC_DROP_NOT_CONNECTED)
            UpdateActionControls(dialog, LOWORD(wParam), HIWORD(wParam));
        break;
    case WM_NOTIFY: {
        FilterRule* rule = (FilterRule*)FilterWizQuery(dialog, FILTER_QUERY_RULE);
        switch (((NMHDR*)lParam)->code) {
        case PSN_SETACTIVE: {
            int active = FilterWizPageActive(dialog, FILTER_WIZ_ADD);
            // In delete mode active is -1, which makes the wizard skip this page, so the controls
            // are not loaded.
            if (active == 0 && rule) {
                SetRuleNameText(dialog, rule);
                SetActionControls(dialog, rule);
            }
            return FilterDlgResult(dialog, active);
        }
        case PSN_WIZNEXT:
            // A result of -1 keeps the wizard on this page when the name is refused.
            return FilterDlgResult(dialog, ValidateRuleName(dialog, rule, 1) ? 0 : -1);
        case PSN_KILLACTIVE:
            if (rule) {
                GetRuleNameText(dialog, rule);
                rule->action = GetActionFromControls(dialog);
            }
            return FilterDlgResult(dialog, FALSE);
        }
        break;
    }
    case WM_DESTROY:
        RemovePropA(dialog, kFilterNamePageProp);
        FilterWizPageDestroy(dialog);
        break;
    }
    return FALSE;
}
