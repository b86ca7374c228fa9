// The context help of the monitor's dialogs and property pages: F1 over a control (WM_HELP) and
// the right click's "What's This?" (WM_CONTEXTMENU) open the help file's topic of the control,
// found in the dialog's table of control and topic numbers.
#include "kestro/app/kestro.h"

INT_PTR MonContextHelp(UINT message, WPARAM wParam, LPARAM lParam, const DWORD* controlTopics) {
    if (message == WM_HELP)
        WinHelpA((HWND)((HELPINFO*)lParam)->hItemHandle, MonHelpFile, HELP_WM_HELP,
                 (ULONG_PTR)controlTopics);
    else
        WinHelpA((HWND)wParam, MonHelpFile, HELP_CONTEXTMENU, (ULONG_PTR)controlTopics);
    return TRUE;
}
