// The check list box on a real dialog: clicks, Space, the parent's veto, the item data fields
// and what an item draws.
#include "xutil/xutil.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Exercises the check list on a real list box by sending it mouse, key and list messages.
// ParentProc plays the owner: it passes measuring and drawing on to the library and records the
// notifications in the global notes, from which it also takes its veto. The fixture resets the
// notes and builds images, dialog and box anew for each test. The images come first, because
// creating an owner-drawn box already asks the parent for the item height.
const int listId = 100;

// The recorded values are the raw lParam of each notification, with the state in the high word and
// the item index in the low word. A veto other than 0 refuses a change.
struct Notes {
    std::vector<LPARAM> checking, checked;
    int veto = 0;
};
Notes notes;
// Global because ParentProc needs it and receives no pointer to the fixture.
HIMAGELIST testImages;

INT_PTR CALLBACK ParentProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_MEASUREITEM:
        xUtilCheckListMeasureItem(GetDlgItem(dialog, listId), (MEASUREITEMSTRUCT*)lParam,
                                  testImages);
        return TRUE;
    case WM_DRAWITEM:
        xUtilCheckListDrawItem(GetDlgItem(dialog, listId), (DRAWITEMSTRUCT*)lParam);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) != listId) break;
        if (HIWORD(wParam) == SLBN_CHECKING) {
            notes.checking.push_back(lParam);
            // A dialog procedure returns whether it handled the message; the answer for the sender
            // goes through DWLP_MSGRESULT and counts only together with TRUE.
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, notes.veto);
            return TRUE;
        }
        if (HIWORD(wParam) == SLBN_CHECKED) notes.checked.push_back(lParam);
        return TRUE;
    }
    return FALSE;
}

// Solid 16-pixel images: 0 red (unchecked), 1 green (checked), 2 blue (item image 1).
HIMAGELIST SolidImages() {
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 0);
    COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    HDC screen = GetDC(NULL);
    for (COLORREF colour : colours) {
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
        HDC dc = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all = {0, 0, 16, 16};
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        // The bitmap has to leave the device context before the image list can read it.
        SelectObject(dc, old);
        DeleteDC(dc);
        // The mask colour becomes transparent. It is none of the three fill colours, so each
        // square stays solid. The list keeps its own copy, which is why the bitmap can be deleted
        // next.
        ImageList_AddMasked(images, bitmap, RGB(0, 128, 128));
        DeleteObject(bitmap);
    }
    ReleaseDC(NULL, screen);
    return images;
}

struct CheckListFixture : ::testing::Test {
    HWND dialog = NULL, box = NULL;
    void SetUp() override {
        notes = Notes();
        testImages = SolidImages();
        // The smallest dialog template: the header with no controls, then three zero words for no
        // menu, the standard dialog class and an empty title. They must follow the header
        // directly.
        struct {
            DLGTEMPLATE head;
            WORD menu, cls, title;
        } blank = {};
        blank.head.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        blank.head.cx = 200;
        blank.head.cy = 120;
        dialog =
            CreateDialogIndirectParamA(GetModuleHandleA(NULL), &blank.head, NULL, ParentProc, 0);
        ASSERT_TRUE(dialog);
        box = CreateWindowExA(0, "LISTBOX", "",
                              WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                                  LBS_NOTIFY,
                              0, 0, 200, 120, dialog, (HMENU)(INT_PTR)listId, NULL, NULL);
        ASSERT_TRUE(box);
        // Entry 0 of the image list is the unchecked square and entry 1 the checked one. Attaching
        // comes before the strings are added, so the items start out under the library's control.
        ASSERT_TRUE(xUtilCheckListAttach(box, 0, 1));
        for (const char* text : {"Alpha", "Bravo", "Charlie"})
            SendMessageA(box, LB_ADDSTRING, 0, (LPARAM)text);
    }
    void TearDown() override {
        // The box goes with its parent, so nothing is left to draw with the images when they are
        // destroyed. The dialog is NULL when SetUp failed early, as TearDown still runs then.
        if (dialog) DestroyWindow(dialog);
        ImageList_Destroy(testImages);
    }
    RECT ItemRect(int index) {
        RECT rect = {};
        SendMessageA(box, LB_GETITEMRECT, (WPARAM)index, (LPARAM)&rect);
        return rect;
    }
    // Sent messages are handled before the call returns, so results can be checked at once. The
    // button must also come up, since a list box captures the mouse while it is down.
    void Click(int x, int y) {
        SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    // Goes straight to the box, which therefore needs no keyboard focus.
    void Space() { SendMessageA(box, WM_KEYDOWN, VK_SPACE, 0); }
};

TEST_F(CheckListFixture, ItemHeightFollowsTheImageList) {
    // The images are 16 pixels high and the row gets 2 more.
    EXPECT_EQ(18, (int)SendMessageA(box, LB_GETITEMHEIGHT, 0, 0));
    // The library keeps the image list in the window's user data, so an owner cannot store a value
    // of its own there.
    EXPECT_EQ((LONG_PTR)testImages, GetWindowLongPtrA(box, GWLP_USERDATA));
}

TEST_F(CheckListFixture, ClickOnTheSquareTogglesClickOnTheTextOnlySelects) {
    // The second row is used so that a wrong row or a fixed index 0 would show. An offset of 30
    // lies past the square and 3 lies within it.
    RECT row = ItemRect(1);
    Click(row.left + 30, row.top + 5); // on the text
    EXPECT_EQ(1, (int)SendMessageA(box, LB_GETCURSEL, 0, 0));
    EXPECT_EQ(0, xUtilCheckListGetState(box, 1));
    EXPECT_TRUE(notes.checking.empty());

    Click(row.left + 3, row.top + 5); // in the square
    EXPECT_EQ(1, xUtilCheckListGetState(box, 1));
    ASSERT_EQ(1u, notes.checking.size());
    // 0x00010001: the high word is the state about to be set and the low word the index. Here both
    // are 1.
    EXPECT_EQ((1 << 16) | 1, (int)notes.checking[0]);
    ASSERT_EQ(1u, notes.checked.size());
    EXPECT_EQ((1 << 16) | 1, (int)notes.checked[0]);

    Click(row.left + 3, row.top + 5);
    EXPECT_EQ(0, xUtilCheckListGetState(box, 1));
    ASSERT_EQ(2u, notes.checked.size());
    // Unchecking reports state 0, so the index alone remains.
    EXPECT_EQ(1, (int)notes.checked[1]);
}

TEST_F(CheckListFixture, SpaceTogglesTheSelectedItemOnly) {
    Space(); // nothing selected
    EXPECT_TRUE(notes.checking.empty());
    SendMessageA(box, LB_SETCURSEL, 2, 0);
    Space();
    EXPECT_EQ(0, xUtilCheckListGetState(box, 0));
    EXPECT_EQ(1, xUtilCheckListGetState(box, 2));
}

TEST_F(CheckListFixture, ParentVetoKeepsTheStateAndSendsNoChecked) {
    notes.veto = 1;
    SendMessageA(box, LB_SETCURSEL, 0, 0);
    Space();
    // The parent was asked once, and its refusal ends the change before the second notification.
    EXPECT_EQ(1u, notes.checking.size());
    EXPECT_TRUE(notes.checked.empty());
    EXPECT_EQ(0, xUtilCheckListGetState(box, 0));
}

TEST_F(CheckListFixture, StateImageAndFlagAreKeptApart) {
    ASSERT_EQ(1, xUtilCheckListSetImage(box, 0, 7, 1));
    ASSERT_EQ(1, xUtilCheckListSetState(box, 0, 5));
    EXPECT_TRUE(notes.checking.empty()); // the owner's own changes are not vetoed
    ASSERT_EQ(1u, notes.checked.size());
    EXPECT_EQ((5 << 16) | 0, (int)notes.checked[0]);
    // Read from the top: flag 01, image 07, state 0005. One number holds the three fields, so a
    // setter has to keep the bits of the other two.
    EXPECT_EQ(0x01070005, (int)SendMessageA(box, LB_GETITEMDATA, 0, 0));
    EXPECT_EQ(1, xUtilCheckListGetFlag(box, 0));
    ASSERT_EQ(1, xUtilCheckListSetImage(box, 0, 2, 0));
    EXPECT_EQ(5, xUtilCheckListGetState(box, 0));
    EXPECT_EQ(0, xUtilCheckListGetFlag(box, 0));

    // A state set by the owner toggles to 0.
    SendMessageA(box, LB_SETCURSEL, 0, 0);
    // Any state other than 0 counts as checked, so 5 goes to 0 and not to 6 or 1.
    Space();
    EXPECT_EQ(0, xUtilCheckListGetState(box, 0));

    // Just before the first item, just past the last of three, and far outside. The getters return
    // 0 here too, so their callers cannot tell a bad index from an unchecked item.
    for (int index : {-1, 3, 1000}) {
        EXPECT_EQ(0, xUtilCheckListSetState(box, index, 1)) << index;
        EXPECT_EQ(0, xUtilCheckListSetImage(box, index, 1, 0)) << index;
        EXPECT_EQ(0, xUtilCheckListGetState(box, index)) << index;
        EXPECT_EQ(0, xUtilCheckListGetFlag(box, index)) << index;
    }
}

TEST_F(CheckListFixture, DrawsCheckImageItemImageAndGreyBlend) {
    HDC screen = GetDC(NULL);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context, because a new memory context holds a monochrome bitmap and
    // one compatible with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 18);
    HGDIOBJ old = SelectObject(dc, bitmap);
    ReleaseDC(NULL, screen);
    // Draws one item with data given by hand, so the real items stay as they are. The black
    // background shows where nothing was painted.
    auto draw = [&](HWND target, DWORD data) {
        RECT all = {0, 0, 200, 18};
        FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = listId;
        item.itemID = 0;
        item.itemAction = ODA_DRAWENTIRE;
        item.hwndItem = target;
        item.hDC = dc;
        item.rcItem = all;
        item.itemData = data;
        xUtilCheckListDrawItem(target, &item);
    };
    draw(box, 0x00010001); // checked, item image 1 (entry 2)
    // Point 9, 9 lies in the check square and 25, 9 in the item image beside it.
    EXPECT_EQ(RGB(0, 255, 0), GetPixel(dc, 9, 9));
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, 25, 9));
    draw(box, 0x00010000);
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 9, 9));
    // Greyed: the item image is blended with the window colour (a dither counts as well).
    draw(box, 0x01010000);
    // Four neighbouring pixels are read because a dither leaves some of them pure blue. One that
    // differs is enough, while black would mean that no image was drawn there.
    int blended = 0;
    for (int x = 24; x < 28; x++) {
        COLORREF pixel = GetPixel(dc, x, 9);
        EXPECT_NE(RGB(0, 0, 0), pixel) << x;
        if (pixel != RGB(0, 0, 255)) blended++;
    }
    EXPECT_GT(blended, 0);

    // A box that was never attached draws nothing.
    HWND plain = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                                 0, 0, 50, 50, dialog, NULL, NULL, NULL);
    // The same data turned this pixel green on the attached box, so black shows that drawing was
    // refused.
    draw(plain, 0x00010001);
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 9, 9));
    DestroyWindow(plain);
    // A bitmap cannot be deleted while it is selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

} // namespace
