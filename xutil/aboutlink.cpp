// The about box's link: the address it opens, the hand cursor over it and its drawing as a
// web link on the box's white background.
#include "xutil/uiinternal.h"

#include <string.h>
#include <string>

size_t xUtilLinkTarget(const char* text, char* target, size_t size) {
    const char* p = text;
    while (*p >= 'a' && *p <= 'z')
        p++;
    // A link without a scheme ("letters://") is a web address.
    if (p == text || strncmp(p, "://", 3) != 0) {
        std::string web = std::string("http://") + text;
        return xUtilCopyText(target, size, web.c_str());
    }
    return xUtilCopyText(target, size, text);
}

LRESULT CALLBACK xUtilLinkCursorProc(HWND link, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = (WNDPROC)GetWindowLongPtrA(link, GWLP_USERDATA);
    if (message == WM_SETCURSOR) {
        HCURSOR hand =
            xUtilLoadHandCursor((HINSTANCE)GetWindowLongPtrA(GetParent(link), GWLP_HINSTANCE));
        if (hand) {
            SetCursor(hand);
            return TRUE;
        }
    }
    if (message == WM_NCDESTROY && previous) {
        SetWindowLongPtrA(link, GWLP_WNDPROC, (LONG_PTR)previous);
        SetWindowLongPtrA(link, GWLP_USERDATA, 0);
    }
    if (!previous) return DefWindowProcA(link, message, wParam, lParam);
    return CallWindowProcA(previous, link, message, wParam, lParam);
}

void xUtilDrawLinkButton(const DRAWITEMSTRUCT* item, HFONT font) {
    HDC dc = item->hDC;
    RECT all = item->rcItem;
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    char text[256];
    GetWindowTextA(item->hwndItem, text, sizeof text);
    HGDIOBJ old = font ? SelectObject(dc, font) : NULL;
    // Systems without a hot-light colour have no brush for it; a hot-light colour too pale
    // to read on the white box (as some colour schemes have) is treated the same way.
    COLORREF colour = RGB(0, 0, 255);
    if (GetSysColorBrush(COLOR_HOTLIGHT)) {
        COLORREF hot = GetSysColor(COLOR_HOTLIGHT);
        int luminance = (GetRValue(hot) * 299 + GetGValue(hot) * 587 + GetBValue(hot) * 114) / 1000;
        if (luminance < 160) colour = hot;
    }
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    // Drawn across the whole item: the measured rectangle only frames the focus, since the
    // measure of an underlined font can come out a few pixels short of what is drawn.
    RECT textRect = all, drawRect = all;
    DrawTextA(dc, text, -1, &textRect, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    DrawTextA(dc, text, -1, &drawRect, DT_WORDBREAK | DT_NOPREFIX);
    if ((item->itemState & ODS_FOCUS) && !(item->itemState & ODS_NOFOCUSRECT)) {
        InflateRect(&textRect, 1, 0);
        DrawFocusRect(dc, &textRect);
    }
    if (old) SelectObject(dc, old);
}
