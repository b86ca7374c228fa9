// The help file: topics, pop-up help of dialog controls, and a message instead of WinHelp when
// the file is missing.
#include "brontav/shell/shell.h"

#include <stdio.h>

int ShellHelp(HWND owner, UINT command, ULONG_PTR data) {
    // WinHelp without its file can hang the caller; say that the file is missing instead.
    if (GetFileAttributesA(ShellHelpFile) == INVALID_FILE_ATTRIBUTES) {
        // Closing or a right click asked for nothing: only explicit help requests say so.
        if (command == HELP_QUIT || command == HELP_CONTEXTMENU) return command == HELP_QUIT;
        char text[MAX_PATH + 128];
        snprintf(text, sizeof text, ShellString(IDS_HELP_MISSING), ShellHelpFile);
        xUtilMessageBox(owner, text, ShellProductName(), MB_OK, IDI_ERROR);
        return 0;
    }
    char path[MAX_PATH + 16];
    snprintf(path, sizeof path, "%s", ShellHelpFile);
    if (command == HELP_CONTEXT) snprintf(path, sizeof path, "%s>Default", ShellHelpFile);
    return WinHelpA(owner, path, command, data) ? 1 : 0;
}

int ShellDialogHelp(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const DWORD* helpIds) {
    if (message == WM_HELP) {
        HELPINFO* info = (HELPINFO*)lParam;
        if (info->iContextType == HELPINFO_WINDOW)
            ShellHelp((HWND)info->hItemHandle, HELP_WM_HELP, (ULONG_PTR)helpIds);
        return TRUE;
    }
    if (message == WM_CONTEXTMENU) {
        ShellHelp((HWND)wParam, HELP_CONTEXTMENU, (ULONG_PTR)helpIds);
        return TRUE;
    }
    (void)dialog;
    return FALSE;
}
