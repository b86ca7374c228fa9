// The placeholder page behind the setup wizard's start page, never shown (it refuses to become
// active): it keeps the start page from being the sheet's last page.
#include "brontav/dialogs/cfgdlg.h"

INT_PTR CALLBACK WizardFinishPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    if (message == WM_NOTIFY && ((NMHDR*)lParam)->code == PSN_SETACTIVE) {
        SetWindowLongPtrA(page, DWLP_MSGRESULT, -1);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}
