// Help of the configuration dialogs: WinHelp with the program's help file, and the context help
// of the controls that carry items.
#include "brontav/dialogs/cfgdlg.h"

namespace {

char g_helpFile[MAX_PATH];

// The control that the point (screen coordinates) lies on, from id 11 on, that has a help id.
HWND ControlWithHelpAt(HWND dialog, POINT screen) {
    for (int id = DLG_FIRST_ITEM_ID;; id++) {
        HWND control = GetDlgItem(dialog, id);
        if (!control) return NULL;
        RECT r;
        GetWindowRect(control, &r);
        if (PtInRect(&r, screen) && GetWindowContextHelpId(control)) return control;
    }
}

} // namespace

void CfgSetHelpFile(const char* path) {
    xUtilCopyText(g_helpFile, sizeof g_helpFile, path ? path : "");
}

const char* CfgGetHelpFile(void) {
    return g_helpFile;
}

int CfgHelp(HWND owner, UINT command, ULONG_PTR data) {
    // WinHelp without its file can hang its caller; without a file there is no help.
    if (!g_helpFile[0] || GetFileAttributesA(g_helpFile) == INVALID_FILE_ATTRIBUTES) return 0;
    return WinHelpA(owner, g_helpFile, command, data) ? 1 : 0;
}

INT_PTR CfgItemHelp(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, DWORD* pairs) {
    // The dialogs built from items have no fixed pairs: the first pair is the variable slot,
    // the second closes the list.
    DWORD* slot = pairs;
    if (message == WM_HELP) {
        HELPINFO* info = (HELPINFO*)lParam;
        if (!info || !info->dwContextId) return TRUE;
        slot[0] = (DWORD)info->iCtrlId;
        slot[1] = (DWORD)info->dwContextId;
        CfgHelp((HWND)info->hItemHandle, HELP_WM_HELP, (ULONG_PTR)pairs);
        return TRUE;
    }
    HWND control = (HWND)wParam;
    POINT p = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    DWORD help = control && control != dialog ? GetWindowContextHelpId(control) : 0;
    if (!help) {
        control = ControlWithHelpAt(dialog, p);
        help = control ? GetWindowContextHelpId(control) : 0;
    }
    if (!help) return TRUE;
    slot[0] = (DWORD)GetDlgCtrlID(control);
    slot[1] = help;
    CfgHelp(control, HELP_CONTEXTMENU, (ULONG_PTR)pairs);
    return TRUE;
}
