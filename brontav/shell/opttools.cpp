// The Tools page of the options sheet: the telnet client that the Telnet command starts.
#include "brontav/shell/shell.h"

#include <prsht.h>

// Shows the stored telnet client command when the page opens and writes it back at PSN_APPLY; the
// table pairs the edit field with its help number and ends with two zeros.
static const DWORD kToolsHelp[] = {IDC_OPT_TELNET, 1120, 0, 0};

INT_PTR CALLBACK OptionsToolsPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        char client[256];
        // "telnet.exe" stands in only while the key is absent. A field that was emptied and
        // applied stores an empty value, which is then shown as empty.
        GetPrivateProfileStringA(kOptionsSection, "TelnetClient", "telnet.exe", client,
                                 sizeof client, ShellIniFile);
        // Limits typing to 255 characters, so the text and its closing zero fit the 256 bytes that
        // PSN_APPLY reads into.
        SendDlgItemMessageA(dialog, IDC_OPT_TELNET, EM_LIMITTEXT, sizeof client - 1, 0);
        SetDlgItemTextA(dialog, IDC_OPT_TELNET, client);
        return TRUE;
    }
    case WM_NOTIFY:
        if (((NMHDR*)lParam)->code == PSN_APPLY) {
            char client[256];
            GetDlgItemTextA(dialog, IDC_OPT_TELNET, client, sizeof client);
            WritePrivateProfileStringA(kOptionsSection, "TelnetClient", client, ShellIniFile);
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return ShellDialogHelp(dialog, message, wParam, lParam, kToolsHelp);
    }
    return FALSE;
}
