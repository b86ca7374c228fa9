// The device list's subclass: dropped files go to the main window, and Alt+Enter opens the
// device properties instead of the system menu.
#include "brontav/shell/shell.h"

static WNDPROC g_listProc;

LRESULT CALLBACK ListSubclassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DROPFILES:
        return SendMessageA(GetParent(list), WM_DROPFILES, wParam, lParam);
    case WM_SYSKEYDOWN:
        // Alt+Enter opens the device properties instead of the system menu.
        if (wParam == VK_RETURN) {
            PostMessageA(GetParent(list), WM_COMMAND, CMD_PROPERTIES, 0);
            return 0;
        }
        break;
    case WM_SYSCHAR:
        if (wParam == VK_RETURN) return 0;
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == VK_RETURN) return 0;
        break;
    }
    return CallWindowProcA(g_listProc, list, message, wParam, lParam);
}

void ShellSubclassList(HWND list) {
    g_listProc = (WNDPROC)SetWindowLongPtrA(list, GWLP_WNDPROC, (LONG_PTR)ListSubclassProc);
}
