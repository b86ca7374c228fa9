// The Confirmations page of the options sheet: whether the program asks before it ends and
// before it deletes a device.
#include "kestro/app/kestro.h"

// Shows each stored "DontAsk" value reversed: a box is checked when its entry is 0 or missing, and
// a checked box is stored as "0". Loading and saving both loop over kSwitches, so a new row there
// serves both directions. Nothing is written before PSN_APPLY.
static const DWORD kConfirmHelp[] = {IDC_ASK_EXIT, 200, IDC_ASK_DELETE, 201, 0, 0};

// Each key must match the name read where the question is asked, as DeleteDevice does with
// "DontAskForDeviceDelete".
static const struct {
    int control;
    const char* key;
} kSwitches[] = {{IDC_ASK_EXIT, "DontAskForExit"}, {IDC_ASK_DELETE, "DontAskForDeviceDelete"}};

INT_PTR CALLBACK ConfirmPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        for (const auto& s : kSwitches)
            CheckDlgButton(page, s.control,
                           GetPrivateProfileIntA("Options", s.key, 0, MonIniFile) == 0
                               ? BST_CHECKED
                               : BST_UNCHECKED);
        return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return MonContextHelp(message, wParam, lParam, kConfirmHelp);
    case WM_NOTIFY:
        if (((NMHDR*)lParam)->code == PSN_APPLY) {
            for (const auto& s : kSwitches)
                WritePrivateProfileStringA(
                    "Options", s.key,
                    IsDlgButtonChecked(page, s.control) == BST_CHECKED ? "0" : "1", MonIniFile);
            SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
