// The Logging page of the device property sheet: which connections of the device are logged,
// and into which files (one a month, one a day, or a name of the user's own).
#include "kestro/app/kestro.h"

#include <stdio.h>
#include <string.h>

// Shows and stores the logging choices of one device as two entries of the Logging section in
// MonIniFile, their keys prefixed with the device's dotted address: a bit mask of categories and a
// file name pattern. InitPage reads them into the controls and Apply writes them back when the
// sheet is applied, so the two must agree on keys, bits and patterns. In between, ShowChoice only
// switches what is visible. Deleting the logs acts at once and does not wait for OK.
#define MON_MONTHLY_PATTERN "%N-%Y-%m.Log"
#define MON_DAILY_PATTERN "%N-%Y-%m-%d.Log"

static const DWORD kLoggingHelp[] = {IDC_LOG_ROUTER,
                                     202,
                                     IDC_LOG_ABPORTS,
                                     203,
                                     IDC_LOG_QUASOLT,
                                     204,
                                     IDC_LOG_MONTHLY,
                                     205,
                                     IDC_LOG_DAILY,
                                     206,
                                     IDC_LOG_NAMED,
                                     207,
                                     IDC_LOG_NAME,
                                     208,
                                     IDC_LOG_PREVIEW,
                                     209,
                                     IDC_LOG_VIEW,
                                     210,
                                     IDC_LOG_DELETE,
                                     211,
                                     0,
                                     0};

// Bits of the stored mask. InitPage and Apply both go through this table, so a new category needs
// only a row with an unused bit; changing a bit changes the meaning of masks already stored.
static const struct {
    int control;
    int bit;
} kCategories[] = {{IDC_LOG_ROUTER, 1}, {IDC_LOG_ABPORTS, 2}, {IDC_LOG_QUASOLT, 4}};

static void Dotted(MonPageContext* c, char* out) {
    xUtilFormatIPv4(c->device->address, out, 16);
}

// Month or day shows the preview of the file names; the own name shows its edit.
static void ShowChoice(HWND page, MonPageContext* c) {
    int named = IsDlgButtonChecked(page, IDC_LOG_NAMED) == BST_CHECKED;
    ShowWindow(GetDlgItem(page, IDC_LOG_NAME), named ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(page, IDC_LOG_PREVIEW), named ? SW_HIDE : SW_SHOW);
    if (named) return;
    char dotted[16], preview[256];
    Dotted(c, dotted);
    int kind = IsDlgButtonChecked(page, IDC_LOG_DAILY) == BST_CHECKED ? 1 : 0;
    FormatLogFilePreview(preview, sizeof preview, kind, dotted);
    SetDlgItemTextA(page, IDC_LOG_PREVIEW, preview);
}

static void InitPage(HWND page, MonPageContext* c) {
    char dotted[16], key[64], pattern[260], preset[64];
    Dotted(c, dotted);
    snprintf(key, sizeof key, "%s_LogMask", dotted);
    // A stored 5 checks the boxes with bits 1 and 4; a device without an entry starts with none
    // checked.
    int mask = (int)GetPrivateProfileIntA("Logging", key, 0, MonIniFile);
    for (const auto& k : kCategories)
        CheckDlgButton(page, k.control, (mask & k.bit) ? BST_CHECKED : BST_UNCHECKED);
    // The edit gets a name such as 10.0.0.5.Log even when a pattern is in use, so that switching
    // to the own name does not start with an empty field.
    snprintf(preset, sizeof preset, "%s.Log", dotted);
    // 259 characters and the NUL fill pattern[260], here and in Apply.
    SendDlgItemMessageA(page, IDC_LOG_NAME, EM_LIMITTEXT, 259, 0);
    SetDlgItemTextA(page, IDC_LOG_NAME, preset);
    snprintf(key, sizeof key, "%s_Filename", dotted);
    GetPrivateProfileStringA("Logging", key, "", pattern, sizeof pattern, MonIniFile);
    int choice = IDC_LOG_NAMED;
    // A missing or empty entry counts as monthly, so an own name applied while empty comes back as
    // monthly the next time.
    if (!pattern[0] || strcmp(pattern, MON_MONTHLY_PATTERN) == 0)
        choice = IDC_LOG_MONTHLY;
    else if (strcmp(pattern, MON_DAILY_PATTERN) == 0)
        choice = IDC_LOG_DAILY;
    else
        SetDlgItemTextA(page, IDC_LOG_NAME, pattern);
    CheckRadioButton(page, IDC_LOG_MONTHLY, IDC_LOG_NAMED, choice);
    ShowChoice(page, c);
}

static void Apply(HWND page, MonPageContext* c) {
    char dotted[16], key[64], pattern[260];
    Dotted(c, dotted);
    if (IsDlgButtonChecked(page, IDC_LOG_MONTHLY) == BST_CHECKED)
        xUtilCopyText(pattern, sizeof pattern, MON_MONTHLY_PATTERN);
    else if (IsDlgButtonChecked(page, IDC_LOG_DAILY) == BST_CHECKED)
        xUtilCopyText(pattern, sizeof pattern, MON_DAILY_PATTERN);
    else
        GetDlgItemTextA(page, IDC_LOG_NAME, pattern, sizeof pattern);
    snprintf(key, sizeof key, "%s_Filename", dotted);
    WritePrivateProfileStringA("Logging", key, pattern, MonIniFile);
    int mask = 0;
    for (const auto& k : kCategories)
        if (IsDlgButtonChecked(page, k.control) == BST_CHECKED) mask |= k.bit;
    char text[16];
    snprintf(text, sizeof text, "%d", mask);
    snprintf(key, sizeof key, "%s_LogMask", dotted);
    WritePrivateProfileStringA("Logging", key, text, MonIniFile);
}

static void DeleteLogFiles(HWND page) {
    char text[256], caption[128];
    LoadStringA(MonInstance, IDS_ASK_DELETE_LOGS, text, sizeof text);
    LoadStringA(MonInstance, IDS_PROGRAM, caption, sizeof caption);
    if (xUtilMessageBox(page, text, caption, MB_YESNO, IDI_WARNING) != IDYES) return;
    // Closed first because Windows may refuse to delete a log file that is still open.
    CloseConnectionLog();
    // The shell's file operation wants the pattern followed by two NULs.
    char from[MAX_PATH + 4] = "";
    int n = GetLogDirectory(from);
    if (n <= 0 || n + 3 >= (int)sizeof from) return;
    // The literal has three characters and its own final NUL, four bytes in all: with n = 10 they
    // fill from[10] to from[13], which is why n + 3 must be a valid index.
    memcpy(from + n, "\\*\0", 4);
    SHFILEOPSTRUCTA op = {};
    op.hwnd = page;
    op.wFunc = FO_DELETE;
    op.pFrom = from;
    // The files go to the recycle bin where possible, and the shell does not ask again because the
    // question above was answered.
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
    SHFileOperationA(&op);
}

INT_PTR CALLBACK LoggingPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    MonPageContext* c = (MonPageContext*)GetWindowLongPtrA(page, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        // A property page gets its PROPSHEETPAGEA here, whose lParam is the context AddPage put
        // in. It is kept in DWLP_USER for later messages, so the context must outlive the page.
        c = (MonPageContext*)((PROPSHEETPAGEA*)lParam)->lParam;
        SetWindowLongPtrA(page, DWLP_USER, (LONG_PTR)c);
        InitPage(page, c);
        return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return MonContextHelp(message, wParam, lParam, kLoggingHelp);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_LOG_MONTHLY:
        case IDC_LOG_DAILY:
        case IDC_LOG_NAMED:
            if (HIWORD(wParam) == BN_CLICKED) ShowChoice(page, c);
            return TRUE;
        case IDC_LOG_VIEW: {
            char dir[MAX_PATH];
            GetLogDirectory(dir);
            ShellExecuteA(page, "open", dir, NULL, NULL, SW_SHOWNOACTIVATE);
            return TRUE;
        }
        case IDC_LOG_DELETE:
            DeleteLogFiles(page);
            return TRUE;
        }
        break;
    case WM_NOTIFY:
        if (((NMHDR*)lParam)->code == PSN_APPLY) {
            Apply(page, c);
            // A dialog procedure answers a notification through DWLP_MSGRESULT; the TRUE only says
            // that an answer is set.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
