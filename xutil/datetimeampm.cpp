// The AM/PM choice of the time edit control: an owner-drawn list box of two items that shows
// one, highlighted only while it has the focus.
#include "xutil/datetimeint.h"

// Makes the AM/PM list box act as the last field of the time control and draws and sets its
// choice. The window procedure hands Home and Left to the field before it, swallows Right and End,
// and validates the control when the focus leaves. The procedure it replaced is kept in a window
// property until the window is destroyed. Item 0 is the morning and item 1 the afternoon.
LRESULT CALLBACK xUtilDateTimeAmPmProc(HWND list, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC old = (WNDPROC)GetPropA(list, kFieldProp);
    HWND control = GetParent(list);
    switch (msg) {
    case WM_KEYDOWN: {
        HWND prev = xUtilDateTimeNeighbourField(list, GW_HWNDPREV);
        switch (wp) {
        case VK_HOME:
            if (prev) {
                SetFocus(prev);
                SendMessageA(prev, WM_KEYDOWN, VK_HOME, lp);
            }
            return 0;
        case VK_LEFT:
            if (prev) {
                // An empty selection at the text length puts the caret behind the last digit,
                // where moving left from here should arrive.
                int n = GetWindowTextLengthA(prev);
                xUtilDateTimeFocusField(prev, n, n);
            }
            return 0;
        case VK_END:
        // Swallowed, so the list box does not treat the key as a move to the other item.
        case VK_RIGHT:
            return 0;
        }
        break;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        // For this message wp is the window that gets the focus, which tells a move inside the
        // control from leaving it.
        if (msg == WM_KILLFOCUS)
            xUtilDateTimeValidate(control, xUtilDateTimeIsOwnField(control, (HWND)wp));
        LRESULT r = CallWindowProcA(old, list, msg, wp, lp);
        InvalidateRect(list, NULL, TRUE); // the choice is highlighted only while focused
        return r;
    }
    case WM_NCDESTROY:
        // The old procedure was read on entry, so it can still take this last message after the
        // property is gone.
        SetWindowLongPtrA(list, GWLP_WNDPROC, (LONG_PTR)old);
        RemovePropA(list, kFieldProp);
        return CallWindowProcA(old, list, msg, wp, lp);
    }
    return CallWindowProcA(old, list, msg, wp, lp);
}

void xUtilDateTimeDrawAmPmItem(HWND control, const DRAWITEMSTRUCT* di) {
    // An empty list box is drawn with item ID -1 and has no text to fetch.
    if (di->itemID == (UINT)-1) return;
    char text[32] = "";
    SendMessageA(di->hwndItem, LB_GETTEXT, di->itemID, (LPARAM)text);
    // A disabled control greys the choice even if the list box itself is enabled.
    int enabled = IsWindowEnabled(control) && IsWindowEnabled(di->hwndItem);
    int highlight = enabled && (di->itemState & ODS_SELECTED) && GetFocus() == di->hwndItem;
    int back = highlight ? COLOR_HIGHLIGHT : enabled ? COLOR_WINDOW : COLOR_BTNFACE;
    int fore = highlight ? COLOR_HIGHLIGHTTEXT : enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT;
    FillRect(di->hDC, &di->rcItem, GetSysColorBrush(back));
    SetBkColor(di->hDC, GetSysColor(back));
    SetTextColor(di->hDC, GetSysColor(fore));
    RECT rc = di->rcItem;
    DrawTextA(di->hDC, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void xUtilDateTimeSetAmPm(HWND control, int pm) {
    HWND list = GetDlgItem(control, ID_AMPM);
    if (!list) return;
    SendMessageA(list, LB_SETCURSEL, pm ? 1 : 0, 0);
    // The box shows one item, so the selected one must also be scrolled into view.
    SendMessageA(list, LB_SETTOPINDEX, pm ? 1 : 0, 0);
    InvalidateRect(list, NULL, TRUE);
}
