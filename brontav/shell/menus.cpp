// Menu and toolbar enabling, the firmware image menu, the status bar texts and menu help.
#include "brontav/shell/shell.h"

#include <string.h>
#include <string>

// Keeps menus, toolbar and status bar in step with the selection and with running work.
// UpdateMenuState and UpdateToolbarState apply parallel rules, so a change to a command's
// condition usually belongs in both. One image pop-up is shared: it is filled for the selected
// device and hung in place of the upload item, and ShellRestoreFirmwareItem must take it out again
// before a menu is updated or destroyed. ShowSelectionStatus also refreshes the toolbar, and
// ShellMenuText derives tooltip texts from the menu items.
static int Busy(void) {
    return DevAtomicGet(&WorkerBusy) != 0 || ShellJobPending();
}

// Selection facts shared by the menu and toolbar rules.
struct Selection {
    // Set only while the tree has the focus; NULL otherwise, which greys the folder commands.
    HTREEITEM treeItem;
    int treeItemIsRoot;
    int treeFocused;
    int selected;
    // 0 for an empty selection too, so the IP commands need no separate test for one.
    int allIp;
    // NULL when the tree has the focus or nothing is selected; read it only after checking
    // selected.
    DeviceEntry* first;
};

static Selection ReadSelection(HWND mainWindow, HWND tree, HWND list) {
    Selection s = {};
    // Focus decides which side counts. With the tree focused the list fields stay 0, so device
    // commands are greyed even if rows are still selected.
    if (GetFocus() == tree) {
        s.treeFocused = 1;
        // ContextMenu highlights the right-clicked folder without selecting it, so the highlight
        // goes before the selection.
        s.treeItem = TreeView_GetDropHilight(tree);
        if (!s.treeItem) s.treeItem = TreeView_GetSelection(tree);
        s.treeItemIsRoot = s.treeItem && s.treeItem == TreeView_GetRoot(tree);
        return s;
    }
    s.selected = ListView_GetSelectedCount(list);
    s.first = DevListNextSelected(mainWindow, NULL);
    s.allIp = s.selected > 0;
    for (DeviceEntry* d = s.first; d; d = DevListNextSelected(mainWindow, d))
        if (d->interfaceKind != DEVICE_IF_IP) s.allIp = 0;
    return s;
}

// Finds the (sub)menu and position of a command; 1 when found.
static int FindCommand(HMENU menu, UINT id, HMENU* holder, int* position) {
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        // GetMenuItemID gives -1 for an item that opens a submenu, so this test finds plain items
        // only.
        if (GetMenuItemID(menu, i) == id) {
            *holder = menu, *position = i;
            return 1;
        }
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            // An item with a submenu can have an ID of its own, as the image pop-up's item does
            // with CMD_FIRMWARE_MENU. It has to be asked for through MIIM_ID, and is compared
            // before the search goes down into the submenu.
            MENUITEMINFOA info = {};
            info.cbSize = sizeof info;
            info.fMask = MIIM_ID;
            if (GetMenuItemInfoA(menu, (UINT)i, TRUE, &info) && info.wID == id) {
                *holder = menu, *position = i;
                return 1;
            }
            if (FindCommand(sub, id, holder, position)) return 1;
        }
    }
    return 0;
}

// Gives a menu item another command, pop-up (or none) and text.
static void ReplaceItem(HMENU holder, int position, UINT id, HMENU popup, const char* text) {
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    // ID, submenu and text change in one call, so a null popup turns the item back into a plain
    // command.
    info.fMask = MIIM_SUBMENU | MIIM_ID | MIIM_STRING;
    info.wID = id;
    info.hSubMenu = popup;
    info.dwTypeData = (char*)text;
    SetMenuItemInfoA(holder, (UINT)position, TRUE, &info);
}

// Puts the firmware upload item back where the image pop-up was (detached, not destroyed).
void ShellRestoreFirmwareItem(HMENU menu) {
    HMENU holder;
    int position;
    // The loop ends because a replaced item no longer has the ID being searched for; it also
    // covers a menu with several such items.
    while (FindCommand(menu, CMD_FIRMWARE_MENU, &holder, &position))
        ReplaceItem(holder, position, CMD_FIRMWARE_UPLOAD, NULL, ShellString(1400));
}

static void BuildImageMenu(HMENU images, const DeviceEntry* d) {
    // Keep the upload item and its separator; the image items follow them.
    while (GetMenuItemCount(images) > 2)
        DeleteMenu(images, 2, MF_BYPOSITION);
    DeleteMenu(images, CMD_ACTIVATE_TEST, MF_BYCOMMAND);
    const FirmwareStatus& fw = d->firmwareStatus;
    // The reported count is limited to 0 to 10: -1 becomes 0, which leads to the greyed
    // placeholder below, and 12 becomes 10.
    int count = fw.imageCount < 0 ? 0 : fw.imageCount > 10 ? 10 : fw.imageCount;
    char text[256];
    for (int i = 0; i < count; i++) {
        const char* version = xUtilMultiStrNth(fw.imageVersions, i);
        const char* date = xUtilMultiStrNth(fw.imageDates, i);
        UINT flags = MF_BYPOSITION | MF_STRING;
        // A slot with no version, or with "*", keeps its number in the menu but can't be chosen.
        if (!version || strcmp(version, "*") == 0) {
            snprintf(text, sizeof text, ShellString(1405), i + 1);
            flags |= MF_GRAYED;
        } else {
            snprintf(text, sizeof text, ShellString(1404), i + 1, version,
                     xUtilFormatDateLocale(date ? date : "", NULL));
        }
        // Indexes start at 0 while the texts count from 1: activeImage 1 checks the item shown as
        // number 2. The command ID carries the index as its offset from CMD_IMAGE_FIRST.
        if (i == fw.activeImage) flags |= MF_CHECKED;
        InsertMenuA(images, (UINT)(i + 2), flags, CMD_IMAGE_FIRST + i, text);
    }
    if (count == 0)
        InsertMenuA(images, 2, MF_BYPOSITION | MF_STRING | MF_GRAYED, CMD_IMAGE_FIRST,
                    ShellString(1403));
    // Offered only while the test image differs from the active one.
    if (fw.activeImage != fw.testImage) {
        snprintf(text, sizeof text, ShellString(1402), fw.testImage + 1);
        InsertMenuA(images, 1, MF_BYPOSITION | MF_STRING, CMD_ACTIVATE_TEST, text);
    }
}

static void Grey(HMENU menu, UINT id, int grey) {
    // By command, the search includes submenus, and an ID that isn't in the menu is simply not
    // changed. That lets one set of rules serve the menu bar and the context menus.
    EnableMenuItem(menu, id, MF_BYCOMMAND | (grey ? MF_GRAYED : MF_ENABLED));
}

// Brings the menu about to open up to date. The order matters: items are inserted, removed or
// replaced first and greyed last, so that new items get their state too.
void UpdateMenuState(HWND mainWindow, HWND tree, HWND list, HWND toolbar, HWND status, HMENU menu,
                     HMENU popups) {
    (void)toolbar, (void)status;
    Selection s = ReadSelection(mainWindow, tree, list);
    int busy = Busy();
    if (menu == GetMenu(mainWindow)) {
        HMENU device = GetSubMenu(menu, 0);
        // GetMenuState returns -1 for a missing item. Testing for it keeps repeated openings from
        // adding Configure twice.
        int present = GetMenuState(device, CMD_CONFIGURE, MF_BYCOMMAND) != (UINT)-1;
        if (s.selected == 0 && present) {
            DeleteMenu(device, CMD_CONFIGURE, MF_BYCOMMAND);
            DeleteMenu(device, CMD_CONFIGURE_SEP, MF_BYCOMMAND);
        } else if (s.selected > 0 && !present) {
            char text[128] = "&Configure";
            GetMenuStringA(popups, CMD_CONFIGURE, text, sizeof text, MF_BYCOMMAND);
            // Both go in at position 0, the separator first, so Configure ends up above it. The
            // separator gets an ID so that it can be deleted by command later.
            InsertMenuA(device, 0, MF_BYPOSITION | MF_SEPARATOR, CMD_CONFIGURE_SEP, NULL);
            InsertMenuA(device, 0, MF_BYPOSITION | MF_STRING, CMD_CONFIGURE, text);
            SetMenuDefaultItem(device, CMD_CONFIGURE, FALSE);
        }
    }
    HMENU images = GetSubMenu(popups, POPUP_IMAGES);
    // An earlier opening may have left the image pop-up here for another device. Taking it out
    // first also means the search below meets the menu's own upload item, not the one inside the
    // pop-up.
    ShellRestoreFirmwareItem(menu);
    // The count is tested first because first may be NULL when it isn't 1.
    if (s.selected == 1 && (s.first->flags & DEVFLAG_MULTI_IMAGE) &&
        DevAtomicGet(&s.first->status) == DEV_STATUS_OK) {
        BuildImageMenu(images, s.first);
        HMENU holder;
        int position;
        if (FindCommand(menu, CMD_FIRMWARE_UPLOAD, &holder, &position))
            ReplaceItem(holder, position, CMD_FIRMWARE_MENU, images, ShellString(1401));
    }

    int none = s.selected == 0, notOne = s.selected != 1;
    Grey(menu, CMD_NEW_FOLDER, busy || !IsWindowVisible(tree));
    // treeItem is set only with the tree focused, so these two need a focused tree and a folder
    // other than the root.
    Grey(menu, CMD_RENAME_FOLDER, busy || !s.treeItem || s.treeItemIsRoot);
    Grey(menu, CMD_DELETE_FOLDER, busy || !s.treeItem || s.treeItemIsRoot);
    // At least one device, not exactly one: with three selected these stay enabled.
    static const UINT needOne[] = {CMD_CONFIGURE, CMD_CHECK, CMD_DELETE_DEVICE,
                                   CMD_FIRMWARE_UPLOAD};
    for (UINT id : needOne)
        Grey(menu, id, busy || none);
    static const UINT always[] = {CMD_NEW_DEVICE,  CMD_FIND,         CMD_CHECK_ALL,
                                  CMD_NEW_CFGFILE, CMD_EDIT_CFGFILE, CMD_PRINT_CFGFILE};
    for (UINT id : always)
        Grey(menu, id, busy);
    static const UINT exactlyOne[] = {CMD_PROPERTIES,     CMD_PRINT,         CMD_SAVE_CONFIG,
                                      CMD_RESTORE_CONFIG, CMD_FIRMWARE_MENU, CMD_WIZARD};
    for (UINT id : exactlyOne)
        Grey(menu, id, busy || notOne);
    Grey(menu, CMD_SET_TIME, busy || !s.allIp);
    // Unlike setting the time, these three stay available while work is running.
    Grey(menu, CMD_MONITOR, !s.allIp);
    Grey(menu, CMD_WEB_BROWSER, !s.allIp);
    Grey(menu, CMD_TELNET, !s.allIp);

    HWND toolbarWindow = GetDlgItem(mainWindow, IDC_TOOLBAR);
    HWND statusWindow = GetDlgItem(mainWindow, IDC_STATUS);
    CheckMenuItem(menu, CMD_VIEW_TOOLBAR,
                  MF_BYCOMMAND | (IsWindowVisible(toolbarWindow) ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(menu, CMD_VIEW_STATUSBAR,
                  MF_BYCOMMAND | (IsWindowVisible(statusWindow) ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(menu, CMD_VIEW_TREE,
                  MF_BYCOMMAND | (IsWindowVisible(tree) ? MF_CHECKED : MF_UNCHECKED));
    // -1 asks for the style without changing it. The answer, 0 to 3, is the index into viewItems,
    // so the table's order must match the style numbers.
    int view = DevListViewStyle(mainWindow, -1);
    static const UINT viewItems[4] = {CMD_VIEW_ICONS, CMD_VIEW_DETAILS, CMD_VIEW_SMALLICONS,
                                      CMD_VIEW_LIST};
    // The radio group is an ID range, so all four view IDs have to lie between CMD_VIEW_ICONS and
    // CMD_VIEW_DETAILS.
    CheckMenuRadioItem(menu, CMD_VIEW_ICONS, CMD_VIEW_DETAILS, viewItems[view], MF_BYCOMMAND);
    // Styles 0 and 2 are the two icon views; arranging is greyed and shown unchecked in details
    // and list.
    int iconic = view == 0 || view == 2;
    int arranged = (GetWindowLongPtrA(list, GWL_STYLE) & LVS_AUTOARRANGE) != 0;
    CheckMenuItem(menu, CMD_AUTO_ARRANGE,
                  MF_BYCOMMAND | (iconic && arranged ? MF_CHECKED : MF_UNCHECKED));
    Grey(menu, CMD_AUTO_ARRANGE, !iconic);
    Grey(menu, CMD_LINE_UP, !iconic);
}

void UpdateToolbarState(HWND mainWindow, HWND tree, HWND list, HWND toolbar) {
    int busy = Busy();
    // As in ReadSelection, a focused tree counts as no selected device, which disables the device
    // buttons.
    int selected = GetFocus() == tree ? 0 : ListView_GetSelectedCount(list);
    int allIp = selected > 0;
    if (GetFocus() != tree)
        for (DeviceEntry* d = DevListNextSelected(mainWindow, NULL); d;
             d = DevListNextSelected(mainWindow, d))
            if (d->interfaceKind != DEVICE_IF_IP) allIp = 0;
    // One row per button. The monitor button ignores busy, as its menu item does.
    const struct {
        UINT id;
        int enabled;
    } rules[] = {
        {CMD_NEW_DEVICE, !busy},
        {CMD_FIND, !busy},
        {CMD_CHECK_ALL, !busy},
        {CMD_DELETE_DEVICE, selected > 0 && !busy},
        {CMD_CHECK, selected > 0 && !busy},
        {CMD_CONFIGURE, selected > 0 && !busy},
        {CMD_FIRMWARE_UPLOAD, selected > 0 && !busy},
        {CMD_WIZARD, selected == 1 && !busy},
        {CMD_SAVE_CONFIG, selected == 1 && !busy},
        {CMD_RESTORE_CONFIG, selected == 1 && !busy},
        {CMD_MONITOR, allIp},
    };
    for (const auto& r : rules)
        SendMessageA(toolbar, TB_ENABLEBUTTON, r.id, MAKELPARAM(r.enabled ? TRUE : FALSE, 0));
}

// ---------------------------------------------------------------------------------------------
// Status bar

static void SimpleText(HWND status, const char* text) {
    SendMessageA(status, SB_SIMPLE, TRUE, 0);
    // Part 255 is the text shown in simple mode; the texts of the normal parts are kept apart from
    // it and reappear when simple mode ends.
    SendMessageA(status, SB_SETTEXTA, 255 | SBT_NOBORDERS, (LPARAM)text);
}

void ShowSelectionStatus(HWND mainWindow, int removing) {
    HWND tree = GetDlgItem(mainWindow, IDC_TREE), list = GetDlgItem(mainWindow, IDC_LIST);
    HWND status = GetDlgItem(mainWindow, IDC_STATUS);
    // A one-time step after the root folder was opened with marked devices: the slot is emptied
    // before the mark is cleared, so it happens once per such visit.
    if (GetWindowLongPtrA(mainWindow, MWW_NEWROOT)) {
        SetWindowLongPtrA(mainWindow, MWW_NEWROOT, 0);
        DevListSetRootMark(mainWindow, 0, "");
    }
    UpdateToolbarState(mainWindow, tree, list, GetDlgItem(mainWindow, IDC_TOOLBAR));
    SendMessageA(status, SB_SIMPLE, FALSE, 0);
    SetStatusBarParts(status);
    char part1[320] = "", part2[320] = "";
    int selected = ListView_GetSelectedCount(list);
    // Tested before the selection, since a row being deleted is still counted: 5 rows are reported
    // as 4.
    if (removing) {
        snprintf(part1, sizeof part1, ShellString(IDS_DEVICE_COUNT),
                 ListView_GetItemCount(list) - 1);
    } else if (selected == 0) {
        snprintf(part1, sizeof part1, ShellString(IDS_DEVICE_COUNT), ListView_GetItemCount(list));
    } else if (selected > 1) {
        snprintf(part1, sizeof part1, ShellString(IDS_DEVICES_SELECTED), selected);
    } else {
        DeviceEntry* d = DevListNextSelected(mainWindow, NULL);
        LONG st = d ? DevAtomicGet(&d->status) : -1;
        // Name, type and version appear only for status OK; status 0 gives the name alone, and
        // other values leave both parts empty.
        if (d && st == DEV_STATUS_OK) {
            // A device whose name equals its type is shown once, not as a pair of equal words.
            if (strcmp(d->name, d->deviceType) == 0)
                xUtilCopyText(part1, sizeof part1, d->name);
            else
                snprintf(part1, sizeof part1, ShellString(IDS_DEVICE_NAME_TYPE), d->name,
                         d->deviceType);
            std::string date = xUtilFormatDateLocale(d->firmwareDate, NULL);
            snprintf(part2, sizeof part2, ShellString(IDS_DEVICE_VERSION), d->firmwareVersion,
                     date.c_str(), d->serialNumber);
        } else if (d && st == 0) {
            xUtilCopyText(part1, sizeof part1, d->name);
        }
    }
    SendMessageA(status, SB_SETTEXTA, 0, (LPARAM)part1);
    SendMessageA(status, SB_SETTEXTA, 1, (LPARAM)part2);
}

void ShowMenuHelp(HWND mainWindow, WPARAM wParam, LPARAM lParam) {
    HWND status = GetDlgItem(mainWindow, IDC_STATUS);
    UINT item = LOWORD(wParam), flags = HIWORD(wParam);
    HMENU menu = (HMENU)lParam;
    // This pair of values says the menu was closed, so the normal parts return.
    if (flags == 0xFFFF && !menu) {
        SendMessageA(status, SB_SIMPLE, FALSE, 0);
        SetStatusBarParts(status);
        return;
    }
    char text[512] = "";
    // For an item that opens a submenu the low word is its position, not an ID. The parent menu
    // therefore picks a base: position 2 on the menu bar gives string 1412. A parent not listed
    // leaves base 0 and the text empty.
    if (flags & MF_POPUP) {
        HMENU main = GetMenu(mainWindow);
        HMENU popups = (HMENU)GetWindowLongPtrA(mainWindow, GWLP_USERDATA);
        int base = 0;
        if (flags & MF_SYSMENU)
            base = 0;
        else if (menu == main)
            base = 1410;
        else if (menu == GetSubMenu(main, 1))
            base = 1420;
        else if (menu == GetSubMenu(main, 2))
            base = 1430;
        else if (menu == GetSubMenu(popups, POPUP_LIST_SINGLE))
            base = 1440;
        else if (menu == GetSubMenu(popups, POPUP_LIST_MULTI))
            base = 1450;
        else if (menu == GetSubMenu(popups, POPUP_LIST_NOSEL))
            base = 1460;
        else if (menu == GetSubMenu(GetSubMenu(popups, POPUP_LIST_SINGLE), 3))
            base = 1480;
        if (base) xUtilCopyText(text, sizeof text, ShellString(base + item));
    } else if (!(flags & MF_SEPARATOR) && item) {
        // All image items share the help text of the first: CMD_IMAGE_FIRST + 3 is looked up as
        // CMD_IMAGE_FIRST.
        UINT id = (item >= CMD_IMAGE_FIRST + 1 && item <= CMD_IMAGE_LAST) ? CMD_IMAGE_FIRST : item;
        // These two strings are formats that take a name; the others are copied as they are, so a
        // percent sign in them has no effect.
        if (id == CMD_EXIT)
            snprintf(text, sizeof text, ShellString(id), ShellProductName());
        else if (id == CMD_MONITOR)
            snprintf(text, sizeof text, ShellString(id), ShellString(IDS_MONITOR_NAME));
        else
            xUtilCopyText(text, sizeof text, ShellString(id));
    }
    SimpleText(status, text);
}

int ShellMenuText(HWND mainWindow, UINT command, char* buffer, int size) {
    char text[256] = "";
    HMENU popups = (HMENU)GetWindowLongPtrA(mainWindow, GWLP_USERDATA);
    // The menu bar may lack a command, as it lacks Configure while no device is selected, so the
    // pop-ups are asked next.
    if (GetMenuStringA(GetMenu(mainWindow), command, text, sizeof text, MF_BYCOMMAND) <= 0)
        GetMenuStringA(popups, command, text, sizeof text, MF_BYCOMMAND);
    std::string clean;
    // Cuts the shortcut after the tab, the ampersands and a final " ...": "&Save ...\tCtrl+S"
    // becomes "Save".
    for (const char* p = text; *p && *p != '\t'; p++)
        if (*p != '&') clean += *p;
    if (clean.size() > 4 && clean.compare(clean.size() - 4, 4, " ...") == 0)
        clean.resize(clean.size() - 4);
    // 80 is the size of the tooltip buffer szText; a larger buffer is still filled only up to that
    // limit.
    int limit = size < 80 ? size : 80;
    return (int)xUtilCopyText(buffer, (size_t)limit, clean.c_str());
}
