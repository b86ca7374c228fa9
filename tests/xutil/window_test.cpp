// Window helpers: saved placement and position, combo box history, the character filter edit,
// cursors and bitmaps from resources, and the dialog fonts.
#include "xutil/xutil.h"

#include "tempdir.h"
#include "uitest.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

static std::string IniValue(const std::string& ini, const char* section, const char* key) {
    char value[256];
    GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, ini.c_str());
    return value;
}

static RECT WindowRect(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Placement in an INI file

TEST(WindowPlacement, SavesOneValueFormsAndRestoresMaximized) {
    TempDir dir;
    std::string ini = dir / "place.ini";
    HWND window = CreateTestWindow("place", 40, 50, 300, 200);
    // The value holds left, top, width and height, so the window from (40,50) to (340,250) is
    // stored as 40,50,300,200.
    ASSERT_EQ(1, xUtilSaveWindowPos(window, ini.c_str(), "Window", "Main", 0));
    EXPECT_EQ("40,50,300,200", IniValue(ini, "Window", "Main"));

    // Maximized: the eight-field form keeps the restored rectangle, field 6 set.
    ShowWindow(window, SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(window));
    ASSERT_EQ(1, xUtilSaveWindowPos(window, ini.c_str(), "Window", "Main", 3));
    EXPECT_EQ("40,50,300,200,0,1,0,0", IniValue(ini, "Window", "Main"));
    DestroyWindow(window);

    // The second window differs in place and size and is hidden first, so a match afterwards can
    // only come from the file.
    HWND fresh = CreateTestWindow("fresh", 0, 0, 100, 100);
    ShowWindow(fresh, SW_HIDE);
    ASSERT_EQ(1, xUtilRestoreWindowPos(fresh, ini.c_str(), "Window", "Main", 3));
    EXPECT_TRUE(IsZoomed(fresh));
    // The first member is the structure's length, which must be set before the call.
    // rcNormalPosition is used because GetWindowRect would give the maximized size here.
    WINDOWPLACEMENT placement = {sizeof placement};
    GetWindowPlacement(fresh, &placement);
    EXPECT_EQ(300, placement.rcNormalPosition.right - placement.rcNormalPosition.left);
    EXPECT_EQ(200, placement.rcNormalPosition.bottom - placement.rcNormalPosition.top);

    // Restoring without the maximized flag ignores the stored state.
    ShowWindow(fresh, SW_RESTORE);
    ASSERT_EQ(1, xUtilRestoreWindowPos(fresh, ini.c_str(), "Window", "Main", 0));
    EXPECT_FALSE(IsZoomed(fresh));
    RECT r = WindowRect(fresh);
    EXPECT_EQ(40, r.left);
    // Bottom edge: the stored top 50 plus the stored height 200.
    EXPECT_EQ(250, r.bottom);
    DestroyWindow(fresh);
}

TEST(WindowPlacement, SeveralValuesFormWritesAndDeletesStateKeys) {
    TempDir dir;
    std::string ini = dir / "place.ini";
    // The state keys exist beforehand, so their absence after saving shows that they were deleted.
    // Other must survive, which shows that the section is not rewritten as a whole.
    WriteTextFile(ini, "[W]\r\nIsMaximized=1\r\nIsHidden=1\r\nIsTopMost=1\r\nOther=x\r\n");
    HWND window = CreateTestWindow("keys", 10, 20, 220, 120);
    ASSERT_EQ(1, xUtilSaveWindowPos(window, ini.c_str(), "W", NULL, 1));
    EXPECT_EQ("10", IniValue(ini, "W", "XPos"));
    EXPECT_EQ("20", IniValue(ini, "W", "YPos"));
    EXPECT_EQ("220", IniValue(ini, "W", "XSize"));
    EXPECT_EQ("120", IniValue(ini, "W", "YSize"));
    // With flag 1 this state is written even when it is off, while the three states not asked for
    // lose their keys.
    EXPECT_EQ("0", IniValue(ini, "W", "IsMinimized"));
    EXPECT_EQ("<none>", IniValue(ini, "W", "IsMaximized"));
    EXPECT_EQ("<none>", IniValue(ini, "W", "IsHidden"));
    EXPECT_EQ("<none>", IniValue(ini, "W", "IsTopMost"));
    EXPECT_EQ("x", IniValue(ini, "W", "Other"));

    // Hidden and topmost states come back when asked for.
    WriteTextFile(ini, "[W]\r\nXPos=5\r\nYPos=6\r\nXSize=150\r\nYSize=90\r\nIsTopMost=1\r\n");
    ShowWindow(window, SW_HIDE);
    // The file has no IsHidden key, which has to count as not hidden: the window hidden just above
    // must show again.
    ASSERT_EQ(1, xUtilRestoreWindowPos(window, ini.c_str(), "W", NULL, 8 | 0x10));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT r = WindowRect(window);
    EXPECT_EQ(5, r.left);
    EXPECT_EQ(150, r.right - r.left);
    DestroyWindow(window);
}

TEST(WindowPlacement, UnusableValuesLeaveTheWindowAlone) {
    TempDir dir;
    std::string ini = dir / "place.ini";
    // A width of -1 marks the case where the placement is applied. Only the left edge is checked
    // then, because Windows does not let a captioned window shrink to the stored zero width.
    struct Case {
        const char* content;
        const char* key;
        int result;
        int width; // expected afterwards
    } cases[] = {
        {"[W]\r\nXPos=5\r\nYPos=5\r\nXSize=0\r\nYSize=90\r\n", NULL, 0, 200},
        {"[W]\r\nXPos=5\r\nYPos=5\r\nXSize=90\r\n", NULL, 0, 200},
        {"[W]\r\nMain=1,2,3\r\n", "Main", 0, 200},
        {"[W]\r\nMain=junk\r\n", "Main", 0, 200},
        {"", "Main", 0, 200},
        // The one-value form takes a zero size as it stands.
        {"[W]\r\nMain=30,40,0,0\r\n", "Main", 1, -1},
    };
    for (const Case& c : cases) {
        WriteTextFile(ini, c.content);
        HWND window = CreateTestWindow("keep", 60, 70, 200, 100);
        // Flags and starting place are the same for all cases, so the outcome depends only on the
        // file's content and on whether a key name is given.
        EXPECT_EQ(c.result, xUtilRestoreWindowPos(window, ini.c_str(), "W", c.key, 3)) << c.content;
        RECT r = WindowRect(window);
        if (c.width >= 0) {
            EXPECT_EQ(60, r.left) << c.content;
            EXPECT_EQ(c.width, r.right - r.left) << c.content;
        } else {
            EXPECT_EQ(30, r.left) << c.content;
        }
        DestroyWindow(window);
    }
}

// ---------------------------------------------------------------------------------------------
// Centring and the work area

TEST(WindowPosition, CentresBelowTheOwnersCornerAndInsideTheWorkArea) {
    RECT work;
    ASSERT_EQ(1, xUtilGetWorkArea(NULL, &work));
    int icx = GetSystemMetrics(SM_CXSMICON), icy = GetSystemMetrics(SM_CYSMICON);
    HWND owner = CreateTestWindow("owner", 500, 500, 100, 100);
    HWND window = CreateTestWindow("dialog", 0, 0, 300, 200);
    xUtilCenterWindow(window, owner);
    RECT r = WindowRect(window);
    // Plain centring would give 500 + (100 - 300) / 2 = 400, to the left of the small owner. The
    // window has to go to the owner's corner instead, moved in by one small icon: 516 for a 16
    // pixel icon.
    EXPECT_EQ(500 + icx, r.left);
    EXPECT_EQ(500 + icy, r.top);
    EXPECT_EQ(300, r.right - r.left);

    // A large owner: the plain centre.
    MoveWindow(owner, 100, 100, 700, 500, TRUE);
    xUtilCenterWindow(window, owner);
    r = WindowRect(window);
    // The owner is now larger than the window both ways: 100 + 200 = 300 across and 100 + 150 =
    // 250 down.
    EXPECT_EQ(100 + (700 - 300) / 2, r.left);
    EXPECT_EQ(100 + (500 - 200) / 2, r.top);

    // An owner at the bottom-right corner: the window stays on the work area.
    MoveWindow(owner, work.right - 50, work.bottom - 50, 100, 100, TRUE);
    xUtilCenterWindow(window, owner);
    r = WindowRect(window);
    // The owner itself reaches 50 pixels past the work area, so following it would push the window
    // out. It must be moved back until its right and bottom edges touch the limits.
    EXPECT_EQ(work.right, r.right);
    EXPECT_EQ(work.bottom, r.bottom);

    // Without a reference: the middle of the work area.
    xUtilCenterWindow(window, NULL);
    r = WindowRect(window);
    EXPECT_EQ(work.left + (work.right - work.left - 300) / 2, r.left);
    DestroyWindow(window);
    DestroyWindow(owner);
}

TEST(WindowPosition, KeepsWindowInWorkAreaWithMarginAndAlignment) {
    RECT work;
    xUtilGetWorkArea(NULL, &work);
    int margin = GetSystemMetrics(SM_CYCAPTION);
    // Only 50 of the 200 pixels of width lie inside the work area and the top is 40 pixels above
    // it, so both directions need correcting.
    HWND window = CreateTestWindow("keep", work.right - 50, work.top - 40, 200, 100);
    // Flag 0x10 keeps a gap of one caption height from the edges. 1 aligns to the left and 8 to
    // the bottom even if the window would fit elsewhere. When opposite edges are asked for
    // together, left beats right and top beats bottom.
    struct Case {
        int flags;
        int left, top; // expected
    } cases[] = {
        {0, work.right - 200, work.top},
        {0x10, work.right - margin - 200, work.top + margin},
        {0x10 | 1 | 8, work.left + margin, work.bottom - margin - 100},
        {1 | 2 | 4 | 8, work.left, work.top}, // 1 and 4 win
        {2, work.right - 200, work.top},
    };
    for (const Case& c : cases) {
        // The call before has moved the window, so each case has to begin again from the same
        // overhanging place.
        MoveWindow(window, work.right - 50, work.top - 40, 200, 100, FALSE);
        xUtilKeepWindowInWorkArea(window, c.flags);
        RECT r = WindowRect(window);
        EXPECT_EQ(c.left, r.left) << c.flags;
        EXPECT_EQ(c.top, r.top) << c.flags;
        EXPECT_EQ(200, r.right - r.left) << c.flags;
    }
    DestroyWindow(window);
}

// ---------------------------------------------------------------------------------------------
// Combo histories

static HWND CreateCombo(HWND parent) {
    // The list has no CBS_SORT style, so entries stay in the order they were added, which the
    // expected strings rely on. For a drop-down combo box the height of 200 includes the opened
    // list.
    return CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 0, 0, 200, 200,
                           parent, (HMENU)1, GetModuleHandleA(NULL), NULL);
}

TEST(ComboHistory, SavesTextFirstAndLoadsEntriesBack) {
    TempDir dir;
    std::string ini = dir / "mru.ini";
    HWND parent = CreateTestWindow("combo", 0, 0, 300, 300);
    HWND combo = CreateCombo(parent);
    for (const char* entry : {"a", "b", "c"})
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)entry);
    // The edit text is also a list entry. It must be saved first and only once: b;a;c; and not
    // b;a;b;c;.
    SetWindowTextA(combo, "b");
    ASSERT_EQ(1, xUtilSaveComboHistory(combo, ini.c_str(), "Options", "MRU"));
    EXPECT_EQ("b;a;c;", IniValue(ini, "Options", "MRU"));

    // The empty piece between the two semicolons must be skipped, leaving x, y and z, and the last
    // entry must load without a closing semicolon.
    WriteTextFile(ini, "[Options]\r\nMRU=x;;y;z\r\nEmpty=\r\n");
    HWND loaded = CreateCombo(parent);
    // With 1 as the last argument, the first entry must also end up selected.
    ASSERT_EQ(1, xUtilLoadComboHistory(loaded, ini.c_str(), "Options", "MRU", 1));
    ASSERT_EQ(3, SendMessageA(loaded, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(0, SendMessageA(loaded, CB_GETCURSEL, 0, 0));
    char text[32];
    SendMessageA(loaded, CB_GETLBTEXT, 2, (LPARAM)text);
    EXPECT_STREQ("z", text);
    // An empty value and a missing key give the same result, 0.
    EXPECT_EQ(0, xUtilLoadComboHistory(loaded, ini.c_str(), "Options", "Empty", 0));
    EXPECT_EQ(0, xUtilLoadComboHistory(loaded, ini.c_str(), "Options", "Missing", 0));
    DestroyWindow(parent);
}

TEST(ComboHistory, KeepsAtMostTwentyOneWholeEntriesInTheBuffer) {
    TempDir dir;
    std::string ini = dir / "mru.ini";
    HWND parent = CreateTestWindow("combo", 0, 0, 300, 300);
    // With 30 entries and the typed text there are 31 candidates for 21 places.
    HWND combo = CreateCombo(parent);
    for (int i = 0; i < 30; i++) {
        char entry[16];
        snprintf(entry, sizeof entry, "e%d", i);
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)entry);
    }
    SetWindowTextA(combo, "typed");
    xUtilSaveComboHistory(combo, ini.c_str(), "O", "K");
    // The expected value is "typed;" followed by e0 to e19, that is 6 + 30 + 40 = 76 characters,
    // so IniValue's 256-byte buffer does not cut it.
    std::string value = IniValue(ini, "O", "K");
    EXPECT_EQ(21, (int)std::count(value.begin(), value.end(), ';'));
    EXPECT_EQ(0u, value.find("typed;"));

    // Long entries: whole ones only, and the value stays within a loader's 1024 bytes.
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // Each entry takes 301 characters and a semicolon. Three make 906, while a fourth would bring
    // the value to 1208 and over the limit.
    std::string longEntry(300, 'x');
    for (int i = 0; i < 5; i++)
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)(longEntry + char('0' + i)).c_str());
    xUtilSaveComboHistory(combo, ini.c_str(), "O", "K");
    // This reads with a buffer larger than the limit, as IniValue would cut the value at 255
    // characters and hide one that is too long.
    char raw[2048];
    GetPrivateProfileStringA("O", "K", "", raw, sizeof raw, ini.c_str());
    EXPECT_LT(strlen(raw), 1024u);
    // A semicolon at the very end shows that the last entry was not cut in the middle.
    EXPECT_EQ(';', raw[strlen(raw) - 1]);
    DestroyWindow(parent);
}

// ---------------------------------------------------------------------------------------------
// Filtered edits, hand cursor, bitmap canvas

TEST(CharFilterEdit, DropsCharactersOutsideTheSetAndKeepsControlKeys) {
    HWND parent = CreateTestWindow("filter", 0, 0, 300, 100);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 20, parent,
                                (HMENU)1, GetModuleHandleA(NULL), NULL);
    HWND second = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 30, 200, 20, parent,
                                  (HMENU)2, GetModuleHandleA(NULL), NULL);
    ASSERT_EQ(1, xUtilSetCharFilter(edit, "0123456789."));
    ASSERT_EQ(1, xUtilSetCharFilter(second, NULL)); // no set: everything passes
    for (char c : std::string("1a.2b")) {
        // Sending WM_CHAR straight to the control needs neither focus nor a message loop. The cast
        // to unsigned char keeps characters above 127 from turning into huge wParam values.
        SendMessageA(edit, WM_CHAR, (WPARAM)(unsigned char)c, 0);
        SendMessageA(second, WM_CHAR, (WPARAM)(unsigned char)c, 0);
    }
    EXPECT_EQ("1.2", WindowText(edit));
    EXPECT_EQ("1a.2b", WindowText(second));
    // Backspace also arrives as WM_CHAR. Its code is not in the set, but a filter that dropped it
    // would leave the user unable to delete.
    SendMessageA(edit, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ("1.", WindowText(edit));
    DestroyWindow(parent);
}

TEST(WindowResources, HandCursorAndLibraryCursorResource) {
    EXPECT_TRUE(xUtilLoadHandCursor(GetModuleHandleA(NULL)) != NULL);
    // Systems before NT 5.0 take the library's own cursor from the program's resources.
    EXPECT_TRUE(LoadCursorA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(10000)) != NULL);
}

TEST(PlaceBitmap, CopiesBitmapOntoWindowColouredCanvas) {
    HWND window = CreateTestWindow("bitmap", 0, 0, 100, 100);
    HDC screen = GetDC(window);
    // The bitmap is made from the window's DC. A new memory DC holds a monochrome bitmap, and one
    // made compatible with it could not show red.
    HBITMAP red = CreateCompatibleBitmap(screen, 10, 10);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, red);
    RECT all = {0, 0, 10, 10};
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, brush);
    // A bitmap can be selected into only one DC at a time, so it is released here before the
    // helper gets it.
    SelectObject(dc, old);

    HBITMAP canvas = xUtilPlaceBitmap(window, red, 40, 30, 5, 6);
    ASSERT_TRUE(canvas != NULL);
    BITMAP info;
    GetObjectA(canvas, sizeof info, &info);
    EXPECT_EQ(40, info.bmWidth);
    EXPECT_EQ(30, info.bmHeight);
    old = SelectObject(dc, canvas);
    // The system colour is reduced to what this DC can show, so that the comparison with GetPixel
    // also holds at low colour depths.
    COLORREF window_colour = GetNearestColor(dc, GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(window_colour, GetPixel(dc, 0, 0));
    EXPECT_EQ(window_colour, GetPixel(dc, 4, 6));
    // The 10 by 10 bitmap placed at (5,6) covers x 5 to 14 and y 6 to 15. The two red points are
    // its opposite corners, and (4,6) and (15,16) lie just outside.
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 5, 6));
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 14, 15));
    EXPECT_EQ(window_colour, GetPixel(dc, 15, 16));
    // GDI does not delete a bitmap that is still selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteObject(brush);
    DeleteObject(red);
    DeleteDC(dc);
    ReleaseDC(window, screen);
    DestroyWindow(window);
}

// ---------------------------------------------------------------------------------------------
// Fonts

TEST(Fonts, SizedFromMessageFontAndWizardFontsKeptOnItems) {
    HDC dc = GetDC(NULL);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    // The fonts are created while the table is filled, so dc must already be open; the loop
    // deletes them. Heights are negative because they give the character height without internal
    // leading. At 96 dpi, 8 points become MulDiv(8, 96, 72) = 11, rounded from 10.67.
    struct Case {
        HFONT font;
        const char* face; // NULL: the message font's
        int height, weight, italic, underline;
    } cases[] = {
        {xUtilCreateFont(dc, 8, 1, 0, 0), NULL, -MulDiv(8, dpi, 72), 700, 0, 0},
        {xUtilCreateFont(dc, 10, 0, 1, 1), NULL, -MulDiv(10, dpi, 72), 400, 1, 1},
        {xUtilCreateShellFont(dc, 1), "Verdana Bold", -MulDiv(12, dpi, 72), 700, 0, 0},
        {xUtilCreateShellFont(dc, 2), "MS Shell Dlg", -MulDiv(8, dpi, 72), 700, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.font != NULL);
        LOGFONTA lf;
        GetObjectA(c.font, sizeof lf, &lf);
        // GetObject returns the face name the font was asked for, not the one the font mapper
        // chose, so this holds even where the face is substituted.
        EXPECT_STREQ(c.face ? c.face : xUtilGetMessageFontFace(), lf.lfFaceName);
        EXPECT_EQ(c.height, lf.lfHeight);
        EXPECT_EQ(c.weight, lf.lfWeight);
        EXPECT_EQ(c.italic, lf.lfItalic);
        EXPECT_EQ(c.underline, lf.lfUnderline);
        DeleteObject(c.font);
    }
    EXPECT_TRUE(xUtilCreateShellFont(dc, 3) == NULL);
    ReleaseDC(NULL, dc);
    EXPECT_STRNE("", xUtilGetMessageFontFace());

    HWND parent = CreateTestWindow("fonts", 0, 0, 200, 100);
    HWND label = CreateWindowExA(0, "STATIC", "x", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, parent,
                                 (HMENU)7, GetModuleHandleA(NULL), NULL);
    ASSERT_EQ(1, xUtilSetDlgItemWizardFont(parent, 7, 1));
    // The font handle is kept in the control's user data, so an item given a wizard font cannot
    // use that slot for anything else.
    HFONT kept = (HFONT)GetWindowLongPtrA(label, GWLP_USERDATA);
    ASSERT_TRUE(kept != NULL);
    EXPECT_EQ((LRESULT)kept, SendMessageA(label, WM_GETFONT, 0, 0));
    xUtilDeleteDlgItemFont(parent, 7);
    EXPECT_EQ(0, GetWindowLongPtrA(label, GWLP_USERDATA));
    // GetObjectType gives 0 for a handle that is no longer valid, so the font was really deleted
    // and not just forgotten.
    EXPECT_EQ(0u, GetObjectType(kept));
    xUtilDeleteDlgItemFont(parent, 7); // nothing kept: nothing to do
    // There is no item 99, which must be reported as 0.
    EXPECT_EQ(0, xUtilSetDlgItemWizardFont(parent, 99, 1));
    DestroyWindow(parent);
}
