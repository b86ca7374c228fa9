// The line display: a small window per device drawn like a character display, its title and a
// column of lines from the device's display items, drawn cell by cell from the glyph bitmap in
// two colours; lines whose state says "flash" blink. It keeps its place, colours, topmost state
// and scroll position per device in [DisplayWindow] and keeps the program alive while open.
#include "kestro/app/kestro.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MON_DISPLAY_CLASS "KestroDisplayWindowClass"
#define MON_DISPLAY_SECTION "DisplayWindow"
// The top byte of an RGB COLORREF is zero, so this marker cannot equal a real colour and can be
// stored in the same field and in the settings.
#define MON_DEFAULT_COLOR 0xFF000000u
// This code selects the last cell of the upper glyph row: 127 % 128 = 127, 127 / 128 = 0.
#define MON_BLANK_CODE 0x7F
#define MON_BLANK_LENGTH 32
#define MON_DISPLAY_STYLE (WS_CAPTION | WS_VSCROLL | WS_SYSMENU | WS_THICKFRAME)
#define MON_DISPLAY_EXSTYLE (WS_EX_CLIENTEDGE | WS_EX_TOOLWINDOW)
// The lines timer fires once per window, to start the subscriptions; the blink timer runs until
// the window goes.
#define MON_TIMER_LINES 1
#define MON_TIMER_BLINK 2

// A menu function of a line, kept with its dynamic menu entry.
struct DisplayMenuEntry {
    // Both pointers are borrowed from the device's items; the entry's index in the array plus
    // CMD_ITEM_MENU_FIRST is its command id.
    MonItem* item;
    MonAction* action;
};

// The state of one display window, allocated zeroed in OnCreate, reached through window word 0 and
// freed in OnDestroy. The line count is taken once at creation and sizes both arrays, so code that
// indexes them has to stay below it.
struct LineDisplay {
    MonDevice* device;
    int count;     // lines (display items after the title)
    char** lines;  // owned texts
    int* blinking; // 1 while the line's state has "flash"
    // Owned. NULL when the bitmap resource could not be loaded; Paint then fills the background
    // and draws no text.
    HBITMAP glyphs;
    // Pixels, both zero until BuildGlyphs has run, so code that divides by them tests for zero
    // first.
    int cellWidth, cellHeight;
    COLORREF foreground, background; // MON_DEFAULT_COLOR: the system colours
    HWND mainWindow;
    // Flipped by the blink timer; while it is 1, the blinking lines are drawn as spaces.
    int phase;
    int scroll; // first line shown, from 1
    HMENU menu;
    // Rebuilt each time the context menu opens; NULL with a count of 0 when no line offers a menu
    // function.
    DisplayMenuEntry* entries;
    int entryCount;
};

// 1 while ReopenLineDisplays runs. CreateWindowExA sends WM_CREATE before it returns, so OnCreate
// and RestoreDisplayOptions can read the flag: reopened displays are shown without taking the
// focus and do not inherit the main window's topmost state.
static int g_reopening;

// NULL before OnCreate has stored the state and again after OnDestroy. Messages arrive in both
// periods, so the window procedure tests the result before using it.
static LineDisplay* DisplayOf(HWND window) {
    return (LineDisplay*)GetWindowLongPtrA(window, 0);
}

static MonItem* LineItem(LineDisplay* d, int line) { // line from 1
    MonItem* item = d->device->displayItems ? d->device->displayItems->nextSibling : NULL;
    for (int i = 1; item && i < line; i++)
        item = item->nextSibling;
    return item;
}

// The marker is resolved at the moment of use and stays in the state, so a display on system
// colours is also saved as such.
static COLORREF Effective(COLORREF color, int index) {
    return color == MON_DEFAULT_COLOR ? GetSysColor(index) : color;
}

// The glyph bitmap in the window's colours: blitting the monochrome bitmap paints its clear
// (ink) pixels in the text colour and its set pixels in the background colour.
static void BuildGlyphs(HWND window, LineDisplay* d) {
    // A colour change calls this again, so the previous bitmap is released first. If loading then
    // fails, the pointer stays NULL and does not dangle.
    if (d->glyphs) DeleteObject(d->glyphs);
    d->glyphs = NULL;
    HBITMAP mono = LoadBitmapA(MonInstance, MAKEINTRESOURCEA(IDB_LCD));
    if (!mono) return;
    BITMAP info;
    GetObjectA(mono, sizeof info, &info);
    // The bitmap holds 256 glyphs by character code, 128 across and two rows down; one of 768 by
    // 16 pixels would give cells of 6 by 8.
    d->cellWidth = info.bmWidth / 128;
    d->cellHeight = info.bmHeight / 2;
    HDC screen = GetDC(window);
    HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
    // Made from the window's DC: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would lose the two colours.
    d->glyphs = CreateCompatibleBitmap(screen, info.bmWidth, info.bmHeight);
    HGDIOBJ oldFrom = SelectObject(from, mono), oldTo = SelectObject(to, d->glyphs);
    SetTextColor(to, Effective(d->foreground, COLOR_BTNTEXT));
    SetBkColor(to, Effective(d->background, COLOR_BTNFACE));
    BitBlt(to, 0, 0, info.bmWidth, info.bmHeight, from, 0, 0, SRCCOPY);
    // The bitmaps must be out of the DCs before they are used elsewhere or deleted: a bitmap can
    // be selected into one DC at a time, and a selected one cannot be deleted.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    ReleaseDC(window, screen);
    DeleteObject(mono);
}

// Value callback of a subscription. It draws nothing itself but posts the item to the window, so
// that the text is read and the line updated in the window procedure. Without an open display the
// value is dropped.
static void OnDisplayValue(void* data, SnmpStatus) {
    MonItem* item = (MonItem*)data;
    if (item->device->displayWindow)
        PostMessageA(item->device->displayWindow, WM_MON_UPDATE, (WPARAM)item, 0);
}

void OnDisplayItemValue(MonItem* item) {
    OnDisplayValue(item, 0);
}

// Asks for the item's value at the next tick; the answer comes back through OnDisplayValue and
// WM_MON_UPDATE like an ordinary value.
void OnDisplayItemEvent(MonItem* item) {
    ObjTreItemSubscribe(item, -1, OnDisplayValue, OnDisplayItemEvent);
}

// Leaves out the title item, which UpdateTitle subscribes by itself.
static void SubscribeLines(LineDisplay* d) {
    for (MonItem* item = LineItem(d, 1); item; item = item->nextSibling)
        ObjTreItemSubscribe(item, -1, OnDisplayValue, OnDisplayItemEvent);
}

// Whole lines that fit the client area less a margin of one pixel above and below, as Paint draws
// them: a height of 34 with cells of 8 gives 32 / 8 = 4. The result is at least 1, also before the
// cell size is known, so paging moves by a line or more.
static int PageLines(HWND window, LineDisplay* d) {
    RECT r;
    GetClientRect(window, &r);
    int page = d->cellHeight ? (r.bottom - 2) / d->cellHeight : 0;
    return page < 1 ? 1 : page;
}

static void UpdateScrollBar(HWND window, LineDisplay* d) {
    int page = PageLines(window, d);
    int last = d->count - page + 1;
    if (last < 1) last = 1;
    if (d->scroll > last) d->scroll = last;
    if (d->scroll < 1) d->scroll = 1;
    SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS};
    si.nMin = 1;
    // With a range of 1 to the line count and the page size set, Windows limits the position to
    // the same last line and hides the bar when the page covers the whole range.
    si.nMax = d->count > 0 ? d->count : 1;
    si.nPage = (UINT)page;
    si.nPos = d->scroll;
    SetScrollInfo(window, SB_VERT, &si, TRUE);
}

// Makes room for 20 columns and all lines plus the one-pixel margins. The scroll bar gets no
// width, since it is hidden when the lines fit. The cell size must be known, so BuildGlyphs has to
// run first.
static void SizeToContent(HWND window, LineDisplay* d) {
    RECT r = {0, 0, 20 * d->cellWidth + 2, (d->count > 0 ? d->count : 1) * d->cellHeight + 2};
    AdjustWindowRectEx(&r, WS_CAPTION | WS_THICKFRAME, FALSE, MON_DISPLAY_EXSTYLE);
    SetWindowPos(window, NULL, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    xUtilKeepWindowInWorkArea(window, 0);
}

// The title item's text as the window title; subscribed again with the state's refresh time,
// or for the next tick when forced.
static void UpdateTitle(HWND window, LineDisplay* d, int forced) {
    MonItem* title = d->device->displayItems;
    if (!title) return;
    char text[256];
    int state = ObjTreItemEvalState(title);
    ObjTreItemGetText(title, state, text);
    SetWindowTextA(window, text);
    // Subscribing again after each update keeps the cycle going: value, posted message, new title,
    // next subscription.
    ObjTreItemSubscribe(title, forced ? -1 : state, OnDisplayValue, OnDisplayItemEvent);
}

static void UpdateDisplayLine(HWND window, LineDisplay* d, MonItem* item) {
    int line = 0;
    // The position in the chain is the line number, the title being 0. The pointer is compared but
    // not read here. An item that is not in the chain ends at the count plus 1: with four lines
    // the loop counts five items, and 5 > 4 is rejected below.
    for (MonItem* i = d->device->displayItems; i && i != item; i = i->nextSibling)
        line++;
    if (line < 1 || line > d->count) return;
    int state = ObjTreItemEvalState(item);
    int flags = ObjTreItemGetFlags(item, state);
    char text[256];
    // A device that does not answer shows a row of blank codes in place of its last, outdated
    // text.
    if (d->device->noAnswer || !d->device->responding) {
        memset(text, MON_BLANK_CODE, MON_BLANK_LENGTH);
        text[MON_BLANK_LENGTH] = 0;
    } else {
        ObjTreItemGetText(item, state, text);
    }
    int blink = (flags & OBJTRE_FLAG_FLASH) != 0;
    // Needed even when the text is unchanged: a line that stops flashing while hidden would
    // otherwise stay invisible, because the blink timer redraws only while some line blinks.
    if (blink != d->blinking[line - 1]) InvalidateRect(window, NULL, FALSE);
    d->blinking[line - 1] = blink;
    if (strcmp(text, d->lines[line - 1]) != 0) {
        // The old text is freed only once its copy exists. When memory runs out, the line keeps
        // the old text, and Paint and the comparison above still find a valid string.
        char* copy = _strdup(text);
        if (copy) {
            free(d->lines[line - 1]);
            d->lines[line - 1] = copy;
            InvalidateRect(window, NULL, FALSE);
        }
    }
    // The state just evaluated sets the time to the next value, so a line's refresh rate can
    // change with its state.
    ObjTreItemSubscribe(item, state, OnDisplayValue, OnDisplayItemEvent);
}

static void Paint(HWND window, LineDisplay* d) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT r;
    GetClientRect(window, &r);
    HBRUSH frame = CreateSolidBrush(Effective(d->background, COLOR_BTNFACE));
    // Fills the whole client area, including the margins and the part below the last line.
    // WM_ERASEBKGND does no erasing, so this is where old pixels go away.
    FillRect(dc, &r, frame);
    DeleteObject(frame);
    if (d->glyphs && d->cellWidth > 0 && d->cellHeight > 0) {
        HDC glyphs = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(glyphs, d->glyphs);
        int line = d->scroll - 1;
        // Draws whole lines only, from y = 1 and with the bottom pixel left free. In a height of
        // 34 with cells of 8 they start at 1, 9, 17 and 25, the same four that PageLines counts.
        for (int y = 1; y + d->cellHeight <= r.bottom - 1 && line < d->count; y += d->cellHeight) {
            const char* text = d->lines[line];
            size_t length = strlen(text);
            int hide = d->blinking[line] && d->phase;
            size_t c = 0;
            for (int x = 1; x + d->cellWidth <= r.right - 1; x += d->cellWidth, c++) {
                // Past the end of the text, or in a hidden line, a space fills the cell. The cast
                // keeps codes above 127 positive: code 200 is taken from column 72 of the second
                // glyph row, where a signed char would give a negative offset.
                unsigned char code = c < length && !hide ? (unsigned char)text[c] : ' ';
                BitBlt(dc, x, y, d->cellWidth, d->cellHeight, glyphs, (code % 128) * d->cellWidth,
                       (code / 128) * d->cellHeight, SRCCOPY);
            }
            line++;
        }
        SelectObject(glyphs, old);
        DeleteDC(glyphs);
    }
    EndPaint(window, &ps);
}

static void Scroll(HWND window, LineDisplay* d, int to) {
    int page = PageLines(window, d);
    int last = d->count - page + 1;
    // The order of the two limits matters: with 3 lines and a page of 5 the last position is -1,
    // and the second test brings it back to 1.
    if (to > last) to = last;
    if (to < 1) to = 1;
    if (to == d->scroll) return;
    d->scroll = to;
    SetScrollPos(window, SB_VERT, to, TRUE);
    InvalidateRect(window, NULL, FALSE);
}

// Serves the scroll bar and, through WM_KEYDOWN, the keyboard. Targets may lie outside the range,
// since Scroll limits them.
static void OnVScroll(HWND window, LineDisplay* d, int code) {
    int page = PageLines(window, d);
    // The thumb position is fetched as a 32-bit value; the one in the message's wParam has only 16
    // bits.
    SCROLLINFO si = {sizeof si, SIF_TRACKPOS};
    GetScrollInfo(window, SB_VERT, &si);
    switch (code) {
    case SB_LINEUP:
        Scroll(window, d, d->scroll - 1);
        break;
    case SB_LINEDOWN:
        Scroll(window, d, d->scroll + 1);
        break;
    case SB_PAGEUP:
        Scroll(window, d, d->scroll - page);
        break;
    case SB_PAGEDOWN:
        Scroll(window, d, d->scroll + page);
        break;
    case SB_THUMBTRACK:
        Scroll(window, d, si.nTrackPos);
        break;
    case SB_TOP:
        Scroll(window, d, 1);
        break;
    case SB_BOTTOM:
        // Passes the last line, which Scroll lowers to the last full page: 10 lines with a page of
        // 4 end at 7.
        Scroll(window, d, d->count);
        break;
    }
}

// Snaps the cell area to whole cells while the user drags a frame edge.
static void OnSizing(HWND window, LineDisplay* d, int edge, RECT* r) {
    // Without a glyph bitmap there is no cell size to divide by, and the window sizes freely.
    if (!d->cellWidth || !d->cellHeight) return;
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, MON_DISPLAY_STYLE, FALSE, MON_DISPLAY_EXSTYLE);
    // Adjusting an empty rectangle yields the pixels that caption and borders add around the
    // client area.
    int extraW = frame.right - frame.left, extraH = frame.bottom - frame.top;
    int top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    int bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
    int left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    if (top || bottom) {
        // Adding half a cell rounds to the nearest row. With cells of 8 and a frame of 30, a
        // dragged height of 75 gives (75 - 30 - 2 + 4) / 8 = 5 rows, and the height becomes 5 * 8
        // + 2 + 30 = 72.
        int rows = (r->bottom - r->top - extraH - 2 + d->cellHeight / 2) / d->cellHeight;
        if (rows < 1) rows = 1;
        // The window does not grow beyond its lines; a display without lines has no such limit.
        if (rows > d->count && d->count > 0) rows = d->count;
        int height = rows * d->cellHeight + 2 + extraH;
        // The edge being dragged moves and the opposite one stays, otherwise the window would
        // creep across the screen.
        if (top)
            r->top = r->bottom - height;
        else
            r->bottom = r->top + height;
    }
    int scrollBar = PageLines(window, d) < d->count ? 0 : GetSystemMetrics(SM_CXVSCROLL);
    int cols = (r->right - r->left - extraW + scrollBar - 2 + d->cellWidth / 2) / d->cellWidth;
    if (cols < 2) cols = 2;
    int width = cols * d->cellWidth + 2 + extraW - scrollBar;
    if (left)
        r->left = r->right - width;
    else
        r->right = r->left + width;
}

// ---------------------------------------------------------------------------------------------
// Settings

static void Key(char* key, size_t size, MonDevice* device, const char* name) {
    char dotted[16];
    snprintf(key, size, "%s_%s", xUtilFormatIPv4(device->address, dotted, sizeof dotted), name);
}

// Writes open flag, topmost, scroll line, text colour, background colour and, if present, an
// opacity. The open flag decides whether ReopenLineDisplays brings the display back at the next
// start.
void SaveDisplayOptions(HWND window, MonDevice* device, int open) {
    LineDisplay* d = DisplayOf(window);
    char key[64], value[128];
    Key(key, sizeof key, device, "Options");
    GetPrivateProfileStringA(MON_DISPLAY_SECTION, key, "", value, sizeof value, MonIniFile);
    int alpha = -1;
    // The opacity is not kept in the window's state, so it is read from the old entry and carried
    // over; without this, saving would drop it. The starred fields are skipped and not counted, so
    // a result of 1 means the sixth field was there.
    if (sscanf(value, "%*d,%*d,%*d,0x%*x,0x%*x,%d", &alpha) != 1) alpha = -1;
    int topmost = (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    int n = snprintf(value, sizeof value, "%d,%d,%d,0x%08x,0x%08x", open, topmost, d->scroll,
                     (unsigned)d->foreground, (unsigned)d->background);
    if (alpha >= 0) snprintf(value + n, sizeof value - n, ",%d", alpha);
    WritePrivateProfileStringA(MON_DISPLAY_SECTION, key, value, MonIniFile);
    Key(key, sizeof key, device, "WindowPos");
    xUtilSaveWindowPos(window, MonIniFile, MON_DISPLAY_SECTION, key, 0);
}

typedef BOOL(WINAPI* SetLayeredFn)(HWND, COLORREF, BYTE, DWORD);

// Applies the saved entry and returns whether the window position was restored; OnCreate sizes and
// shows the window itself when it was not.
int RestoreDisplayOptions(HWND window, MonDevice* device) {
    LineDisplay* d = DisplayOf(window);
    char key[64], value[128];
    Key(key, sizeof key, device, "Options");
    GetPrivateProfileStringA(MON_DISPLAY_SECTION, key, "", value, sizeof value, MonIniFile);
    int topmost = 0, scroll = 1, alpha = -1;
    unsigned fg = MON_DEFAULT_COLOR, bg = MON_DEFAULT_COLOR;
    // The open flag is skipped and not counted, so 1 means topmost was read, 2 the scroll line, 4
    // both colours and 5 the opacity. An empty entry gives a negative result and the defaults
    // stay.
    int fields = sscanf(value, "%*d,%d,%d,0x%x,0x%x,%d", &topmost, &scroll, &fg, &bg, &alpha);
    if (fields >= 1 && topmost)
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Taken as stored; UpdateScrollBar later limits it to the lines there are.
    if (fields >= 2) d->scroll = scroll;
    if (fields >= 4) {
        d->foreground = fg;
        d->background = bg;
    }
    if (fields >= 5 && alpha >= 0 && alpha <= 255) {
        // Looked up at run time, so the program does not depend on the export being there; if it
        // is missing, the window stays opaque.
        SetLayeredFn setLayered = (SetLayeredFn)GetProcAddress(GetModuleHandleA("user32.dll"),
                                                               "SetLayeredWindowAttributes");
        if (setLayered) {
            // The layered style must be set first, as SetLayeredWindowAttributes fails on a window
            // without it.
            SetWindowLongA(window, GWL_EXSTYLE,
                           GetWindowLongA(window, GWL_EXSTYLE) | WS_EX_LAYERED);
            setLayered(window, 0, (BYTE)alpha, LWA_ALPHA);
        }
    }
    Key(key, sizeof key, device, "WindowPos");
    return xUtilRestoreWindowPos(window, MonIniFile, MON_DISPLAY_SECTION, key,
                                 g_reopening ? 0 : 0x10);
}

void DeleteDisplayOptions(MonDevice* device) {
    char key[64];
    Key(key, sizeof key, device, "Options");
    // A NULL value makes Windows delete the key.
    WritePrivateProfileStringA(MON_DISPLAY_SECTION, key, NULL, MonIniFile);
    Key(key, sizeof key, device, "WindowPos");
    WritePrivateProfileStringA(MON_DISPLAY_SECTION, key, NULL, MonIniFile);
}

// ---------------------------------------------------------------------------------------------
// Colours and menu

static COLORREF ChooseDisplayColor(HWND window, COLORREF current, int index) {
    COLORREF custom[16];
    char text[256];
    GetPrivateProfileStringA(MON_DISPLAY_SECTION, "CustomLcdColors", "", text, sizeof text,
                             MonIniFile);
    char* p = text;
    for (int i = 0; i < 16; i++) {
        // White stands in for entries missing from the list; after the last number the pointer
        // becomes NULL and the remaining slots stay white.
        custom[i] = 0xFFFFFF;
        if (p && *p) {
            custom[i] = (COLORREF)xUtilReadNumber(p);
            p = strchr(p, ',');
            if (p) p++;
        }
    }
    CHOOSECOLORA cc = {sizeof cc};
    cc.hwndOwner = window;
    // The dialog needs a real colour, so the default marker is resolved to the system colour
    // first.
    cc.rgbResult = Effective(current, index);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT;
    if (!ChooseColorA(&cc)) return current;
    int n = 0;
    // Sixteen numbers take 8 + 15 * 9 = 143 characters, well within the buffer.
    for (int i = 0; i < 16; i++)
        n += snprintf(text + n, sizeof text - n, i ? ",0x%06x" : "0x%06x", (unsigned)custom[i]);
    WritePrivateProfileStringA(MON_DISPLAY_SECTION, "CustomLcdColors", text, MonIniFile);
    return cc.rgbResult;
}

static void FreeEntries(LineDisplay* d) {
    free(d->entries);
    d->entries = NULL;
    d->entryCount = 0;
}

// Puts the lines' menu functions above the fixed commands. It runs at each opening, because the
// actions depend on the state an item has at that moment.
static void BuildDisplayMenu(LineDisplay* d, HMENU menu) {
    // Removes what the previous opening inserted, entries and separator, up to the first fixed
    // command. The count test ends the loop if that command is not in the menu.
    while (GetMenuItemCount(menu) > 0 && GetMenuItemID(menu, 0) != CMD_REFRESH)
        DeleteMenu(menu, 0, MF_BYPOSITION);
    FreeEntries(d);
    int haveDefault = 0;
    for (MonItem* item = LineItem(d, 1); item; item = item->nextSibling) {
        int state = ObjTreItemEvalState(item);
        for (MonAction* a = ObjTreItemGetActions(item, state); a; a = a->next) {
            if (a->kind != OBJTRE_ACTION_MENU && a->kind != OBJTRE_ACTION_MENUDEF) continue;
            DisplayMenuEntry* grown = (DisplayMenuEntry*)realloc(
                d->entries, (d->entryCount + 1) * sizeof(DisplayMenuEntry));
            // The old array stays valid when it cannot grow, so the entries already in the menu
            // keep working.
            if (!grown) return;
            d->entries = grown;
            // The separator goes in once, before the first entry. Later entries are inserted at
            // the index equal to their number, which is just above it: entry 0, entry 1,
            // separator.
            if (d->entryCount == 0) InsertMenuA(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, NULL);
            char text[256];
            ObjTreActionGetMenuText(item, a, text);
            UINT id = CMD_ITEM_MENU_FIRST + d->entryCount;
            InsertMenuA(menu, d->entryCount, MF_BYPOSITION | MF_STRING, id, text);
            // A menu has one default item, so the first action marked as default wins.
            if (a->kind == OBJTRE_ACTION_MENUDEF && !haveDefault) {
                SetMenuDefaultItem(menu, id, FALSE);
                haveDefault = 1;
            }
            d->entries[d->entryCount++] = {item, a};
        }
    }
}

static void OnCommand(HWND window, LineDisplay* d, UINT id) {
    switch (id) {
    case CMD_REFRESH:
        // A refresh renews the subscriptions for the next tick; the lines change when the new
        // values arrive.
        UpdateTitle(window, d, 1);
        SubscribeLines(d);
        break;
    case CMD_TOPMOST:
        MonToggleTopmost(window);
        break;
    case CMD_LCD_DEFAULT:
    case CMD_LCD_FOREGROUND:
    case CMD_LCD_BACKGROUND:
        if (id == CMD_LCD_DEFAULT)
            d->foreground = d->background = MON_DEFAULT_COLOR;
        else if (id == CMD_LCD_FOREGROUND)
            d->foreground = ChooseDisplayColor(window, d->foreground, COLOR_BTNTEXT);
        else
            d->background = ChooseDisplayColor(window, d->background, COLOR_BTNFACE);
        // The colours are part of the glyph bitmap, so a change shows only after it is rebuilt.
        BuildGlyphs(window, d);
        InvalidateRect(window, NULL, FALSE);
        break;
    default:
        if (id >= CMD_ITEM_MENU_FIRST && (int)(id - CMD_ITEM_MENU_FIRST) < d->entryCount) {
            // A copy, so that the running action does not depend on the array, which the next menu
            // opening replaces.
            DisplayMenuEntry e = d->entries[id - CMD_ITEM_MENU_FIRST];
            ObjTreRunItemAction(e.item, e.action, NULL, 0);
        }
        break;
    }
}

// Builds the state in WM_CREATE. A result of 0 makes the window procedure return -1: Windows then
// destroys the window, and OnDestroy frees whatever had been set up, which works because the
// zeroed state has NULL for the rest.
static int OnCreate(HWND window, MonDevice* device) {
    HMENU system = GetSystemMenu(window, FALSE);
    DeleteMenu(system, SC_RESTORE, MF_BYCOMMAND);
    DeleteMenu(system, SC_MAXIMIZE, MF_BYCOMMAND);
    DeleteMenu(system, SC_MINIMIZE, MF_BYCOMMAND);
    LineDisplay* d = (LineDisplay*)calloc(1, sizeof(LineDisplay));
    if (!d) return 0;
    // Stored before the calls below, which can send messages to this window that need the state.
    SetWindowLongPtrA(window, 0, (LONG_PTR)d);
    d->menu = LoadMenuA(MonInstance, MAKEINTRESOURCEA(IDM_DISPLAY));
    d->device = device;
    d->foreground = d->background = MON_DEFAULT_COLOR;
    d->scroll = 1;
    d->mainWindow = MonMainWindow;
    // Set before the first subscription, as OnDisplayValue posts to this handle.
    device->displayWindow = window;
    UpdateTitle(window, d, 1);
    for (MonItem* i = LineItem(d, 1); i; i = i->nextSibling)
        d->count++;
    // One extra element keeps the size above zero for a device without lines, so a NULL result
    // does mean a failure.
    d->lines = (char**)calloc(d->count + 1, sizeof(char*));
    d->blinking = (int*)calloc(d->count + 1, sizeof(int));
    if (!d->lines || !d->blinking) return 0;
    for (int i = 0; i < d->count; i++) {
        d->lines[i] = (char*)malloc(MON_BLANK_LENGTH + 1);
        if (!d->lines[i]) return 0;
        // Lines start with blank codes, so Paint and the comparison in UpdateDisplayLine find a
        // string before the first value has come.
        memset(d->lines[i], MON_BLANK_CODE, MON_BLANK_LENGTH);
        d->lines[i][MON_BLANK_LENGTH] = 0;
    }
    // The order matters: the saved colours go into the glyph bitmap, and the bitmap gives the cell
    // size that SizeToContent and UpdateScrollBar need.
    int placed = RestoreDisplayOptions(window, device);
    BuildGlyphs(window, d);
    if (!placed) {
        SizeToContent(window, d);
        ShowWindow(window, g_reopening ? SW_SHOWNOACTIVATE : SW_SHOW);
    }
    // Size messages during the restore came before the cell size was known and counted a page as
    // one line; this sets the real page.
    UpdateScrollBar(window, d);
    SetTimer(window, MON_TIMER_LINES, 500, NULL);
    SetTimer(window, MON_TIMER_BLINK, GetCaretBlinkTime(), NULL);
    return 1;
}

// Frees the state, also a half-built one. The device and its items must still exist here, so a
// display has to be destroyed before its device is freed.
static void OnDestroy(HWND window, LineDisplay* d) {
    if (!d) return;
    // Subscriptions end first, title included, so that the items no longer call back for a display
    // that is going away.
    for (MonItem* i = d->device->displayItems; i; i = i->nextSibling)
        ObjTreItemUnsubscribe(i);
    for (int i = 0; d->lines && i < d->count; i++)
        free(d->lines[i]);
    free(d->lines);
    free(d->blinking);
    if (d->glyphs) DeleteObject(d->glyphs);
    FreeEntries(d);
    if (d->menu) DestroyMenu(d->menu);
    if (d->device->displayWindow == window) d->device->displayWindow = NULL;
    // Messages after WM_DESTROY, such as WM_NCDESTROY, then find NULL and not freed memory.
    SetWindowLongPtrA(window, 0, 0);
    free(d);
}

LRESULT CALLBACK LineDisplayWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LineDisplay* d = DisplayOf(window);
    switch (message) {
    case WM_CREATE:
        return OnCreate(window, (MonDevice*)((CREATESTRUCTA*)lParam)->lpCreateParams) ? 0 : -1;
    case WM_TIMER:
        if (!d) break;
        if (wParam == MON_TIMER_LINES) {
            // The timer would repeat; one start is enough, since each line update subscribes its
            // item again.
            KillTimer(window, MON_TIMER_LINES);
            SubscribeLines(d);
        } else {
            d->phase = !d->phase;
            for (int i = 0; i < d->count; i++)
                if (d->blinking[i]) {
                    InvalidateRect(window, NULL, FALSE);
                    break;
                }
        }
        return 0;
    case WM_MON_REFRESH:
        if (d) SizeToContent(window, d);
        return 0;
    case WM_MON_UPDATE:
        // Neither 0 nor -1 is an item pointer, so both are ignored.
        if (!d || !wParam || wParam == (WPARAM)-1) return 0;
        if ((MonItem*)wParam == d->device->displayItems)
            UpdateTitle(window, d, 0);
        else
            UpdateDisplayLine(window, d, (MonItem*)wParam);
        return 0;
    case WM_PAINT:
        if (!d) break;
        Paint(window, d);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        if (d) UpdateScrollBar(window, d);
        InvalidateRect(window, NULL, FALSE);
        return 0;
    case WM_SIZING:
        if (d) OnSizing(window, d, (int)wParam, (RECT*)lParam);
        return TRUE;
    case WM_VSCROLL:
        if (d) OnVScroll(window, d, LOWORD(wParam));
        return 0;
    case WM_KEYDOWN: {
        static const struct {
            WPARAM key;
            int code;
        } keys[] = {{VK_PRIOR, SB_PAGEUP}, {VK_NEXT, SB_PAGEDOWN}, {VK_HOME, SB_TOP},
                    {VK_END, SB_BOTTOM},   {VK_UP, SB_LINEUP},     {VK_DOWN, SB_LINEDOWN}};
        // Keys become scroll bar codes, so paging and limits are the same for both.
        for (const auto& k : keys)
            if (k.key == wParam && d) OnVScroll(window, d, k.code);
        return 0;
    }
    case WM_CONTEXTMENU: {
        if (!d || !d->menu) break;
        // The casts through short keep negative coordinates, which occur on a monitor left of or
        // above the main one.
        POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        RECT client;
        GetClientRect(window, &client);
        // A value of -1 means the menu was asked for by keyboard; it then opens at the client
        // area's top left corner.
        if (lParam == -1) {
            pt.x = pt.y = 0;
            ClientToScreen(window, &pt);
        } else {
            POINT inside = pt;
            ScreenToClient(window, &inside);
            // A click on the caption or frame goes on to the default handling, which offers the
            // system menu.
            if (!PtInRect(&client, inside)) break;
        }
        HMENU popup = GetSubMenu(d->menu, 0);
        // TrackPopupMenu announces the popup's handle, which the WM_INITMENU case does not accept;
        // sending the whole menu's handle here is what fills in the entries and check marks.
        SendMessageA(window, WM_INITMENU, (WPARAM)d->menu, 0);
        TrackPopupMenu(popup, TPM_RIGHTBUTTON, pt.x, pt.y, 0, window, NULL);
        PostMessageA(window, WM_NULL, 0, 0);
        return 0;
    }
    case WM_INITMENU:
        if (d && (HMENU)wParam == d->menu) {
            HMENU popup = GetSubMenu(d->menu, 0);
            BuildDisplayMenu(d, popup);
            MonCheckTopmost(d->menu, window);
            int standard = d->foreground == MON_DEFAULT_COLOR && d->background == MON_DEFAULT_COLOR;
            CheckMenuItem(d->menu, CMD_LCD_DEFAULT,
                          MF_BYCOMMAND | (standard ? MF_CHECKED : MF_UNCHECKED));
            return 0;
        }
        break;
    case WM_COMMAND:
        if (d) OnCommand(window, d, LOWORD(wParam));
        return 0;
    case WM_CLOSE:
        // wParam 0 is a close by the user, which the main window may refuse with 0 or turn into
        // the end of the program with 2. A nonzero wParam closes without asking. lParam is saved
        // as the open flag, so a display closed by the user (0) stays closed at the next start.
        if (wParam == 0 && d) {
            LRESULT answer = SendMessageA(d->mainWindow, WM_MON_QUERYCLOSE, (WPARAM)window, 0);
            if (answer == 0) return 0;
            if (answer == 2) {
                SendMessageA(d->mainWindow, WM_CLOSE, 1, 1);
                // Returns without touching the state, since the main window may have closed this
                // display during the call.
                return 0;
            }
        }
        // Must come before DestroyWindow, which frees the state and takes the window's position
        // with it.
        if (d) SaveDisplayOptions(window, d->device, (int)lParam);
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        OnDestroy(window, d);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Opens the device's display or raises the one it has, so a device has at most one. The result is
// NULL without a device or when creation fails.
HWND OpenLineDisplay(HWND mainWindow, MonDevice* device, int x, int y) {
    if (!device) return NULL;
    static int registered;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = LineDisplayWndProc;
        // Room for the pointer that DisplayOf reads from word 0.
        wc.cbWndExtra = sizeof(LONG_PTR);
        wc.hInstance = MonInstance;
        wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
        wc.lpszClassName = MON_DISPLAY_CLASS;
        // A class that exists already counts as registered; after another failure the next call
        // tries again.
        registered = RegisterClassA(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }
    if (device->displayWindow) {
        SetWindowPos(device->displayWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return device->displayWindow;
    }
    // Created hidden and with no size; OnCreate receives the device as creation parameter and
    // places and shows the window.
    HWND window = CreateWindowExA(MON_DISPLAY_EXSTYLE, MON_DISPLAY_CLASS, "", MON_DISPLAY_STYLE, x,
                                  y, 0, 0, NULL, NULL, MonInstance, device);
    // A new display follows a topmost main window, which could otherwise cover it; a reopened one
    // keeps its own saved setting.
    if (window && !g_reopening && mainWindow &&
        (GetWindowLongA(mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST))
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return window;
}

// DestroyWindow bypasses WM_CLOSE, where the options are saved, so the keys deleted below are not
// written again.
void CloseLineDisplay(MonDevice* device) {
    if (device->displayWindow) DestroyWindow(device->displayWindow);
    device->displayWindow = NULL;
    DeleteDisplayOptions(device);
}

int CountLineDisplays(MonDevice* first) {
    int n = 0;
    for (MonDevice* d = first; d; d = d->next)
        n += d->displayWindow != NULL;
    return n;
}

void CloseAllLineDisplays(MonDevice* first) {
    for (MonDevice* d = first; d; d = d->next)
        if (d->displayWindow) {
            // The first 1 skips the question to the main window, the second is stored as the open
            // flag. SendMessageA returns after the window has saved and destroyed itself.
            SendMessageA(d->displayWindow, WM_CLOSE, 1, 1);
            d->displayWindow = NULL;
        }
}

void ReopenLineDisplays(HWND mainWindow, MonDevice* first) {
    g_reopening = 1;
    for (MonDevice* d = first; d; d = d->next) {
        char key[64], value[128];
        Key(key, sizeof key, d, "Options");
        GetPrivateProfileStringA(MON_DISPLAY_SECTION, key, "0", value, sizeof value, MonIniFile);
        // atoi stops at the first comma and so reads just the open flag: an entry starting with
        // "1,0,3" gives 1, a missing entry gives 0.
        if (atoi(value) != 0) OpenLineDisplay(mainWindow, d, CW_USEDEFAULT, CW_USEDEFAULT);
    }
    // Must be cleared, or displays the user opens later would be treated as reopened.
    g_reopening = 0;
}
