// The main window's frame: its class, the toolbar, folder tree, device list and status bar it
// creates, and their layout around the splitter.
#include "brontav/shell/shell.h"

#include <shellapi.h>
#include <string.h>

// Registers and creates the main window, fills it with its child controls and divides the client
// area among them. CreateMainWindow gives the window restored or default bounds and lays it out
// last; MainWndOnCreate loads the popup menus before it creates the children, because the toolbar
// hides buttons by the menus. No child handles are kept: the layout finds the children by control
// identifier and measures them, so the tree's present width is what records the splitter's place
// between LayoutMainWindow and SplitterMove.
static int g_bigToolbar;

// The first number is the image's place in the strip, 0 to 12; a new image has to go into both
// strips and into the count in CreateChildren.
static const TBBUTTON kToolbarButtons[] = {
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

// A button stays when its command is in either menu; the lookup covers submenus and gives -1 for
// an unknown command.
void HideUnusedToolbarButtons(HMENU menu, HMENU popups, TBBUTTON* buttons, int count) {
    for (int i = 0; i < count; i++) {
        if (buttons[i].fsStyle & TBSTYLE_SEP) continue;
        UINT id = (UINT)buttons[i].idCommand;
        if (GetMenuState(menu, id, MF_BYCOMMAND) == (UINT)-1 &&
            GetMenuState(popups, id, MF_BYCOMMAND) == (UINT)-1)
            buttons[i].fsState |= TBSTATE_HIDDEN;
    }
}

// A margin of 20 by 10 pixels is left, then a quarter of the excess over 620 by 470 is taken off:
// 1920 x 1040 gives 1900 - 320 = 1580 by 1030 - 140 = 890, while 640 x 480 gives exactly 620 x
// 470.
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
    // At least 25 average characters of the system font: with 8 pixels each, a bar 400 wide gets
    // 200 instead of 172. The second part's -1 runs to the right edge.
    int least = 25 * LOWORD(GetDialogBaseUnits());
    if (first < least) first = least;
    int parts[2] = {first, -1};
    SendMessageA(status, SB_SETPARTS, 2, (LPARAM)parts);
}

static int ChildHeight(HWND child) {
    // A missing or hidden bar takes no space. IsWindowVisible also looks at the parents, so under
    // a hidden main window the height is 0 too.
    if (!child || !IsWindowVisible(child)) return 0;
    RECT r;
    GetWindowRect(child, &r);
    return r.bottom - r.top;
}

void LayoutMainWindow(HWND mainWindow) {
    HWND toolbar = GetDlgItem(mainWindow, IDC_TOOLBAR), status = GetDlgItem(mainWindow, IDC_STATUS);
    HWND tree = GetDlgItem(mainWindow, IDC_TREE), splitter = GetDlgItem(mainWindow, IDC_SPLITTER);
    HWND list = GetDlgItem(mainWindow, IDC_LIST);
    // Both bars first fit themselves to the new client width, since their heights are measured
    // below.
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
        // The tree keeps its width and the list takes the rest: a client of 800 with a tree of 200
        // and an edge of 2 puts the list at 202, 598 wide. With the tree hidden x stays 0.
        int treeWidth = r.right - r.left;
        int edge = GetSystemMetrics(SM_CXEDGE);
        MoveWindow(tree, 0, top, treeWidth, height, TRUE);
        MoveWindow(splitter, treeWidth, top, edge, height, TRUE);
        x = treeWidth + edge;
    }
    int width = client.right - x > 0 ? client.right - x : 0;
    MoveWindow(list, x, top, width, height, TRUE);
}

// A positive delta widens the tree and narrows the list by the same amount, so the list's right
// edge stays. The delta is not limited here; the caller must keep both widths positive.
void SplitterMove(HWND mainWindow, int delta) {
    HWND tree = GetDlgItem(mainWindow, IDC_TREE), splitter = GetDlgItem(mainWindow, IDC_SPLITTER);
    HWND list = GetDlgItem(mainWindow, IDC_LIST);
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

static void CreateChildren(HWND window, HMENU menu, HMENU popups) {
    TBBUTTON buttons[sizeof kToolbarButtons / sizeof kToolbarButtons[0]];
    memcpy(buttons, kToolbarButtons, sizeof buttons);
    int count = (int)(sizeof buttons / sizeof buttons[0]);
    HideUnusedToolbarButtons(menu, popups, buttons, count);
    int size = g_bigToolbar ? 20 : 16;
    HWND toolbar = CreateToolbarEx(window, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT,
                                   IDC_TOOLBAR, 0, NULL, 0, buttons, count, 0, 0, size, size,
                                   sizeof(TBBUTTON));
    // The 13 images as a masked list, so that disabled buttons show their greyed image.
    HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 13, 0);
    HBITMAP strip = (HBITMAP)LoadImageA(
        ShellInstance, MAKEINTRESOURCEA(g_bigToolbar ? IDB_TOOLBAR20 : IDB_TOOLBAR16), IMAGE_BITMAP,
        0, 0, LR_CREATEDIBSECTION);
    // Pixels of this grey become transparent. The image list copies the strip, so the bitmap can
    // go right after.
    if (images && strip) ImageList_AddMasked(images, strip, RGB(192, 192, 192));
    if (strip) DeleteObject(strip);
    SendMessageA(toolbar, TB_SETIMAGELIST, 0, (LPARAM)images);
    // Tree and splitter start hidden, so the layout gives the list the full width until they are
    // shown.
    HWND tree = CreateWindowExA(
        WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
        WS_CHILD | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_EDITLABELS | TVS_SHOWSELALWAYS,
        0, 0, 100, 100, window, (HMENU)(INT_PTR)IDC_TREE, ShellInstance, NULL);
    ShellSubclassTree(tree);
    CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 2, 100, window, (HMENU)(INT_PTR)IDC_SPLITTER,
                    ShellInstance, NULL);
    HWND list = CreateWindowExA(
        WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS,
        0, 0, 100, 100, window, (HMENU)(INT_PTR)IDC_LIST, ShellInstance, NULL);
    ShellSubclassList(list);
    HWND status =
        CreateStatusWindowA(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, "", window, IDC_STATUS);
    // In simple mode the bar has one text, set as part 255, and LayoutMainWindow leaves the parts
    // alone.
    SendMessageA(status, SB_SIMPLE, TRUE, 0);
    SendMessageA(status, SB_SETTEXTA, 255 | SBT_NOBORDERS, (LPARAM)ShellString(IDS_STATUS_START));
}

void MainWndOnCreate(HWND window) {
    // Set before CreateChildren reads it: small icons of 16 pixels get the 16-pixel strip, those
    // of 20 and more the 20-pixel one.
    g_bigToolbar = GetSystemMetrics(SM_CXSMICON) > 19;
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
    DragAcceptFiles(GetDlgItem(window, IDC_LIST), TRUE);
    // Needs the toolbar, tree and list, whose state it updates. Announcing before the post greys
    // the commands at once; the posted message is handled only after this function has returned.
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
            // Without a work area the width is 230 dialog units, 460 pixels at a base width of 8,
            // plus the borders.
            width = LOWORD(GetDialogBaseUnits()) * 230 / 4 + 2 * GetSystemMetrics(SM_CXFRAME) +
                    2 * GetSystemMetrics(SM_CXEDGE);
            height = width * 2 / 3;
        }
        MoveWindow(window, 0, 0, width, height, FALSE);
        xUtilCenterWindow(window, NULL);
        ShowWindow(window, SW_SHOWDEFAULT);
    }
    // Comes after the show, because a hidden main window would make the bars and the tree count as
    // no space.
    LayoutMainWindow(window);
    return window;
}
