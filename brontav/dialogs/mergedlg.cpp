// The "Edit Table" question before a table is edited whose rows differ among the devices
// edited together: merge all rows, keep the identical ones only, or start empty.
#include "brontav/dialogs/cfgdlg.h"

INT_PTR CALLBACK MergeTablesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        CheckRadioButton(dialog, IDC_MERGE_ALL, IDC_MERGE_DISCARD, IDC_MERGE_ALL);
        xUtilCenterWindow(dialog, GetParent(dialog));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            INT_PTR choice = 0;
            for (int id = IDC_MERGE_ALL; id <= IDC_MERGE_DISCARD; id++)
                if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) choice = id - IDC_MERGE_ALL + 1;
            EndDialog(dialog, choice);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
