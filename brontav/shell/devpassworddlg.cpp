// The password dialog: the password of one device, and whether the device list keeps it.
#include "brontav/shell/shell.h"

#include <stdio.h>

static const DWORD kPasswordHelp[] = {IDC_PW_EDIT, 1050, IDC_PW_SAVE, 1051, 0, 0};

INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        DeviceEntry* record = (DeviceEntry*)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        xUtilCenterWindow(dialog, GetParent(dialog));
        char format[128], title[192], password[64];
        GetWindowTextA(dialog, format, sizeof format);
        snprintf(title, sizeof title, format, record->name);
        SetWindowTextA(dialog, title);
        SendDlgItemMessageA(dialog, IDC_PW_EDIT, EM_LIMITTEXT, 63, 0);
        ShellOemToAnsi(record->password, password, sizeof password);
        SetDlgItemTextA(dialog, IDC_PW_EDIT, password);
        SecureZeroMemory(password, sizeof password);
        if (record->interfaceKind == DEVICE_IF_DIALUP)
            CheckDlgButton(dialog, IDC_PW_SAVE, BST_CHECKED);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            DeviceEntry* record = (DeviceEntry*)GetWindowLongPtrA(dialog, DWLP_USER);
            char password[64];
            GetDlgItemTextA(dialog, IDC_PW_EDIT, password, sizeof password);
            ShellAnsiToOem(password, record->password, sizeof record->password);
            SecureZeroMemory(password, sizeof password);
            record->passwordUnsaved = IsDlgButtonChecked(dialog, IDC_PW_SAVE) != BST_CHECKED;
            EndDialog(dialog, (INT_PTR)record);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return ShellDialogHelp(dialog, message, wParam, lParam, kPasswordHelp);
    }
    return FALSE;
}
