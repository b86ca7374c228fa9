// The main window: the device tree that fills it, its commands and menus, its private messages
// from the network thread and the views, the exit rule and its settings in [MainWindow].
#include "kestro/app/kestro.h"

#include <stdlib.h>
#include <string.h>

// Shows the devices in a tree view and lets the user act on them. MonitorWndProc hands each
// message to a handler, and these reach a device through the MonItem pointer in a tree item's
// lParam. The tray flag and the details mask live in the window's extra bytes, the context menus
// in its user data. WM_CREATE builds the tree and loads the device list, and CreateMonitorWindow
// restores the settings afterwards, when the devices exist. On exit the settings are saved while
// the window and its displays are still there, then WM_DESTROY writes the list and frees the
// devices.
#define MON_SECTION "MainWindow"
#define MON_TRANSPARENT RGB(0, 128, 128)

static HIMAGELIST g_treeImages;

static HWND Tree(HWND window) {
    return GetDlgItem(window, IDC_TREE);
}

// One loaded menu holds four popups, picked by position: 0 for the tray icon, 1 for no selection,
// 2 for a root item and 3 for an item below a root. The result is NULL until OnCreate has stored
// the menu.
static HMENU ContextMenus(HWND window) {
    return (HMENU)GetWindowLongPtrA(window, GWLP_USERDATA);
}

// A NULL handle gives NULL, so callers can pass on the answer of a selection query unchecked.
static MonItem* ItemOf(HWND tree, HTREEITEM handle) {
    if (!handle) return NULL;
    TVITEMA tv = {};
    tv.mask = TVIF_PARAM;
    tv.hItem = handle;
    if (!SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)&tv)) return NULL;
    return (MonItem*)tv.lParam;
}

MonItem* GetSelectedItem(HWND tree) {
    return ItemOf(tree, (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

// With rootOnly set, a selection below a root counts as no selection; without it, an item at any
// depth leads to its device.
MonDevice* GetSelectedDevice(HWND tree, int rootOnly) {
    MonItem* item = GetSelectedItem(tree);
    if (!item || (rootOnly && item->parent)) return NULL;
    return item->device;
}

void SetAllDetailsMasks(int mask) {
    for (MonDevice* d = MonDevices; d; d = d->next)
        d->details = mask;
}

static int IsTrayShown(HWND window) {
    return GetWindowLongPtrA(window, MWW_TRAY_SHOWN) != 0;
}

// The exit rule rests on this count. A visible main window with the tray icon gives 2, so closing
// only hides the window; the main window alone gives 1, and closing asks whether to exit. A
// minimised window still counts as visible.
int CountOpenWindows(HWND mainWindow) {
    return (IsWindowVisible(mainWindow) ? 1 : 0) + (IsTrayShown(mainWindow) ? 1 : 0) +
           CountLineDisplays(MonDevices) + AcctViewCount(mainWindow) + VpnViewCount(mainWindow);
}

// The text from the resources is itself a format that takes the window title. Only Yes gives 1;
// with any other answer the program keeps running. The owner is separate from the main window
// because WM_MON_QUERYCLOSE passes on the one its sender chose.
int ConfirmExit(HWND mainWindow, HWND owner) {
    char title[256], format[256], text[512], check[256];
    GetWindowTextA(mainWindow, title, sizeof title);
    LoadStringA(MonInstance, IDS_ASK_EXIT, format, sizeof format);
    LoadStringA(MonInstance, IDS_DONT_ASK, check, sizeof check);
    snprintf(text, sizeof text, format, title);
    return xUtilMessageBoxOnce(owner, text, title, check, MB_YESNO, MAKEINTRESOURCEA(IDI_ASK),
                               MonIniFile, "Options", "DontAskForExit") == IDYES;
}

static void WriteIniNumber(const char* key, long value) {
    char text[32];
    snprintf(text, sizeof text, "%ld", value);
    WritePrivateProfileStringA(MON_SECTION, key, text, MonIniFile);
}

void SaveMainWindowState(HWND mainWindow) {
    AcctViewCloseAll(mainWindow);
    VpnViewCloseAll(mainWindow);
    // Counted after the accounting and VPN views were told to close but before the line displays
    // are, because RestoreMainWindowState reopens displays and not those views.
    int open = CountOpenWindows(mainWindow);
    WriteIniNumber("ShowTrayStatus", (long)GetWindowLongPtrA(mainWindow, MWW_TRAY_SHOWN));
    WriteIniNumber("DetailsMask", (long)GetWindowLongPtrA(mainWindow, MWW_DETAILS));
    CloseAllLineDisplays(MonDevices);
    // A hidden main window with the tray icon shown gives open 1 and flags 15. With nothing open,
    // flags is 11, bit 4 is missing and the IsHidden key is deleted below.
    int flags = 1 | 2 | 8 | (open > 0 ? 4 : 0);
    xUtilSaveWindowPos(mainWindow, MonIniFile, MON_SECTION, NULL, flags);
    // Without a window that keeps the program alive, the next start shows the window.
    if (!(flags & 4)) WritePrivateProfileStringA(MON_SECTION, "IsHidden", NULL, MonIniFile);
}

// Must run after LoadDeviceList, since the mask is copied into devices that exist and the displays
// are reopened for them. Without stored values the tray icon is off and the mask is 1. The result
// tells the caller whether a stored position was applied.
int RestoreMainWindowState(HWND mainWindow) {
    SetWindowLongPtrA(mainWindow, MWW_TRAY_SHOWN,
                      GetPrivateProfileIntA(MON_SECTION, "ShowTrayStatus", 0, MonIniFile));
    int mask = (int)GetPrivateProfileIntA(MON_SECTION, "DetailsMask", 1, MonIniFile);
    SetWindowLongPtrA(mainWindow, MWW_DETAILS, mask);
    SetAllDetailsMasks(mask);
    int placed = xUtilRestoreWindowPos(mainWindow, MonIniFile, MON_SECTION, NULL, 1 | 2 | 4 | 8);
    ReopenLineDisplays(mainWindow, MonDevices);
    return placed;
}

// Accepts root items only and returns 1 only if the sheet gave a positive result. The device
// pointer is merely compared with the list until a match is found, so a device that has gone is
// not touched.
int ShowDeviceProperties(HWND mainWindow, HWND tree, MonItem* item) {
    if (!item || item->parent) return 0;
    char caption[256];
    ObjTreItemGetText(item, ObjTreItemEvalState(item), caption);
    MonDevice* device = item->device;
    if (DevicePropertySheet(mainWindow, caption, device) <= 0) return 0;
    // The device may have gone while the sheet was open (a hand-over cannot delete, but the
    // list is checked all the same).
    for (MonDevice* d = MonDevices; d; d = d->next)
        if (d == device) RefreshDevice(tree, device);
    return 1;
}

static void ShowAbout(HWND window) {
    XUtilAboutInfo info = {};
    info.flags = XUTIL_ABOUT_VERSION | XUTIL_ABOUT_YEARS | XUTIL_ABOUT_LINE3_ID |
                 XUTIL_ABOUT_LINE4_ID | XUTIL_ABOUT_LINK_ID;
    info.module = MonInstance;
    info.owner = window;
    char format[256], name[128];
    LoadStringA(MonInstance, IDS_ABOUT_TITLE, format, sizeof format);
    LoadStringA(MonInstance, IDS_PROGRAM, name, sizeof name);
    snprintf(info.title, sizeof info.title, format, name);
    info.bitmap = IDB_ABOUT;
    XUtilModuleVersion version = {};
    xUtilGetModuleVersion(MonInstance, &version);
    memcpy(info.version, &version, sizeof version);
    // The second year comes from the module's link time, so the range shown follows the build
    // without an edit here.
    WORD years[2] = {2002, version.linkTime.wYear};
    memcpy(info.years, years, sizeof years);
    xUtilAboutSetId(info.line3, IDS_COMPANY);
    xUtilAboutSetId(info.line4, IDS_ABOUT_LINE4);
    xUtilAboutSetId(info.link, IDS_WEB);
    xUtilShowAboutBox(&info);
}

static void ShowHelp(HWND window) {
    if (!WinHelpA(window, MonHelpFile, HELP_FINDER, 0)) {
        char text[256], caption[128];
        LoadStringA(MonInstance, IDS_NO_HELP, text, sizeof text);
        LoadStringA(MonInstance, IDS_PROGRAM, caption, sizeof caption);
        xUtilMessageBox(window, text, caption, MB_OK, IDI_ERROR);
    }
}

static void ShowMainWindow(HWND window) {
    // The minimised case has to come first: such a window also counts as visible and would
    // otherwise be brought to the front without being restored.
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    else if (IsWindowVisible(window))
        SetForegroundWindow(window);
    else
        ShowWindow(window, SW_SHOW);
}

// The exclusive or flips one bit and leaves the others: mask 1 with bit 4 becomes 5, and a second
// call makes it 1 again. The window's copy is the one that gets saved, the devices' copies are set
// from it, and the tree is then refreshed.
static void ToggleDetails(HWND window, int bit) {
    int mask = (int)GetWindowLongPtrA(window, MWW_DETAILS) ^ bit;
    SetWindowLongPtrA(window, MWW_DETAILS, mask);
    SetAllDetailsMasks(mask);
    RefreshAllDevices(Tree(window));
}

static void RemoveFromTaskbar(HWND window) {
    // The tray icon is part of the count while it is shown, so answer 1 means that something else
    // stays open and the icon can go. Answer 2 means the user agreed to exit; WM_CLOSE with wParam
    // 1 then skips a second question. Answer 0 changes nothing.
    LRESULT answer = SendMessageA(window, WM_MON_QUERYCLOSE, 0, 0);
    if (answer == 1) {
        SetWindowLongPtrA(window, MWW_TRAY_SHOWN, 0);
        UpdateTrayIcon(window);
    } else if (answer == 2) {
        SendMessageA(window, WM_CLOSE, 1, 0);
    }
}

// The display opens at the centre of the device's tree item.
static void OpenSelectedLineDisplay(HWND window, HWND tree) {
    MonDevice* device = GetSelectedDevice(tree, 1);
    if (!device || !device->displayItems) return;
    HTREEITEM selected = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    RECT r = {};
    TreeView_GetItemRect(tree, selected, &r, TRUE);
    POINT pt = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tree, &pt);
    OpenLineDisplay(window, device, pt.x, pt.y);
}

static void OnCommand(HWND window, UINT id) {
    HWND tree = Tree(window);
    MonItem* item = GetSelectedItem(tree);
    switch (id) {
    case CMD_REFRESH:
        if (item) UpdateTreeItem(tree, item, -1, 1);
        break;
    case CMD_REFRESH_ALL:
        RefreshAllDevices(tree);
        break;
    case CMD_NEW:
        AddDeviceInteractive(window, tree);
        break;
    case CMD_FIND:
        FindDevicesCommand(window, tree);
        break;
    case CMD_DELETE:
        if (DeleteDevice(window, tree)) UpdateTrayIcon(window);
        break;
    case CMD_PROPERTIES:
        if (item && !item->parent) ShowDeviceProperties(window, tree, item);
        break;
    case CMD_LINE_DISPLAY:
        OpenSelectedLineDisplay(window, tree);
        break;
    case CMD_ACCOUNTING_FILE:
        AcctViewOpen(window, NULL, NULL);
        break;
    case CMD_OPTIONS:
        MonitorOptionsSheet(window);
        break;
    case CMD_CLOSE:
        // Posted, so the command finishes before the window may be destroyed. A wParam of 0 marks
        // an ordinary close, which may just hide the window.
        PostMessageA(window, WM_CLOSE, 0, 0);
        break;
    case CMD_REMOVE_TRAY:
        RemoveFromTaskbar(window);
        break;
    case CMD_TOPMOST:
        MonToggleTopmost(window);
        break;
    case CMD_TRAY_STATUS:
        SetWindowLongPtrA(window, MWW_TRAY_SHOWN, !IsTrayShown(window));
        UpdateTrayIcon(window);
        break;
    case CMD_DETAILS_ERRORS:
        ToggleDetails(window, 1);
        break;
    case CMD_DETAILS_DIAGNOSTIC:
        ToggleDetails(window, 2);
        break;
    case CMD_DETAILS_SYSINFO:
        ToggleDetails(window, 4);
        break;
    case CMD_HELP_TOPICS:
        ShowHelp(window);
        break;
    case CMD_ABOUT:
        ShowAbout(window);
        break;
    case CMD_SHOW:
        ShowMainWindow(window);
        break;
    default:
        // Ids from this value up have no case of their own; RunMenuFunction gets both menus, the
        // id and the selected item, which may be NULL.
        if (id >= CMD_ITEM_MENU_FIRST)
            RunMenuFunction(GetMenu(window), ContextMenus(window), id, item);
        break;
    }
}

// The line display entry is offered only where a window can show the device's display items.
static int CanOpenLineDisplay(MonDevice* device) {
    return device && device->displayItems != NULL;
}

// Brings the menu bar and the context popups in line with the selection in one pass. It runs for
// WM_INITMENU, which OnContextMenu also sends itself before it opens a popup.
static void OnInitMenu(HWND window) {
    HWND tree = Tree(window);
    HMENU bar = GetMenu(window), context = ContextMenus(window);
    MonItem* item = GetSelectedItem(tree);
    MonDevice* root = GetSelectedDevice(tree, 1);
    int display = CanOpenLineDisplay(root);
    HMENU deviceMenu = GetSubMenu(bar, 0), toolsMenu = GetSubMenu(bar, 2);
    BuildItemMenu(deviceMenu, CMD_NEW, item, display);
    BuildItemMenu(GetSubMenu(context, 2), CMD_REFRESH, item, display);
    // The popup for items below a root passes 0 here, because a line display is opened from the
    // root item only.
    BuildItemMenu(GetSubMenu(context, 3), CMD_REFRESH, item, 0);
    MonDevice* device = item ? item->device : NULL;
    BuildDeviceToolsMenu(toolsMenu, 0, CMD_ACCOUNTING_FILE, 0, device);
    BuildDeviceToolsMenu(GetSubMenu(context, 2), CMD_DELETE, CMD_PROPERTIES, 1, device);
    static const struct {
        UINT id;
        int needs; // 1 a selection, 2 a root item
    } rules[] = {{CMD_REFRESH, 1}, {CMD_DELETE, 2}, {CMD_PROPERTIES, 2}};
    for (const auto& r : rules) {
        // With an item below a root selected, item is set but root is NULL: Refresh is enabled
        // while Delete and Properties are grayed. With no selection all three are grayed.
        int on = r.needs == 1 ? item != NULL : root != NULL;
        UINT state = MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED);
        EnableMenuItem(bar, r.id, state);
        EnableMenuItem(context, r.id, state);
    }
    int mask = (int)GetWindowLongPtrA(window, MWW_DETAILS);
    static const struct {
        UINT id;
        int bit;
    } details[] = {{CMD_DETAILS_ERRORS, 1}, {CMD_DETAILS_DIAGNOSTIC, 2}, {CMD_DETAILS_SYSINFO, 4}};
    for (const auto& d : details) {
        // Each bit drives one check mark: mask 5 checks the errors and system information entries
        // and leaves the diagnostic entry unchecked.
        UINT state = MF_BYCOMMAND | ((mask & d.bit) ? MF_CHECKED : MF_UNCHECKED);
        CheckMenuItem(bar, d.id, state);
        CheckMenuItem(context, d.id, state);
    }
    MonCheckTopmost(bar, window);
    CheckMenuItem(bar, CMD_TRAY_STATUS,
                  MF_BYCOMMAND | (IsTrayShown(window) ? MF_CHECKED : MF_UNCHECKED));
}

static void OnContextMenu(HWND window, HWND from, LPARAM lParam) {
    HMENU context = ContextMenus(window);
    // The casts keep the sign, since a monitor left of or above the primary one has negative
    // coordinates: -100 would otherwise be read as 65436.
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    int index;
    if (from == MonTrayWindow) {
        GetCursorPos(&pt);
        index = 0;
        // A popup menu of a tray icon closes on a click elsewhere only if its window is in the
        // foreground. The WM_NULL posted after the menu belongs to the same known technique.
        SetForegroundWindow(from);
    } else {
        HWND tree = Tree(window);
        // A right click moves the selection to the item under the pointer, so the menu acts on
        // what was clicked. Over empty space the handle is NULL, which clears the selection and
        // leads to popup 1. An lParam of -1 means the keyboard, where the selection stays and the
        // menu opens at its centre.
        if (lParam != -1) {
            TVHITTESTINFO hit = {};
            hit.pt = pt;
            ScreenToClient(tree, &hit.pt);
            HTREEITEM under = (HTREEITEM)SendMessageA(tree, TVM_HITTEST, 0, (LPARAM)&hit);
            SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)under);
        }
        HTREEITEM selected = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
        if (lParam == -1) {
            RECT r = {};
            if (selected) {
                TreeView_GetItemRect(tree, selected, &r, TRUE);
                pt.x = (r.left + r.right) / 2;
                pt.y = (r.top + r.bottom) / 2;
            } else {
                pt.x = pt.y = 0;
            }
            ClientToScreen(tree, &pt);
        }
        MonItem* item = ItemOf(tree, selected);
        index = !item ? 1 : item->parent ? 3 : 2;
    }
    // Sent after the selection was settled above, so that the entries fit the item just chosen.
    SendMessageA(window, WM_INITMENU, (WPARAM)context, 0);
    TrackPopupMenu(GetSubMenu(context, index), TPM_RIGHTBUTTON, pt.x, pt.y, 0, window, NULL);
    PostMessageA(window, WM_NULL, 0, 0);
}

static LRESULT OnNotify(NMHDR* header) {
    if (header->idFrom != IDC_TREE) return 0;
    NMTREEVIEWA* nm = (NMTREEVIEWA*)header;
    // Both the ANSI and the Unicode codes are accepted, as a tree view may send either; the fields
    // read here are laid out alike in both structures.
    if (header->code == TVN_ITEMEXPANDEDA || header->code == TVN_ITEMEXPANDEDW) {
        MonItem* item = (MonItem*)nm->itemNew.lParam;
        // This flag is what EncodeTreeState later writes to the device list, so it has to follow
        // every change the user makes in the tree.
        if (item) item->expanded = (nm->itemNew.state & TVIS_EXPANDED) != 0;
        // Some tree views collapse despite the veto below: a root item opens again.
        if (item && !item->parent && !item->expanded) {
            item->expanded = 1;
            // Posted rather than sent, so that the tree view is done with the collapse before it
            // is told to expand.
            PostMessageA(header->hwndFrom, TVM_EXPAND, TVE_EXPAND, (LPARAM)nm->itemNew.hItem);
        }
    } else if (header->code == TVN_ITEMEXPANDINGA || header->code == TVN_ITEMEXPANDINGW) {
        MonItem* item = (MonItem*)nm->itemNew.lParam;
        // A device's root item stays expanded.
        if (item && !item->parent && (nm->action & TVE_COLLAPSE)) return TRUE;
    }
    return 0;
}

// A return of 0 makes WM_CREATE answer -1, and CreateWindowA then fails. The tree has to exist
// before the devices are loaded and shown.
static int OnCreate(HWND window) {
    g_treeImages = ImageList_LoadImageA(MonInstance, MAKEINTRESOURCEA(IDB_TREE), 16, 0,
                                        MON_TRANSPARENT, IMAGE_BITMAP, 0);
    HWND tree = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
                                WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES, 0, 0, 0, 0,
                                window, (HMENU)(INT_PTR)IDC_TREE, MonInstance, NULL);
    if (!tree) return 0;
    if (g_treeImages) {
        // Picture 31, counted from 0, becomes overlay 1, so the bitmap needs at least 32 pictures
        // of 16 pixels each.
        ImageList_SetOverlayImage(g_treeImages, 31, 1);
        SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)g_treeImages);
    }
    CreateTrayIcon(window);
    // The About entry carries the program's name.
    HMENU bar = GetMenu(window);
    char format[128], name[128], text[256];
    // The entry's own text serves as the format for the name, so it is read first; if the entry is
    // absent, nothing is changed.
    if (GetMenuStringA(bar, CMD_ABOUT, format, sizeof format, MF_BYCOMMAND)) {
        LoadStringA(MonInstance, IDS_PROGRAM, name, sizeof name);
        snprintf(text, sizeof text, format, name);
        ModifyMenuA(bar, CMD_ABOUT, MF_BYCOMMAND | MF_STRING, CMD_ABOUT, text);
    }
    HMENU context = LoadMenuA(MonInstance, MAKEINTRESOURCEA(IDM_CONTEXT));
    if (context) SetMenuDefaultItem(GetSubMenu(context, 0), CMD_SHOW, FALSE);
    // This menu is not attached to the window, so Windows does not free it with the window;
    // OnDestroy destroys it through this handle.
    SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)context);
    SetWindowLongPtrA(window, MWW_DETAILS, 1);
    LoadDeviceList(window);
    // Posted, so the tree is filled once the message loop runs, by which time CreateMonitorWindow
    // has restored the details mask.
    PostMessageA(window, WM_MON_REFRESH, 0, 0);
    return 1;
}

static void OnDestroy(HWND window) {
    HWND tree = Tree(window);
    // No answer may reach an item once the devices go.
    SnmpFreeAll();
    // Has to come before FreeAllDevices, because SaveDeviceList walks the devices and encodes the
    // expanded state from their items.
    SaveDeviceList();
    // Displays still open here (the window was destroyed without closing) go with their
    // devices, unsaved.
    for (MonDevice* d = MonDevices; d; d = d->next)
        if (d->displayWindow) DestroyWindow(d->displayWindow);
    FreeAllDevices(tree);
    // A tree view does not destroy the image list it was given, so its creator does.
    if (g_treeImages) ImageList_Destroy(g_treeImages);
    g_treeImages = NULL;
    DestroyWindow(tree);
    HMENU context = ContextMenus(window);
    if (context) DestroyMenu(context);
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    if (window == MonMainWindow) MonMainWindow = NULL;
    // Ends the message loop in WinMain, which then releases the rest.
    PostQuitMessage(0);
}

// Data with another tag, no pointer or fewer than MON_ADD_RECORD_MIN bytes is ignored. The real
// size is passed on, as one message may be longer than the minimum.
static int CheckedCopyData(const COPYDATASTRUCT* data) {
    return data && data->dwData == MON_COPYDATA_ADD && data->lpData &&
           data->cbData >= MON_ADD_RECORD_MIN;
}

LRESULT CALLBACK MonitorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // Set before OnCreate, so that code called during creation already finds the main window.
        MonMainWindow = window;
        return OnCreate(window) ? 0 : -1;
    case WM_SIZE: {
        RECT r;
        GetClientRect(window, &r);
        // The tree is created with no size and gets its first one here; it fills the client area
        // from then on.
        MoveWindow(Tree(window), 0, 0, r.right, r.bottom, TRUE);
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) SetFocus(Tree(window));
        return 0;
    case WM_NOTIFY:
        return OnNotify((NMHDR*)lParam);
    case WM_CONTEXTMENU:
        if ((HWND)wParam == Tree(window) || (HWND)wParam == MonTrayWindow) {
            OnContextMenu(window, (HWND)wParam, lParam);
            return 0;
        }
        break;
    case WM_COPYDATA: {
        const COPYDATASTRUCT* data = (const COPYDATASTRUCT*)lParam;
        if (CheckedCopyData(data))
            AddDevicesFromCopyData(window, Tree(window), data->lpData, data->cbData);
        return 0;
    }
    case WM_MON_REFRESH:
        if (MonDevices) RefreshAllDevices(Tree(window));
        return 0;
    case WM_MON_UPDATE:
        // The parameters choose the scope: an item in wParam updates that item, a device in lParam
        // alone refreshes that device, and two zeros refresh them all. A wParam of -1 is dropped
        // before it could be taken for a pointer.
        if (wParam == (WPARAM)-1) return 0;
        if (wParam)
            UpdateTreeItem(Tree(window), (MonItem*)wParam, (int)lParam, 0);
        else if (lParam)
            RefreshDevice(Tree(window), (MonDevice*)lParam);
        else
            RefreshAllDevices(Tree(window));
        UpdateTrayIcon(window);
        return 0;
    case WM_MON_NOANSWER: {
        MonItem* item = (MonItem*)wParam;
        char text[512], caption[128];
        LoadStringA(MonInstance, IDS_NO_ANSWER, text, sizeof text);
        LoadStringA(MonInstance, IDS_PROGRAM, caption, sizeof caption);
        // The item may lie anywhere in the tree, so the device's first item is passed instead:
        // ShowDeviceProperties refuses an item that has a parent.
        if (item && xUtilMessageBox(window, text, caption, MB_YESNO, IDI_WARNING) == IDYES)
            ShowDeviceProperties(window, Tree(window), item->device->items);
        return 0;
    }
    case WM_MON_OPENVIEW:
        MonRunViewRequest(window, lParam);
        return 0;
    case WM_MON_QUERYCLOSE:
        if (CountOpenWindows(window) > 1) return 1;
        // wParam names the owner of the question; RemoveFromTaskbar sends 0, so there the box has
        // no owner.
        return ConfirmExit(window, (HWND)wParam) ? 2 : 0;
    case WM_INITMENU:
        OnInitMenu(window);
        return 0;
    case WM_COMMAND:
        OnCommand(window, LOWORD(wParam));
        if (LOWORD(wParam) >= CMD_DETAILS_ERRORS && LOWORD(wParam) <= CMD_DETAILS_SYSINFO) break;
        return 0;
    case WM_CLOSE:
        // Only an ordinary close may hide the window: with one line display open beside it the
        // count is 2, and the program goes on. A non-zero wParam means the exit is already decided
        // and skips both this test and the question.
        if (wParam == 0 && CountOpenWindows(window) > 1) {
            ShowWindow(window, SW_HIDE);
            return 0;
        }
        if (wParam != 0 || ConfirmExit(window, window)) {
            // The exit actions and the saving need the devices, which DestroyWindow frees through
            // OnDestroy, so it comes last.
            ObjTreRunAllExitActions(MonDevices);
            SaveMainWindowState(window);
            DeleteTrayIcon(window);
            DestroyWindow(window);
        }
        return 0;
    case WM_ENDSESSION:
        // A wParam of 0 means that the session does not end after all. Otherwise the close is
        // sent, not posted, because Windows may end the process as soon as this message returns.
        if (wParam) {
            xUtilRegisterRunOnce(window);
            SendMessageA(window, WM_CLOSE, 1, 0);
        }
        return 0;
    case WM_DESTROY:
        OnDestroy(window);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateMonitorWindow(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MonitorWndProc;
    // One pointer-sized slot for each MWW value; Windows sets them to zero when the window is
    // created.
    wc.cbWndExtra = MWW_COUNT * sizeof(LONG_PTR);
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_PROGRAM));
    wc.lpszMenuName = MAKEINTRESOURCEA(IDM_MAIN);
    wc.lpszClassName = MON_MAIN_CLASS;
    // A class that is already registered is no failure, so the function can be called again in the
    // same process.
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return NULL;
    char title[128];
    LoadStringA(instance, IDS_PROGRAM, title, sizeof title);
    // WM_CREATE runs inside this call, so the device list is loaded when it returns. The style
    // lacks WS_VISIBLE, which leaves showing the window to the steps below.
    HWND window =
        CreateWindowA(MON_MAIN_CLASS, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, instance, NULL);
    if (!window) return NULL;
    if (!RestoreMainWindowState(window)) {
        // A first start shows room for a few devices with their items: 50 average characters
        // wide and 30 lines high, within the work area.
        LONG units = GetDialogBaseUnits();
        RECT work;
        xUtilGetWorkArea(window, &work);
        // The low word is the average character width and the high word the height: units of 8 by
        // 16 give 400 by 480 pixels before the limits below.
        int width = 50 * LOWORD(units), height = 30 * HIWORD(units);
        if (width > work.right - work.left) width = work.right - work.left;
        if (height > work.bottom - work.top) height = work.bottom - work.top;
        SetWindowPos(window, NULL, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
        xUtilCenterWindow(window, NULL);
        ShowWindow(window, SW_SHOWDEFAULT);
    }
    // Comes after the restore, which reads the stored tray flag.
    UpdateTrayIcon(window);
    return window;
}
