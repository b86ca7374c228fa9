// The unattended update's selection: one line per device a firmware applies to, each with a
// tick (the shared check list box: space or a click on the check image toggles it), all ticked
// at first. OK keeps the ticked devices.
#include "brontav/dialogs/dlgint.h"

// The results the list shows, in its order: every result in description mode, those with a
// file in file mode.
static int Listed(const AutoUpdateRun* run, int result) {
    return run->descriptionMode || run->search->results[result].filePath != NULL;
}

static void FillList(HWND list, AutoUpdateRun* run) {
    SearchRequest* r = run->search;
    for (int i = 0; i < r->resultCount && i < SEARCH_MAX_RESULTS; i++) {
        if (!Listed(run, i)) continue;
        LRESULT item = SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)r->results[i].name);
        if (item >= 0) SendMessageA(list, LB_SETITEMDATA, (WPARAM)item, 1);
    }
    SendMessageA(list, LB_SETCURSEL, 0, 0);
}

// The list's ticks into the run's answer, by result index.
static void TakeTicks(HWND list, AutoUpdateRun* run) {
    SearchRequest* r = run->search;
    int item = 0;
    for (int i = 0; i < r->resultCount && i < SEARCH_MAX_RESULTS; i++) {
        run->ticked[i] = 0;
        if (!Listed(run, i)) continue;
        run->ticked[i] = xUtilCheckListGetState(list, item++) != 0;
    }
}

INT_PTR CALLBACK AutoUpdateSelectDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    AutoUpdateRun* run = DlgAutoUpdateRun(dialog);
    HWND list = GetDlgItem(dialog, IDC_AUTOUPDATE_LIST);
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        xUtilCheckListAttach(list, 1, 0);
        FillList(list, (AutoUpdateRun*)lParam);
        return TRUE;
    case WM_MEASUREITEM:
        ((MEASUREITEMSTRUCT*)lParam)->itemHeight = 18;
        return TRUE;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = (const DRAWITEMSTRUCT*)lParam;
        DlgDrawCheckItem(item, xUtilCheckListGetState(item->hwndItem, (int)item->itemID));
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && run) {
            TakeTicks(list, run);
            EndDialog(dialog, AutoUpdateKeepTicked(run));
        }
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}
