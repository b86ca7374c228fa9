// The main window's procedure: notifications of the tree, the list and the toolbar, context
// menus, dropped files and the focus it keeps across activation.
#include "brontav/shell/shell.h"

#include <shellapi.h>
#include <windowsx.h>
#include <stdlib.h>
#include <string.h>

// Turns the main window's messages into commands and calls to the list, tree and status helpers.
// MainWndProc offers a message to MainWndWorkerMessage first, then dispatches it; notifications go
// on to OnNotify, which mostly posts WM_COMMAND or calls a DevList function. ContextMenu and
// DroppedFiles also end in commands, so menus, keys and drops meet in the same command handling.
// State is kept in the window's own slots: the pop-up menus in GWLP_USERDATA, the last focus in
// MWW_FOCUS and a pending root mark in MWW_NEWROOT.
static void ContextMenu(HWND window, HWND from, int x, int y) {
    HWND tree = GetDlgItem(window, IDC_TREE), list = GetDlgItem(window, IDC_LIST);
    HMENU popups = (HMENU)GetWindowLongPtrA(window, GWLP_USERDATA);
    int popup;
    POINT pt = {x, y};
    // WM_CONTEXTMENU carries -1, -1 when the menu was asked for by keyboard, so the position has
    // to come from the selected or focused item instead.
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
            // The right-clicked folder gets the drop highlight and the real selection stays put.
            // ReadSelection looks at that highlight before the selection, so the menu state
            // follows the clicked folder. A click beside the items counts as no folder.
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
            // This fallback near the list's corner is in client coordinates, like the label centre
            // that may replace it, so one ClientToScreen serves both.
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
    // The chosen command was posted, not sent. It is dispatched here, while the drop highlight
    // still marks the clicked folder; clearing the highlight first would make its handler see the
    // selected folder instead.
    MSG msg;
    if (PeekMessageA(&msg, window, WM_COMMAND, WM_COMMAND, PM_REMOVE)) DispatchMessageA(&msg);
    TreeView_SelectDropTarget(tree, NULL);
}

static void DroppedFiles(HWND window, HDROP drop) {
    char path[MAX_PATH];
    POINT pt;
    // Index 0xFFFFFFFF asks for the number of files. A drop goes further only with exactly one
    // file and an idle worker.
    if (DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0) == 1 && !DevAtomicGet(&WorkerBusy) &&
        DragQueryFileA(drop, 0, path, sizeof path) && DragQueryPoint(drop, &pt)) {
        // The point is in the list's client area (the list accepted the drop).
        DeviceEntry* target = DevListHitTest(window, pt);
        // Stays 0, which means the drop is ignored, unless a device lies under the point and the
        // file has a known header. The firmware header is tried first, the configuration header
        // only if that fails.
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
            // The entry owns its path as a heap block, so the old one is released before the new
            // one takes its place.
            free(target->filePath);
            target->filePath = (char*)calloc(1, MAX_PATH + 1);
            if (target->filePath) xUtilCopyText(target->filePath, 256, path);
            // A device with status OK gets the command at once. For others the worker thread is
            // asked for a check, with the command in the low word and 0x10000 added. The direct
            // command has 0xFFFF in its high word, which neither a menu choice (0) nor an
            // accelerator (1) puts there.
            if (DevAtomicGet(&target->status) == DEV_STATUS_OK)
                PostMessageA(window, WM_COMMAND, command | 0xFFFF0000u, 0);
            else
                PostThreadMessageA(DeviceWorkerThreadId, WMU_CHECK, (WPARAM)window,
                                   0x10000 | command);
        }
    }
    // Reached on the ignored paths too, since the drop handle's memory has to be released whatever
    // was dropped.
    DragFinish(drop);
}

// Dispatches by sender first and code second. The return value matters for some codes: TRUE stops
// a label edit from starting or suppresses the row-by-row delete notifications.
static LRESULT OnNotify(HWND window, NMHDR* header) {
    HWND tree = GetDlgItem(window, IDC_TREE), list = GetDlgItem(window, IDC_LIST);
    HWND toolbar = GetDlgItem(window, IDC_TOOLBAR);
    if (header->hwndFrom == list) {
        switch (header->code) {
        case LVN_KEYDOWN: {
            NMLVKEYDOWN* key = (NMLVKEYDOWN*)header;
            // Commands are posted, so they run after the list has finished with the key. A
            // negative GetKeyState means the key is down: Alt+Enter opens the properties, Enter
            // alone the configuration.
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
            // Text and image changes raise this code as well; the status bar depends on the
            // selection, so they are passed over.
            if (((NMLISTVIEW*)header)->uChanged & LVIF_STATE) ShowSelectionStatus(window, 0);
            return 0;
        case LVN_DELETEALLITEMS:
            return TRUE; // a folder switch: no notification per row
        case LVN_DELETEITEM:
            // The row is still in the list at this moment, hence the 1 that makes
            // ShowSelectionStatus count one less.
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
            // The switch comes first because the row count below has to be that of the new folder.
            DevListSwitchFolder(window, info->itemOld.hItem, info->itemNew.hItem);
            HTREEITEM root = TreeView_GetRoot(tree);
            int marked = DevListRootMarkCount(window, "");
            if (info->itemNew.hItem == root && marked > 0) {
                int rows = ListView_GetItemCount(list);
                // The marked devices are taken to be the last rows: with 20 rows and 3 marked the
                // selection starts at row 17. MWW_NEWROOT is set only afterwards, so item changes
                // raised by the selecting don't use it up; the ShowSelectionStatus call below then
                // clears the mark.
                DevListSelectRange(window, 1, rows - marked, marked);
                SetWindowLongPtrA(window, MWW_NEWROOT, (LONG_PTR)root);
            }
            ShowSelectionStatus(window, 0);
            return 0;
        }
        case TVN_BEGINLABELEDITA:
            // TRUE cancels the edit, so the root can't be renamed in place.
            return ((NMTVDISPINFOA*)header)->item.hItem == TreeView_GetRoot(tree);
        case TVN_ENDLABELEDITA: {
            NMTVDISPINFOA* info = (NMTVDISPINFOA*)header;
            // The text is NULL when the edit was cancelled; an empty name is refused the same way.
            if (!info->item.pszText || !info->item.pszText[0]) return FALSE;
            if (!DevListFolderNameFree(window, info->item.hItem, info->item.pszText)) {
                xUtilMessageBox(window, ShellString(IDS_FOLDER_EXISTS), ShellProductName(), MB_OK,
                                IDI_ERROR);
                // Posted, so the new rename request is handled after this notification has ended
                // and the control has closed its edit box.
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
            // FALSE although the name was accepted: TreeView_SetItem has already stored it, so the
            // control has nothing left to apply.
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
        // The sender here is the tooltip control, not the toolbar, which is why this branch tests
        // the code alone. For a toolbar button idFrom is its command ID.
        NMTTDISPINFOA* info = (NMTTDISPINFOA*)header;
        ShellMenuText(window, (UINT)header->idFrom, info->szText, sizeof info->szText);
        info->lpszText = info->szText;
        return 0;
    } else if (header->hwndFrom == toolbar) {
        HWND status = GetDlgItem(window, IDC_STATUS);
        // While a button is being dragged, its help text covers the whole status bar; the end of
        // the drag brings the parts back.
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
    // Focus outside this window's children is not stored, so the last useful value survives.
    if (focus && IsChild(window, focus)) SetWindowLongPtrA(window, MWW_FOCUS, (LONG_PTR)focus);
}

static void RestoreFocus(HWND window) {
    HWND focus = (HWND)GetWindowLongPtrA(window, MWW_FOCUS);
    // The stored control may be missing or destroyed by now; then a visible tree gets the focus,
    // otherwise the list.
    if (!focus || !IsWindow(focus)) {
        HWND tree = GetDlgItem(window, IDC_TREE);
        focus = IsWindowVisible(tree) ? tree : GetDlgItem(window, IDC_LIST);
    }
    SetFocus(focus);
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (MainWndWorkerMessage(window, message, wParam, lParam, &result)) return result;
    switch (message) {
    case WM_CREATE:
        MainWndOnCreate(window);
        return 0;
    case WM_SIZE:
        LayoutMainWindow(window);
        return 0;
    case WM_LBUTTONDOWN:
        SplitterDrag(window, GET_X_LPARAM(lParam));
        return 0;
    case WM_SETCURSOR:
        // wParam names the window under the pointer. The main window's own area gets the sizing
        // cursor even while the worker is busy; the busy cursor applies to the client areas of its
        // children.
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
        // Menu state is worked out at the moment a menu opens, for the menu bar and for context
        // menus alike; wParam says which one it is.
        UpdateMenuState(window, GetDlgItem(window, IDC_TREE), GetDlgItem(window, IDC_LIST),
                        GetDlgItem(window, IDC_TOOLBAR), GetDlgItem(window, IDC_STATUS),
                        (HMENU)wParam, popups);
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
        // A nonzero high word means the window is minimized, so the focus is left alone then.
        // Returning 0 keeps the default handling from putting the focus on the main window itself.
        if (LOWORD(wParam) == WA_INACTIVE)
            RememberFocus(window);
        else if (!HIWORD(wParam))
            RestoreFocus(window);
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam internally, so they are masked off: 0xF022
        // still counts as SC_MINIMIZE, 0xF020.
        if ((wParam & 0xFFF0) == SC_MINIMIZE) RememberFocus(window);
        if ((wParam & 0xFFF0) == SC_RESTORE) {
            // The default handling has to restore the window before a child can take the focus.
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
        // Windows sends this message to top-level windows, so the children must be told here. The
        // loop relies on the control IDs from toolbar to status bar being consecutive.
        for (int id = IDC_TOOLBAR; id <= IDC_STATUS; id++)
            SendMessageA(GetDlgItem(window, id), WM_SYSCOLORCHANGE, wParam, lParam);
        break;
    case WM_DESTROY: {
        ShellJobsForgotten(); // what the window never heard the end of goes with it
        DragAcceptFiles(GetDlgItem(window, IDC_LIST), FALSE);
        // Swapping in 0 returns the old handle, so the slot is already empty when the menus are
        // destroyed.
        HMENU popups = (HMENU)SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        // The image pop-up belongs to menu 1006 alone again before either menu goes.
        ShellRestoreFirmwareItem(GetMenu(window));
        if (popups) {
            ShellRestoreFirmwareItem(popups);
            // DestroyMenu also destroys attached submenus. An image pop-up still hanging on a
            // second item would be destroyed twice.
            DestroyMenu(popups);
        }
        // Setting a null list hands back the old one. A toolbar doesn't destroy its image list, so
        // that is done here.
        HIMAGELIST images =
            (HIMAGELIST)SendMessageA(GetDlgItem(window, IDC_TOOLBAR), TB_SETIMAGELIST, 0, 0);
        if (images) ImageList_Destroy(images);
        DestroyWindow(GetDlgItem(window, IDC_LIST));
        DestroyWindow(GetDlgItem(window, IDC_STATUS));
        ShellHelp(window, HELP_QUIT, 0);
        PostQuitMessage(0);
        return 0;
    }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
