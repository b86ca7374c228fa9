// Resizable dialogs: a size grip in the bottom-right corner, a minimum size and controls that
// follow or stretch with the right and bottom edges. The data belongs to the grip control.
#include "xutil/xutilinternal.h"

#include <stdlib.h>
#include <string.h>

// Makes a dialog resizable by replacing its window procedure and keeping the layout data in the
// user data of a grip control. xUtilResizeDlgInit has to come first, since it creates the grip and
// the data; xUtilResizeDlgAddControl then registers the controls that follow the edges. From there
// ResizeDlgProc works on messages: it limits the drag in WM_SIZING, moves the registered controls
// in WM_SIZE and passes what it does not answer to the previous procedure. WM_DESTROY puts that
// procedure back and frees the data.
struct ResizeControl {
    int id;
    int flags;
};

// One block per dialog, allocated zeroed, so the control list starts as NULL with a count of 0 and
// the first realloc acts as malloc.
struct ResizeData {
    int flags;
    RECT initial; // window rectangle at set-up: its size is the minimum size
    RECT client;  // right and bottom: client size at the last WM_SIZE
    WNDPROC previous;
    int count;
    ResizeControl* controls;
};

// Returns NULL for a dialog that was not set up. The grip is stored even when no data hangs on it
// yet.
static ResizeData* FindResizeData(HWND dialog, HWND* grip) {
    HWND control = GetDlgItem(dialog, XUTIL_SIZE_GRIP_ID);
    if (grip) *grip = control;
    if (!control) return NULL;
    return (ResizeData*)GetWindowLongPtrA(control, GWLP_USERDATA);
}

// Works once per dialog: the grip's id also marks it as set up, so a second call returns 0. The
// current window size becomes the minimum, so the dialog should have its intended size by now.
int xUtilResizeDlgInit(HWND dialog, int flags) {
    if (GetDlgItem(dialog, XUTIL_SIZE_GRIP_ID)) {
        xUtilTraceError("xUtilResizeDlgInit() failed: child control ID 0x%04x allready in use!\n",
                        XUTIL_SIZE_GRIP_ID);
        return 0;
    }
    RECT client;
    GetClientRect(dialog, &client);
    int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    // Created without WS_VISIBLE: the control is needed as the holder of the data even when no
    // grip is to be shown. SS_OWNERDRAW makes it ask the dialog to paint it through WM_DRAWITEM.
    HWND grip = CreateWindowExA(0, "STATIC", "", WS_CHILD | SS_OWNERDRAW, client.right - cx,
                                client.bottom - cy, cx, cy, dialog, (HMENU)XUTIL_SIZE_GRIP_ID,
                                (HINSTANCE)GetWindowLongPtrA(dialog, GWLP_HINSTANCE), NULL);
    if (!grip) {
        xUtilTraceError("xUtilResizeDlgInit() failed: can't create size grip static control!\n");
        return 0;
    }
    ResizeData* data = (ResizeData*)calloc(1, sizeof *data);
    if (!data) {
        // A grip left behind would make a later attempt fail because its id is in use.
        DestroyWindow(grip);
        return 0;
    }
    data->flags = flags;
    data->client = client;
    GetWindowRect(dialog, &data->initial);
    // Attached before the procedure is replaced, because ResizeDlgProc looks the data up here on
    // each message.
    SetWindowLongPtrA(grip, GWLP_USERDATA, (LONG_PTR)data);
    data->previous = (WNDPROC)SetWindowLongPtrA(dialog, GWLP_WNDPROC, (LONG_PTR)ResizeDlgProc);
    if (flags & XUTIL_RESIZE_GRIP) ShowWindow(grip, SW_SHOW);
    return 1;
}

// Adding a control again replaces its flags instead of moving it twice per resize. Returns 0
// before set-up, for a control that does not exist and when memory runs out.
int xUtilResizeDlgAddControl(HWND dialog, int item, int flags) {
    ResizeData* data = FindResizeData(dialog, NULL);
    if (!data || !GetDlgItem(dialog, item)) return 0;
    for (int i = 0; i < data->count; i++) {
        if (data->controls[i].id == item) {
            data->controls[i].flags = flags;
            return 1;
        }
    }
    ResizeControl* grown =
        (ResizeControl*)realloc(data->controls, (size_t)(data->count + 1) * sizeof *grown);
    // The old array is still valid and still owned by data, so a failure loses no registered
    // control.
    if (!grown) return 0;
    data->controls = grown;
    data->controls[data->count].id = item;
    data->controls[data->count].flags = flags;
    data->count++;
    return 1;
}

// Keeps the dragged edges at least the minimum size apart.
static void KeepMinimumSize(const ResizeData* data, WPARAM edge, RECT* r) {
    // WM_SIZING passes a window rectangle, frame included, so the minimum comes from the window
    // rectangle too.
    int minW = data->initial.right - data->initial.left;
    int minH = data->initial.bottom - data->initial.top;
    if (r->bottom - r->top < minH) {
        if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
            r->top = r->bottom - minH;
        else if (edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT)
            r->bottom = r->top + minH;
    }
    if (r->right - r->left < minW) {
        // The edge being dragged gives way and the opposite one stays put. With a minimum width of
        // 400, dragging the left edge to 350 while the right is at 600 sets left to 200.
        if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
            r->left = r->right - minW;
        else if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT)
            r->right = r->left + minW;
    }
}

static void MoveAnchoredControls(HWND dialog, HWND grip, ResizeData* data, int width, int height) {
    // The change since the last WM_SIZE, negative when shrinking. From 400 to 450 wide dx is 50: a
    // control from 10 to 200 ends up at 60 to 250 when anchored right, or 10 to 250 when
    // stretched.
    int dx = width - data->client.right, dy = height - data->client.bottom;
    SendMessageA(dialog, WM_SETREDRAW, FALSE, 0);
    RECT g;
    GetWindowRect(grip, &g);
    SetWindowPos(grip, NULL, width - (g.right - g.left), height - (g.bottom - g.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (int i = 0; i < data->count; i++) {
        int flags = data->controls[i].flags;
        HWND control = GetDlgItem(dialog, data->controls[i].id);
        // A control may have been destroyed since it was added; it is skipped.
        if (!flags || !control) continue;
        RECT r;
        GetWindowRect(control, &r);
        // GetWindowRect gives screen coordinates, but SetWindowPos places a child in its parent's
        // client coordinates.
        MapWindowPoints(NULL, dialog, (POINT*)&r, 2);
        // Stretching wins when both flags of an axis are set; the two axes are handled
        // independently.
        if (flags & XUTIL_ANCHOR_STRETCH_RIGHT) {
            r.right += dx;
        } else if (flags & XUTIL_ANCHOR_RIGHT) {
            r.left += dx;
            r.right += dx;
        }
        if (flags & XUTIL_ANCHOR_STRETCH_BOTTOM) {
            r.bottom += dy;
        } else if (flags & XUTIL_ANCHOR_BOTTOM) {
            r.top += dy;
            r.bottom += dy;
        }
        SetWindowPos(control, NULL, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SendMessageA(dialog, WM_SETREDRAW, TRUE, 0);
    // Painting was off during the moves, so the whole dialog with its children has to be drawn
    // again.
    RedrawWindow(dialog, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    // The new size is the base for the next change; without this the same dx and dy would be
    // applied again.
    data->client.right = width;
    data->client.bottom = height;
}

LRESULT CALLBACK ResizeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND grip;
    ResizeData* data = FindResizeData(dialog, &grip);
    // Also covers messages that arrive during set-up, before previous has been stored.
    if (!data || !data->previous) return DefDlgProcA(dialog, message, wParam, lParam);
    WNDPROC previous = data->previous;
    switch (message) {
    case WM_NCHITTEST:
        if (data->flags & XUTIL_RESIZE_GRIP) {
            // The casts keep the sign, as screen coordinates are negative left of or above the
            // primary monitor: 0xFFF6 is -10.
            POINT p = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
            RECT g;
            GetWindowRect(grip, &g);
            // Reporting the grip as the bottom-right corner lets the system run the resize itself.
            if (PtInRect(&g, p)) return HTBOTTOMRIGHT;
        }
        break;
    case WM_SIZING:
        // Corrected before the previous procedure sees the rectangle; TRUE tells the system that
        // the message was handled.
        KeepMinimumSize(data, wParam, (RECT*)lParam);
        CallWindowProcA(previous, dialog, message, wParam, lParam);
        return TRUE;
    case WM_SIZE:
        // A minimized dialog has no client area; moving the controls by that would pile up
        // stretched controls at zero size and lose their layout on restore.
        if (wParam != SIZE_MINIMIZED)
            MoveAnchoredControls(dialog, grip, data, LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_DRAWITEM: {
        DRAWITEMSTRUCT* item = (DRAWITEMSTRUCT*)lParam;
        if (item && item->CtlID == XUTIL_SIZE_GRIP_ID) {
            DrawFrameControl(item->hDC, &item->rcItem, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
            return TRUE;
        }
        break;
    }
    case WM_DESTROY: {
        // The previous procedure runs while the data still exists. The grip does too, since a
        // parent receives WM_DESTROY before its children are destroyed.
        LRESULT result = CallWindowProcA(previous, dialog, message, wParam, lParam);
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, (LONG_PTR)previous);
        SetWindowLongPtrA(grip, GWLP_USERDATA, 0);
        free(data->controls);
        free(data);
        return result;
    }
    }
    return CallWindowProcA(previous, dialog, message, wParam, lParam);
}
