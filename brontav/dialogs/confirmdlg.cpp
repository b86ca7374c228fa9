// The confirm entry dialog: a hidden (password) entry must be typed a second time, masked, and
// match the first one before it is taken.
#include "brontav/dialogs/cfgdlg.h"

#include <string.h>

namespace {

void Normalize(HWND dialog, CfgConfirmEntry* confirm) {
    CfgItemNormalizeEdit(GetDlgItem(dialog, IDC_CONFIRM_EDIT), confirm->item);
}

// Both texts are secrets: compared in bounded buffers that are wiped afterwards.
int TextsMatch(HWND a, HWND b) {
    // Each buffer takes 255 characters and the terminator, which agrees with the largest limit
    // that WM_INITDIALOG sets for the edit.
    char first[256], second[256];
    GetWindowTextA(a, first, sizeof first);
    GetWindowTextA(b, second, sizeof second);
    int same = strcmp(first, second) == 0;
    // A plain memset of a buffer that is not read again may be dropped by the compiler;
    // SecureZeroMemory is not.
    SecureZeroMemory(first, sizeof first);
    SecureZeroMemory(second, sizeof second);
    return same;
}

} // namespace

// The caller passes a CfgConfirmEntry as the init parameter and must keep it alive while the
// dialog is open. The dialog ends with 1 when the entry was repeated correctly and with 0 on
// cancel.
INT_PTR CALLBACK ConfirmEntryDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    CfgConfirmEntry* confirm = (CfgConfirmEntry*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        confirm = (CfgConfirmEntry*)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)confirm);
        CfgItem* item = confirm->item;
        const char* description = item->description ? item->description : "";
        CfgItem* group =
            confirm->firstSection ? CfgFindGroupOfItem(confirm->firstSection, item) : NULL;
        char label[512];
        // Two parts of at most 250 bytes and the separator make 503, which fits the 512-byte label
        // with its terminator.
        if (group && group->kind == ITEM_GROUP)
            snprintf(label, sizeof label, "%.250s / %.250s",
                     group->description ? group->description : "", description);
        else
            snprintf(label, sizeof label, "%.500s", description);
        SetDlgItemTextA(dialog, IDC_CONFIRM_LABEL, label);
        HWND edit = GetDlgItem(dialog, IDC_CONFIRM_EDIT);
        int limit = CfgItemAttrNumber(item, "max_len");
        // A max_len outside 1 to 255 gives the limit 255, so the typed text cannot outgrow the
        // buffers in TextsMatch.
        SendMessageA(edit, EM_LIMITTEXT, limit >= 1 && limit <= 255 ? limit : 255, 0);
        // The edit carries its item in the user data, the place where DlgCarried looks for it.
        SetWindowLongPtrA(edit, GWLP_USERDATA, (LONG_PTR)item);
        CfgItemSubclassEdit(edit);
        xUtilCenterWindow(dialog, GetWindow(dialog, GW_OWNER));
        return TRUE;
    }
    case WM_COMMAND:
        // Commands can arrive before WM_INITDIALOG has stored the pointer.
        if (!confirm) break;
        switch (LOWORD(wParam)) {
        case IDC_CONFIRM_EDIT:
            if (HIWORD(wParam) == EN_KILLFOCUS) Normalize(dialog, confirm);
            return TRUE;
        case IDOK:
            // Enter triggers OK without taking the focus from the edit, so no EN_KILLFOCUS has
            // normalized the text yet.
            Normalize(dialog, confirm);
            if (!TextsMatch(GetDlgItem(dialog, IDC_CONFIRM_EDIT), confirm->field)) {
                CfgItemMessage(dialog, IDS_CFG_NOT_REPEATED,
                               "You haven't repeated your entry correctly!", NULL, NULL, IDS_ERROR,
                               MB_OK, IDI_HAND);
                // The dialog stays open and the user can correct the entry at once.
                SetFocus(GetDlgItem(dialog, IDC_CONFIRM_EDIT));
                return TRUE;
            }
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
