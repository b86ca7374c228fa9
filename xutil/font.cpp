// Fonts derived from the system message font: sized fonts for the about box and links, and the
// Wizard97 title fonts, also kept on dialog items.
#include "xutil/xutilinternal.h"

#include <string.h>

// Starts from the message font's LOGFONTA, or a usable fallback, and overrides face, size and
// style to create a new font. The caller of a create function owns the result and has to delete
// it. For dialog items the handle is kept in GWLP_USERDATA, which must therefore serve no other
// purpose, and xUtilDeleteDlgItemFont releases it.
static int GetMessageFont(LOGFONTA* font) {
    NONCLIENTMETRICSA metrics;
    memset(&metrics, 0, sizeof metrics);
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        *font = metrics.lfMessageFont;
        return 1;
    }
    memset(font, 0, sizeof *font);
    font->lfCharSet = DEFAULT_CHARSET;
    xUtilCopyText(font->lfFaceName, sizeof font->lfFaceName, "MS Shell Dlg");
    return 0;
}

// The result points to a static buffer that the next call writes again; it must not be freed.
const char* xUtilGetMessageFontFace(void) {
    static char face[LF_FACESIZE];
    LOGFONTA font;
    GetMessageFont(&font);
    xUtilCopyText(face, sizeof face, font.lfFaceName);
    return face;
}

static HFONT CreateFromMessageFont(HDC dc, const char* face, int points, int bold, int italic,
                                   int underline) {
    LOGFONTA font;
    GetMessageFont(&font);
    if (face) xUtilCopyText(font.lfFaceName, sizeof font.lfFaceName, face);
    // A negative height asks for character height without internal leading: 12 points at 96 dpi
    // give -16.
    font.lfHeight = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    // Zero lets the font mapper choose a width that suits the new height.
    font.lfWidth = 0;
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfItalic = italic ? TRUE : FALSE;
    font.lfUnderline = underline ? TRUE : FALSE;
    return CreateFontIndirectA(&font);
}

HFONT xUtilCreateFont(HDC dc, int points, int bold, int italic, int underline) {
    return CreateFromMessageFont(dc, NULL, points, bold, italic, underline);
}

HFONT xUtilCreateShellFont(HDC dc, int kind) {
    if (kind == 1) return CreateFromMessageFont(dc, "Verdana Bold", 12, 1, 0, 0);
    if (kind == 2) return CreateFromMessageFont(dc, "MS Shell Dlg", 8, 1, 0, 0);
    xUtilTraceError("xUtilCreateShellFont(): unknown font kind %d\n", kind);
    return NULL;
}

HFONT xUtilCreateShellFontForWindow(HWND window, int kind) {
    HDC dc = GetDC(window);
    if (!dc) return NULL;
    HFONT font = xUtilCreateShellFont(dc, kind);
    ReleaseDC(window, dc);
    return font;
}

int xUtilSetDlgItemWizardFont(HWND dialog, int item, int kind) {
    HWND control = GetDlgItem(dialog, item);
    if (!control) return 0;
    // Created before the old font is touched, so a failure leaves the item as it was.
    HFONT font = xUtilCreateShellFontForWindow(dialog, kind);
    if (!font) return 0;
    // Has to run before the new handle is stored, because it deletes whatever font GWLP_USERDATA
    // holds.
    xUtilDeleteDlgItemFont(dialog, item);
    SendMessageA(control, WM_SETFONT, (WPARAM)font, TRUE);
    SetWindowLongPtrA(control, GWLP_USERDATA, (LONG_PTR)font);
    return 1;
}

void xUtilDeleteDlgItemFont(HWND dialog, int item) {
    HWND control = GetDlgItem(dialog, item);
    if (!control) return;
    HFONT font = (HFONT)GetWindowLongPtrA(control, GWLP_USERDATA);
    if (!font) return;
    // The control goes back to the dialog's font before its own one goes away.
    SendMessageA(control, WM_SETFONT, (WPARAM)SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
    // Cleared so that a second call finds nothing to delete.
    SetWindowLongPtrA(control, GWLP_USERDATA, 0);
    DeleteObject(font);
}
