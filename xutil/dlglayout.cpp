// Layout of dialogs whose texts are known only at run time: items measured in their own font,
// moved and the dialog grown to fit, so that no text is clipped in any language.
#include "xutil/uiinternal.h"

#include <string>

RECT xUtilDlgItemRect(HWND dialog, HWND item) {
    RECT r;
    GetWindowRect(item, &r);
    MapWindowPoints(NULL, dialog, (POINT*)&r, 2);
    return r;
}

void xUtilMoveDlgItem(HWND dialog, int id, int dx, int dy) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return;
    RECT r = xUtilDlgItemRect(dialog, item);
    SetWindowPos(item, NULL, r.left + dx, r.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void xUtilGrowWindow(HWND window, int dx, int dy) {
    RECT r;
    GetWindowRect(window, &r);
    SetWindowPos(window, NULL, 0, 0, r.right - r.left + dx, r.bottom - r.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE xUtilMeasureItemText(HWND item, int width) {
    SIZE size = {0, 0};
    int length = GetWindowTextLengthA(item);
    std::string text((size_t)length + 1, '\0');
    GetWindowTextA(item, &text[0], length + 1);
    text.resize((size_t)length);
    RECT measure = {0, 0, width, 0};
    HDC dc = GetDC(item);
    HFONT font = (HFONT)SendMessageA(item, WM_GETFONT, 0, 0);
    if (!font) font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    HGDIOBJ old = SelectObject(dc, font);
    UINT flags =
        DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (width > 0 ? DT_WORDBREAK : DT_SINGLELINE);
    // An empty text still takes a line.
    DrawTextA(dc, text.empty() ? " " : text.c_str(), -1, &measure, flags);
    SelectObject(dc, old);
    ReleaseDC(item, dc);
    size.cx = measure.right;
    size.cy = measure.bottom;
    return size;
}
