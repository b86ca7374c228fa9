// The options sheet: the General and Tools pages, and the sheet that holds them with the Search
// page. Each page reads its [Options] keys when it opens and writes them only when the sheet is
// confirmed; the rest of the program reads the same keys at their next use.
#include "brontav/shell/shell.h"

#include <prsht.h>

static const char OPTIONS[] = "Options";

// The confirmation boxes of the General page: checked means "ask", stored as "0".
static const struct {
    int id;
    const char* key;
} askBoxes[] = {
    {IDC_OPT_ASK_EXIT, "DontAskForExit"},
    {IDC_OPT_ASK_DELETE, "DontAskForDeviceDelete"},
    {IDC_OPT_ASK_UPLOAD_CONFIG, "DontAskForUploadConfig"},
    {IDC_OPT_ASK_UPLOAD_FIRMWARE, "DontAskForUploadFirmware"},
    {IDC_OPT_ASK_ACTIVATE, "DontAskForActivateFirmware"},
};

static const DWORD generalHelp[] = {IDC_OPT_EASY,
                                    1101,
                                    IDC_OPT_COMPLETE,
                                    1102,
                                    IDC_OPT_ASK_EXIT,
                                    1103,
                                    IDC_OPT_ASK_DELETE,
                                    1104,
                                    IDC_OPT_ASK_UPLOAD_CONFIG,
                                    1105,
                                    IDC_OPT_ASK_UPLOAD_FIRMWARE,
                                    1106,
                                    IDC_OPT_ASK_ACTIVATE,
                                    1107,
                                    0,
                                    0};
static const DWORD toolsHelp[] = {IDC_OPT_TELNET, 1120, 0, 0};

int OptionsWriteFlag(const char* key, int on) {
    return WritePrivateProfileStringA(OPTIONS, key, on ? "1" : "0", ShellIniFile) ? 1 : 0;
}

INT_PTR CALLBACK OptionsGeneralPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        int easy = (int)GetPrivateProfileIntA(OPTIONS, "EasyConfig", 0, ShellIniFile);
        CheckRadioButton(dialog, IDC_OPT_EASY, IDC_OPT_COMPLETE,
                         easy ? IDC_OPT_EASY : IDC_OPT_COMPLETE);
        for (const auto& box : askBoxes)
            CheckDlgButton(dialog, box.id,
                           GetPrivateProfileIntA(OPTIONS, box.key, 0, ShellIniFile) ? BST_UNCHECKED
                                                                                    : BST_CHECKED);
        return TRUE;
    }
    case WM_NOTIFY:
        if (((NMHDR*)lParam)->code == PSN_APPLY) {
            OptionsWriteFlag("EasyConfig", IsDlgButtonChecked(dialog, IDC_OPT_EASY) == BST_CHECKED);
            for (const auto& box : askBoxes)
                OptionsWriteFlag(box.key, IsDlgButtonChecked(dialog, box.id) != BST_CHECKED);
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return ShellDialogHelp(dialog, message, wParam, lParam, generalHelp);
    }
    return FALSE;
}

INT_PTR CALLBACK OptionsToolsPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        char client[256];
        GetPrivateProfileStringA(OPTIONS, "TelnetClient", "telnet.exe", client, sizeof client,
                                 ShellIniFile);
        SendDlgItemMessageA(dialog, IDC_OPT_TELNET, EM_LIMITTEXT, sizeof client - 1, 0);
        SetDlgItemTextA(dialog, IDC_OPT_TELNET, client);
        return TRUE;
    }
    case WM_NOTIFY:
        if (((NMHDR*)lParam)->code == PSN_APPLY) {
            char client[256];
            GetDlgItemTextA(dialog, IDC_OPT_TELNET, client, sizeof client);
            WritePrivateProfileStringA(OPTIONS, "TelnetClient", client, ShellIniFile);
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return ShellDialogHelp(dialog, message, wParam, lParam, toolsHelp);
    }
    return FALSE;
}

INT_PTR OptionsSheet(HWND owner) {
    const int ids[3] = {IDD_OPTIONS_GENERAL, IDD_OPTIONS_SEARCH, IDD_OPTIONS_TOOLS};
    const DLGPROC procs[3] = {OptionsGeneralPageProc, OptionsSearchPageProc, OptionsToolsPageProc};
    PROPSHEETPAGEA pages[3] = {};
    for (int i = 0; i < 3; i++) {
        // The templates of the UI language, whatever language the thread has.
        pages[i].dwSize = sizeof(PROPSHEETPAGEA); // the sheet steps through the array by it
        pages[i].dwFlags = PSP_DLGINDIRECT;
        pages[i].hInstance = ShellInstance;
        pages[i].pResource = ShellDialogTemplate(ids[i]);
        pages[i].pfnDlgProc = procs[i];
        if (!pages[i].pResource) return -1;
    }
    char caption[128];
    xUtilCopyText(caption, sizeof caption, ShellString(IDS_OPTIONS_TITLE));
    PROPSHEETHEADERA header = {};
    header.dwSize = PROPSHEETHEADERA_V1_SIZE;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.hwndParent = owner;
    header.hInstance = ShellInstance;
    header.pszCaption = caption;
    header.nPages = 3;
    header.ppsp = pages;
    return PropertySheetA(&header);
}
