// Resizable dialogs: anchored controls follow the edges, the first size is the least, and what
// cannot be made resizable is refused.
#include "xutil/xutil.h"

#include "uitest.h"

#include <gtest/gtest.h>

// Opens real dialogs from one resource template, makes them resizable with xUtilResizeDlgInit, and
// then drives them with SetWindowPos or sent messages. Initialization has to come before controls
// are anchored, and each test opens and destroys its own dialog. The layout test records the
// control rectangles first and expects them later as the old edges plus the growth of the client
// area. The size and grip tests send the messages Windows would send during a mouse drag, so no
// real mouse is needed.
static INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// Modeless, so the test keeps control and can resize the dialog itself. It is shown because
// IsWindowVisible reports a control as visible only when its parents are visible too. The caller
// destroys it.
static HWND OpenResizeDialog() {
    HWND dialog = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(UITEST_DIALOG_RESIZE),
                                     NULL, PlainDialogProc, 0);
    ShowWindow(dialog, SW_SHOWNORMAL);
    return dialog;
}

// Changes the outer size with the top-left corner held, so the two zeros are ignored. The frame
// keeps its thickness, so the client area grows by the same dx and dy. WM_SIZE is handled before
// SetWindowPos returns, so the layout can be read at once.
static void ResizeBy(HWND dialog, int dx, int dy) {
    RECT r;
    GetWindowRect(dialog, &r);
    SetWindowPos(dialog, NULL, 0, 0, r.right - r.left + dx, r.bottom - r.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER);
}

// A client rectangle starts at 0,0, so its right and bottom are the width and height.
static SIZE ClientSize(HWND dialog) {
    RECT r;
    GetClientRect(dialog, &r);
    SIZE s = {r.right, r.bottom};
    return s;
}

TEST(ResizableDialog, AnchoredControlsFollowAndStretchWithTheEdges) {
    HWND dialog = OpenResizeDialog();
    ASSERT_TRUE(dialog != NULL);
    ASSERT_EQ(1, xUtilResizeDlgInit(dialog, XUTIL_RESIZE_GRIP));
    ASSERT_EQ(1, xUtilResizeDlgAddControl(dialog, IDOK, 0)); // replaced below
    ASSERT_EQ(1, xUtilResizeDlgAddControl(dialog, IDOK, XUTIL_ANCHOR_RIGHT | XUTIL_ANCHOR_BOTTOM));
    ASSERT_EQ(1,
              xUtilResizeDlgAddControl(dialog, UITEST_RESIZE_LIST,
                                       XUTIL_ANCHOR_STRETCH_RIGHT | XUTIL_ANCHOR_STRETCH_BOTTOM));
    // 2 wins over 1 and 4 alone moves down.
    ASSERT_EQ(1, xUtilResizeDlgAddControl(dialog, UITEST_RESIZE_EDIT,
                                          XUTIL_ANCHOR_RIGHT | XUTIL_ANCHOR_STRETCH_RIGHT |
                                              XUTIL_ANCHOR_BOTTOM));
    // Everything is measured after the anchors are set and before the first resize; these values
    // are the base of all later expectations.
    SIZE before = ClientSize(dialog);
    RECT ok = ClientRectOf(dialog, IDOK), list = ClientRectOf(dialog, UITEST_RESIZE_LIST);
    RECT edit = ClientRectOf(dialog, UITEST_RESIZE_EDIT);
    RECT label = ClientRectOf(dialog, UITEST_RESIZE_LABEL);
    RECT grip = ClientRectOf(dialog, XUTIL_SIZE_GRIP_ID);
    EXPECT_EQ(before.cx, grip.right);
    EXPECT_EQ(before.cy, grip.bottom);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), grip.right - grip.left);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, XUTIL_SIZE_GRIP_ID)));

    // Two steps, so that each size change counts from the previous one.
    ResizeBy(dialog, 30, 10);
    ResizeBy(dialog, 50, 30);
    SIZE after = ClientSize(dialog);
    int dx = after.cx - before.cx, dy = after.cy - before.cy;
    // 30 + 50 and 10 + 30. These are assertions because every check below adds dx and dy to an old
    // edge and means nothing if the dialog did not grow in full.
    ASSERT_EQ(80, dx);
    ASSERT_EQ(40, dy);
    RECT r = ClientRectOf(dialog, IDOK);
    // The button keeps its distance to the bottom-right corner.
    EXPECT_EQ(before.cx - ok.right, after.cx - r.right);
    EXPECT_EQ(before.cy - ok.bottom, after.cy - r.bottom);
    // Both sides move by the same amount, so the button is shifted and not stretched.
    EXPECT_EQ(ok.left + dx, r.left);
    EXPECT_EQ(ok.top + dy, r.top);
    EXPECT_EQ(ok.right - ok.left, r.right - r.left);
    r = ClientRectOf(dialog, UITEST_RESIZE_LIST);
    // With both stretch anchors the top-left corner stays and only the right and bottom edges
    // move.
    EXPECT_EQ(list.left, r.left);
    EXPECT_EQ(list.top, r.top);
    EXPECT_EQ(list.right + dx, r.right);
    EXPECT_EQ(list.bottom + dy, r.bottom);
    r = ClientRectOf(dialog, UITEST_RESIZE_EDIT);
    // The stretch flag decides the horizontal direction, so the left edge stays; vertically both
    // edges move by 40 and the height is kept.
    EXPECT_EQ(edit.left, r.left);
    EXPECT_EQ(edit.right + dx, r.right);
    EXPECT_EQ(edit.top + dy, r.top);
    EXPECT_EQ(edit.bottom + dy, r.bottom);
    r = ClientRectOf(dialog, UITEST_RESIZE_LABEL);
    // The label was never added, so it must not move at all.
    EXPECT_TRUE(EqualRect(&label, &r));
    r = ClientRectOf(dialog, XUTIL_SIZE_GRIP_ID);
    EXPECT_EQ(after.cx, r.right);
    EXPECT_EQ(after.cy, r.bottom);

    // Minimizing and restoring keeps the layout.
    ShowWindow(dialog, SW_MINIMIZE);
    ShowWindow(dialog, SW_RESTORE);
    r = ClientRectOf(dialog, UITEST_RESIZE_LIST);
    // Still the growth of 80 and 40: the empty client area of a minimized dialog must not count as
    // a resize, or the edges would drift on restoring.
    EXPECT_EQ(list.right + dx, r.right);
    EXPECT_EQ(list.bottom + dy, r.bottom);
    DestroyWindow(dialog);
}

TEST(ResizableDialog, NeverSizedBelowItsFirstSizeAndGripSizes) {
    HWND dialog = OpenResizeDialog();
    RECT first;
    GetWindowRect(dialog, &first);
    int w = first.right - first.left, h = first.bottom - first.top;
    ASSERT_EQ(1, xUtilResizeDlgInit(dialog, XUTIL_RESIZE_GRIP));
    // The dragged edge decides which side gives way. A drag at the bottom right pushes right and
    // bottom back out to w and h, while one at the top left pulls left and top back to 0, so the
    // opposite corner stays put.
    struct Case {
        WPARAM edge;
        RECT dragged;  // relative to the first rectangle's top-left
        RECT expected; // likewise
    } cases[] = {
        {WMSZ_BOTTOMRIGHT, {0, 0, w - 20, h - 20}, {0, 0, w, h}},
        {WMSZ_TOPLEFT, {20, 20, w, h}, {0, 0, w, h}},
        {WMSZ_TOP, {0, 30, w, h}, {0, 0, w, h}},
        {WMSZ_RIGHT, {0, 0, w - 5, h}, {0, 0, w, h}},
        {WMSZ_LEFT, {9, 0, w, h}, {0, 0, w, h}},
        {WMSZ_BOTTOM, {0, 0, w, h + 50}, {0, 0, w, h + 50}}, // growing is free
    };
    for (const Case& c : cases) {
        RECT r = c.dragged;
        // WM_SIZING passes a pointer to the proposed rectangle and the handler corrects it in
        // place, hence the copy of the table row.
        SendMessageA(dialog, WM_SIZING, c.edge, (LPARAM)&r);
        EXPECT_TRUE(EqualRect(&r, &c.expected))
            << c.edge << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    RECT grip;
    GetWindowRect(GetDlgItem(dialog, XUTIL_SIZE_GRIP_ID), &grip);
    // WM_NCHITTEST takes screen coordinates, which GetWindowRect delivers; one pixel inwards is
    // surely inside the grip. The answer HTBOTTOMRIGHT makes Windows start sizing from that
    // corner.
    LRESULT hit = SendMessageA(dialog, WM_NCHITTEST, 0, MAKELPARAM(grip.left + 1, grip.top + 1));
    EXPECT_EQ(HTBOTTOMRIGHT, hit);
    DestroyWindow(dialog);
}

TEST(ResizableDialog, RefusesSecondInitUnknownItemsAndPlainDialogs) {
    HWND dialog = OpenResizeDialog();
    EXPECT_EQ(0, xUtilResizeDlgAddControl(dialog, IDOK, 1)); // not resizable yet
    ASSERT_EQ(1, xUtilResizeDlgInit(dialog, 0));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, XUTIL_SIZE_GRIP_ID)));
    EXPECT_EQ(0, xUtilResizeDlgInit(dialog, 0)); // the grip id is taken
    EXPECT_EQ(0, xUtilResizeDlgAddControl(dialog, 4321, 1));
    // Without flag 1 the grip is no sizing handle.
    RECT grip;
    // A hidden window still has a rectangle, so the same point can be probed as in the test with a
    // visible grip.
    GetWindowRect(GetDlgItem(dialog, XUTIL_SIZE_GRIP_ID), &grip);
    EXPECT_NE(HTBOTTOMRIGHT,
              SendMessageA(dialog, WM_NCHITTEST, 0, MAKELPARAM(grip.left + 1, grip.top + 1)));
    DestroyWindow(dialog);
}
