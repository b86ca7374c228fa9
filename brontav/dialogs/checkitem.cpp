// One line of an owner-drawn check list: the check image of bitmap 1029 (ticked, unticked,
// ticked and disabled, 11 pixels each) and the item's text, in the system's selection colours.
#include "brontav/dialogs/cfgdlg.h"

void DlgDrawCheckItem(const DRAWITEMSTRUCT* item, int ticked) {
    // Windows sends item -1 for an empty list that has the focus; there is no line to draw then.
    if (item->itemID == (UINT)-1) return;
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    int selected = (item->itemState & ODS_SELECTED) != 0;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    int enabled = IsWindowEnabled(item->hwndItem);
    HBITMAP checks = LoadBitmapA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDB_CHECKS));
    int top = r.top + (r.bottom - r.top - 11) / 2;
    if (checks) {
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, checks);
        // A disabled list changes only the ticked image, from 0 to 2. An unticked item uses image
        // 1 either way.
        int image = ticked ? (enabled ? 0 : 2) : 1;
        BitBlt(dc, r.left + 1, top, 11, 11, source, image * 11, 0, SRCCOPY);
        // The bitmap must leave the device context before it is deleted, since GDI does not delete
        // a selected one.
        SelectObject(source, old);
        DeleteDC(source);
        DeleteObject(checks);
    } else {
        RECT box = {r.left + 1, top, r.left + 12, top + 11};
        DrawFrameControl(dc, &box, DFC_BUTTON,
                         DFCS_BUTTONCHECK | (ticked ? DFCS_CHECKED : 0) |
                             (enabled ? 0 : DFCS_INACTIVE));
    }
    char text[2048];
    LRESULT length = SendMessageA(item->hwndItem, LB_GETTEXTLEN, item->itemID, 0);
    // LB_ERR is negative. A text of 2047 bytes just fits with its terminator; a longer one is left
    // out, and the focus rectangle with it.
    if (length < 0 || (size_t)length >= sizeof text) return;
    SendMessageA(item->hwndItem, LB_GETTEXT, item->itemID, (LPARAM)text);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // The text starts after 1 pixel of margin, the 11-pixel image and 3 pixels of space.
    RECT t = {r.left + 15, r.top, r.right, r.bottom};
    DrawTextA(dc, text, -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // DrawFocusRect inverts what is already there, so it comes last.
    if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
}
