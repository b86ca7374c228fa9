// The unattended update's progress dialog: the uploads run on a thread of their own, which
// sends this dialog its questions and errors and waits for the answer; the dialog cannot be
// closed until every device is done.
#include "brontav/dialogs/dlgint.h"

#include <string.h>

// Runs on the worker thread; arg is the run that WM_INITDIALOG passes on, so the run must outlive
// the upload.
static void UploadThread(void* arg) {
    AutoUpdateUploadAll((AutoUpdateRun*)arg);
}

// Polled from the timer. With no current device the last name and bar position stay. The name is
// rewritten only when it differs, which spares a repaint five times a second.
static void ShowProgress(HWND dialog, AutoUpdateRun* run) {
    DeviceEntry* d = run->current;
    if (!d) return;
    char name[sizeof d->name];
    GetDlgItemTextA(dialog, IDC_AUTOUPDATE_TEXT, name, sizeof name);
    if (strcmp(name, d->name) != 0) SetDlgItemTextA(dialog, IDC_AUTOUPDATE_TEXT, d->name);
    LONG total = DevAtomicGet(&d->progressTotal);
    LONG count = DevAtomicGet(&d->progressCount);
    // Widened before multiplying: a count of 30000000 times 100 would overflow 32 bits. 300 of 400
    // gives 75; a total of 0 or less gives 0.
    int percent = total > 0 ? (int)((int64_t)count * 100 / total) : 0;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    SendDlgItemMessageA(dialog, IDC_AUTOUPDATE_PROGRESS, PBM_SETPOS, (WPARAM)percent, 0);
}

static void ShowError(HWND dialog, UINT id, const char* english) {
    char caption[128];
    GetWindowTextA(dialog, caption, sizeof caption);
    MessageBoxA(dialog, DlgLoadText(id, english).c_str(), caption, MB_OK | MB_ICONERROR);
}

INT_PTR CALLBACK AutoUpdateProgressDlgProc(HWND dialog, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    AutoUpdateRun* run = DlgAutoUpdateRun(dialog);
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        run = (AutoUpdateRun*)lParam;
        // Set before the thread starts, so the upload code finds a valid window from its first
        // message.
        run->progressDialog = dialog;
        DeleteMenu(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND);
        SendDlgItemMessageA(dialog, IDC_AUTOUPDATE_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        SetTimer(dialog, AUTOUPDATE_TIMER_ID, 200, NULL);
        run->thread = xUtilStartThread(UploadThread, run);
        if (!run->thread) EndDialog(dialog, 0);
        return TRUE;
    case WM_TIMER:
        ShowProgress(dialog, run);
        return TRUE;
    case WM_CLOSE:
        return TRUE; // runs until every device is done
    case WM_SYSCOMMAND:
        // The low four bits of wParam are used by Windows itself and must be masked off before
        // comparing.
        if ((wParam & 0xFFF0) == SC_CLOSE) return TRUE;
        return FALSE;
    case WM_COMMAND:
        // Esc arrives here as IDCANCEL and is swallowed, so it cannot end the dialog either.
        return TRUE;
    case WMU_AUTOUPDATE_DONE:
        KillTimer(dialog, AUTOUPDATE_TIMER_ID);
        EndDialog(dialog, 1);
        return TRUE;
    case WMU_AUTOUPDATE_PASSWORD: {
        INT_PTR again = AutoUpdateDialog(IDD_AUTOUPDATE_PASSWORD, dialog, FirmwarePasswordDlgProc,
                                         lParam) == IDOK;
        // A dialog procedure's return value only says "handled"; the sender of the message reads
        // its answer, 1 for another try or 0, from DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, again);
        return TRUE;
    }
    case WMU_AUTOUPDATE_UPLOADFAILED:
        ShowError(dialog, 1912, "Couldn't upload new firmware to this device.");
        return TRUE;
    case WMU_AUTOUPDATE_UNREACHABLE:
        ShowError(dialog, 1907, "Couldn't reach the device after uploading the new firmware.");
        return TRUE;
    }
    return FALSE;
}
