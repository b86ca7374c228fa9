// The main window's [Window] settings: which bars and panes show, the view style, the list's
// column widths, the folder tree's width and the window's placement.
#include "brontav/shell/shell.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Restores and saves the main window's layout through one section of ShellIniFile.
// RestoreWindowSettings applies the bars, column widths, view, arrangement, tree and focus first
// and the window placement last. SaveWindowSettings writes the same keys back from the live
// controls, so both must agree on the key names and the comma-separated formats.
static const char* const kWindowSection = "Window";

static int ReadIntKey(const char* key, int fallback) {
    return (int)GetPrivateProfileIntA(kWindowSection, key, fallback, ShellIniFile);
}

int RestoreWindowSettings(HWND mainWindow) {
    HWND toolbar = GetDlgItem(mainWindow, IDC_TOOLBAR), status = GetDlgItem(mainWindow, IDC_STATUS);
    HWND tree = GetDlgItem(mainWindow, IDC_TREE), splitter = GetDlgItem(mainWindow, IDC_SPLITTER);
    HWND list = GetDlgItem(mainWindow, IDC_LIST);
    if (!ReadIntKey("ShowToolBar", 1)) ShowWindow(toolbar, SW_HIDE);
    if (!ReadIntKey("ShowStatusBar", 1)) ShowWindow(status, SW_HIDE);
    char text[128];
    GetPrivateProfileStringA(kWindowSection, "ListColumns", "", text, sizeof text, ShellIniFile);
    char* p = text;
    // An empty or unreadable field leaves its column alone, yet still uses up its index. "120,,80"
    // gives column 0 width 120, skips column 1 and gives column 2 width 80.
    for (int i = 0; i < 4 && *p; i++) {
        char* end;
        long width = strtol(p, &end, 10);
        if (end != p && width > 0) ListView_SetColumnWidth(list, i, (int)width);
        p = strchr(end, ',');
        if (!p) break;
        p++;
    }
    int view = ReadIntKey("ViewStyle", 1);
    // Values outside 0 to 3 fall back to 1. That also keeps out -1, which SaveWindowSettings
    // passes to ask for the current style.
    DevListViewStyle(mainWindow, view >= 0 && view <= 3 ? view : 1);
    int arranged = (GetWindowLongPtrA(list, GWL_STYLE) & LVS_AUTOARRANGE) != 0;
    // Both sides are reduced to 0 or 1 before comparing, because the saved value is the raw style
    // bit (256), not 1.
    if ((ReadIntKey("AutoArrange", 0) != 0) != arranged) DevListArrange(mainWindow, 1, 0);
    SetFocus(list);
    GetPrivateProfileStringA(kWindowSection, "FolderTree", "", text, sizeof text, ShellIniFile);
    int visible = 0, width = 0;
    // An empty text makes sscanf return a negative number, so the tree keeps its state. "1" alone
    // shows the tree but leaves its width unchanged.
    if (sscanf(text, "%d,%d", &visible, &width) >= 1 && visible) {
        ShowWindow(tree, SW_SHOW);
        ShowWindow(splitter, SW_SHOW);
        SetFocus(tree);
    }
    if (width > 0) {
        RECT r;
        GetWindowRect(tree, &r);
        SetWindowPos(tree, NULL, 0, 0, width, r.bottom - r.top > 0 ? r.bottom - r.top : 100,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return xUtilRestoreWindowPos(mainWindow, ShellIniFile, kWindowSection, NULL, 1 | 2 | 0x10);
}

static void WriteIntKey(const char* key, int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(kWindowSection, key, text, ShellIniFile);
}

int SaveWindowSettings(HWND mainWindow) {
    HWND toolbar = GetDlgItem(mainWindow, IDC_TOOLBAR), status = GetDlgItem(mainWindow, IDC_STATUS);
    HWND tree = GetDlgItem(mainWindow, IDC_TREE), list = GetDlgItem(mainWindow, IDC_LIST);
    xUtilSaveWindowPos(mainWindow, ShellIniFile, kWindowSection, NULL, 1 | 2);
    WriteIntKey("ShowToolBar", IsWindowVisible(toolbar) ? 1 : 0);
    WriteIntKey("ShowStatusBar", IsWindowVisible(status) ? 1 : 0);
    WriteIntKey("ViewStyle", DevListViewStyle(mainWindow, -1));
    WriteIntKey("AutoArrange", (int)(GetWindowLongPtrA(list, GWL_STYLE) & LVS_AUTOARRANGE));
    // The current style has to be saved before this switch to style 1, the details view, in which
    // the column widths are read.
    DevListViewStyle(mainWindow, 1);
    char text[96];
    snprintf(text, sizeof text, "%d,%d,%d,%d", ListView_GetColumnWidth(list, 0),
             ListView_GetColumnWidth(list, 1), ListView_GetColumnWidth(list, 2),
             ListView_GetColumnWidth(list, 3));
    WritePrivateProfileStringA(kWindowSection, "ListColumns", text, ShellIniFile);
    RECT r;
    GetWindowRect(tree, &r);
    snprintf(text, sizeof text, "%d,%d", IsWindowVisible(tree) ? 1 : 0, (int)(r.right - r.left));
    WritePrivateProfileStringA(kWindowSection, "FolderTree", text, ShellIniFile);
    return 1;
}
