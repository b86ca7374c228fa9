// The Date/Time dialog: the clock of the first device running on while the dialog is open, or
// the computer's own time, for the devices of the chain.
#include "brontav/shell/shell.h"

#include <stdio.h>
#include <stdlib.h>

// Shows a clock that runs on from the first device's reported time, and writes the accepted time
// back as text. TimeState, kept in the dialog's user slot from WM_INITDIALOG to WM_DESTROY, holds
// the chain and the tick count at opening. ShowTimes fills the fields and restarts the timer, both
// at the start and when the check box changes. OK stores the result in the first device's cSysTime
// and ends the dialog with the chain pointer; Cancel ends it with 0.
static const DWORD kTimeHelp[] = {IDC_DT_DATE, 1040, IDC_DT_TIME, 1041, IDC_DT_SYSTEM, 1042, 0, 0};

struct TimeState {
    DeviceChain* chain;
    DWORD opened;
};

enum { kClockTimer = 1 };

static void ShowTimes(HWND dialog, TimeState* state) {
    HWND date = GetDlgItem(dialog, IDC_DT_DATE), time = GetDlgItem(dialog, IDC_DT_TIME);
    int own = IsDlgButtonChecked(dialog, IDC_DT_SYSTEM) == BST_CHECKED;
    EnableWindow(date, !own);
    EnableWindow(time, !own);
    // The timer stops before the early return, so with the box ticked the greyed fields stand
    // still.
    KillTimer(dialog, kClockTimer);
    if (own) return;
    DeviceEntry* first = state->chain ? state->chain->pFirst : NULL;
    int h, mi, s, mo, d, y;
    // Clearing the box comes through here again, so the fields are rebuilt from cSysTime and
    // earlier edits are lost.
    if (first && (first->flags & DEVFLAG_CLOCK_VALID) &&
        xUtilParseDateTime(first->cSysTime, "hhmmssDDMMYYYY", &h, &mi, &s, &mo, &d, &y)) {
        xUtilSetDate(date, mo, d, y);
        xUtilSetTime(time, h, mi, s);
        // Opened at tick 1000 and now at 66500, the device's clock is moved on by 65 seconds.
        DWORD elapsed = (GetTickCount() - state->opened) / 1000; // unsigned wrap counts
        if (elapsed) xUtilAdvanceClock(time, date, (int)elapsed);
    } else {
        SYSTEMTIME now;
        GetLocalTime(&now);
        xUtilSetDate(date, now.wMonth, now.wDay, now.wYear);
        xUtilSetTime(time, now.wHour, now.wMinute, now.wSecond);
    }
    SetTimer(dialog, kClockTimer, 1000, NULL);
}

INT_PTR CALLBACK DeviceTimeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    TimeState* state = (TimeState*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        // Messages that arrive before this one find a NULL state, hence the checks further down.
        state = (TimeState*)calloc(1, sizeof(TimeState));
        if (!state) return FALSE;
        state->chain = (DeviceChain*)lParam;
        state->opened = GetTickCount();
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)state);
        xUtilCenterWindow(dialog, GetParent(dialog));
        char format[128], title[192];
        // Several devices take the title pattern from a label and put in their count; otherwise
        // the caption itself is the pattern for the name.
        if (state->chain && state->chain->count > 1) {
            GetDlgItemTextA(dialog, IDC_LABEL_3105, format, sizeof format);
            snprintf(title, sizeof title, format, state->chain->count);
        } else {
            GetWindowTextA(dialog, format, sizeof format);
            snprintf(title, sizeof title, format,
                     state->chain && state->chain->pFirst ? state->chain->pFirst->name : "");
        }
        SetWindowTextA(dialog, title);
        xUtilCreateDateEdit(GetDlgItem(dialog, IDC_DT_DATE), 0, 0);
        xUtilCreateTimeEdit(GetDlgItem(dialog, IDC_DT_TIME), 1);
        ShowTimes(dialog, state);
        return TRUE;
    }
    case WM_TIMER:
        if (wParam == kClockTimer &&
            !xUtilAdvanceClock(GetDlgItem(dialog, IDC_DT_TIME), GetDlgItem(dialog, IDC_DT_DATE), 1))
            KillTimer(dialog, kClockTimer); // the user edited a field: the time stays
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DT_SYSTEM:
            if (state) ShowTimes(dialog, state);
            return TRUE;
        case IDOK: {
            DeviceEntry* first = state && state->chain ? state->chain->pFirst : NULL;
            int h = 0, mi = 0, s = 0, mo = 0, d = 0, y = 0;
            // The computer's time is read afresh at OK, since the fields stopped when the box was
            // ticked.
            if (IsDlgButtonChecked(dialog, IDC_DT_SYSTEM) == BST_CHECKED) {
                SYSTEMTIME now;
                GetLocalTime(&now);
                h = now.wHour, mi = now.wMinute, s = now.wSecond;
                d = now.wDay, mo = now.wMonth, y = now.wYear;
            } else {
                xUtilGetDate(GetDlgItem(dialog, IDC_DT_DATE), &mo, &d, &y);
                xUtilGetTime(GetDlgItem(dialog, IDC_DT_TIME), &h, &mi, &s);
            }
            // The order is that of the pattern parsed in ShowTimes: 14:05:09 on 3 July 2024
            // becomes "14050903072024".
            if (first)
                snprintf(first->cSysTime, sizeof first->cSysTime, "%02d%02d%02d%02d%02d%04d", h, mi,
                         s, d, mo, y);
            EndDialog(dialog, (INT_PTR)(state ? state->chain : NULL));
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return ShellDialogHelp(dialog, message, wParam, lParam, kTimeHelp);
    case WM_DESTROY:
        KillTimer(dialog, kClockTimer);
        free(state);
        // The slot is cleared so that a later message cannot pick up the freed state.
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        break;
    }
    return FALSE;
}
