// The filter wizard's last page: what the wizard did, and the write of a rule still pending.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

#include "xutil/xutil.h"

#include <stdio.h>

// 11034-11042 by added (0, 1, more) and deleted (0, 1, more) count.
static unsigned DoneTextId(int added, int deleted) {
    // Rows go by the added count, columns by the deleted count. The ids are not in plain row
    // order: 3 added and 1 deleted is row 2, column 1, which is IDS_DONE_NOTHING + 7.
    static const unsigned kIds[3][3] = {
        {IDS_DONE_NOTHING, IDS_DONE_NOTHING + 1, IDS_DONE_NOTHING + 2},
        {IDS_DONE_NOTHING + 3, IDS_DONE_NOTHING + 5, IDS_DONE_NOTHING + 6},
        {IDS_DONE_NOTHING + 4, IDS_DONE_NOTHING + 7, IDS_DONE_NOTHING + 8},
    };
    return kIds[added > 1 ? 2 : added][deleted > 1 ? 2 : deleted];
}

static void ShowDone(HWND dialog) {
    // A pending rule is written only on Finish, but the text already counts it as added.
    int added = (int)FilterWizQuery(dialog, FILTER_QUERY_ADDED) +
                (FilterWizQuery(dialog, FILTER_QUERY_PENDING) ? 1 : 0);
    int deleted = (int)FilterWizQuery(dialog, FILTER_QUERY_DELETED);
    char format[256], first[320], second[256], text[600];
    FilterPluginLoadString(DoneTextId(added, deleted), format, sizeof format);
    // Only the text for several of both takes two numbers. Otherwise one is passed, the count
    // above 1: with 1 added and 4 deleted that is 4.
    if (added > 1 && deleted > 1)
        snprintf(first, sizeof first, format, added, deleted);
    else
        snprintf(first, sizeof first, format, added > 1 ? added : deleted);
    FilterPluginLoadString(added || deleted ? IDS_DONE_SAVE : IDS_DONE_CLOSE, second,
                           sizeof second);
    snprintf(text, sizeof text, "%s%s", first, second);
    SetDlgItemTextA(dialog, IDC_WIZ_FINISH_TEXT, text);
}

INT_PTR CALLBACK FilterWizFinishPageProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        char title[128];
        FilterPluginLoadString(IDS_WIZ_INTRO_TITLE, title, sizeof title);
        SetDlgItemTextA(dialog, IDC_WIZ_FINISH_TITLE, title);
        xUtilSetDlgItemWizardFont(dialog, IDC_WIZ_FINISH_TITLE, 1);
        return TRUE;
    }
    case WM_NOTIFY:
        switch (((NMHDR*)lParam)->code) {
        case PSN_SETACTIVE:
            // Built anew at each showing, since the user can go back and change what the counts
            // rest on.
            ShowDone(dialog);
            SendMessageA(GetParent(dialog), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
            return FilterDlgResult(dialog, 0);
        case PSN_WIZFINISH:
            if (FilterWizQuery(dialog, FILTER_QUERY_PENDING)) {
                PluginContext* ctx = (PluginContext*)FilterWizQuery(dialog, FILTER_QUERY_CONTEXT);
                FilterRule* rule = (FilterRule*)FilterWizQuery(dialog, FILTER_QUERY_RULE);
                // The write comes before the wizard closes. If it fails, the nonzero result keeps
                // the wizard open, so the user can go back or try again.
                if (!rule || !WriteFilterRule(rule, ctx)) {
                    FilterErrorMessage(dialog, IDS_RULES_NOT_WRITTEN);
                    return FilterDlgResult(dialog, -1);
                }
            }
            return FilterDlgResult(dialog, 0);
        }
        break;
    case WM_DESTROY:
        // Releases the title font set in WM_INITDIALOG.
        xUtilDeleteDlgItemFont(dialog, IDC_WIZ_FINISH_TITLE);
        break;
    }
    return FALSE;
}
