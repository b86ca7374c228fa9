// The placeholder window of the date and time edit controls: it paints the background of its
// row of fields, passes focus, help and context menu on, draws the AM/PM choice and owns the
// control's record.
#include "xutil/datetimeint.h"

#include <commctrl.h>
#include <stdlib.h>

// Answers the messages that concern the date or time control as a whole and sends the rest to the
// window procedure saved in its DateTimeCtl record. The record is looked up on entry to each call
// and freed at WM_NCDESTROY. An AM/PM change, made in the list or through the up-down, sets the
// modify flag of the first field, so one flag covers both the typed hour and its half of the day.
static HWND FirstField(HWND control) {
    for (HWND w = GetWindow(control, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (xUtilDateTimeIsOwnField(control, w) && IsWindowVisible(w) &&
            GetDlgCtrlID(w) != ID_UPDOWN)
            return w;
    return NULL;
}

// Choosing AM or PM leaves the edit text as it is, so the edit would not set its modify flag by
// itself.
static void MarkHourModified(HWND control) {
    SendMessageA(GetDlgItem(control, ID_FIELD1), EM_SETMODIFY, TRUE, 0);
}

LRESULT CALLBACK xUtilDateTimeCtlProc(HWND control, UINT msg, WPARAM wp, LPARAM lp) {
    DateTimeCtl* ctl = xUtilDateTimeGetCtl(control);
    if (!ctl) return DefWindowProcA(control, msg, wp, lp);
    // Copied because WM_NCDESTROY frees the record before the last call to the old procedure.
    WNDPROC old = ctl->oldProc;
    switch (msg) {
    case WM_SETFOCUS: {
        HWND first = FirstField(control);
        if (first) {
            if (GetDlgCtrlID(first) == ID_AMPM)
                SetFocus(first);
            else
                xUtilDateTimeFocusField(first, 0, -1);
        }
        return 0;
    }
    case WM_HELP: {
        HELPINFO hi = *(const HELPINFO*)lp;
        // The parent has to see one control, so the inner field's id and handle are replaced, in a
        // copy that leaves the sender's structure alone.
        hi.iCtrlId = GetDlgCtrlID(control);
        hi.hItemHandle = control;
        return SendMessageA(GetParent(control), WM_HELP, 0, (LPARAM)&hi);
    }
    case WM_CONTEXTMENU:
        return SendMessageA(GetParent(control), WM_CONTEXTMENU, (WPARAM)control, lp);
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(control, &rc);
        FillRect((HDC)wp, &rc,
                 GetSysColorBrush(IsWindowEnabled(control) ? COLOR_WINDOW : COLOR_BTNFACE));
        return 1;
    }
    case WM_PAINT: {
        // Without BeginPaint the update region would stay invalid and WM_PAINT would keep coming.
        PAINTSTRUCT ps;
        BeginPaint(control, &ps); // the children paint everything but the background
        EndPaint(control, &ps);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        // A disabled field in an enabled control gets the button face but keeps the normal text
        // colour; only a disabled control greys it.
        if (IsWindowEnabled(control) && IsWindowEnabled((HWND)lp)) {
            SetBkColor((HDC)wp, GetSysColor(COLOR_WINDOW));
            SetTextColor((HDC)wp, GetSysColor(COLOR_WINDOWTEXT));
            return (LRESULT)GetSysColorBrush(COLOR_WINDOW);
        }
        SetBkColor((HDC)wp, GetSysColor(COLOR_BTNFACE));
        SetTextColor((HDC)wp,
                     GetSysColor(IsWindowEnabled(control) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
    case WM_ENABLE:
        for (HWND w = GetWindow(control, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
            EnableWindow(w, (BOOL)wp);
        // The erase is needed because the background colour depends on the enabled state.
        InvalidateRect(control, NULL, TRUE);
        break;
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT* mi = (MEASUREITEMSTRUCT*)lp;
        HDC dc = GetDC(control);
        HGDIOBJ oldFont =
            SelectObject(dc, ctl->font ? (HGDIOBJ)ctl->font : GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRICA tm;
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, oldFont);
        ReleaseDC(control, dc);
        mi->itemHeight = (UINT)(tm.tmHeight + tm.tmExternalLeading);
        return TRUE;
    }
    case WM_DRAWITEM:
        if (wp == ID_AMPM) {
            xUtilDateTimeDrawAmPmItem(control, (const DRAWITEMSTRUCT*)lp);
            return TRUE;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wp) == ID_AMPM && HIWORD(wp) == LBN_SELCHANGE) {
            HWND list = (HWND)lp;
            SendMessageA(list, LB_SETTOPINDEX, SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
            MarkHourModified(control);
            InvalidateRect(list, NULL, TRUE);
        }
        return 0;
    case WM_NOTIFY: {
        const NMHDR* nm = (const NMHDR*)lp;
        if (nm->idFrom == ID_UPDOWN && nm->code == UDN_DELTAPOS) {
            const NMUPDOWN* ud = (const NMUPDOWN*)lp;
            if (ud->iDelta) {
                // The sign picks the half of the day and does not toggle it: 1 gives PM and -1
                // gives AM, however often repeated.
                xUtilDateTimeSetAmPm(control, ud->iDelta > 0);
                MarkHourModified(control);
                SetFocus(GetDlgItem(control, ID_AMPM));
            }
            return 1; // the up-down keeps no position of its own
        }
        break;
    }
    case WM_NCDESTROY: {
        // The old procedure is restored and the property removed before the free, so that neither
        // leads to a freed record.
        SetWindowLongPtrA(control, GWLP_WNDPROC, (LONG_PTR)old);
        RemovePropA(control, kCtlProp);
        free(ctl);
        return CallWindowProcA(old, control, msg, wp, lp);
    }
    }
    return CallWindowProcA(old, control, msg, wp, lp);
}
