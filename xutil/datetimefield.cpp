// A numeric field of the date and time edit controls: the keys that move between fields as if
// the control were one edit field, and the check of the date or time as the focus leaves it.
#include "xutil/datetimeint.h"

// Looks at each key before the edit control does and decides from the selection and text length
// whether it belongs to a neighbouring field. Digits go the other way round: the edit takes them
// first, then the new state decides. Losing the focus starts the check of the whole control. The
// edit's own procedure is kept in a window property until WM_NCDESTROY.
LRESULT CALLBACK xUtilDateTimeFieldProc(HWND field, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC old = (WNDPROC)GetPropA(field, kFieldProp);
    HWND control = GetParent(field);
    DWORD start = 0, end = 0;
    int length = 0;
    // EM_GETSEL comes back through this procedure, so asking for the selection on every message
    // would recurse without end.
    if (msg == WM_KEYDOWN || msg == WM_CHAR) {
        SendMessageA(field, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
        length = GetWindowTextLengthA(field);
    }
    switch (msg) {
    case WM_KEYDOWN: {
        HWND next = xUtilDateTimeNeighbourField(field, GW_HWNDNEXT);
        HWND prev = xUtilDateTimeNeighbourField(field, GW_HWNDPREV);
        switch (wp) {
        case VK_END:
            if (!next) break;
            SetFocus(next);
            // The next numeric field handles the key in the same way, so it travels on until a
            // field has no next one.
            SendMessageA(next, WM_KEYDOWN, VK_END, lp);
            return 0;
        case VK_HOME:
            if (!prev) break;
            SetFocus(prev);
            SendMessageA(prev, WM_KEYDOWN, VK_HOME, lp);
            return 0;
        case VK_RIGHT:
        case VK_DOWN:
            // A fully selected field counts as being at its end, so the key leaves it at once;
            // moving left needs an empty selection at 0.
            if (next && (int)end == length) {
                xUtilDateTimeFocusField(next, 0, 0);
                return 0;
            }
            break;
        case VK_LEFT:
        case VK_UP:
            if (prev && start == 0 && end == 0) {
                int n = GetWindowTextLengthA(prev);
                xUtilDateTimeFocusField(prev, n, n);
                return 0;
            }
            break;
        }
        break;
    }
    case WM_CHAR:
        if (wp == ' ') {
            HWND next = xUtilDateTimeNeighbourField(field, GW_HWNDNEXT);
            // A field just entered is selected from 0, so a space typed after the automatic
            // advance does not skip it.
            if (next && start == end && start > 0) xUtilDateTimeFocusField(next, 0, -1);
            return 0;
        }
        if (wp == VK_BACK) {
            HWND prev = xUtilDateTimeNeighbourField(field, GW_HWNDPREV);
            if (prev && start == 0 && end == 0) {
                int n = GetWindowTextLengthA(prev);
                xUtilDateTimeFocusField(prev, n, n);
                // The caret is now behind the last digit, so 12 becomes 1; an empty field does not
                // pass the key further left.
                if (n > 0) SendMessageA(prev, WM_CHAR, VK_BACK, lp);
                return 0;
            }
            break;
        }
        if (wp >= '0' && wp <= '9') {
            LRESULT r = CallWindowProcA(old, field, msg, wp, lp);
            int limit = (int)SendMessageA(field, EM_GETLIMITTEXT, 0, 0);
            SendMessageA(field, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
            HWND next = xUtilDateTimeNeighbourField(field, GW_HWNDNEXT);
            // With a limit of 2, typing 2 after 1 gives length and caret 2 and moves on; replacing
            // the first digit leaves the caret at 1 and stays.
            if (next && GetWindowTextLengthA(field) >= limit && (int)end == limit)
                xUtilDateTimeFocusField(next, 0, -1);
            return r;
        }
        break;
    case WM_KILLFOCUS:
        xUtilDateTimeValidate(control, xUtilDateTimeIsOwnField(control, (HWND)wp));
        break;
    case WM_CONTEXTMENU:
        // The control's menu, not the edit field's own.
        return SendMessageA(control, WM_CONTEXTMENU, (WPARAM)control, lp);
    case WM_NCDESTROY:
        SetWindowLongPtrA(field, GWLP_WNDPROC, (LONG_PTR)old);
        RemovePropA(field, kFieldProp);
        return CallWindowProcA(old, field, msg, wp, lp);
    }
    return CallWindowProcA(old, field, msg, wp, lp);
}
