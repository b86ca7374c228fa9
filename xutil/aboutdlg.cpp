// The about box's dialog procedure: texts from slots or string ids, the version line with the
// link date, the years line, the bitmap, and the link (aboutlink.cpp) opened like a web link.
#include "xutil/uiinternal.h"
#include "xutil/res/xutilres.h"

#include <stdlib.h>
#include <string.h>
#include <string>

// Belongs to one open box: allocated in InitAboutBox, kept in DWLP_USER and freed on WM_DESTROY.
// The info stays the caller's.
struct AboutBoxState {
    XUtilAboutInfo* info;
    HFONT bold;
    HFONT link;
    HBITMAP loadedBitmap; // deleted with the box
};

// A slot's text, or the string whose id its first int holds.
static const char* SlotText(const XUtilAboutInfo* info, const char* slot, UINT flag, char* buffer,
                            size_t size) {
    if (!(info->flags & flag)) {
        xUtilCopyText(buffer, size, slot);
        return buffer;
    }
    int id;
    memcpy(&id, slot, sizeof id);
    // The id travels as a pointer whose value fits in 16 bits, as MAKEINTRESOURCE makes it, which
    // tells it apart from the address of a text.
    return xUtilResolveText(info->module, (const char*)(UINT_PTR)(id & 0xFFFF), buffer, size);
}

// Without the version flag the slot is plain text. With it, the slot holds the bytes of an
// XUtilModuleVersion, copied out because the char array need not be aligned for the structure.
static void VersionLine(const XUtilAboutInfo* info, char* line, size_t size) {
    if (!(info->flags & XUTIL_ABOUT_VERSION)) {
        xUtilCopyText(line, size, info->version);
        return;
    }
    XUtilModuleVersion version;
    memcpy(&version, info->version, sizeof version);
    char date[64] = "";
    if (!GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &version.linkTime, NULL, date,
                        sizeof date))
        date[0] = 0;
    char format[256];
    if (LoadStringA(info->module, XUTIL_IDS_ABOUT_VERSION, format, sizeof format) <= 0)
        xUtilCopyText(format, sizeof format, "Version %d.%02d.%04d (%s)");
    // A translated format must take three numbers and then a text, in this order. The default
    // turns 4, 2, 17 into "Version 4.02.0017" followed by the date in brackets.
    snprintf(line, size, format, version.major, version.minor, version.build, date);
}

// Puts the text in place of the format's "%s" (the only conversion the string has).
static void FillOneText(const char* format, const char* text, char* line, size_t size) {
    // Replaced as text and not through printf, so other percent signs in a translation stay as
    // they are. A format without "%s" is shown unchanged.
    std::string result = format;
    size_t at = result.find("%s");
    if (at != std::string::npos) result.replace(at, 2, text);
    xUtilCopyText(line, size, result.c_str());
}

static void YearsLine(const XUtilAboutInfo* info, char* line, size_t size) {
    if (!(info->flags & XUTIL_ABOUT_YEARS)) {
        xUtilCopyText(line, size, info->years);
        return;
    }
    WORD years[2];
    memcpy(years, info->years, sizeof years);
    // A last year of 0 is taken from the link date if there is version data. 2001 and 0 with a
    // 2024 link date give "2001-2024"; without version data, or when the last year is not later
    // than the first, only the first is shown.
    WORD last = years[1];
    if (!last && (info->flags & XUTIL_ABOUT_VERSION)) {
        XUtilModuleVersion version;
        memcpy(&version, info->version, sizeof version);
        last = version.linkTime.wYear;
    }
    char text[32];
    if (years[0] < last)
        snprintf(text, sizeof text, "%hu-%hu", years[0], last);
    else
        snprintf(text, sizeof text, "%hu", years[0]);
    char format[256];
    if (LoadStringA(info->module, XUTIL_IDS_ABOUT_YEARS, format, sizeof format) <= 0)
        xUtilCopyText(format, sizeof format, "%s");
    FillOneText(format, text, line, size);
}

static void CentreAtMouse(HWND dialog) {
    POINT p;
    RECT r;
    GetCursorPos(&p);
    GetWindowRect(dialog, &r);
    // Near a screen edge this can put part of the box outside: a 300 by 200 box with the mouse at
    // (100, 80) starts at (-50, -20). DM_REPOSITION then brings it back into view.
    SetWindowPos(dialog, NULL, p.x - (r.right - r.left) / 2, p.y - (r.bottom - r.top) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageA(dialog, DM_REPOSITION, 0, 0);
}

// The text column as its texts need it in this language: as wide as its longest line that must
// not wrap (the version, the years, the link), within half the screen, each text as tall as its
// wrapped lines, everything below moved down and the box grown to hold it.
static void FitAboutTexts(HWND dialog) {
    // Listed from top to bottom, because each text's extra height is added to the shift of those
    // after it.
    static const int column[] = {XUTIL_IDC_ABOUT_LINE1,   XUTIL_IDC_ABOUT_LINE2,
                                 XUTIL_IDC_ABOUT_VERSION, XUTIL_IDC_ABOUT_YEARS,
                                 XUTIL_IDC_ABOUT_LINE3,   XUTIL_IDC_ABOUT_LINE4,
                                 XUTIL_IDC_ABOUT_LINK};
    HWND first = GetDlgItem(dialog, XUTIL_IDC_ABOUT_LINE1);
    if (!first) return;
    RECT firstRect = xUtilDlgItemRect(dialog, first);
    // Starting from the present width means short texts do not narrow the column. A width of 150
    // and a version line measuring 176 give a need of 180, so dx is 30.
    int width = firstRect.right - firstRect.left, need = width;
    for (int id : {XUTIL_IDC_ABOUT_VERSION, XUTIL_IDC_ABOUT_YEARS, XUTIL_IDC_ABOUT_LINK})
        if (HWND item = GetDlgItem(dialog, id)) {
            int one = xUtilMeasureItemText(item, 0).cx + 4; // the link's focus frame
            if (one > need) need = one;
        }
    int widest = GetSystemMetrics(SM_CXSCREEN) / 2;
    if (need > widest) need = widest;
    int dx = need - width, dy = 0;
    for (int id : column) {
        HWND item = GetDlgItem(dialog, id);
        if (!item) continue;
        RECT r = xUtilDlgItemRect(dialog, item);
        int height = r.bottom - r.top;
        // Measured at the new width, since that decides where the lines wrap. An empty text keeps
        // its height, and no text becomes lower than the template made it.
        int wanted = GetWindowTextLengthA(item) ? xUtilMeasureItemText(item, need).cy : height;
        if (wanted < height) wanted = height;
        SetWindowPos(item, NULL, r.left, r.top + dy, need, wanted, SWP_NOZORDER | SWP_NOACTIVATE);
        dy += wanted - height;
    }
    // The button is not in the column, so it is moved by the whole growth in both directions, and
    // the window grows by the same amounts.
    xUtilMoveDlgItem(dialog, IDOK, dx, dy);
    xUtilGrowWindow(dialog, dx, dy);
}

// Runs once per box, before it is shown. Fonts and texts are set before the layout because
// FitAboutTexts measures them, and the box is placed last because centring needs its final size.
static void InitAboutBox(HWND dialog, XUtilAboutInfo* info) {
    // Zeroed, so WM_DESTROY can tell which fonts and bitmap were really created.
    AboutBoxState* state = (AboutBoxState*)calloc(1, sizeof *state);
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)state);
    if (!state) return;
    state->info = info;
    if (!info->module) info->module = GetModuleHandleA(NULL);
    // From here on a second call for the same owner finds this box instead of opening another.
    xUtilAboutRegisterBox(info->owner, dialog);
    HDC dc = GetDC(dialog);
    state->bold = xUtilCreateFont(dc, 8, 1, 0, 0);
    state->link = xUtilCreateFont(dc, 8, 0, 0, 1);
    ReleaseDC(dialog, dc);
    if (state->bold)
        SendDlgItemMessageA(dialog, XUTIL_IDC_ABOUT_LINE1, WM_SETFONT, (WPARAM)state->bold, FALSE);

    char text[256];
    SetWindowTextA(dialog, SlotText(info, info->title, XUTIL_ABOUT_TITLE_ID, text, sizeof text));
    // Offsets let one loop treat the five plain slots alike. Version and years are left out
    // because they may hold binary data and have their own functions.
    static const struct {
        int item;
        size_t offset;
        UINT flag;
    } lines[] = {
        {XUTIL_IDC_ABOUT_LINE1, offsetof(XUtilAboutInfo, line1), XUTIL_ABOUT_LINE1_ID},
        {XUTIL_IDC_ABOUT_LINE2, offsetof(XUtilAboutInfo, line2), XUTIL_ABOUT_LINE2_ID},
        {XUTIL_IDC_ABOUT_LINE3, offsetof(XUtilAboutInfo, line3), XUTIL_ABOUT_LINE3_ID},
        {XUTIL_IDC_ABOUT_LINE4, offsetof(XUtilAboutInfo, line4), XUTIL_ABOUT_LINE4_ID},
        {XUTIL_IDC_ABOUT_LINK, offsetof(XUtilAboutInfo, link), XUTIL_ABOUT_LINK_ID},
    };
    for (const auto& line : lines) {
        const char* slot = (const char*)info + line.offset;
        // One buffer serves all the lines, since the control keeps its own copy of the text.
        SetDlgItemTextA(dialog, line.item, SlotText(info, slot, line.flag, text, sizeof text));
    }
    VersionLine(info, text, sizeof text);
    SetDlgItemTextA(dialog, XUTIL_IDC_ABOUT_VERSION, text);
    YearsLine(info, text, sizeof text);
    SetDlgItemTextA(dialog, XUTIL_IDC_ABOUT_YEARS, text);

    HWND link = GetDlgItem(dialog, XUTIL_IDC_ABOUT_LINK);
    if (link) {
        // The earlier window procedure is kept in the link's user data, where xUtilLinkCursorProc
        // looks for it to pass messages on, so nothing else may use that value.
        LONG_PTR previous = SetWindowLongPtrA(link, GWLP_WNDPROC, (LONG_PTR)xUtilLinkCursorProc);
        SetWindowLongPtrA(link, GWLP_USERDATA, previous);
    }

    HBITMAP bitmap = NULL;
    if (info->flags & XUTIL_ABOUT_BITMAP_HANDLE) {
        bitmap = (HBITMAP)info->bitmap;
    } else if (info->bitmap) {
        // Only a bitmap loaded here is remembered in the state and deleted with the box. One given
        // as a handle remains the caller's.
        bitmap = state->loadedBitmap =
            LoadBitmapA(info->module, MAKEINTRESOURCEA((WORD)info->bitmap));
    }
    if (bitmap)
        SendDlgItemMessageA(dialog, XUTIL_IDC_ABOUT_BITMAP, STM_SETIMAGE, IMAGE_BITMAP,
                            (LPARAM)bitmap);

    FitAboutTexts(dialog);
    if (info->flags & XUTIL_ABOUT_AT_MOUSE)
        CentreAtMouse(dialog);
    else
        xUtilCenterWindow(dialog, info->owner);
}

static void OpenLink(HWND dialog) {
    char text[256], target[300];
    GetDlgItemTextA(dialog, XUTIL_IDC_ABOUT_LINK, text, sizeof text);
    if (!text[0]) return;
    xUtilLinkTarget(text, target, sizeof target);
    ShellExecuteA(dialog, "open", target, NULL, NULL, SW_SHOWNORMAL);
}

INT_PTR CALLBACK xUtilAboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // NULL for messages that arrive before WM_INITDIALOG, so uses of the state check for it.
    AboutBoxState* state = (AboutBoxState*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        InitAboutBox(dialog, (XUtilAboutInfo*)lParam);
        SetFocus(GetDlgItem(dialog, IDOK)); // the link takes the focus only when tabbed to
        // FALSE keeps the dialog manager from setting its own default focus over the one just
        // chosen.
        return FALSE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetBkColor((HDC)wParam, RGB(255, 255, 255));
        // Colour messages are an exception among dialog messages: the brush is returned directly
        // as the result. A stock brush needs no deletion.
        return (INT_PTR)GetStockObject(WHITE_BRUSH);
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = (const DRAWITEMSTRUCT*)lParam;
        if (item && item->CtlID == XUTIL_IDC_ABOUT_LINK) {
            // The link is drawn by its owner, so the underlined font is handed over here and not
            // set with WM_SETFONT.
            xUtilDrawLinkButton(item, state ? state->link : NULL);
            return TRUE;
        }
        break;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        // Esc and the window's close button also arrive as IDCANCEL.
        case IDCANCEL:
            EndDialog(dialog, 1);
            return TRUE;
        case XUTIL_IDC_ABOUT_LINK:
            if (HIWORD(wParam) == BN_CLICKED) OpenLink(dialog);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        xUtilAboutUnregisterBox(dialog);
        // The child controls still exist at this point, so the picture can let go of the bitmap
        // before it is deleted.
        SendDlgItemMessageA(dialog, XUTIL_IDC_ABOUT_BITMAP, STM_SETIMAGE, IMAGE_BITMAP, 0);
        if (state) {
            if (state->loadedBitmap) DeleteObject(state->loadedBitmap);
            if (state->bold) DeleteObject(state->bold);
            if (state->link) DeleteObject(state->link);
            free(state);
            // Later messages, such as WM_NCDESTROY, still reach this procedure and must not find
            // the freed state.
            SetWindowLongPtrA(dialog, DWLP_USER, 0);
        }
        break;
    }
    return FALSE;
}
