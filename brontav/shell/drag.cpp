// Mouse drags of the main window: the splitter, folders onto folders and devices into folders.
#include "brontav/shell/shell.h"

#include <windowsx.h>
#include <string.h>

// Runs the mouse drags in message loops of their own, with the capture on the main window, until
// the button is released or the drag is cancelled. SplitterDrag either resizes the panes live or
// moves an inverted bar and resizes once at the end, as the system setting says. Folder and device
// drags share DragLoop, which only finds the target; its callers then start the move.
// FolderDropAllowed serves both the cursor shown on the way and the final decision.
static void InvertBar(HWND mainWindow, HDC dc, int x) {
    RECT client;
    GetClientRect(mainWindow, &client);
    HWND tree = GetDlgItem(mainWindow, IDC_TREE);
    RECT t;
    GetWindowRect(tree, &t);
    MapWindowPoints(NULL, mainWindow, (POINT*)&t, 2);
    // The right edge is exclusive, so x = 200 covers the three columns 199 to 201.
    RECT bar = {x - 1, t.top, x + 2, t.bottom};
    // Inverting the same bar twice restores the pixels, so each bar drawn needs exactly one
    // matching call to erase it.
    InvertRect(dc, &bar);
}

static int ClientWidth(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    return r.right - r.left;
}

void SplitterDrag(HWND mainWindow, int x) {
    HWND tree = GetDlgItem(mainWindow, IDC_TREE), list = GetDlgItem(mainWindow, IDC_LIST);
    if (!IsWindowVisible(tree)) return;
    int start = x, last = x;
    // The bar may go left by the tree's width and right by the list's: from 200, with widths 190
    // and 400, it stays within 10 to 600.
    int lowest = start - ClientWidth(tree), highest = start + ClientWidth(list);
    BOOL full = FALSE;
    SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
    HDC dc = NULL;
    if (!full) {
        // With the window locked, no repaint can disturb the inverted bar; DCX_LOCKWINDOWUPDATE
        // lets this one DC draw all the same.
        LockWindowUpdate(mainWindow);
        dc = GetDCEx(mainWindow, NULL, DCX_CACHE | DCX_LOCKWINDOWUPDATE);
        InvertBar(mainWindow, dc, start);
    }
    SetCapture(mainWindow);
    RECT clip;
    GetClientRect(mainWindow, &clip);
    // ClipCursor wants screen coordinates.
    MapWindowPoints(mainWindow, NULL, (POINT*)&clip, 2);
    ClipCursor(&clip);
    MSG msg;
    for (int done = 0; !done && GetMessageA(&msg, NULL, 0, 0) > 0;) {
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
            POINT pt = {GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            // The point is relative to the window that got the message, while the limits are in
            // the main window's coordinates.
            if (msg.hwnd != mainWindow) MapWindowPoints(msg.hwnd, mainWindow, &pt, 1);
            int position = pt.x < lowest ? lowest : pt.x > highest ? highest : pt.x;
            if (msg.message == WM_LBUTTONUP) {
                if (full) {
                    // Live mode has already moved up to last, so only the rest remains. With start
                    // 200, last 250 and release at 260 this moves 10, the outline mode below 60.
                    SplitterMove(mainWindow, position - last);
                } else {
                    InvertBar(mainWindow, dc, last);
                    SplitterMove(mainWindow, position - start);
                }
                done = 1;
            } else if (position != last) {
                if (full) {
                    SplitterMove(mainWindow, position - last);
                } else {
                    InvertBar(mainWindow, dc, last);
                    InvertBar(mainWindow, dc, position);
                }
            }
            last = position;
        } else if (msg.message == WM_CHAR && msg.wParam == 27) {
            // Live mode has to move the panes back; in outline mode nothing has moved yet and
            // erasing the bar is enough.
            if (full)
                SplitterMove(mainWindow, start - last);
            else
                InvertBar(mainWindow, dc, last);
            done = 1;
        } else if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            TranslateMessage(&msg); // the WM_CHAR of Escape ends the drag
        } else if (msg.message == WM_CANCELMODE || (msg.message == WM_CAPTURECHANGED)) {
            done = 1;
            DispatchMessageA(&msg);
        } else {
            DispatchMessageA(&msg);
        }
        // A dispatched message may have cost us the capture, so this is checked after every
        // message.
        if (GetCapture() != mainWindow) done = 1;
    }
    // The clipping and the update lock affect the whole desktop, so every way out of the loop must
    // pass through here.
    ClipCursor(NULL);
    ReleaseCapture();
    if (dc) ReleaseDC(mainWindow, dc);
    if (!full) LockWindowUpdate(NULL);
    LayoutMainWindow(mainWindow);
}

int FolderDropAllowed(HWND tree, HTREEITEM folder, HTREEITEM target) {
    if (!target || !folder) return 0;
    // Walking up from the target refuses the folder itself and anything below it, which would cut
    // the branch off from the root.
    for (HTREEITEM i = target; i; i = TreeView_GetParent(tree, i))
        if (i == folder) return 0;
    char name[260], other[260];
    DevListFolderName(tree, folder, name, sizeof name);
    for (HTREEITEM c = TreeView_GetChild(tree, target); c; c = TreeView_GetNextSibling(tree, c)) {
        // The folder does not clash with itself, so its present parent counts as an allowed
        // target.
        if (c == folder) continue;
        DevListFolderName(tree, c, other, sizeof other);
        if (_stricmp(name, other) == 0) return 0;
    }
    return 1;
}

// The shared drag loop: images over the screen, the folder under the cursor drop-highlighted.
// Returns the target folder, or NULL when cancelled or dropped beside the tree.
static HTREEITEM DragLoop(HWND mainWindow, HIMAGELIST image, HTREEITEM dragged) {
    HWND tree = GetDlgItem(mainWindow, IDC_TREE);
    int treeVisible = IsWindowVisible(tree);
    HCURSOR arrow = LoadCursorA(NULL, IDC_ARROW), no = LoadCursorA(NULL, IDC_NO);
    POINT pt;
    GetCursorPos(&pt);
    if (image) {
        ImageList_BeginDrag(image, 0, 0, 0);
        // With NULL for the window, the image is drawn over the whole screen and its positions are
        // screen coordinates.
        ImageList_DragEnter(NULL, pt.x, pt.y);
    }
    SetCapture(mainWindow);
    HTREEITEM target = NULL;
    int dropped = 0;
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.message == WM_MOUSEMOVE) {
            GetCursorPos(&pt);
            if (image) ImageList_DragMove(pt.x, pt.y);
            target = NULL;
            if (treeVisible) {
                TVHITTESTINFO hit = {};
                hit.pt = pt;
                ScreenToClient(tree, &hit.pt);
                target = TreeView_HitTest(tree, &hit);
                // The space beside an item's label still yields an item, but does not count as a
                // hit.
                if (!(hit.flags & TVHT_ONITEM)) target = NULL;
            }
            // The image is hidden while the tree repaints the highlight, or remnants of it would
            // stay on the screen.
            if (image) ImageList_DragShowNolock(FALSE);
            TreeView_SelectDropTarget(tree, target);
            if (image) ImageList_DragShowNolock(TRUE);
            // This decides the cursor alone: a refused target is still returned, so FolderDrag
            // tests it again. Devices pass no dragged item and may go to any folder.
            int allowed = dragged ? FolderDropAllowed(tree, dragged, target) : target != NULL;
            SetCursor(allowed ? arrow : no);
        } else if (msg.message == WM_LBUTTONUP) {
            // The target is that of the last mouse move; a release without any move yields NULL.
            dropped = 1;
            break;
        } else if (msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN ||
                   (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)) {
            break;
        } else {
            DispatchMessageA(&msg);
        }
        if (GetCapture() != mainWindow) break;
    }
    if (image) {
        ImageList_DragLeave(NULL);
        ImageList_EndDrag();
    }
    ReleaseCapture();
    TreeView_SelectDropTarget(tree, NULL);
    return dropped ? target : NULL;
}

void FolderDrag(HWND mainWindow, NMTREEVIEWA* info) {
    HWND tree = GetDlgItem(mainWindow, IDC_TREE);
    HTREEITEM folder = info->itemNew.hItem;
    // The root folder cannot be dragged.
    if (folder == TreeView_GetRoot(tree)) return;
    HIMAGELIST image = TreeView_CreateDragImage(tree, folder);
    HTREEITEM target = DragLoop(mainWindow, image, folder);
    if (image) ImageList_Destroy(image);
    if (target && FolderDropAllowed(tree, folder, target))
        DevListMoveFolder(mainWindow, folder, target);
}

void DeviceDragToFolder(HWND mainWindow, NMLISTVIEW* info) {
    HWND list = GetDlgItem(mainWindow, IDC_LIST);
    POINT origin = {0, 0};
    HIMAGELIST image = ListView_CreateDragImage(list, info->iItem, &origin);
    HTREEITEM target = DragLoop(mainWindow, image, NULL);
    if (image) ImageList_Destroy(image);
    // The dragged item only supplied the image; which devices move is left to DevListMoveSelected.
    if (target) DevListMoveSelected(mainWindow, target);
}
