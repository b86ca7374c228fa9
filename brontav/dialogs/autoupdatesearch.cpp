// The unattended update's search dialog: the search runs on a thread of its own while the dialog
// counts the devices found so far that a firmware applies to.
#include "brontav/dialogs/dlgint.h"

#include <stdio.h>
#include <string.h>

static void SearchThread(void* arg) {
    HWND dialog = (HWND)arg;
    AutoUpdateSearch(DlgAutoUpdateRun(dialog));
    PostMessageA(dialog, WMU_AUTOUPDATE_DONE, 0, 0);
}

static void ShowCount(HWND dialog, const AutoUpdateRun* run) {
    std::string format = DlgLoadText(2166, "%d device(s) found");
    char text[160];
    snprintf(text, sizeof text, strstr(format.c_str(), "%d") ? format.c_str() : "%d",
             AutoUpdateCountApplicable(run));
    SetDlgItemTextA(dialog, IDC_AUTOUPDATE_TEXT, text);
}

INT_PTR CALLBACK AutoUpdateSearchDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    AutoUpdateRun* run = DlgAutoUpdateRun(dialog);
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        run = (AutoUpdateRun*)lParam;
        SetTimer(dialog, AUTOUPDATE_TIMER_ID, 200, NULL);
        run->thread = xUtilStartThread(SearchThread, dialog);
        if (!run->thread) EndDialog(dialog, 0);
        return TRUE;
    case WM_TIMER:
        ShowCount(dialog, run);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDCANCEL) return FALSE;
        // fall through
    case WM_CLOSE:
        // The dialog ends when the search thread has noticed.
        DevAtomicSet(&run->search->cancelRequested, 1);
        EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
        return TRUE;
    case WMU_AUTOUPDATE_DONE: {
        KillTimer(dialog, AUTOUPDATE_TIMER_ID);
        WaitForSingleObject(run->thread, INFINITE);
        CloseHandle(run->thread);
        run->thread = NULL;
        // A cancelled search ends the run: the user asked to stop.
        int n = DevAtomicGet(&run->search->cancelRequested) ? 0 : AutoUpdateKeepApplicable(run);
        EndDialog(dialog, n);
        return TRUE;
    }
    }
    return FALSE;
}
