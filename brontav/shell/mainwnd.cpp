// The main window: class, children, layout, notifications of the tree and the list, dropped
// files and the [Window] settings.
#include "brontav/shell/shell.h"

#include <shellapi.h>
#include <windowsx.h>
#include <stdlib.h>
#include <string.h>

static WNDPROC s_treeProc, s_listProc;
static int s_bigToolbar;

static HWND Child(HWND mainWindow, int id) {
    return GetDlgItem(mainWindow, id);
}

static const TBBUTTON toolbarButtons[] = {
    {0, CMD_NEW_DEVICE, TBSTATE_ENABLED, TBSTYLE_BUTTON, {0}, 0, 0},
    {1, CMD_FIND, TBSTATE_ENABLED, TBSTYLE_BUTTON, {0}, 0, 0},
    {2, CMD_DELETE_DEVICE, TBSTATE_ENABLED, TBSTYLE_BUTTON, {0}, 0, 0},
    {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {0}, 0, 0},
    {3, CMD_CHECK, TBSTATE_ENABLED, TBSTYLE_BUTTON, {0}, 0, 0},
    {4, CMD_CHECK_ALL, TBSTATE_ENABLED, TBSTYLE_BUTTON, {0}, 0, 0},
    {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {0}, 0, 0},
    {5, CMD_CONFIGURE, TBSTATE_ENABLED, TBSTYLE_BUTTON, {0}, 0, 0},
    {6, CMD_WIZARD, TBSTATE_ENABLED, TBSTYLE_BUTTON, {0}, 0, 0},
    {7, CMD_MONITOR, TBSTATE_ENABLED, TBSTYLE_BUTTON, {0}, 0, 0},
    {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {0}, 0, 0},
    {8, CMD_SAVE_CONFIG, TBSTATE_ENABLED, TBSTYLE_BUTTON, {0}, 0, 0},
    {9, CMD_RESTORE_CONFIG, TBSTATE_ENABLED, TBSTYLE_BUTTON, {0}, 0, 0},
    {10, CMD_FIRMWARE_UPLOAD, TBSTATE_ENABLED, TBSTYLE_BUTTON, {0}, 0, 0},
    {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {0}, 0, 0},
    {11, CMD_OPTIONS, TBSTATE_ENABLED, TBSTYLE_BUTTON, {0}, 0, 0},
    {12, CMD_HELP_TOPICS, TBSTATE_ENABLED, TBSTYLE_BUTTON, {0}, 0, 0},
};

void HideUnusedToolbarButtons(HMENU menu, HMENU popups, TBBUTTON* buttons, int count) {
    for (int i = 0; i < count; i++) {
        if (buttons[i].fsStyle & TBSTYLE_SEP) continue;
        UINT id = (UINT)buttons[i].idCommand;
        if (GetMenuState(menu, id, MF_BYCOMMAND) == (UINT)-1 &&
            GetMenuState(popups, id, MF_BYCOMMAND) == (UINT)-1)
            buttons[i].fsState |= TBSTATE_HIDDEN;
    }
}

void MainWindowDefaultSize(const RECT* workArea, int* width, int* height) {
    int w = workArea->right - workArea->left - 20;
    int h = workArea->bottom - workArea->top - 10;
    if (w > 620) w -= (w - 620) / 4;
    if (h > 470) h -= (h - 470) / 4;
    *width = w;
    *height = h;
}

// ---------------------------------------------------------------------------------------------
// Layout

void SetStatusBarParts(HWND status) {
    RECT r;
    GetClientRect(status, &r);
    int first = (r.right - r.left) * 43 / 100;
    int least = 25 * LOWORD(GetDialogBaseUnits());
    if (first < least) first = least;
    int parts[2] = {first, -1};
    SendMessageA(status, SB_SETPARTS, 2, (LPARAM)parts);
}

static int ChildHeight(HWND child) {
    if (!child || !IsWindowVisible(child)) return 0;
    RECT r;
    GetWindowRect(child, &r);
    return r.bottom - r.top;
}

void LayoutMainWindow(HWND mainWindow) {
    HWND toolbar = Child(mainWindow, IDC_TOOLBAR), status = Child(mainWindow, IDC_STATUS);
    HWND tree = Child(mainWindow, IDC_TREE), splitter = Child(mainWindow, IDC_SPLITTER);
    HWND list = Child(mainWindow, IDC_LIST);
    SendMessageA(toolbar, TB_AUTOSIZE, 0, 0);
    SendMessageA(status, WM_SIZE, 0, 0);
    if (status && !SendMessageA(status, SB_ISSIMPLE, 0, 0)) SetStatusBarParts(status);
    RECT client;
    GetClientRect(mainWindow, &client);
    int top = ChildHeight(toolbar);
    int bottom = client.bottom - ChildHeight(status);
    int height = bottom - top > 0 ? bottom - top : 0;
    int x = 0;
    if (tree && IsWindowVisible(tree)) {
        RECT r;
        GetWindowRect(tree, &r);
        int treeWidth = r.right - r.left;
        int edge = GetSystemMetrics(SM_CXEDGE);
        MoveWindow(tree, 0, top, treeWidth, height, TRUE);
        MoveWindow(splitter, treeWidth, top, edge, height, TRUE);
        x = treeWidth + edge;
    }
    int width = client.right - x > 0 ? client.right - x : 0;
    MoveWindow(list, x, top, width, height, TRUE);
}

void SplitterMove(HWND mainWindow, int delta) {
    HWND tree = Child(mainWindow, IDC_TREE), splitter = Child(mainWindow, IDC_SPLITTER);
    HWND list = Child(mainWindow, IDC_LIST);
    RECT t, s, l;
    GetWindowRect(tree, &t);
    GetWindowRect(splitter, &s);
    GetWindowRect(list, &l);
    MapWindowPoints(NULL, mainWindow, (POINT*)&t, 2);
    MapWindowPoints(NULL, mainWindow, (POINT*)&s, 2);
    MapWindowPoints(NULL, mainWindow, (POINT*)&l, 2);
    MoveWindow(tree, t.left, t.top, t.right - t.left + delta, t.bottom - t.top, TRUE);
    MoveWindow(splitter, s.left + delta, s.top, s.right - s.left, s.bottom - s.top, TRUE);
    MoveWindow(list, l.left + delta, l.top, l.right - l.left - delta, l.bottom - l.top, TRUE);
}

// ---------------------------------------------------------------------------------------------
// Settings

static const char* const WINDOW_SECTION = "Window";

static int ReadIntKey(const char* key, int fallback) {
    return (int)GetPrivateProfileIntA(WINDOW_SECTION, key, fallback, ShellIniFile);
}

int RestoreWindowSettings(HWND mainWindow) {
    HWND toolbar = Child(mainWindow, IDC_TOOLBAR), status = Child(mainWindow, IDC_STATUS);
    HWND tree = Child(mainWindow, IDC_TREE), splitter = Child(mainWindow, IDC_SPLITTER);
    HWND list = Child(mainWindow, IDC_LIST);
    if (!ReadIntKey("ShowToolBar", 1)) ShowWindow(toolbar, SW_HIDE);
    if (!ReadIntKey("ShowStatusBar", 1)) ShowWindow(status, SW_HIDE);
    char text[128];
    GetPrivateProfileStringA(WINDOW_SECTION, "ListColumns", "", text, sizeof text, ShellIniFile);
    char* p = text;
    for (int i = 0; i < 4 && *p; i++) {
        char* end;
        long width = strtol(p, &end, 10);
        if (end != p && width > 0) ListView_SetColumnWidth(list, i, (int)width);
        p = strchr(end, ',');
        if (!p) break;
        p++;
    }
    int view = ReadIntKey("ViewStyle", 1);
    DevListViewStyle(mainWindow, view >= 0 && view <= 3 ? view : 1);
    int arranged = (GetWindowLongPtrA(list, GWL_STYLE) & LVS_AUTOARRANGE) != 0;
    if ((ReadIntKey("AutoArrange", 0) != 0) != arranged) DevListArrange(mainWindow, 1, 0);
    SetFocus(list);
    GetPrivateProfileStringA(WINDOW_SECTION, "FolderTree", "", text, sizeof text, ShellIniFile);
    int visible = 0, width = 0;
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
    return xUtilRestoreWindowPos(mainWindow, ShellIniFile, WINDOW_SECTION, NULL, 1 | 2 | 0x10);
}

static void WriteIntKey(const char* key, int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(WINDOW_SECTION, key, text, ShellIniFile);
}

int SaveWindowSettings(HWND mainWindow) {
    HWND toolbar = Child(mainWindow, IDC_TOOLBAR), status = Child(mainWindow, IDC_STATUS);
    HWND tree = Child(mainWindow, IDC_TREE), list = Child(mainWindow, IDC_LIST);
    xUtilSaveWindowPos(mainWindow, ShellIniFile, WINDOW_SECTION, NULL, 1 | 2);
    WriteIntKey("ShowToolBar", IsWindowVisible(toolbar) ? 1 : 0);
    WriteIntKey("ShowStatusBar", IsWindowVisible(status) ? 1 : 0);
    WriteIntKey("ViewStyle", DevListViewStyle(mainWindow, -1));
    WriteIntKey("AutoArrange", (int)(GetWindowLongPtrA(list, GWL_STYLE) & LVS_AUTOARRANGE));
    DevListViewStyle(mainWindow, 1);
    char text[96];
    snprintf(text, sizeof text, "%d,%d,%d,%d", ListView_GetColumnWidth(list, 0),
             ListView_GetColumnWidth(list, 1), ListView_GetColumnWidth(list, 2),
             ListView_GetColumnWidth(list, 3));
    WritePrivateProfileStringA(WINDOW_SECTION, "ListColumns", text, ShellIniFile);
    RECT r;
    GetWindowRect(tree, &r);
    snprintf(text, sizeof text, "%d,%d", IsWindowVisible(tree) ? 1 : 0, (int)(r.right - r.left));
    WritePrivateProfileStringA(WINDOW_SECTION, "FolderTree", text, ShellIniFile);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Children

static LRESULT CALLBACK TreeSubclassProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(s_treeProc, tree, message, wParam, lParam);
}

static LRESULT CALLBACK ListSubclassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DROPFILES:
        return SendMessageA(GetParent(list), WM_DROPFILES, wParam, lParam);
    case WM_SYSKEYDOWN:
        // Alt+Enter opens the device properties instead of the system menu.
        if (wParam == VK_RETURN) {
            PostMessageA(GetParent(list), WM_COMMAND, CMD_PROPERTIES, 0);
            return 0;
        }
        break;
    case WM_SYSCHAR:
        if (wParam == VK_RETURN) return 0;
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == VK_RETURN) return 0;
        break;
    }
    return CallWindowProcA(s_listProc, list, message, wParam, lParam);
}

static void CreateChildren(HWND window, HMENU menu, HMENU popups) {
    TBBUTTON buttons[sizeof toolbarButtons / sizeof toolbarButtons[0]];
    memcpy(buttons, toolbarButtons, sizeof buttons);
    int count = (int)(sizeof buttons / sizeof buttons[0]);
    HideUnusedToolbarButtons(menu, popups, buttons, count);
    int size = s_bigToolbar ? 20 : 16;
    HWND toolbar = CreateToolbarEx(window, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT,
                                   IDC_TOOLBAR, 0, NULL, 0, buttons, count, 0, 0, size, size,
                                   sizeof(TBBUTTON));
    // The 13 images as a masked list, so that disabled buttons show their greyed image.
    HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 13, 0);
    HBITMAP strip = (HBITMAP)LoadImageA(
        ShellInstance, MAKEINTRESOURCEA(s_bigToolbar ? IDB_TOOLBAR20 : IDB_TOOLBAR16), IMAGE_BITMAP,
        0, 0, LR_CREATEDIBSECTION);
    if (images && strip) ImageList_AddMasked(images, strip, RGB(192, 192, 192));
    if (strip) DeleteObject(strip);
    SendMessageA(toolbar, TB_SETIMAGELIST, 0, (LPARAM)images);
    HWND tree = CreateWindowExA(
        WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
        WS_CHILD | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_EDITLABELS | TVS_SHOWSELALWAYS,
        0, 0, 100, 100, window, (HMENU)(INT_PTR)IDC_TREE, ShellInstance, NULL);
    s_treeProc = (WNDPROC)SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)TreeSubclassProc);
    CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 2, 100, window, (HMENU)(INT_PTR)IDC_SPLITTER,
                    ShellInstance, NULL);
    HWND list = CreateWindowExA(
        WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS,
        0, 0, 100, 100, window, (HMENU)(INT_PTR)IDC_LIST, ShellInstance, NULL);
    s_listProc = (WNDPROC)SetWindowLongPtrA(list, GWLP_WNDPROC, (LONG_PTR)ListSubclassProc);
    HWND status =
        CreateStatusWindowA(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, "", window, IDC_STATUS);
    SendMessageA(status, SB_SIMPLE, TRUE, 0);
    SendMessageA(status, SB_SETTEXTA, 255 | SBT_NOBORDERS, (LPARAM)ShellString(IDS_STATUS_START));
}

static void OnCreate(HWND window) {
    s_bigToolbar = GetSystemMetrics(SM_CXSMICON) > 19;
    SendMessageA(window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
    HMENU popups = ShellLoadMenu(IDM_POPUPS);
    SetMenuDefaultItem(GetSubMenu(popups, POPUP_LIST_SINGLE), CMD_CONFIGURE, FALSE);
    SetMenuDefaultItem(GetSubMenu(popups, POPUP_LIST_MULTI), CMD_CONFIGURE, FALSE);
    SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)popups);
    HMENU menu = GetMenu(window);
    char format[128], text[192];
    if (GetMenuStringA(menu, CMD_ABOUT, format, sizeof format, MF_BYCOMMAND) > 0) {
        snprintf(text, sizeof text, format, ShellProductName());
        ModifyMenuA(menu, CMD_ABOUT, MF_BYCOMMAND | MF_STRING, CMD_ABOUT, text);
    }
    CreateChildren(window, menu, popups);
    DevListInit(window);
    DevListLoad(window);
    DragAcceptFiles(Child(window, IDC_LIST), TRUE);
    ShellJobAnnounced(window);
    PostMessageA(window, WMU_STARTUP, 0, 0);
}

HWND CreateMainWindow(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.cbWndExtra = 4 * sizeof(LONG_PTR);
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_PROGRAM));
    wc.hbrBackground = CreateSolidBrush(RGB(204, 204, 204));
    wc.lpszMenuName = MAKEINTRESOURCEA(IDM_MAIN);
    wc.lpszClassName = SHELL_MAIN_CLASS;
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return NULL;
    HWND window = CreateWindowExA(0, SHELL_MAIN_CLASS, ShellProductName(),
                                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 0, 0, NULL,
                                  ShellLoadMenu(IDM_MAIN), instance, NULL);
    if (!window) return NULL;
    if (!RestoreWindowSettings(window)) {
        RECT work;
        int width, height;
        if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
            MainWindowDefaultSize(&work, &width, &height);
        } else {
            width = LOWORD(GetDialogBaseUnits()) * 230 / 4 + 2 * GetSystemMetrics(SM_CXFRAME) +
                    2 * GetSystemMetrics(SM_CXEDGE);
            height = width * 2 / 3;
        }
        MoveWindow(window, 0, 0, width, height, FALSE);
        xUtilCenterWindow(window, NULL);
        ShowWindow(window, SW_SHOWDEFAULT);
    }
    LayoutMainWindow(window);
    return window;
}

// ---------------------------------------------------------------------------------------------
// Notifications

static void ContextMenu(HWND window, HWND from, int x, int y) {
    HWND tree = Child(window, IDC_TREE), list = Child(window, IDC_LIST);
    HMENU popups = (HMENU)GetWindowLongPtrA(window, GWLP_USERDATA);
    int popup;
    POINT pt = {x, y};
    int keyboard = x == -1 && y == -1;
    if (from == tree) {
        HTREEITEM item = NULL;
        if (keyboard) {
            item = TreeView_GetSelection(tree);
            RECT r;
            if (item && TreeView_GetItemRect(tree, item, &r, TRUE)) {
                pt.x = (r.left + r.right) / 2, pt.y = (r.top + r.bottom) / 2;
                ClientToScreen(tree, &pt);
            }
        } else {
            TVHITTESTINFO hit = {};
            hit.pt = pt;
            ScreenToClient(tree, &hit.pt);
            item = TreeView_HitTest(tree, &hit);
            if (item && (hit.flags & TVHT_ONITEM))
                TreeView_SelectDropTarget(tree, item);
            else
                item = NULL;
        }
        popup = item ? POPUP_TREE_SEL : POPUP_TREE_NOSEL;
    } else if (from == list) {
        int selected = ListView_GetSelectedCount(list);
        popup = selected == 0   ? POPUP_LIST_NOSEL
                : selected == 1 ? POPUP_LIST_SINGLE
                                : POPUP_LIST_MULTI;
        if (keyboard) {
            int row = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
            RECT r;
            pt.x = pt.y = 8;
            if (row >= 0 && ListView_GetItemRect(list, row, &r, LVIR_LABEL))
                pt.x = (r.left + r.right) / 2, pt.y = (r.top + r.bottom) / 2;
            ClientToScreen(list, &pt);
        }
    } else {
        return;
    }
    TrackPopupMenu(GetSubMenu(popups, popup), TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0,
                   window, NULL);
    MSG msg;
    if (PeekMessageA(&msg, window, WM_COMMAND, WM_COMMAND, PM_REMOVE)) DispatchMessageA(&msg);
    TreeView_SelectDropTarget(tree, NULL);
}

static void DroppedFiles(HWND window, HDROP drop) {
    char path[MAX_PATH];
    POINT pt;
    if (DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0) == 1 && !DevAtomicGet(&WorkerBusy) &&
        DragQueryFileA(drop, 0, path, sizeof path) && DragQueryPoint(drop, &pt)) {
        // The point is in the list's client area (the list accepted the drop).
        DeviceEntry* target = DevListHitTest(window, pt);
        UINT command = 0;
        if (target) {
            if (ReadQvxHeader(path, NULL, NULL, NULL, NULL, NULL, NULL) != QVX_NONE)
                command = CMD_FIRMWARE_UPLOAD;
            else {
                char description[CFG_HEADER_DESCRIPTION_SIZE], type[CFG_HEADER_FIELD_SIZE];
                char version[CFG_HEADER_FIELD_SIZE];
                uint32_t features, hardware;
                if (CfgReadFileHeader(path, description, type, version, &features, &hardware))
                    command = CMD_RESTORE_CONFIG;
            }
        }
        if (command) {
            DevListBuildChain(window, 3, target);
            free(target->filePath);
            target->filePath = (char*)calloc(1, MAX_PATH + 1);
            if (target->filePath) xUtilCopyText(target->filePath, 256, path);
            if (DevAtomicGet(&target->status) == DEV_STATUS_OK)
                PostMessageA(window, WM_COMMAND, command | 0xFFFF0000u, 0);
            else
                PostThreadMessageA(DeviceWorkerThreadId, WMU_CHECK, (WPARAM)window,
                                   0x10000 | command);
        }
    }
    DragFinish(drop);
}

static LRESULT OnNotify(HWND window, NMHDR* header) {
    HWND tree = Child(window, IDC_TREE), list = Child(window, IDC_LIST);
    HWND toolbar = Child(window, IDC_TOOLBAR);
    if (header->hwndFrom == list) {
        switch (header->code) {
        case LVN_KEYDOWN: {
            NMLVKEYDOWN* key = (NMLVKEYDOWN*)header;
            if (key->wVKey == VK_RETURN)
                PostMessageA(window, WM_COMMAND,
                             (GetKeyState(VK_MENU) < 0) ? CMD_PROPERTIES : CMD_CONFIGURE, 0);
            else if (key->wVKey == VK_DELETE)
                PostMessageA(window, WM_COMMAND, CMD_DELETE_DEVICE, 0);
            return 0;
        }
        case NM_DBLCLK:
            PostMessageA(window, WM_COMMAND, CMD_CONFIGURE, 0);
            return 0;
        case LVN_BEGINDRAG:
            DeviceDragToFolder(window, (NMLISTVIEW*)header);
            return 0;
        case LVN_COLUMNCLICK:
            DevListSort(window, ((NMLISTVIEW*)header)->iSubItem);
            return 0;
        case LVN_ITEMCHANGED:
            if (((NMLISTVIEW*)header)->uChanged & LVIF_STATE) ShowSelectionStatus(window, 0);
            return 0;
        case LVN_DELETEALLITEMS:
            return TRUE; // a folder switch: no notification per row
        case LVN_DELETEITEM:
            ShowSelectionStatus(window, 1);
            return 0;
        case NM_SETFOCUS:
            UpdateToolbarState(window, tree, list, toolbar);
            return 0;
        }
    } else if (header->hwndFrom == tree) {
        switch (header->code) {
        case TVN_KEYDOWN: {
            WORD key = ((NMTVKEYDOWN*)header)->wVKey;
            if (key == VK_DELETE) PostMessageA(window, WM_COMMAND, CMD_DELETE_FOLDER, 0);
            if (key == VK_F2) PostMessageA(window, WM_COMMAND, CMD_RENAME_FOLDER, 0);
            return 0;
        }
        case TVN_SELCHANGEDA: {
            NMTREEVIEWA* info = (NMTREEVIEWA*)header;
            DevListSwitchFolder(window, info->itemOld.hItem, info->itemNew.hItem);
            HTREEITEM root = TreeView_GetRoot(tree);
            int marked = DevListRootMarkCount(window, "");
            if (info->itemNew.hItem == root && marked > 0) {
                int rows = ListView_GetItemCount(list);
                DevListSelectRange(window, 1, rows - marked, marked);
                SetWindowLongPtrA(window, MWW_NEWROOT, (LONG_PTR)root);
            }
            ShowSelectionStatus(window, 0);
            return 0;
        }
        case TVN_BEGINLABELEDITA:
            return ((NMTVDISPINFOA*)header)->item.hItem == TreeView_GetRoot(tree);
        case TVN_ENDLABELEDITA: {
            NMTVDISPINFOA* info = (NMTVDISPINFOA*)header;
            if (!info->item.pszText || !info->item.pszText[0]) return FALSE;
            if (!DevListFolderNameFree(window, info->item.hItem, info->item.pszText)) {
                xUtilMessageBox(window, ShellString(IDS_FOLDER_EXISTS), ShellProductName(), MB_OK,
                                IDI_ERROR);
                PostMessageA(window, WM_COMMAND, CMD_RENAME_FOLDER, 0);
                return FALSE;
            }
            // Accept the text first, then sort the siblings by it.
            TVITEMA item = {};
            item.mask = TVIF_TEXT | TVIF_HANDLE;
            item.hItem = info->item.hItem;
            item.pszText = info->item.pszText;
            TreeView_SetItem(tree, &item);
            TreeView_SortChildren(tree, TreeView_GetParent(tree, info->item.hItem), FALSE);
            return FALSE;
        }
        case TVN_DELETEITEMA:
            DevListFolderDeleted(window, ((NMTREEVIEWA*)header)->itemOld.hItem);
            return 0;
        case TVN_BEGINDRAGA:
            FolderDrag(window, (NMTREEVIEWA*)header);
            return 0;
        case NM_SETFOCUS:
            UpdateToolbarState(window, tree, list, toolbar);
            return 0;
        }
    } else if (header->code == TTN_GETDISPINFOA) {
        NMTTDISPINFOA* info = (NMTTDISPINFOA*)header;
        ShellMenuText(window, (UINT)header->idFrom, info->szText, sizeof info->szText);
        info->lpszText = info->szText;
        return 0;
    } else if (header->hwndFrom == toolbar) {
        HWND status = Child(window, IDC_STATUS);
        if (header->code == TBN_BEGINDRAG) {
            SendMessageA(status, SB_SIMPLE, TRUE, 0);
            SendMessageA(status, SB_SETTEXTA, 255 | SBT_NOBORDERS,
                         (LPARAM)ShellString(((NMTOOLBARA*)header)->iItem));
        } else if (header->code == TBN_ENDDRAG) {
            SendMessageA(status, SB_SIMPLE, FALSE, 0);
            SetStatusBarParts(status);
        }
    }
    return 0;
}

static void RememberFocus(HWND window) {
    HWND focus = GetFocus();
    if (focus && IsChild(window, focus)) SetWindowLongPtrA(window, MWW_FOCUS, (LONG_PTR)focus);
}

static void RestoreFocus(HWND window) {
    HWND focus = (HWND)GetWindowLongPtrA(window, MWW_FOCUS);
    if (!focus || !IsWindow(focus)) {
        HWND tree = Child(window, IDC_TREE);
        focus = IsWindowVisible(tree) ? tree : Child(window, IDC_LIST);
    }
    SetFocus(focus);
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (MainWndWorkerMessage(window, message, wParam, lParam, &result)) return result;
    switch (message) {
    case WM_CREATE:
        OnCreate(window);
        return 0;
    case WM_SIZE:
        LayoutMainWindow(window);
        return 0;
    case WM_LBUTTONDOWN:
        SplitterDrag(window, GET_X_LPARAM(lParam));
        return 0;
    case WM_SETCURSOR:
        if ((HWND)wParam == window && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorA(NULL, IDC_SIZEWE));
            return TRUE;
        }
        if (DevAtomicGet(&WorkerBusy) && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorA(NULL, IDC_APPSTARTING));
            return TRUE;
        }
        break;
    case WM_NOTIFY:
        return OnNotify(window, (NMHDR*)lParam);
    case WM_COMMAND:
        if (MainWndCommand(window, wParam, lParam)) return 0;
        break;
    case WM_INITMENU: {
        HMENU popups = (HMENU)GetWindowLongPtrA(window, GWLP_USERDATA);
        UpdateMenuState(window, Child(window, IDC_TREE), Child(window, IDC_LIST),
                        Child(window, IDC_TOOLBAR), Child(window, IDC_STATUS), (HMENU)wParam,
                        popups);
        return 0;
    }
    case WM_MENUSELECT:
        ShowMenuHelp(window, wParam, lParam);
        return 0;
    case WM_CONTEXTMENU:
        ContextMenu(window, (HWND)wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_DROPFILES:
        DroppedFiles(window, (HDROP)wParam);
        return 0;
    case WM_SETTINGCHANGE:
        ShowSelectionStatus(window, 0);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE)
            RememberFocus(window);
        else if (!HIWORD(wParam))
            RestoreFocus(window);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MINIMIZE) RememberFocus(window);
        if ((wParam & 0xFFF0) == SC_RESTORE) {
            LRESULT r = DefWindowProcA(window, message, wParam, lParam);
            RestoreFocus(window);
            return r;
        }
        break;
    case WM_HELP: {
        HELPINFO* info = (HELPINFO*)lParam;
        if (info && info->dwContextId) ShellHelp(window, HELP_CONTEXT, info->dwContextId);
        return TRUE;
    }
    case WM_SYSCOLORCHANGE:
        for (int id = IDC_TOOLBAR; id <= IDC_STATUS; id++)
            SendMessageA(Child(window, id), WM_SYSCOLORCHANGE, wParam, lParam);
        break;
    case WM_DESTROY: {
        ShellJobsForgotten(); // what the window never heard the end of goes with it
        DragAcceptFiles(Child(window, IDC_LIST), FALSE);
        HMENU popups = (HMENU)SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        // The image pop-up belongs to menu 1006 alone again before either menu goes.
        ShellRestoreFirmwareItem(GetMenu(window));
        if (popups) {
            ShellRestoreFirmwareItem(popups);
            DestroyMenu(popups);
        }
        HIMAGELIST images =
            (HIMAGELIST)SendMessageA(Child(window, IDC_TOOLBAR), TB_SETIMAGELIST, 0, 0);
        if (images) ImageList_Destroy(images);
        DestroyWindow(Child(window, IDC_LIST));
        DestroyWindow(Child(window, IDC_STATUS));
        ShellHelp(window, HELP_QUIT, 0);
        PostQuitMessage(0);
        return 0;
    }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
