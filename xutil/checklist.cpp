// Check list box: an owner-drawn list box whose items show a check image, an item image and a
// text. The user toggles an item with a click on its check square or with Space; the parent can
// veto the change.
#include "xutil/xutil.h"

#include <commctrl.h>
#include <stdlib.h>

// Turns a plain list box into a check list by replacing its window procedure and keeping one
// record per box in a shared list. Everything about an item sits in its 32-bit item data: the
// state in the low word, the image in bits 16 to 23 and the grey flag in the top byte. A click or
// Space goes through Toggle, which asks the parent first; xUtilCheckListSetState then stores the
// state and reports it. The parent passes its owner-draw calls on: xUtilCheckListMeasureItem
// leaves the image list in the window's user data, and xUtilCheckListDrawItem picks it up there.
static XUtilList* g_checkLists; // XUtilCheckListBox, in the order of attachment

// Called with a record first and a bare window handle as the key, so a search needs no dummy
// record.
int xUtilCheckListCompare(const void* data, const void* key) {
    uintptr_t a = (uintptr_t)((const XUtilCheckListBox*)data)->box, b = (uintptr_t)key;
    return a == b ? 0 : (a < b ? -1 : 1);
}

// Creates the list on first use; if that fails the pointer stays NULL and the next call tries
// again. Records come from calloc, hence free as the free function.
XUtilList* xUtilCheckListInit(void) {
    if (!g_checkLists) {
        g_checkLists = xUtilListNew();
        if (g_checkLists) {
            xUtilListSetCompareFn(g_checkLists, xUtilCheckListCompare);
            xUtilListSetFreeFn(g_checkLists, free);
        }
    }
    return g_checkLists;
}

XUtilCheckListBox* xUtilCheckListFind(HWND box) {
    return g_checkLists ? (XUtilCheckListBox*)xUtilListFind(g_checkLists, (const void*)box) : NULL;
}

// The item data, or -1 for an index the box does not have.
static LRESULT ItemData(HWND box, int index) {
    if (index < 0 || index >= (int)SendMessageA(box, LB_GETCOUNT, 0, 0)) return -1;
    LRESULT data = SendMessageA(box, LB_GETITEMDATA, (WPARAM)index, 0);
    // The cast to DWORD keeps a 64-bit result from going negative, so data with the top byte set,
    // such as 0xFF000001, is not mistaken for the -1 of a bad index.
    return data == LB_ERR ? -1 : (LRESULT)(DWORD)data;
}

static void RedrawItem(HWND box, int index) {
    RECT rect;
    // No erase is asked for, because drawing an item fills its whole rectangle first.
    if (SendMessageA(box, LB_GETITEMRECT, (WPARAM)index, (LPARAM)&rect) != LB_ERR)
        InvalidateRect(box, &rect, FALSE);
}

int xUtilCheckListGetState(HWND box, int index) {
    LRESULT data = ItemData(box, index);
    // A bad index also gives 0, so a caller cannot tell it from an unchecked item.
    return data == -1 ? 0 : (int)(data & 0xFFFF);
}

int xUtilCheckListGetFlag(HWND box, int index) {
    LRESULT data = ItemData(box, index);
    return data == -1 ? 0 : (int)((data >> 24) & 0xFF);
}

int xUtilCheckListSetState(HWND box, int index, int state) {
    LRESULT data = ItemData(box, index);
    if (data == -1) return 0;
    // Keeps image and grey flag and cuts the state to 16 bits: data 0x01030000 with state 1
    // becomes 0x01030001.
    DWORD value = ((DWORD)data & 0xFFFF0000u) | ((DWORD)state & 0xFFFFu);
    SendMessageA(box, LB_SETITEMDATA, (WPARAM)index, (LPARAM)value);
    RedrawItem(box, index);
    int id = GetDlgCtrlID(box);
    // Sent after the data is stored, so the parent already reads the new state. The high word
    // carries the state and the low word the index: item 5 checked gives 0x00010005. Changes made
    // by the program are reported too, so a handler that sets a state here re-enters this
    // function.
    SendMessageA(GetParent(box), WM_COMMAND, MAKEWPARAM(id, SLBN_CHECKED),
                 (LPARAM)(((DWORD)state << 16) | (DWORD)(index & 0xFFFF)));
    return 1;
}

int xUtilCheckListSetImage(HWND box, int index, int image, int grey) {
    LRESULT data = ItemData(box, index);
    if (data == -1) return 0;
    // Image and grey flag keep 8 bits each; image 3 with grey 1 on a checked item gives
    // 0x01030001. The parent is not told, since the state does not change.
    DWORD value =
        ((DWORD)data & 0xFFFFu) | (((DWORD)image & 0xFFu) << 16) | (((DWORD)grey & 0xFFu) << 24);
    SendMessageA(box, LB_SETITEMDATA, (WPARAM)index, (LPARAM)value);
    RedrawItem(box, index);
    return 1;
}

static void Toggle(HWND box, int index) {
    if (ItemData(box, index) == -1) return;
    // Any state other than 0 counts as checked and goes to 0.
    int state = xUtilCheckListGetState(box, index) == 0 ? 1 : 0;
    HWND parent = GetParent(box);
    // Cleared first, so that a result left from an earlier message does not read as a veto. The
    // parent refuses the change by leaving a nonzero message result.
    SetWindowLongPtrA(parent, DWLP_MSGRESULT, 0);
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), SLBN_CHECKING),
                 (LPARAM)(((DWORD)state << 16) | (DWORD)(index & 0xFFFF)));
    if (GetWindowLongPtrA(parent, DWLP_MSGRESULT) == 0) xUtilCheckListSetState(box, index, state);
}

LRESULT CALLBACK xUtilCheckListProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    XUtilCheckListBox* record = xUtilCheckListFind(box);
    if (!record) return DefWindowProcA(box, message, wParam, lParam);
    WNDPROC previous = record->previous;
    if (message == WM_KEYDOWN && wParam == VK_SPACE) {
        int selected = (int)SendMessageA(box, LB_GETCURSEL, 0, 0);
        if (selected != LB_ERR) Toggle(box, selected);
    } else if (message == WM_LBUTTONUP) {
        // The casts to short keep coordinates signed: with the mouse captured, a point left of or
        // above the box is negative.
        POINT point = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        POINT screen = point;
        ClientToScreen(box, &screen);
        // This call wants screen coordinates, while the rectangle test below uses client ones,
        // hence the two points.
        int index = LBItemFromPt(box, screen, FALSE);
        RECT rect;
        // The check square is as wide as the row is high: in a row of 18 pixels that starts at x =
        // 0 it covers x from 0 to 17.
        if (index >= 0 &&
            SendMessageA(box, LB_GETITEMRECT, (WPARAM)index, (LPARAM)&rect) != LB_ERR &&
            point.x >= rect.left && point.x < rect.left + (rect.bottom - rect.top) &&
            point.y >= rect.top && point.y < rect.bottom)
            Toggle(box, index);
    }
    // Space and clicks are passed on as well, so the box still does its own selection and capture
    // work.
    return CallWindowProcA(previous, box, message, wParam, lParam);
}

int xUtilCheckListAttach(HWND box, int uncheckedImage, int checkedImage) {
    if (!IsWindow(box) || !xUtilCheckListInit()) return 0;
    // A second attachment succeeds but changes neither image. Subclassing again would store this
    // procedure as its own predecessor and make it call itself without end.
    if (xUtilCheckListFind(box)) return 1;
    XUtilCheckListBox* record = (XUtilCheckListBox*)calloc(1, sizeof *record);
    if (!record) return 0;
    record->box = box;
    record->checkedImage = checkedImage;
    record->uncheckedImage = uncheckedImage;
    if (!xUtilListAppend(g_checkLists, record, (INT_PTR)box)) {
        // The list did not take the record, so it is still owned here.
        free(record);
        return 0;
    }
    // The record exists before the first subclassed message arrives.
    record->previous = (WNDPROC)SetWindowLongPtrA(box, GWLP_WNDPROC, (LONG_PTR)xUtilCheckListProc);
    return 1;
}

void xUtilCheckListMeasureItem(HWND box, MEASUREITEMSTRUCT* item, HIMAGELIST images) {
    // Done even without a measure structure, so a call with a NULL item just changes the image
    // list.
    SetWindowLongPtrA(box, GWLP_USERDATA, (LONG_PTR)images);
    int width = 16, height = 16;
    if (images) ImageList_GetIconSize(images, &width, &height);
    // Leaves one pixel above and below the icon, matching the offset of 1 used for drawing.
    if (item) item->itemHeight = (UINT)(height + 2);
}

void xUtilCheckListDrawItem(HWND box, const DRAWITEMSTRUCT* item) {
    XUtilCheckListBox* record = xUtilCheckListFind(box);
    // An empty box can be drawn with item ID -1, which the cast to int catches.
    if (!record || !item || (int)item->itemID < 0) return;
    HIMAGELIST images = (HIMAGELIST)GetWindowLongPtrA(box, GWLP_USERDATA);
    // Both columns use the icon height as their width. Without images it stays 0 and the text
    // starts 4 pixels from the left.
    int width = 0, size = 0;
    if (images) ImageList_GetIconSize(images, &width, &size);
    HDC dc = item->hDC;
    RECT rect = item->rcItem;
    int selected = (item->itemState & ODS_SELECTED) && GetFocus() == box;
    int background = selected ? COLOR_HIGHLIGHT : COLOR_WINDOW;
    FillRect(dc, &rect, GetSysColorBrush(background));

    DWORD data = (DWORD)item->itemData;
    int checked = (data & 0xFFFF) != 0;
    int image = (int)((data >> 16) & 0xFF);
    int grey = ((data >> 24) & 0xFF) != 0;
    if (images) {
        ImageList_Draw(images, checked ? record->checkedImage : record->uncheckedImage, dc,
                       rect.left + 1, rect.top + 1, ILD_TRANSPARENT);
        // The stored image counts from the second picture of the list: 0 draws index 1. A grey
        // item is blended half and half with the row's background.
        if (grey)
            ImageList_DrawEx(images, image + 1, dc, rect.left + size + 1, rect.top + 1, 0, 0,
                             CLR_NONE, GetSysColor(background), ILD_BLEND50);
        else
            ImageList_Draw(images, image + 1, dc, rect.left + size + 1, rect.top + 1,
                           ILD_TRANSPARENT);
    }

    char text[1024] = "";
    LRESULT length = SendMessageA(box, LB_GETTEXTLEN, item->itemID, 0);
    // LB_GETTEXT takes no buffer size, so the length is checked first; a text of 1024 characters
    // or more is drawn as empty.
    if (length != LB_ERR && length >= 0 && (size_t)length < sizeof text)
        SendMessageA(box, LB_GETTEXT, item->itemID, (LPARAM)text);
    // With icons 16 high the text begins 36 pixels from the left, behind both columns.
    RECT textRect = {rect.left + 2 * size + 4, rect.top + 1, rect.right - 1, rect.bottom - 1};
    COLORREF oldText = GetTextColor(dc);
    COLORREF oldBack = GetBkColor(dc);
    if (grey)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    else if (selected)
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetBkColor(dc, GetSysColor(background));
    DrawTextA(dc, text, -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The device context belongs to the caller and gets its colours back.
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &rect);
}
