// Page layout of the configuration printout: the decorated page frame with its footer, the
// title and continuation boxes, headings, label-value rows and the page breaks between them.
// Measures are tenths of a millimetre converted with the printer's resolution.
#include "brontav/dialogs/cfgdlg.h"

#include <string.h>

// Keeps a drawing position on a PrintPage and puts text, bars and boxes there through GDI.
// PrintPageInit fills the measures and font sizes first, then PrintPageFrame sets the body area
// (left, right, y, bottom) at the start of a page. Headings and rows call PrintNeedRoom before
// they draw; it goes through PrintNewPage when the rest of the body is too small, so y must be
// read after it. The flags tell the next element what was printed last, and once failed is set
// PrintDrawText draws nothing more.
static const int kNormalFontSizes[PRINT_FONT_COUNT] = {12, 10, 10, 8, 8};

// Clears the whole page first, so module, hooks and header texts have to be set after this call. A
// printer that reports no resolution counts as 96 dpi, which keeps the conversions from giving
// zero. Large fonts add 2 points to each size, 12 becoming 14.
void PrintPageInit(PrintPage* page, HDC printer, int largeFonts) {
    memset(page, 0, sizeof *page);
    page->pageNumber = 1;
    page->width = GetDeviceCaps(printer, HORZRES);
    page->height = GetDeviceCaps(printer, VERTRES);
    page->dpiX = GetDeviceCaps(printer, LOGPIXELSX);
    page->dpiY = GetDeviceCaps(printer, LOGPIXELSY);
    if (page->dpiX <= 0) page->dpiX = 96;
    if (page->dpiY <= 0) page->dpiY = 96;
    for (int i = 0; i < PRINT_FONT_COUNT; i++)
        page->fontSize[i] = kNormalFontSizes[i] + (largeFonts ? 2 : 0);
}

// 254 tenths of a millimetre make an inch, and MulDiv rounds to the nearest pixel: 160 tenths at
// 600 dpi give 160 * 600 / 254 = 378 pixels.
int PrintMmX(const PrintPage* page, int tenths) {
    return MulDiv(tenths, page->dpiX, 254);
}
int PrintMmY(const PrintPage* page, int tenths) {
    return MulDiv(tenths, page->dpiY, 254);
}

// The caller ends the font with DeleteObject. That also holds for the stock font returned when
// both attempts fail, as deleting a stock object does no harm.
HFONT PrintCreateFont(const PrintPage* page, int points, int bold, int italic) {
    LOGFONTA lf = {};
    // A negative height asks for the character height without internal leading, which is what a
    // point size means: 12 points at 600 dpi give 12 * 600 / 72 = 100 pixels.
    lf.lfHeight = -MulDiv(points, page->dpiY, 72);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    xUtilCopyText(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
    HFONT font = CreateFontIndirectA(&lf);
    if (!font) { // any font of the family
        lf.lfFaceName[0] = 0;
        font = CreateFontIndirectA(&lf);
    }
    return font ? font : (HFONT)GetStockObject(DEVICE_DEFAULT_FONT);
}

int PrintLineHeight(HDC printer, HFONT font) {
    HGDIOBJ old = SelectObject(printer, font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(printer, &tm);
    SelectObject(printer, old);
    int h = tm.tmHeight + tm.tmExternalLeading;
    // The metrics start at zero, so a failed query ends as 1 and y still moves on with each line.
    return h > 0 ? h : 1;
}

void PrintDrawText(HDC printer, PrintPage* page, int x, int y, const char* text) {
    if (!text || page->failed) return;
    int length = (int)strnlen(text, 4096);
    TextOutA(printer, x, y, text, length);
    if (page->onText) page->onText(page->user, page, x, y, text);
}

void PrintLoadString(HINSTANCE module, UINT id, const char* fallback, char* buffer, int size) {
    if (LoadStringA(module, id, buffer, size) <= 0) xUtilCopyText(buffer, size, fallback);
}

const char* PrintDescriptionEntry(const CfgItem* item, int n) {
    if (!item->description || xUtilMultiStrCount(item->description) <= n) return NULL;
    const char* entry = xUtilMultiStrNth(item->description, n);
    return entry && *entry ? entry : NULL;
}

// Returns a pointer into path, not a copy: C:\cfg\a.cfg gives a.cfg, and a path ending in a
// separator gives an empty string.
const char* PrintFileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    return name;
}

// A filled black bar at least one pixel each way.
static void FillBar(HDC printer, int left, int top, int right, int bottom) {
    // Thin bars can round to nothing: at 96 dpi, 49 and 51 tenths both become pixel 19. FillRect
    // leaves out the right and bottom edges, so the bar would vanish without the extra pixel.
    if (right <= left) right = left + 1;
    if (bottom <= top) bottom = top + 1;
    RECT r = {left, top, right, bottom};
    FillRect(printer, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
}

static void DrawBitmap(HDC printer, HBITMAP bitmap, int x, int y, int cx, int cy) {
    BITMAP bm = {};
    if (!GetObjectA(bitmap, sizeof bm, &bm)) return;
    HDC source = CreateCompatibleDC(printer);
    if (!source) return;
    HGDIOBJ old = SelectObject(source, bitmap);
    SetStretchBltMode(printer, HALFTONE);
    StretchBlt(printer, x, y, cx, cy, source, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

// The hollow brush matters because the box texts are drawn before the outline; a filled rectangle
// would cover them.
static void DrawOutline(HDC printer, int left, int top, int right, int bottom) {
    HGDIOBJ oldBrush = SelectObject(printer, GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = SelectObject(printer, GetStockObject(BLACK_PEN));
    Rectangle(printer, left, top, right, bottom);
    SelectObject(printer, oldPen);
    SelectObject(printer, oldBrush);
}

// Needs a started page. Without the logo bitmap the corner square is dropped too, and the bars
// stretch into the space left.
void PrintPageFrame(HDC printer, PrintPage* page) {
    if (page->failed) return;
    int W = page->width, H = page->height;
    char format[256], program[128], version[32], footer[1024];
    PrintLoadString(page->module, IDS_PRINT_FOOTER, "Page %d - Printed with %s %s - %s", format,
                    sizeof format);
    PrintLoadString(page->module, IDS_PRODUCT, "Brontav", program, sizeof program);
    XUtilModuleVersion mv = {};
    xUtilGetModuleVersion(page->module, &mv);
    snprintf(version, sizeof version, "%d.%02d.%04d", mv.major, mv.minor, mv.build);
    // The format comes from our own resources; it takes exactly these four arguments.
    snprintf(footer, sizeof footer, format, (int)page->pageNumber, program, version,
             page->header[2]);

    SetBkMode(printer, TRANSPARENT);
    SetTextColor(printer, RGB(0, 0, 0));
    HFONT font = PrintCreateFont(page, page->fontSize[PRINT_FONT_FOOTER], 0, 0);
    int F = PrintLineHeight(printer, font);
    HGDIOBJ old = SelectObject(printer, font);
    PrintDrawText(printer, page, PrintMmX(page, 50), H - F, footer);
    SelectObject(printer, old);
    DeleteObject(font);

    HBITMAP logo = LoadBitmapA(page->module, MAKEINTRESOURCEA(IDB_FOOTER_LOGO));
    if (logo) {
        DrawBitmap(printer, logo, W - PrintMmX(page, 170), H - F - PrintMmY(page, 60),
                   PrintMmX(page, 150), PrintMmY(page, 50));
        DeleteObject(logo);
        FillBar(printer, PrintMmX(page, 20), PrintMmY(page, 20), PrintMmX(page, 80),
                PrintMmY(page, 80));
    }
    FillBar(printer, PrintMmX(page, 49), PrintMmY(page, logo ? 110 : 20), PrintMmX(page, 51),
            H - F - PrintMmY(page, 10));
    FillBar(printer, PrintMmX(page, 51), H - F - PrintMmY(page, 12),
            W - PrintMmX(page, logo ? 180 : 20), H - F - PrintMmY(page, 10));

    page->left = PrintMmX(page, 160);
    page->y = PrintMmY(page, 20);
    page->right = W - PrintMmX(page, 20);
    // Two footer lines and 7 mm stay free below the body. The continuation note is drawn at bottom
    // and takes one of them, ending 1 mm above the logo's top.
    page->bottom = H - 2 * F - PrintMmY(page, 70);
    page->flags = 0;
    page->freshY = page->y;
}

void PrintContinuedNote(HDC printer, PrintPage* page) {
    char text[256];
    PrintLoadString(page->module, IDS_PRINT_CONTINUED, "Continued on the next page", text,
                    sizeof text);
    HFONT font = PrintCreateFont(page, page->fontSize[PRINT_FONT_FOOTER], 0, 1);
    HGDIOBJ old = SelectObject(printer, font);
    SIZE size = {};
    GetTextExtentPoint32A(printer, text, (int)strlen(text), &size);
    PrintDrawText(printer, page, page->right - size.cx, page->bottom, text);
    SelectObject(printer, old);
    DeleteObject(font);
}

static int RunPageStep(HDC printer, PrintPage* page, PrintPageStepProc step, int isEnd) {
    if (step) return step(printer, page);
    return (isEnd ? EndPage(printer) : StartPage(printer)) > 0;
}

// The note belongs to the old page, so it comes before the page is ended. The number goes up
// before the frame is drawn since the footer prints it. A failed step sets failed, which stays set
// and stops the text and further breaks.
int PrintNewPage(HDC printer, PrintPage* page) {
    if (page->failed) return 0;
    PrintContinuedNote(printer, page);
    if (!RunPageStep(printer, page, page->endPage, 1) ||
        !RunPageStep(printer, page, page->startPage, 0)) {
        page->failed = 1;
        return 0;
    }
    page->pageNumber++;
    PrintPageFrame(printer, page);
    PrintContinuationBox(printer, page);
    return 1;
}

// The second test keeps an element taller than the body from breaking page after page: at the top
// of a fresh page it is printed even when it does not fit. A failed break shows only in
// page->failed.
void PrintNeedRoom(HDC printer, PrintPage* page, int height) {
    if (page->bottom - page->y < height && page->y > page->freshY) PrintNewPage(printer, page);
}

void PrintSkipLine(HDC printer, PrintPage* page, int points) {
    HFONT font = PrintCreateFont(page, points, 0, 0);
    int h = PrintLineHeight(printer, font);
    DeleteObject(font);
    // A gap never breaks the page. With 30 pixels left and a 40 pixel line, y stops at bottom, and
    // the next element that asks for room starts the new page.
    page->y = page->bottom - page->y < h ? page->bottom : page->y + h;
}

// The box outline with the title bitmap at its right end; y passes the box and 6 mm more when
// there is room for them.
static void FinishBox(HDC printer, PrintPage* page, int height) {
    int top = page->y;
    DrawOutline(printer, page->left, top, page->right, top + height);
    HBITMAP logo = LoadBitmapA(page->module, MAKEINTRESOURCEA(IDB_PRINT_LOGO));
    if (logo) {
        BITMAP bm = {};
        // With a box 200 pixels high, a 120 by 60 bitmap becomes 400 wide, or 800 when dpiX is
        // twice dpiY.
        if (GetObjectA(logo, sizeof bm, &bm) && bm.bmHeight > 0) {
            // Keep the bitmap's aspect on a printer whose pixels are not square.
            int cx = MulDiv(MulDiv(height, bm.bmWidth, bm.bmHeight), page->dpiX, page->dpiY);
            DrawBitmap(printer, logo, page->right - cx, top, cx, height);
        }
        DeleteObject(logo);
    }
    page->y = top + height;
    int gap = PrintMmY(page, 60);
    page->y = page->bottom - page->y >= gap ? page->y + gap : page->bottom;
    page->flags = 0;
}

void PrintTitleBox(HDC printer, PrintPage* page) {
    if (page->failed) return;
    HFONT title = PrintCreateFont(page, page->fontSize[PRINT_FONT_TITLE], 1, 0);
    HFONT subtitle = PrintCreateFont(page, page->fontSize[PRINT_FONT_SUBTITLE], 0, 0);
    int titleLine = PrintLineHeight(printer, title);
    int height = titleLine + PrintLineHeight(printer, subtitle) + PrintMmY(page, 60);
    // May move y to another page, so x and y are worked out afterwards. The 6 mm in height are 3
    // mm of padding above and below the texts.
    PrintNeedRoom(printer, page, height);
    int x = page->left + PrintMmX(page, 30), y = page->y + PrintMmY(page, 30);
    HGDIOBJ old = SelectObject(printer, title);
    PrintDrawText(printer, page, x, y, page->header[0]);
    SelectObject(printer, subtitle);
    PrintDrawText(printer, page, x, y + titleLine, page->header[1]);
    SelectObject(printer, old);
    DeleteObject(title);
    DeleteObject(subtitle);
    FinishBox(printer, page, height);
    page->freshY = page->y;
}

void PrintContinuationBox(HDC printer, PrintPage* page) {
    if (page->failed) return;
    HFONT font = PrintCreateFont(page, page->fontSize[PRINT_FONT_SUBTITLE], 0, 0);
    int height = PrintLineHeight(printer, font) + PrintMmY(page, 60);
    HGDIOBJ old = SelectObject(printer, font);
    PrintDrawText(printer, page, page->left + PrintMmX(page, 30), page->y + PrintMmY(page, 30),
                  page->header[0]);
    SelectObject(printer, old);
    DeleteObject(font);
    FinishBox(printer, page, height);
    // Counting the body as fresh below the box lets an element too tall for the page print here
    // instead of opening another page that holds only the box.
    page->freshY = page->y;
}

// One line of text in a font at an indent, after a page break when it does not fit.
static void PrintLine(HDC printer, PrintPage* page, HFONT font, int x, const char* text) {
    int h = PrintLineHeight(printer, font);
    PrintNeedRoom(printer, page, h);
    HGDIOBJ old = SelectObject(printer, font);
    PrintDrawText(printer, page, x, page->y, text);
    SelectObject(printer, old);
    page->y += h;
}

void PrintSectionHeading(HDC printer, PrintPage* page, const char* text) {
    if (page->flags & PRINT_LAST_VALUE_ROW) PrintSkipLine(printer, page, 12);
    HFONT font = PrintCreateFont(page, page->fontSize[PRINT_FONT_SECTION], 1, 0);
    PrintLine(printer, page, font, page->left, text);
    DeleteObject(font);
    PrintSkipLine(printer, page, 4);
    page->flags = 0;
}

void PrintGroupHeading(HDC printer, PrintPage* page, const char* text) {
    if (page->flags & PRINT_LAST_VALUE_ROW) PrintSkipLine(printer, page, 4);
    HFONT font = PrintCreateFont(page, page->fontSize[PRINT_FONT_ROW], 1, 0);
    PrintLine(printer, page, font, page->left + PrintMmX(page, 50), text);
    DeleteObject(font);
    page->flags = 0;
}

void PrintValueRow(HDC printer, PrintPage* page, const char* label, const char* value) {
    if (page->flags & PRINT_LAST_TABLE) PrintSkipLine(printer, page, 4);
    HFONT font = PrintCreateFont(page, page->fontSize[PRINT_FONT_ROW], 0, 0);
    int h = PrintLineHeight(printer, font);
    PrintNeedRoom(printer, page, h);
    char text[1024];
    snprintf(text, sizeof text, "%s: ", label ? label : "");
    int x = page->left + PrintMmX(page, 50);
    HGDIOBJ old = SelectObject(printer, font);
    PrintDrawText(printer, page, x, page->y, text);
    if (value) {
        SIZE size = {};
        GetTextExtentPoint32A(printer, text, (int)strlen(text), &size);
        int column = PrintMmX(page, 600);
        // Values line up 60 mm right of the label's start, and a longer label pushes its value
        // along: at 600 dpi the column is 1417 pixels, so a 1200 pixel label puts the value at
        // 1417 and one of 1500 puts it at 1500.
        PrintDrawText(printer, page, x + (size.cx > column ? size.cx : column), page->y, value);
    }
    SelectObject(printer, old);
    DeleteObject(font);
    page->y += h;
    page->flags = PRINT_LAST_VALUE_ROW;
}
