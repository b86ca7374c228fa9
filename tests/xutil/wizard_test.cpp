// Wizards: when Wizard97 is supported, the page templates rewritten for the exterior and
// interior styles, and the page records.
#include "xutil/xutil.h"
#include "xutil/uiinternal.h"

#include "uitest.h"

#include <commctrl.h>
#include <prsht.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <vector>

// Follows wizard support from the version decision to a running wizard. Templates come from the
// program's resources or from ClassicTemplate, are patched, and are then created as real dialogs,
// so that Windows itself decides whether the bytes are valid. ItemTops reads where the controls
// ended up and DialogUnitsY converts the expected values with the same dialog, since pixel
// positions depend on its font. The last test places page records one after another in a buffer
// and opens a property sheet on the first two.
TEST(Wizard97, SupportedOnlyOnNtWithCommonControls471) {
    struct Case {
        int nt;
        DWORD major, minor;
        int supported;
    } cases[] = {
        {0, 5, 81, 0}, // Windows 98 with 5.81
        {1, 5, 81, 1}, // Windows 2000 with 5.81
        {1, 4, 70, 0}, {1, 4, 71, 1}, {1, 6, 0, 1}, {0, 6, 0, 0}, {1, 4, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.supported, xUtilWizard97SupportedFor(c.nt, c.major, c.minor))
            << c.nt << " " << c.major << "." << c.minor;
}

// A classic template built by hand: a title, an optional font, and an item with creation data
// in front of a plain one.
static void* ClassicTemplate(bool font) {
    // Collected as 16-bit words, the unit of the classic template; a 32-bit value goes in low word
    // first.
    std::vector<WORD> w;
    auto dword = [&](DWORD v) {
        w.push_back(LOWORD(v));
        w.push_back(HIWORD(v));
    };
    auto text = [&](const wchar_t* s) {
        for (; *s; s++)
            w.push_back(*s);
        w.push_back(0);
    };
    auto align = [&]() {
        // Items must start on a 4-byte boundary, and an odd number of words means the position is
        // 2 bytes off.
        if (w.size() % 2) w.push_back(0);
    };
    // DS_SETFONT tells the dialog manager that a point size and face name follow the title. The
    // flag and those fields must appear together, or everything after the title is misread.
    dword(WS_CHILD | WS_CAPTION | (font ? DS_SETFONT : 0));
    dword(0);
    w.push_back(2); // items
    for (WORD v : {0, 0, 200, 100})
        w.push_back(v); // x y cx cy
    w.push_back(0);     // menu
    w.push_back(0);     // class
    text(L"Classic");   // title
    if (font) {
        w.push_back(8);
        text(L"MS Shell Dlg");
    }
    // The header is 19 words without a font and 33 with one, so a padding word is needed either
    // way.
    align();
    dword(WS_CHILD | WS_VISIBLE);
    dword(0);
    for (WORD v : {7, 5, 80, 8, 201})
        w.push_back(v); // x y cx cy id
    // 0xFFFF announces a predefined class given by number instead of by name; 0x0082 is the static
    // control.
    w.push_back(0xFFFF);
    w.push_back(0x0082);
    text(L"With data");
    // Code that walks the items has to step over this data, or it will look for the next item in
    // the wrong place.
    w.push_back(6); // creation data: 6 bytes
    w.push_back(0x1111);
    w.push_back(0x2222);
    w.push_back(0x3333);
    // The item has 4 + 5 + 2 + 10 + 1 + 3 = 25 words, an odd number, so padding comes before the
    // next one too.
    align();
    dword(WS_CHILD | WS_VISIBLE);
    dword(0);
    for (WORD v : {7, 20, 80, 8, 202})
        w.push_back(v);
    w.push_back(0xFFFF);
    w.push_back(0x0082);
    text(L"After");
    w.push_back(0);
    // The vector is gone on return, so the caller gets a heap block of its own.
    void* copy = malloc(w.size() * 2);
    memcpy(copy, w.data(), w.size() * 2);
    return copy;
}

static INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM, LPARAM) {
    // TRUE for WM_INITDIALOG lets the dialog manager set the focus; FALSE for the rest leaves them
    // to its default handling.
    return message == WM_INITDIALOG;
}

static std::vector<int> ItemTops(HWND dialog, const std::vector<int>& ids) {
    std::vector<int> tops;
    for (int id : ids) {
        RECT r = {0, 0, 0, 0};
        HWND item = GetDlgItem(dialog, id);
        if (item) {
            GetWindowRect(item, &r);
            MapWindowPoints(NULL, dialog, (POINT*)&r, 2);
        }
        // A missing item still takes its place in the list, so tops and ids keep the same index.
        // -1000 is far from any expected position, so the comparison fails clearly.
        tops.push_back(item ? (int)r.top : -1000);
    }
    return tops;
}

static int DialogUnitsY(HWND dialog, int units) {
    RECT r = {0, 0, 0, units};
    // MapDialogRect converts by the font of the given dialog, so a value is only good for
    // comparisons within that dialog.
    MapDialogRect(dialog, &r);
    return r.bottom;
}

// The dialog manager is the judge of a patched template: it must create every old control 36
// units lower and the three header controls.
TEST(WizardTemplate, InteriorPatchInBothFormatsAsTheDialogManagerReadsIt) {
    // Each template is loaded by a function, so it is made only when its turn comes. units holds
    // the tops before patching, and the later checks add the shift to them.
    struct Case {
        const char* name;
        void* (*load)();
        std::vector<int> ids;
        std::vector<int> units; // the items' y in dialog units
    } cases[] = {
        {"classic",
         [] {
             return xUtilLoadDialogTemplate(GetModuleHandleA(NULL),
                                            MAKEINTRESOURCEA(UITEST_DIALOG_PAGE));
         },
         {101, 102, 103, 104, 105},
         {0, 12, 24, 44, 60}},
        {"extended",
         [] {
             return xUtilLoadDialogTemplate(GetModuleHandleA(NULL),
                                            MAKEINTRESOURCEA(UITEST_DIALOG_PAGE_EX));
         },
         {101, 102, 103, 104, 105},
         {0, 12, 24, 44, 60}},
        {"classic with creation data", [] { return ClassicTemplate(false); }, {201, 202}, {5, 20}},
        {"classic with font and creation data",
         [] { return ClassicTemplate(true); },
         {201, 202},
         {5, 20}},
    };
    HWND parent = CreateTestWindow("pages", 0, 0, 700, 500);
    for (const Case& c : cases) {
        void* original = c.load();
        ASSERT_TRUE(original != NULL) << c.name;
        HWND before = CreateDialogIndirectParamA(GetModuleHandleA(NULL), (LPCDLGTEMPLATEA)original,
                                                 parent, PageProc, 0);
        ASSERT_TRUE(before != NULL) << c.name;
        std::vector<int> oldTops = ItemTops(before, c.ids);
        // Proves first that the table describes the unpatched dialog; otherwise the comparison
        // after patching would mean little.
        for (size_t i = 0; i < c.ids.size(); i++)
            ASSERT_EQ(DialogUnitsY(before, c.units[i]), oldTops[i]) << c.name;
        RECT oldClient;
        GetClientRect(before, &oldClient);
        DestroyWindow(before);

        // The original serves for the first dialog before this call and is not used after it. Only
        // the returned pointer is freed.
        void* patched = xUtilPatchInteriorPage(original, "Title text", "Subtitle text");
        ASSERT_TRUE(patched != NULL) << c.name;
        const BYTE* t = (const BYTE*)patched;
        // An extended template has 0xFFFF as its second word, where a classic one has the upper
        // half of its style. The item count is at byte 16 in the extended form and at byte 8 in
        // the classic one.
        bool extended = ((const WORD*)t)[1] == 0xFFFF;
        WORD count = *(const WORD*)(t + (extended ? 16 : 8));
        EXPECT_EQ(c.ids.size() + 3, count) << c.name;
        HWND after = CreateDialogIndirectParamA(GetModuleHandleA(NULL), (LPCDLGTEMPLATEA)patched,
                                                parent, PageProc, 0);
        ASSERT_TRUE(after != NULL) << c.name;
        std::vector<int> newTops = ItemTops(after, c.ids);
        // An item at 24 units must now be at 60, and one at 60 must be at 96.
        for (size_t i = 0; i < c.ids.size(); i++)
            EXPECT_EQ(DialogUnitsY(after, c.units[i] + 36), newTops[i])
                << c.name << " item " << c.ids[i];
        RECT newClient;
        GetClientRect(after, &newClient);
        // The page must grow by the same 36 units, or its lowest controls would be cut off. One
        // pixel of tolerance covers the separate rounding of the two heights.
        EXPECT_NEAR(oldClient.bottom + DialogUnitsY(after, 36), newClient.bottom, 1) << c.name;
        EXPECT_EQ("Title text", WindowText(GetDlgItem(after, 0xFFF0))) << c.name;
        EXPECT_EQ("Subtitle text", WindowText(GetDlgItem(after, 0xFFF1))) << c.name;
        RECT title = ClientRectOf(after, 0xFFF0);
        EXPECT_EQ(0, title.top) << c.name;
        EXPECT_EQ(DialogUnitsY(after, 9), ClientRectOf(after, 0xFFF1).top) << c.name;
        DestroyWindow(after);
        free(patched);
    }
    DestroyWindow(parent);
}

static BOOL CALLBACK FindBitmapStatic(HWND child, LPARAM param) {
    // The static type is a number in the low style bits, not a flag of its own, so it is compared
    // under the mask. Returning FALSE ends the search at the first match; without one the caller's
    // handle stays NULL.
    if ((GetWindowLongPtrA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) {
        *(HWND*)param = child;
        return FALSE;
    }
    return TRUE;
}

TEST(WizardTemplate, ExteriorPatchAddsTheWatermarkAndMovesControlsUp) {
    HWND parent = CreateTestWindow("pages", 0, 0, 700, 500);
    void* original =
        xUtilLoadDialogTemplate(GetModuleHandleA(NULL), MAKEINTRESOURCEA(UITEST_DIALOG_PAGE_EX));
    HWND before = CreateDialogIndirectParamA(GetModuleHandleA(NULL), (LPCDLGTEMPLATEA)original,
                                             parent, PageProc, 0);
    std::vector<int> ids = {101, 102, 103, 104, 105}, units = {0, 12, 24, 44, 60};
    DestroyWindow(before);
    void* patched = xUtilPatchExteriorPage(original, UITEST_BITMAP_WATERMARK);
    ASSERT_TRUE(patched != NULL);
    HWND after = CreateDialogIndirectParamA(GetModuleHandleA(NULL), (LPCDLGTEMPLATEA)patched,
                                            parent, PageProc, 0);
    ASSERT_TRUE(after != NULL);
    std::vector<int> newTops = ItemTops(after, ids);
    // The shift is 7 units upwards, so the item at 12 goes to 5 and the one at 0 to -7, above the
    // page's top edge.
    for (size_t i = 0; i < ids.size(); i++)
        EXPECT_EQ(DialogUnitsY(after, units[i] - 7), newTops[i]) << ids[i];
    HWND watermark = NULL;
    EnumChildWindows(after, FindBitmapStatic, (LPARAM)&watermark);
    ASSERT_TRUE(watermark != NULL);
    // An image handle shows that the bitmap resource was found, not merely that the control was
    // created.
    EXPECT_TRUE(SendMessageA(watermark, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0);
    DestroyWindow(after);
    free(patched);
    EXPECT_TRUE(xUtilLoadDialogTemplate(GetModuleHandleA(NULL), MAKEINTRESOURCEA(4321)) == NULL);
    // A NULL template gives NULL back, so the result of a failed load can be passed straight on.
    EXPECT_TRUE(xUtilPatchInteriorPage(NULL, "a", "b") == NULL);
    DestroyWindow(parent);
}

TEST(WizardTemplate, LongTitlesGrowTheTemplateBeyondTheSpareRoom) {
    // In the template the title is stored as UTF-16, so 3000 characters need about 6000 bytes.
    std::string title(3000, 'T');
    void* original =
        xUtilLoadDialogTemplate(GetModuleHandleA(NULL), MAKEINTRESOURCEA(UITEST_DIALOG_PAGE));
    void* patched = xUtilPatchInteriorPage(original, title.c_str(), "s");
    ASSERT_TRUE(patched != NULL);
    HWND parent = CreateTestWindow("pages", 0, 0, 700, 500);
    HWND page = CreateDialogIndirectParamA(GetModuleHandleA(NULL), (LPCDLGTEMPLATEA)patched, parent,
                                           PageProc, 0);
    ASSERT_TRUE(page != NULL);
    // Comparing the full text shows that the title was not cut, and the subtitle after it that the
    // following item is still in place.
    EXPECT_EQ(title, WindowText(GetDlgItem(page, 0xFFF0)));
    EXPECT_EQ("s", WindowText(GetDlgItem(page, 0xFFF1)));
    DestroyWindow(parent);
    free(patched);
}

TEST(WizardPages, BuildsEmulatedAndNativeRecords) {
    HINSTANCE module = GetModuleHandleA(NULL);
    // The records must lie back to back, because the property sheet finds the next one by adding
    // dwSize. The builder moves cursor on by the size of each record, so the order of calls is the
    // order of pages.
    std::vector<BYTE> pages(1024);
    BYTE* cursor = pages.data();
    // The 1 after the two header texts asks for an emulated page with the shorter record; the
    // later calls pass 0 for a native one. The 1 before the bitmap id marks an exterior page.
    PROPSHEETPAGEA* exterior =
        xUtilBuildWizardPage(&cursor, PageProc, UITEST_DIALOG_PAGE, NULL, NULL, 1, module, NULL, 1,
                             UITEST_BITMAP_WATERMARK);
    // The title is a string resource id passed as a pointer, while the subtitle is ordinary text.
    PROPSHEETPAGEA* interior =
        xUtilBuildWizardPage(&cursor, PageProc, UITEST_DIALOG_PAGE_EX,
                             (const char*)UITEST_STRING_BRAND, "Subtitle", 1, module, "Tab", 0, 0);
    EXPECT_EQ(pages.data() + 2 * PROPSHEETPAGEA_V1_SIZE, cursor);
    EXPECT_EQ((DWORD)PROPSHEETPAGEA_V1_SIZE, exterior->dwSize);
    EXPECT_EQ((DWORD)(PSP_DLGINDIRECT | PSP_USECALLBACK), exterior->dwFlags);
    EXPECT_EQ((DWORD)(PSP_DLGINDIRECT | PSP_USECALLBACK | PSP_USETITLE), interior->dwFlags);
    EXPECT_STREQ("Tab", interior->pszTitle);
    EXPECT_TRUE(interior->pfnCallback == xUtilWizardPageCallback);

    BYTE* native = cursor;
    PROPSHEETPAGEA* page = xUtilBuildWizardPage(&cursor, PageProc, UITEST_DIALOG_PAGE, "T", "S", 0,
                                                module, NULL, 0, 0);
    EXPECT_EQ(native + PROPSHEETPAGEA_V2_SIZE, cursor);
    EXPECT_EQ((DWORD)PROPSHEETPAGEA_V2_SIZE, page->dwSize);
    // A native page carries its header texts in the record, where the emulated one has them
    // patched into its template.
    EXPECT_EQ((DWORD)(PSP_DLGINDIRECT | PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE), page->dwFlags);
    EXPECT_STREQ("T", page->pszHeaderTitle);
    PROPSHEETPAGEA* last = xUtilBuildWizardPage(&cursor, PageProc, UITEST_DIALOG_PAGE, NULL, NULL,
                                                0, module, NULL, 1, 0);
    EXPECT_EQ((DWORD)(PSP_DLGINDIRECT | PSP_HIDEHEADER), last->dwFlags);
    // The native records have no callback flag and are never given to a sheet, so the test frees
    // their templates itself.
    free((void*)page->pResource);
    free((void*)last->pResource);

    // The emulated pages in a real wizard: the interior page carries its header texts, the
    // title loaded from its id; releasing frees the templates.
    PROPSHEETHEADERA header;
    memset(&header, 0, sizeof header);
    header.dwSize = PROPSHEETHEADERA_V1_SIZE;
    // PSH_PROPSHEETPAGE makes ppsp an array of records. PSH_MODELESS makes PropertySheetA return
    // the window at once instead of running until the wizard is closed.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_MODELESS;
    header.hInstance = module;
    // Only the two emulated records are passed; the templates of the native ones behind them are
    // already freed.
    header.nPages = 2;
    header.ppsp = (LPCPROPSHEETPAGEA)pages.data();
    HWND sheet = (HWND)PropertySheetA(&header);
    ASSERT_TRUE(sheet != NULL);
    // A page's window is created when the page is first shown, so the second page, index 1, is
    // selected before its handle is asked for.
    SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
    HWND current = (HWND)SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    ASSERT_TRUE(current != NULL);
    EXPECT_EQ("Olvarn", WindowText(GetDlgItem(current, 0xFFF0)));
    EXPECT_EQ("Subtitle", WindowText(GetDlgItem(current, 0xFFF1)));
    DestroyWindow(sheet);
}
