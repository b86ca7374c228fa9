// The correction dialog for a rule that cannot be read: names the rule and the column or the
// object holding the error, and marks the error in the text to correct.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

#include "xutil/xutil.h"

#include <stdio.h>
#include <string.h>

// Fills a static whose template text is a format with one "%s".
static void FillFormat(HWND dialog, int id, const char* argument) {
    char format[512], text[600];
    GetDlgItemTextA(dialog, id, format, sizeof format);
    snprintf(text, sizeof text, format, argument);
    SetDlgItemTextA(dialog, id, text);
}

INT_PTR CALLBACK EditBadRuleText(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    RuleParseError* error = (RuleParseError*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        error = (RuleParseError*)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)error);
        FillFormat(dialog, IDC_BAD_RULE_MESSAGE, error->ruleName);
        if (error->kind == RULE_ERROR_OBJECT) {
            FillFormat(dialog, IDC_BAD_RULE_OBJECT, error->objectName);
            ShowWindow(GetDlgItem(dialog, IDC_BAD_RULE_OBJECT), SW_SHOW);
        } else {
            char column[64] = "";
            FilterPluginLoadString(IDS_RULE_PROTOCOL + error->column, column, sizeof column);
            FillFormat(dialog, IDC_BAD_RULE_COLUMN, column);
            ShowWindow(GetDlgItem(dialog, IDC_BAD_RULE_COLUMN), SW_SHOW);
        }
        HWND edit = GetDlgItem(dialog, IDC_BAD_RULE_TEXT);
        SendMessageA(edit, EM_LIMITTEXT, FILTER_DEFINITION_MAX, 0);
        SetWindowTextA(edit, error->text);
        xUtilCenterWindow(dialog, GetParent(dialog));
        // The focus is set here rather than by the dialog manager, which would select the
        // whole text instead of marking the error.
        SetFocus(edit);
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_BAD_RULE_TEXT:
            if (HIWORD(wParam) == EN_SETFOCUS && error) {
                HWND edit = (HWND)lParam;
                if (!SendMessageA(edit, EM_GETMODIFY, 0, 0)) {
                    int length = GetWindowTextLengthA(edit);
                    int at = (int)error->errorOffset < length ? (int)error->errorOffset : length;
                    SendMessageA(edit, EM_SETSEL, (WPARAM)length, (LPARAM)at);
                }
            }
            return TRUE;
        case IDOK:
            GetDlgItemTextA(dialog, IDC_BAD_RULE_TEXT, error->text, sizeof error->text);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
