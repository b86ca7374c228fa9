// The print dialog's list of section titles: space or a click on a line's check image toggles
// the line; its item data holds the tick.
#include "brontav/dialogs/dlgint.h"

LRESULT CALLBACK PrintRangeListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC old = (WNDPROC)GetWindowLongPtrA(list, GWLP_USERDATA);
    int toggle = -1;
    if (message == WM_KEYDOWN && wParam == VK_SPACE)
        toggle = (int)SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (message == WM_LBUTTONDOWN && (short)LOWORD(lParam) < 14) {
        LRESULT hit = SendMessageA(list, LB_ITEMFROMPOINT, 0, lParam);
        if (!HIWORD(hit)) toggle = (int)LOWORD(hit);
    }
    if (toggle >= 0 && toggle < (int)SendMessageA(list, LB_GETCOUNT, 0, 0)) {
        LRESULT ticked = SendMessageA(list, LB_GETITEMDATA, toggle, 0);
        SendMessageA(list, LB_SETITEMDATA, toggle, ticked ? 0 : 1);
        RECT r;
        SendMessageA(list, LB_GETITEMRECT, toggle, (LPARAM)&r);
        InvalidateRect(list, &r, TRUE);
        if (message == WM_KEYDOWN) return 0;
    }
    return CallWindowProcA(old, list, message, wParam, lParam);
}
