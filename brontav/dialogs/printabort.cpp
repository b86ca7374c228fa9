// The printout's abort procedure: while the spooler works it keeps the program answering (the
// progress dialog's messages through the dialog manager) and ends the job once the progress
// dialog has set the abort flag.
#include "brontav/dialogs/dlgint.h"

volatile LONG g_printAbort;
HWND g_printProgressDialog;

BOOL CALLBACK PrintAbortProc(HDC printer, int error) {
    (void)printer;
    (void)error;
    MSG msg;
    while (!g_printAbort && PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        if (g_printProgressDialog && IsDialogMessageA(g_printProgressDialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return !g_printAbort;
}
