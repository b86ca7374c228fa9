// Window helpers: the work area of a window's monitor, centring, keeping a window on screen,
// window placement and combo histories in INI files, the hand cursor, filtered edits and
// bitmaps on a window-coloured canvas.
#include "xutil/xutilinternal.h"

#include <stdlib.h>
#include <string.h>
#include <string>

// Positions windows and stores their state, and adds small helpers for combos, edits, cursors and
// bitmaps. Centring and keeping a window on screen both take the work area from GetMonitorRects
// and fit each axis with ClampInto before one SetWindowPos call. Saving and restoring a placement
// are a pair that must agree on key names, number order and flag bits, and the combo history
// functions likewise share a semicolon-separated format. The character filter is the one part that
// keeps state between calls, in a static window procedure pointer.
typedef HMONITOR(WINAPI* MonitorFromWindowFn)(HWND, DWORD);
typedef BOOL(WINAPI* GetMonitorInfoFn)(HMONITOR, LPMONITORINFO);

// Work area and monitor rectangle of the window's monitor; the multi-monitor functions are
// looked up because early Windows versions lack them.
static void GetMonitorRects(HWND window, RECT* work, RECT* monitor) {
    // The primary monitor's values go in first and remain if there is no window, a function is
    // missing or the query fails.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, work, 0);
    SetRect(monitor, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    if (!window) return;
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (!user32) return;
    MonitorFromWindowFn fromWindow =
        (MonitorFromWindowFn)(void*)GetProcAddress(user32, "MonitorFromWindow");
    GetMonitorInfoFn getInfo = (GetMonitorInfoFn)(void*)GetProcAddress(user32, "GetMonitorInfoA");
    if (!fromWindow || !getInfo) return;
    // The nearest monitor is used, so a window lying off every screen still gets one.
    HMONITOR handle = fromWindow(window, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info;
    memset(&info, 0, sizeof info);
    // GetMonitorInfo rejects a structure whose size field is not set.
    info.cbSize = sizeof info;
    if (!handle || !getInfo(handle, &info)) return;
    *work = info.rcWork;
    *monitor = info.rcMonitor;
}

int xUtilGetWorkArea(HWND window, RECT* rect) {
    RECT monitor;
    GetMonitorRects(window, rect, &monitor);
    return 1;
}

// Moves a position so that a box of the given size lies inside [low, high) where it fits:
// below the start goes to the start, else an end beyond moves back to fit.
static int ClampInto(int pos, int size, int low, int high) {
    // For the range 0 to 800 and a size of 200, position -30 becomes 0, 700 becomes 600 and 300
    // stays.
    if (pos < low) return low;
    if (pos + size > high) return high - size;
    return pos;
}

void xUtilCenterWindow(HWND window, HWND reference) {
    RECT self, ref;
    if (!GetWindowRect(window, &self)) return;
    // Without a usable reference window, the primary monitor's work area takes its place.
    if (!reference || !GetWindowRect(reference, &ref))
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &ref, 0);
    int w = self.right - self.left, h = self.bottom - self.top;
    // A reference from 100 to 500 and a width of 200 give 100 + (400 - 200) / 2 = 200. A window
    // wider than its reference gets a negative offset: width 600 gives 0, left of the reference,
    // which the next step corrects.
    int x = ref.left + (ref.right - ref.left - w) / 2;
    int y = ref.top + (ref.bottom - ref.top - h) / 2;
    if (reference) {
        // A large dialog leaves its owner's top-left corner visible.
        if (x < ref.left + GetSystemMetrics(SM_CXSMICON))
            x = ref.left + GetSystemMetrics(SM_CXSMICON);
        if (y < ref.top + GetSystemMetrics(SM_CYSMICON))
            y = ref.top + GetSystemMetrics(SM_CYSMICON);
    }
    RECT work;
    xUtilGetWorkArea(window, &work);
    // Clamping comes last, so staying within the work area takes priority over showing the owner's
    // corner.
    x = ClampInto(x, w, work.left, work.right);
    y = ClampInto(y, h, work.top, work.bottom);
    SetWindowPos(window, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void xUtilKeepWindowInWorkArea(HWND window, int flags) {
    RECT self, work;
    if (!GetWindowRect(window, &self)) return;
    xUtilGetWorkArea(window, &work);
    // The margin narrows the area on all four sides, so it applies to the clamping and to the edge
    // alignment below.
    if (flags & 0x10) {
        int margin = GetSystemMetrics(SM_CYCAPTION);
        InflateRect(&work, -margin, -margin);
    }
    int w = self.right - self.left, h = self.bottom - self.top;
    int x = ClampInto(self.left, w, work.left, work.right);
    int y = ClampInto(self.top, h, work.top, work.bottom);
    // Edge flags replace the clamped position on their axis: 1 left, 2 right, 4 top, 8 bottom.
    // Left wins over right and top over bottom when both are given; an axis without a flag keeps
    // its clamped value.
    if (flags & 1)
        x = work.left;
    else if (flags & 2)
        x = work.right - w;
    if (flags & 4)
        y = work.top;
    else if (flags & 8)
        y = work.bottom - h;
    SetWindowPos(window, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

static void WriteIniInt(const char* ini, const char* section, const char* key, int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(section, key, text, ini);
}

// The flags choose which states are recorded: 1 minimized, 2 maximized, 4 hidden, 8 topmost. With
// a key, everything goes into one comma-separated value; without one, each number has its own
// fixed key in the section.
int xUtilSaveWindowPos(HWND window, const char* iniFile, const char* section, const char* key,
                       int flags) {
    WINDOWPLACEMENT placement;
    memset(&placement, 0, sizeof placement);
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement)) return 0;
    // The restored rectangle; the placement gives it in work-area coordinates for windows
    // that are not tool windows, while restoring moves in screen coordinates.
    RECT r = placement.rcNormalPosition;
    // A window in its normal state is measured directly in screen coordinates. For a minimized or
    // maximized one, the current rectangle is not the one to return to, so the placement's
    // rectangle is kept.
    if (!IsIconic(window) && !IsZoomed(window)) {
        GetWindowRect(window, &r);
    } else if (!(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
        RECT work, monitor;
        GetMonitorRects(window, &work, &monitor);
        // With a 40-pixel taskbar along the top, the work area starts 40 below the monitor, so the
        // rectangle moves down by 40.
        OffsetRect(&r, work.left - monitor.left, work.top - monitor.top);
    }
    int minimized = (flags & 1) && IsIconic(window);
    int maximized = (flags & 2) && IsZoomed(window);
    int hidden = (flags & 4) && !IsWindowVisible(window);
    int topmost = (flags & 8) && (GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    int w = r.right - r.left, h = r.bottom - r.top;
    if (key) {
        char value[96];
        // If any state flag is set, all four states are written, with 0 for those not asked for.
        // Topmost comes before hidden here, and the restoring side reads them in that order.
        if (flags & 0xF)
            snprintf(value, sizeof value, "%d,%d,%d,%d,%d,%d,%d,%d", (int)r.left, (int)r.top, w, h,
                     minimized, maximized, topmost, hidden);
        else
            snprintf(value, sizeof value, "%d,%d,%d,%d", (int)r.left, (int)r.top, w, h);
        WritePrivateProfileStringA(section, key, value, iniFile);
        return 1;
    }
    WriteIniInt(iniFile, section, "XPos", r.left);
    WriteIniInt(iniFile, section, "YPos", r.top);
    WriteIniInt(iniFile, section, "XSize", w);
    WriteIniInt(iniFile, section, "YSize", h);
    static const struct {
        int flag;
        const char* key;
    } states[] = {{1, "IsMinimized"}, {2, "IsMaximized"}, {4, "IsHidden"}, {8, "IsTopMost"}};
    const int values[] = {minimized, maximized, hidden, topmost};
    for (int i = 0; i < 4; i++) {
        // Passing NULL deletes the key, so a state saved earlier with other flags cannot be read
        // back later.
        if (flags & states[i].flag)
            WriteIniInt(iniFile, section, states[i].key, values[i]);
        else
            WritePrivateProfileStringA(section, states[i].key, NULL, iniFile);
    }
    return 1;
}

int xUtilRestoreWindowPos(HWND window, const char* iniFile, const char* section, const char* key,
                          int flags) {
    int f[8] = {0, 0, 0, 0, 0, 0, 0, 0}; // x, y, w, h, minimized, maximized, topmost, hidden
    if (key) {
        // The longest value the saver writes has four numbers of 11 characters, four single digits
        // and seven commas, 55 characters in all.
        char value[64];
        GetPrivateProfileStringA(section, key, "", value, sizeof value, iniFile);
        // Four numbers are enough; states missing from the text keep their initial 0. With fewer,
        // the window is left untouched.
        if (sscanf(value, "%d,%d,%d,%d,%d,%d,%d,%d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5],
                   &f[6], &f[7]) < 4)
            return 0;
    } else {
        static const char* const keys[] = {"XPos",        "YPos",        "XSize",     "YSize",
                                           "IsMinimized", "IsMaximized", "IsTopMost", "IsHidden"};
        for (int i = 0; i < 8; i++)
            f[i] = (int)GetPrivateProfileIntA(section, keys[i], 0, iniFile);
        // Missing keys read as 0, so a zero width or height means that no usable position was
        // saved.
        if (f[2] == 0 || f[3] == 0) return 0;
    }
    // A stored state counts only if the caller asks for it with the same flag bit as when saving.
    int minimized = (flags & 1) ? f[4] : 0;
    int maximized = (flags & 2) ? f[5] : 0;
    int topmost = (flags & 8) ? f[6] : 0;
    int hidden = (flags & 4) ? f[7] : 0;
    // The move comes before the show call, so a window shown maximized or minimized has this
    // rectangle to return to.
    MoveWindow(window, f[0], f[1], f[2], f[3], FALSE);
    // A window saved as hidden is simply not shown; nothing here hides one that is already
    // visible. Maximized takes precedence over minimized, and flag 0x10 allows a normal window to
    // be activated.
    if (hidden != 1) {
        if (maximized == 1)
            ShowWindow(window, SW_SHOWMAXIMIZED);
        else if (minimized == 1)
            ShowWindow(window, SW_SHOWMINIMIZED);
        else
            ShowWindow(window, (flags & 0x10) ? SW_SHOW : SW_SHOWNA);
    }
    if (topmost == 1)
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return 1;
}

enum { COMBO_HISTORY_SIZE = 1024, COMBO_HISTORY_ITEMS = 20 };

// Entries are added to whatever the combo already holds. The result is 0 when nothing is stored.
int xUtilLoadComboHistory(HWND combo, const char* iniFile, const char* section, const char* key,
                          int flags) {
    char value[COMBO_HISTORY_SIZE];
    GetPrivateProfileStringA(section, key, "", value, sizeof value, iniFile);
    if (!value[0]) return 0;
    char* entry = value;
    // The buffer is split in place: each semicolon becomes a terminator, so "a;b;" adds "a" and
    // "b" and then stops at the final NUL. Empty entries are skipped.
    while (*entry) {
        char* end = strchr(entry, ';');
        if (end) *end = 0;
        if (*entry) SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)entry);
        if (!end) break;
        entry = end + 1;
    }
    // Flag 1 selects the first item.
    if (flags & 1) SendMessageA(combo, CB_SETCURSEL, 0, 0);
    return 1;
}

// The current text goes first, followed by up to 20 list items that differ from it. Text "b" with
// the list a, b, c is stored as "b;a;c;", so the latest entry moves to the front without appearing
// twice.
int xUtilSaveComboHistory(HWND combo, const char* iniFile, const char* section, const char* key) {
    char text[COMBO_HISTORY_SIZE];
    GetWindowTextA(combo, text, sizeof text);
    std::string value = text;
    value += ';';
    int count = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    int taken = 0;
    for (int i = 0; i < count && taken < COMBO_HISTORY_ITEMS; i++) {
        char item[COMBO_HISTORY_SIZE];
        LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, i, 0);
        // CB_GETLBTEXT copies without knowing the buffer size, so the length must be checked
        // first. A negative length is an error.
        if (length < 0 || (size_t)length >= sizeof item) continue;
        if (SendMessageA(combo, CB_GETLBTEXT, i, (LPARAM)item) == CB_ERR) continue;
        if (strcmp(item, text) == 0) continue;
        // Whole entries only, and no more than a loader's buffer holds.
        if (value.size() + strlen(item) + 1 >= COMBO_HISTORY_SIZE) break;
        value += item;
        value += ';';
        taken++;
    }
    // Reached when the edit text alone fills the buffer: 1023 characters plus the semicolon make
    // 1024. The stored value then holds no entries.
    if (value.size() >= COMBO_HISTORY_SIZE) value = ";";
    return WritePrivateProfileStringA(section, key, value.c_str(), iniFile) ? 1 : 0;
}

HCURSOR xUtilLoadHandCursor(HINSTANCE module) {
    DWORD version = GetVersion();
    // The low byte of the version's low word is the major version. The system hand cursor is used
    // from NT 5 on, otherwise the module must supply cursor 10000.
    if (xUtilIsWindowsNT() && LOBYTE(LOWORD(version)) >= 5) return LoadCursor(NULL, IDC_HAND);
    return LoadCursorA(module, MAKEINTRESOURCEA(10000));
}

// One pointer serves all filtered edits and is set by the first, so they must share the same
// original window procedure.
static WNDPROC g_charFilterPrevProc;

LRESULT CALLBACK xUtilCharFilterEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    // Control codes below 32, such as Backspace (8), pass through whatever the filter allows.
    if (message == WM_CHAR && wParam >= 32) {
        const char* allowed = (const char*)GetWindowLongPtrA(edit, GWLP_USERDATA);
        // A null list lets everything through. Returning 0 without chaining keeps a rejected
        // character out of the edit.
        if (allowed && !strchr(allowed, (int)(unsigned char)wParam)) {
            MessageBeep(0);
            return 0;
        }
    }
    if (!g_charFilterPrevProc) return DefWindowProcA(edit, message, wParam, lParam);
    return CallWindowProcA(g_charFilterPrevProc, edit, message, wParam, lParam);
}

// Only the pointer is stored, in the edit's user data, so the text must stay valid as long as the
// filter is in use and that slot must not serve anything else.
int xUtilSetCharFilter(HWND edit, const char* allowed) {
    if (!edit) return 0;
    SetWindowLongPtrA(edit, GWLP_USERDATA, (LONG_PTR)allowed);
    // An edit that is already filtered just gets the new list and is not subclassed again.
    if ((WNDPROC)GetWindowLongPtrA(edit, GWLP_WNDPROC) == xUtilCharFilterEditProc) return 1;
    WNDPROC previous =
        (WNDPROC)SetWindowLongPtrA(edit, GWLP_WNDPROC, (LONG_PTR)xUtilCharFilterEditProc);
    if (!previous) return 0;
    if (!g_charFilterPrevProc) g_charFilterPrevProc = previous;
    return 1;
}

// The caller owns the returned bitmap and must delete it; the one passed in is only read. Without
// a readable source bitmap, the result is a plain window-coloured area.
HBITMAP xUtilPlaceBitmap(HWND window, HBITMAP bitmap, int width, int height, int x, int y) {
    HDC dc = GetDC(window);
    if (!dc) return NULL;
    // The canvas must be made from the window's DC: a fresh memory DC holds a monochrome bitmap,
    // and a canvas compatible with that would lose its colours.
    HBITMAP canvas = CreateCompatibleBitmap(dc, width, height);
    HDC target = CreateCompatibleDC(dc);
    HDC source = CreateCompatibleDC(dc);
    if (canvas && target && source) {
        HGDIOBJ oldTarget = SelectObject(target, canvas);
        RECT all = {0, 0, width, height};
        FillRect(target, &all, GetSysColorBrush(COLOR_WINDOW));
        BITMAP info;
        if (bitmap && GetObjectA(bitmap, sizeof info, &info)) {
            HGDIOBJ oldSource = SelectObject(source, bitmap);
            BitBlt(target, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
            SelectObject(source, oldSource);
        }
        // The canvas is deselected before its DC is deleted, so that the caller can select it
        // elsewhere.
        SelectObject(target, oldTarget);
    }
    if (source) DeleteDC(source);
    if (target) DeleteDC(target);
    ReleaseDC(window, dc);
    return canvas;
}
