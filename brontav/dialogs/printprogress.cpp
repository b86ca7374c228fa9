// The printout's modeless progress dialog: any of its buttons asks the abort procedure to end
// the job.
#include "brontav/dialogs/dlgint.h"

INT_PTR CALLBACK PrintProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG: {
        char text[256];
        PrintLoadString(GetModuleHandleA(NULL), IDS_PRINT_PROGRESS, "Printing configuration ...",
                        text, sizeof text);
        SetDlgItemTextA(dialog, IDC_PRINT_PROGRESS_TEXT, text);
        return TRUE;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) InterlockedExchange(&g_printAbort, 1);
        return TRUE;
    }
    return FALSE;
}
