// The unattended update's password question, opened over the progress dialog while the upload
// thread waits (in a sent message) for the answer: OK tries the device again with the password.
#include "brontav/dialogs/dlgint.h"

#include <stdio.h>

static void PasswordDone(HWND dialog, DeviceEntry* d) {
    char password[sizeof d->password];
    GetDlgItemTextA(dialog, IDC_AUTOUPDATE_PASSWORD, password, sizeof password);
    xUtilCopyText(d->password, sizeof d->password, password);
    SecureZeroMemory(password, sizeof password);
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK FirmwarePasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DeviceEntry* d = (DeviceEntry*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        d = (DeviceEntry*)lParam;
        char text[160];
        snprintf(text, sizeof text, "Password for %s:", d->name);
        SetDlgItemTextA(dialog, IDC_AUTOUPDATE_TEXT, text);
        SendDlgItemMessageA(dialog, IDC_AUTOUPDATE_PASSWORD, EM_LIMITTEXT, sizeof d->password - 1,
                            0);
        SetDlgItemTextA(dialog, IDC_AUTOUPDATE_PASSWORD, d->password);
        SetFocus(GetDlgItem(dialog, IDC_AUTOUPDATE_PASSWORD));
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) PasswordDone(dialog, d);
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}
