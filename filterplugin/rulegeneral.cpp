// The General page of the rule sheet, with the rule name edit and the action controls that
// the wizard's name page shares.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

#include "xutil/xutil.h"

#include <stdio.h>
#include <string.h>

// No blank, quotation mark, number sign or asterisk.
const char* const kRuleNameChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz@{|}~!$%&'()+"
    "-,/:;<=>?[\\]^_`.0123456789";

void InitRuleNameEdit(HWND page) {
    HWND edit = GetDlgItem(page, IDC_RULE_NAME);
    // EM_LIMITTEXT counts characters without the terminating null, so the longest name that can be
    // typed just fits the FILTER_NAME_MAX + 1 buffers that read it back.
    SendMessageA(edit, EM_LIMITTEXT, FILTER_NAME_MAX, 0);
    xUtilSetCharFilter(edit, kRuleNameChars);
}

void SetRuleNameText(HWND page, const FilterRule* rule) {
    SetDlgItemTextA(page, IDC_RULE_NAME, rule->name);
}

void GetRuleNameText(HWND page, FilterRule* rule) {
    char name[FILTER_NAME_MAX + 1] = "";
    GetDlgItemTextA(page, IDC_RULE_NAME, name, sizeof name);
    xUtilCopyText(rule->name, sizeof rule->name, name);
}

// The result is 0 so that ValidateRuleName can return it directly. The focus moves after the
// message, which leaves the user in the name edit.
static int RefuseName(HWND page, unsigned textId) {
    FilterErrorMessage(page, textId);
    SetFocus(GetDlgItem(page, IDC_RULE_NAME));
    return 0;
}

// Returns 1 when the name in the edit may be used, 0 after the user has been told why not. The
// name comes from the control, not from rule, which is used outside the wizard only, as a
// parameter of the message to the filter page.
int ValidateRuleName(HWND page, const FilterRule* rule, int inWizard) {
    char name[FILTER_NAME_MAX + 1] = "";
    GetDlgItemTextA(page, IDC_RULE_NAME, name, sizeof name);
    if (!name[0]) return RefuseName(page, IDS_NAME_EMPTY);
    int taken = 0;
    if (inWizard) {
        PluginContext* ctx = (PluginContext*)FilterWizQuery(page, FILTER_QUERY_CONTEXT);
        // Row 0 is a valid match, so the test is >= 0. Without a host search function the result
        // is -1 and the name counts as free.
        taken = FilterHostFindTabRow(ctx, kRuleTable, 0, name) >= 0;
    } else {
        // The rule sheet's owner is the filter page's sheet; its current page is the filter page.
        HWND sheet = GetParent(page);
        HWND owner = GetWindow(sheet, GW_OWNER);
        HWND filterPage = (HWND)SendMessageA(owner, PSM_GETCURRENTPAGEHWND, 0, 0);
        if (filterPage) {
            // The page answers through DWLP_MSGRESULT. Clearing it first keeps a 1 left by an
            // earlier message from being read as the answer to this one.
            SetWindowLongPtrA(filterPage, DWLP_MSGRESULT, 0);
            // SendMessageA returns only after the page has handled the message, so passing the
            // local name buffer is sound.
            SendMessageA(filterPage, WM_FILTER_NAME_TAKEN, (WPARAM)name, (LPARAM)rule);
            taken = GetWindowLongPtrA(filterPage, DWLP_MSGRESULT) == 1;
        }
    }
    if (taken) return RefuseName(page, IDS_NAME_TAKEN);
    return 1;
}

void SetActionControls(HWND page, const FilterRule* rule) {
    CheckRadioButton(page, IDC_ACTION_DROP, IDC_ACTION_TRANSFER,
                     rule->action == FILTER_ACTION_TRANSFER ? IDC_ACTION_TRANSFER
                                                            : IDC_ACTION_DROP);
    CheckDlgButton(page, IDC_DROP_NOT_CONNECTED,
                   rule->action == FILTER_ACTION_DROP_NOT_CONNECTED ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_DROP_DEFAULT_ROUTE,
                   rule->action == FILTER_ACTION_DROP_DEFAULT_ROUTE ? BST_CHECKED : BST_UNCHECKED);
    // BN_CLICKED is 0, so this call does enter the click branch, but control 0 matches neither
    // check box. Nothing is cleared; only the enabling and the explanation are brought up to date.
    UpdateActionControls(page, 0, 0);
}

void UpdateActionControls(HWND page, int control, int notification) {
    if (notification == BN_CLICKED) {
        // The two ways of dropping only sometimes exclude each other.
        if (control == IDC_DROP_NOT_CONNECTED && IsDlgButtonChecked(page, control))
            CheckDlgButton(page, IDC_DROP_DEFAULT_ROUTE, BST_UNCHECKED);
        // Whichever box was just checked clears the other, so a click never leaves both checked.
        // Unchecking a box leaves the other as it is.
        if (control == IDC_DROP_DEFAULT_ROUTE && IsDlgButtonChecked(page, control))
            CheckDlgButton(page, IDC_DROP_NOT_CONNECTED, BST_UNCHECKED);
    }
    // Under "transfer" the two boxes are disabled but keep their check marks, so going back to
    // "drop" restores the earlier choice.
    BOOL drop = IsDlgButtonChecked(page, IDC_ACTION_DROP) == BST_CHECKED;
    EnableWindow(GetDlgItem(page, IDC_DROP_NOT_CONNECTED), drop);
    EnableWindow(GetDlgItem(page, IDC_DROP_DEFAULT_ROUTE), drop);
    // The order of these tests matches GetActionFromControls, so the explanation shown belongs to
    // the action that will be stored.
    int shown = !drop                                              ? IDC_EXPLAIN_TRANSFER
                : IsDlgButtonChecked(page, IDC_DROP_NOT_CONNECTED) ? IDC_EXPLAIN_NOT_CONNECTED
                : IsDlgButtonChecked(page, IDC_DROP_DEFAULT_ROUTE) ? IDC_EXPLAIN_DEFAULT_ROUTE
                                                                   : IDC_EXPLAIN_DROP;
    // The loop needs the explanation controls to have consecutive ids, with IDC_EXPLAIN_DROP first
    // and IDC_EXPLAIN_TRANSFER last.
    for (int id = IDC_EXPLAIN_DROP; id <= IDC_EXPLAIN_TRANSFER; id++)
        ShowWindow(GetDlgItem(page, id), id == shown ? SW_SHOW : SW_HIDE);
}

// Transfer must be tested first, because a disabled box can still be checked: transfer with "not
// connected" checked gives FILTER_ACTION_TRANSFER.
uint32_t GetActionFromControls(HWND page) {
    if (IsDlgButtonChecked(page, IDC_ACTION_TRANSFER)) return FILTER_ACTION_TRANSFER;
    if (IsDlgButtonChecked(page, IDC_DROP_NOT_CONNECTED)) return FILTER_ACTION_DROP_NOT_CONNECTED;
    if (IsDlgButtonChecked(page, IDC_DROP_DEFAULT_ROUTE)) return FILTER_ACTION_DROP_DEFAULT_ROUTE;
    return FILTER_ACTION_DROP;
}

static void ShowNameInCaption(HWND page) {
    char name[FILTER_NAME_MAX + 1] = "", format[128], caption[192];
    GetDlgItemTextA(page, IDC_RULE_NAME, name, sizeof name);
    FilterPluginLoadString(IDS_RULE_CAPTION, format, sizeof format);
    // The loaded string serves as the format and must take exactly one string argument. A long
    // result is cut to fit the caption buffer.
    snprintf(caption, sizeof caption, format, name);
    SetWindowTextA(GetParent(page), caption);
}

INT_PTR CALLBACK RuleGeneralPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // This is null until WM_INITDIALOG has stored the parameter, so code for other messages must
    // allow for that.
    RulePageParam* param = (RulePageParam*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        // The page parameter is kept only after the name is shown, so that showing it does not
        // replace the caption of a new rule.
        param = (RulePageParam*)((PROPSHEETPAGEA*)lParam)->lParam;
        InitRuleNameEdit(dialog);
        // Setting the text sends EN_CHANGE back into this procedure before the call returns; the
        // param read there is still null, which skips ShowNameInCaption.
        SetRuleNameText(dialog, param->rule);
        SetActionControls(dialog, param->rule);
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)param);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_RULE_NAME && HIWORD(wParam) == EN_CHANGE && param)
            ShowNameInCaption(dialog);
        else if (LOWORD(wParam) >= IDC_ACTION_DROP && LOWORD(wParam) <= IDC_DROP_NOT_CONNECTED)
            UpdateActionControls(dialog, LOWORD(wParam), HIWORD(wParam));
        break;
    case WM_NOTIFY:
        if (((NMHDR*)lParam)->code == PSN_APPLY) {
            // A refused name keeps the sheet open, and since the check comes before the copying,
            // param->rule and param->accepted stay untouched.
            if (!ValidateRuleName(dialog, param->original, 0))
                return FilterDlgResult(dialog, PSNRET_INVALID);
            GetRuleNameText(dialog, param->rule);
            param->rule->action = GetActionFromControls(dialog);
            param->accepted = 1;
            return FilterDlgResult(dialog, PSNRET_NOERROR);
        }
        break;
    }
    return FALSE;
}
