// Dates and times as text (parse, format, compare, leap years) and the date and time edit
// controls on a real dialog: locale layout, corrections, keys, AM/PM and the running clock.
#include "xutil/xutil.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Date and time texts

TEST(DateTimeText, ParsesFieldsByPattern) {
    struct Case {
        const char* text;
        const char* pattern;
        int ok, h, mi, s, mo, d, y;
    } cases[] = {
        // Runs followed by another field take exactly their width.
        {"13450701022004", "hhmmssDDMMYYYY", 1, 13, 45, 7, 2, 1, 2004},
        {"01062004", "DDMMYYYY", 1, 0, 0, 0, 6, 1, 2004},
        // Runs before a literal or the end take every digit there is.
        {"1.6.2004", "D.M.Y", 1, 0, 0, 0, 6, 1, 2004},
        {"12/31/99", "M/D/Y", 1, 0, 0, 0, 12, 31, 99},
        {"7:05", "hh:mm", 1, 7, 5, 0, 0, 0, 0},
        {"01062004   23:59:58", "DDMMYYYY hh:mm:ss", 1, 23, 59, 58, 6, 1, 2004},
        // A field before a literal takes every digit: here the year swallows the hour.
        {"0106200423:59", "DDMMYYYY hh:mm", 0},
        // Refusals: too few digits for a fixed width, literal mismatch, text left over,
        // missing digits before a literal.
        {"0106", "DDMMYYYY", 0},
        {"010", "DDMMYYYY", 0},
        {"1-6-2004", "D.M.Y", 0},
        {"1.6.2004x", "D.M.Y", 0},
        {".6.2004", "D.M.Y", 0},
        {"", "hh:mm", 0},
        {"0a062004", "DDMMYYYY", 0},
    };
    for (const Case& c : cases) {
        int h = -1, mi = -1, s = -1, mo = -1, d = -1, y = -1;
        ASSERT_EQ(c.ok, xUtilParseDateTime(c.text, c.pattern, &h, &mi, &s, &mo, &d, &y)) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(c.h, h) << c.text;
        EXPECT_EQ(c.mi, mi) << c.text;
        EXPECT_EQ(c.s, s) << c.text;
        EXPECT_EQ(c.mo, mo) << c.text;
        EXPECT_EQ(c.d, d) << c.text;
        EXPECT_EQ(c.y, y) << c.text;
    }
    EXPECT_EQ(1, xUtilParseDateTime("1.6.2004", "D.M.Y", NULL, NULL, NULL, NULL, NULL, NULL));
}

TEST(DateTimeText, FormatsZeroPaddedAndBounded) {
    char buf[64];
    EXPECT_EQ(14, xUtilFormatDateTime(buf, sizeof buf, "hhmmssDDMMYYYY", 3, 4, 5, 6, 7, 8));
    EXPECT_STREQ("03040507060008", buf);
    xUtilFormatDateTime(buf, sizeof buf, "D.M.Y h:mm", 9, 5, 0, 6, 1, 2004);
    EXPECT_STREQ("1.6.2004 9:05", buf);
    char small[6];
    EXPECT_EQ(5, xUtilFormatDateTime(small, sizeof small, "DDMMYYYY", 0, 0, 0, 6, 1, 2004));
    EXPECT_STREQ("01062", small);
}

TEST(DateTimeText, ParseDateChoosesFormAndCentury) {
    int century = xUtilCurrentYear() / 100 * 100;
    struct Case {
        const char* text;
        int ok, m, d, y;
    } cases[] = {
        {"1.6.04", 1, 6, 1, century + 4},
        {"01062004", 1, 6, 1, 2004},
        {"6/1/04", 1, 6, 1, century + 4},
        {"1.6.1999", 1, 6, 1, 1999},
        {"01060004", 1, 6, 1, 4}, // the eight-digit form keeps its year as written
        {"1.6", 0},
        {"junk", 0},
    };
    for (const Case& c : cases) {
        int m = 0, d = 0, y = 0;
        ASSERT_EQ(c.ok, xUtilParseDate(c.text, &m, &d, &y)) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(c.m, m) << c.text;
        EXPECT_EQ(c.d, d) << c.text;
        EXPECT_EQ(c.y, y) << c.text;
    }
}

TEST(DateTimeText, ComparesDatesAcrossForms) {
    EXPECT_EQ(0, xUtilCompareDates("1.6.2004", "01062004", NULL));
    EXPECT_EQ(0, xUtilCompareDates("6/1/2004", "1.6.2004", NULL));
    EXPECT_LT(xUtilCompareDates("31.12.2003", "01012004", NULL), 0);
    EXPECT_EQ(-1, xUtilCompareDates("1.5.2004", "1.6.2004", NULL));
    EXPECT_EQ(2, xUtilCompareDates("3.6.2004", "1.6.2004", NULL));
    EXPECT_EQ(1, xUtilCompareDates("2004-06-02", "2004-06-01", "YYYY-MM-DD"));
}

static std::string LocaleShortDate(int y, int m, int d) {
    SYSTEMTIME st = {};
    st.wYear = (WORD)y, st.wMonth = (WORD)m, st.wDay = (WORD)d;
    char buf[64] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, NULL, buf, sizeof buf);
    return buf;
}

TEST(DateTimeText, FormatsInUserShortDate) {
    EXPECT_EQ(LocaleShortDate(2004, 6, 1), xUtilFormatDateLocale("1.6.2004", NULL));
    EXPECT_EQ(LocaleShortDate(2004, 6, 1), xUtilFormatDateLocale("20040601", "YYYYMMDD"));
    EXPECT_STREQ("", xUtilFormatDateLocale("not a date", NULL));
    EXPECT_STREQ("", xUtilFormatDateLocale("31.2.2004", NULL));
}

TEST(DateTimeText, LeapYearRule) {
    struct Case {
        int year, leap;
    } cases[] = {{2000, 1}, {1900, 0}, {2004, 1}, {2001, 0}, {0, 0}, {2400, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.leap, xUtilIsLeapYear(c.year)) << c.year;
    EXPECT_EQ(29, xUtilDaysInMonth(2, 2000));
    EXPECT_EQ(28, xUtilDaysInMonth(2, 2001));
    EXPECT_EQ(30, xUtilDaysInMonth(4, 2001));
}

// ---------------------------------------------------------------------------------------------
// Date and time controls, as real windows in a dialog

namespace {

const int kPlaceholder = 100;
const int kSecondPlaceholder = 101;
const int kButton = 102;

void AddWord(std::vector<WORD>& t, WORD w) {
    t.push_back(w);
}
void AddText(std::vector<WORD>& t, const char* s) {
    while (*s)
        t.push_back((WORD)*s++);
    t.push_back(0);
}
void Align(std::vector<WORD>& t) {
    if (t.size() % 2) t.push_back(0);
}
INT_PTR CALLBACK TestDialogProc(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// One dialog for all control tests (a top-level window takes seconds to go away under a
// display without a window manager); each test gets fresh placeholders in it.
HWND TestDialog() {
    static HWND dlg;
    if (dlg) return dlg;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&icc);
    std::vector<WORD> t;
    DLGTEMPLATE head = {WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT, 0, 0, 10, 10, 200, 80};
    const WORD* w = (const WORD*)&head;
    t.insert(t.end(), w, w + sizeof head / 2);
    AddWord(t, 0); // menu
    AddWord(t, 0); // class
    AddText(t, "dates");
    AddWord(t, 8);
    AddText(t, "MS Shell Dlg");
    Align(t);
    dlg = CreateDialogIndirectParamA(GetModuleHandleA(NULL), (LPCDLGTEMPLATEA)t.data(), NULL,
                                     TestDialogProc, 0);
    if (dlg) SetForegroundWindow(dlg);
    return dlg;
}

// A placeholder as a dialog template would give it: 80 x 12 dialog units.
HWND NewChild(HWND dlg, const char* cls, int id, int y) {
    RECT rc = {10, y, 90, y + 12};
    MapDialogRect(dlg, &rc);
    HWND w = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rc.left, rc.top,
                             rc.right - rc.left, rc.bottom - rc.top, dlg, (HMENU)(INT_PTR)id,
                             GetModuleHandleA(NULL), NULL);
    SendMessageA(w, WM_SETFONT, SendMessageA(dlg, WM_GETFONT, 0, 0), FALSE);
    return w;
}

std::string Text(HWND w) {
    char buf[64] = "";
    GetWindowTextA(w, buf, sizeof buf);
    return buf;
}

std::string LocaleValue(LCTYPE type) {
    char buf[32] = "";
    GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf);
    return buf;
}

void Type(HWND field, const char* chars) {
    for (const char* c = chars; *c; c++)
        SendMessageA(GetFocus(), WM_CHAR, (WPARAM)*c, 1);
    (void)field;
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

struct DialogFixture : ::testing::Test {
    HWND dlg = NULL;
    HWND control = NULL;
    HWND second = NULL;
    HWND button = NULL;
    WNDPROC dialogProc = NULL;
    void SetUp() override {
        dlg = TestDialog();
        ASSERT_TRUE(dlg != NULL);
        dialogProc = (WNDPROC)GetWindowLongPtrA(dlg, GWLP_WNDPROC);
        control = NewChild(dlg, "STATIC", kPlaceholder, 10);
        second = NewChild(dlg, "STATIC", kSecondPlaceholder, 30);
        button = NewChild(dlg, "BUTTON", kButton, 50);
        SetFocus(button);
    }
    void TearDown() override {
        SetWindowLongPtrA(dlg, GWLP_WNDPROC, (LONG_PTR)dialogProc);
        DestroyWindow(control);
        DestroyWindow(second);
        DestroyWindow(button);
        Pump();
    }
    HWND Field(int id) { return GetDlgItem(control, id); }
    // Types a text into one field as a user would and leaves the control.
    void Enter(int id, const char* text) {
        SetFocus(Field(id));
        SendMessageA(Field(id), EM_SETSEL, 0, -1);
        Type(Field(id), text);
        SetFocus(button);
    }
};

} // namespace

using DateEdit = DialogFixture;
using TimeEdit = DialogFixture;

TEST_F(DateEdit, LaysOutFieldsInLocaleOrder) {
    ASSERT_EQ(1, xUtilCreateDateEdit(control, 0, 0));
    EXPECT_TRUE(GetWindowLongPtrA(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    std::string order = LocaleValue(LOCALE_IDATE);
    std::vector<int> expected = order == "1"   ? std::vector<int>{2, 10, 1, 11, 3}
                                : order == "2" ? std::vector<int>{3, 10, 1, 11, 2}
                                               : std::vector<int>{1, 10, 2, 11, 3};
    // Sibling order and visual order agree, left to right.
    std::vector<int> ids;
    int lastX = -1;
    for (HWND w = GetWindow(control, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        ids.push_back(GetDlgCtrlID(w));
        RECT rc;
        GetWindowRect(w, &rc);
        EXPECT_GT(rc.left, lastX);
        lastX = rc.left;
    }
    EXPECT_EQ(expected, ids);
    EXPECT_EQ(LocaleValue(LOCALE_SDATE), Text(GetDlgItem(control, 10)));
    // The placeholder holds its children exactly.
    RECT client, year;
    GetClientRect(control, &client);
    GetWindowRect(Field(expected[4]), &year);
    MapWindowPoints(NULL, control, (POINT*)&year, 2);
    EXPECT_EQ(client.right, year.right);
}

TEST_F(DateEdit, SetAndGetRoundTripWithoutModifiedMark) {
    ASSERT_EQ(1, xUtilCreateDateEdit(control, 1, 0));
    xUtilSetDate(control, 6, 1, 2004);
    const char* monthFormat = LocaleValue(LOCALE_IMONLZERO) == "1" ? "06" : "6";
    const char* dayFormat = LocaleValue(LOCALE_IDAYLZERO) == "1" ? "01" : "1";
    EXPECT_EQ(monthFormat, Text(Field(1)));
    EXPECT_EQ(dayFormat, Text(Field(2)));
    EXPECT_EQ("2004", Text(Field(3)));
    int m, d, y;
    EXPECT_EQ(0, xUtilGetDate(control, &m, &d, &y));
    EXPECT_EQ(6, m);
    EXPECT_EQ(1, d);
    EXPECT_EQ(2004, y);
    // A date that may be empty stays empty.
    xUtilSetDate(control, 0, 0, 0);
    EXPECT_EQ("", Text(Field(1)));
    EXPECT_EQ(0, xUtilGetDate(control, &m, &d, &y));
    EXPECT_EQ("", Text(Field(3)));
    EXPECT_EQ(0, m + d + y);
}

TEST_F(DateEdit, CorrectsOnLeavingTheControl) {
    ASSERT_EQ(1, xUtilCreateDateEdit(control, 0, 1));
    struct Case {
        int m, d, y; // set first
        int field;   // then typed into
        const char* typed;
        int em, ed, ey; // read back
    } cases[] = {
        {6, 1, 2004, 3, "1599", 6, 1, 1601},
        {2, 1, 2001, 2, "31", 2, 28, 2001},
        {2, 1, 2000, 2, "31", 2, 29, 2000},
        {1, 1, 2000, 1, "13", 12, 1, 2000},
        {4, 1, 2000, 2, "0", 4, 1, 2000},
        // An empty year stands for every year: 29 February stays valid.
        {2, 1, 0, 2, "29", 2, 29, 0},
        {2, 1, 0, 2, "30", 2, 29, 0},
    };
    for (const Case& c : cases) {
        xUtilSetDate(control, c.m, c.d, c.y);
        Enter(c.field, c.typed);
        int m, d, y;
        EXPECT_EQ(1, xUtilGetDate(control, &m, &d, &y)) << c.typed;
        EXPECT_EQ(c.em, m) << c.typed;
        EXPECT_EQ(c.ed, d) << c.typed;
        EXPECT_EQ(c.ey, y) << c.typed;
    }
    // Two-digit years get the current century.
    xUtilSetDate(control, 6, 1, 2004);
    Enter(3, "4");
    int y;
    xUtilGetDate(control, NULL, NULL, &y);
    EXPECT_EQ(xUtilCurrentYear() / 100 * 100 + 4, y);
}

TEST_F(DateEdit, MovingBetweenOwnFieldsAppliesUpperLimitsOnly) {
    ASSERT_EQ(1, xUtilCreateDateEdit(control, 0, 0));
    xUtilSetDate(control, 6, 1, 2004);
    SetFocus(Field(1));
    SendMessageA(Field(1), EM_SETSEL, 0, -1);
    Type(Field(1), "0");
    SetFocus(Field(2));
    EXPECT_EQ("0", Text(Field(1))); // 0 is only raised when the control is left
    SendMessageA(Field(2), EM_SETSEL, 0, -1);
    Type(Field(2), "9");
    SetFocus(Field(1));
    SendMessageA(Field(1), EM_SETSEL, 0, -1);
    Type(Field(1), "3");
    SendMessageA(Field(1), EM_SETSEL, 0, -1);
    SendMessageA(Field(1), WM_CHAR, '9', 1);
    SendMessageA(Field(1), WM_CHAR, '9', 1); // 99 fills the field and moves on
    EXPECT_EQ("12", Text(Field(1)));
}

TEST_F(DateEdit, KeyboardMovesBetweenFields) {
    ASSERT_EQ(1, xUtilCreateDateEdit(control, 0, 0));
    xUtilSetDate(control, 6, 1, 2004);
    // The field order as shown.
    std::vector<HWND> fields;
    for (HWND w = GetWindow(control, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (GetDlgCtrlID(w) <= 3) fields.push_back(w);
    ASSERT_EQ(3u, fields.size());

    // Focus on the control goes to its first field with the text selected.
    SetFocus(control);
    EXPECT_EQ(fields[0], GetFocus());
    DWORD s = 0, e = 0;
    SendMessageA(fields[0], EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
    EXPECT_EQ(0u, s);
    EXPECT_EQ((DWORD)GetWindowTextLengthA(fields[0]), e);

    // Two digits fill a two-digit field and move on, all selected.
    SendMessageA(fields[0], EM_SETSEL, 0, -1);
    Type(fields[0], "12");
    EXPECT_EQ(fields[1], GetFocus());
    SendMessageA(fields[1], EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
    EXPECT_EQ(0u, s);
    EXPECT_EQ((DWORD)GetWindowTextLengthA(fields[1]), e);

    // Space after some text moves on; nothing is typed.
    SendMessageA(fields[1], EM_SETSEL, 1, 1);
    SendMessageA(fields[1], WM_CHAR, ' ', 1);
    EXPECT_EQ(fields[2], GetFocus());
    EXPECT_EQ(std::string::npos, Text(fields[1]).find(' '));

    // Backspace at the start of the last field deletes the previous field's last digit.
    std::string before = Text(fields[1]);
    SendMessageA(fields[2], EM_SETSEL, 0, 0);
    SendMessageA(fields[2], WM_CHAR, VK_BACK, 1);
    EXPECT_EQ(fields[1], GetFocus());
    EXPECT_EQ(before.substr(0, before.size() - 1), Text(fields[1]));

    // Left at the start goes to the end of the previous field; Right at the end comes back.
    SendMessageA(fields[1], EM_SETSEL, 0, 0);
    SendMessageA(fields[1], WM_KEYDOWN, VK_LEFT, 1);
    EXPECT_EQ(fields[0], GetFocus());
    SendMessageA(fields[0], EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
    EXPECT_EQ((DWORD)GetWindowTextLengthA(fields[0]), s);
    SendMessageA(fields[0], WM_KEYDOWN, VK_RIGHT, 1);
    EXPECT_EQ(fields[1], GetFocus());
    SendMessageA(fields[1], EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
    EXPECT_EQ(0u, s);

    // End runs to the last field, Home to the first.
    SendMessageA(fields[1], WM_KEYDOWN, VK_END, 1);
    EXPECT_EQ(fields[2], GetFocus());
    SendMessageA(fields[2], WM_KEYDOWN, VK_HOME, 1);
    EXPECT_EQ(fields[0], GetFocus());
}

TEST_F(DateEdit, HelpAndContextMenuSpeakForTheControl) {
    ASSERT_EQ(1, xUtilCreateDateEdit(control, 0, 0));
    static HWND seenWindow;
    static int seenId;
    static HWND seenMenuWindow;
    seenWindow = NULL, seenId = 0, seenMenuWindow = NULL;
    struct Spy {
        static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
            if (msg == WM_HELP) {
                seenWindow = (HWND)((HELPINFO*)lp)->hItemHandle;
                seenId = ((HELPINFO*)lp)->iCtrlId;
                return TRUE;
            }
            if (msg == WM_CONTEXTMENU) {
                seenMenuWindow = (HWND)wp;
                return 0;
            }
            return DefDlgProcA(w, msg, wp, lp);
        }
    };
    SetWindowLongPtrA(dlg, GWLP_WNDPROC, (LONG_PTR)Spy::Proc);
    HELPINFO hi = {sizeof hi, HELPINFO_WINDOW, 1, Field(1), 0, {0, 0}};
    SendMessageA(Field(1), WM_HELP, 0, (LPARAM)&hi);
    EXPECT_EQ(control, seenWindow);
    EXPECT_EQ(kPlaceholder, seenId);
    SendMessageA(Field(2), WM_CONTEXTMENU, (WPARAM)Field(2), MAKELPARAM(5, 5));
    EXPECT_EQ(control, seenMenuWindow);
}

TEST_F(TimeEdit, ShowsAndReadsInLocaleHours) {
    ASSERT_EQ(1, xUtilCreateTimeEdit(control, 1));
    bool twelve = LocaleValue(LOCALE_ITIME) != "1";
    HWND list = GetDlgItem(control, 4);
    EXPECT_EQ(twelve, list != NULL && IsWindowVisible(list));
    EXPECT_EQ(LocaleValue(LOCALE_STIME), Text(GetDlgItem(control, 11)));
    struct Case {
        int h, m, s;
        int shownHour, pm;
    } cases[] = {{0, 15, 0, 12, 0}, {12, 0, 5, 12, 1}, {13, 7, 59, 1, 1}, {11, 59, 0, 11, 0}};
    for (const Case& c : cases) {
        xUtilSetTime(control, c.h, c.m, c.s);
        int shown = twelve ? c.shownHour : c.h;
        char hour[8];
        snprintf(hour, sizeof hour, LocaleValue(LOCALE_ITLZERO) == "1" ? "%02d" : "%d", shown);
        EXPECT_EQ(hour, Text(Field(1)));
        char minute[8];
        snprintf(minute, sizeof minute, "%02d", c.m);
        EXPECT_EQ(minute, Text(Field(2)));
        if (twelve) {
            EXPECT_EQ(c.pm, SendMessageA(list, LB_GETCURSEL, 0, 0));
        }
        int h, m, s;
        EXPECT_EQ(0, xUtilGetTime(control, &h, &m, &s));
        EXPECT_EQ(c.h, h);
        EXPECT_EQ(c.m, m);
        EXPECT_EQ(c.s, s);
    }
    // Out-of-range entries are limited when the control is left.
    xUtilSetTime(control, 1, 2, 3);
    Enter(2, "75");
    Enter(1, "44");
    int h, m, s;
    EXPECT_EQ(1, xUtilGetTime(control, &h, &m, &s));
    EXPECT_EQ(59, m);
    EXPECT_EQ(twelve ? 0 : 23, h); // 44 becomes 12 on a 12-hour clock, and 12 AM is 0
}

TEST_F(TimeEdit, UpDownSwitchesAmPmAndMarksTheHour) {
    if (LocaleValue(LOCALE_ITIME) == "1") GTEST_SKIP() << "24-hour locale";
    ASSERT_EQ(1, xUtilCreateTimeEdit(control, 0));
    EXPECT_TRUE(GetDlgItem(control, 3) == NULL);
    xUtilSetTime(control, 9, 30, 0);
    NMUPDOWN nm = {};
    nm.hdr.hwndFrom = GetDlgItem(control, 5);
    nm.hdr.idFrom = 5;
    nm.hdr.code = UDN_DELTAPOS;
    nm.iDelta = 1;
    SendMessageA(control, WM_NOTIFY, 5, (LPARAM)&nm);
    EXPECT_EQ(GetDlgItem(control, 4), GetFocus());
    int h, m, s;
    EXPECT_EQ(1, xUtilGetTime(control, &h, &m, &s));
    EXPECT_EQ(21, h);
    nm.iDelta = -1;
    SendMessageA(control, WM_NOTIFY, 5, (LPARAM)&nm);
    xUtilGetTime(control, &h, &m, &s);
    EXPECT_EQ(9, h);
    // In the list, Left goes back to the previous field and End stays.
    HWND list = GetDlgItem(control, 4);
    SetFocus(list);
    SendMessageA(list, WM_KEYDOWN, VK_END, 1);
    EXPECT_EQ(list, GetFocus());
    SendMessageA(list, WM_KEYDOWN, VK_LEFT, 1);
    EXPECT_EQ(Field(2), GetFocus());
}

TEST_F(TimeEdit, ClockAdvancesUntilTheUserEdits) {
    ASSERT_EQ(1, xUtilCreateTimeEdit(control, 1));
    ASSERT_EQ(1, xUtilCreateDateEdit(second, 0, 0));
    xUtilSetTime(control, 23, 59, 59);
    xUtilSetDate(second, 12, 31, 2003);
    EXPECT_EQ(1, xUtilAdvanceClock(control, second, 1));
    int h, m, s, mo, d, y;
    xUtilGetTime(control, &h, &m, &s);
    xUtilGetDate(second, &mo, &d, &y);
    EXPECT_EQ(0, h + m + s);
    EXPECT_EQ(1, mo);
    EXPECT_EQ(1, d);
    EXPECT_EQ(2004, y);
    // Within the hour only minutes and seconds move.
    xUtilSetTime(control, 10, 20, 30);
    EXPECT_EQ(1, xUtilAdvanceClock(control, second, 95));
    xUtilGetTime(control, &h, &m, &s);
    EXPECT_EQ(10, h);
    EXPECT_EQ(22, m);
    EXPECT_EQ(5, s);
    xUtilSetTime(control, 10, 59, 59);
    xUtilAdvanceClock(control, second, 1);
    xUtilGetTime(control, &h, &m, &s);
    EXPECT_EQ(11, h);
    EXPECT_EQ(0, m + s);
    // Leap day: 28 February 2004 at midnight goes to the 29th.
    xUtilSetTime(control, 23, 59, 59);
    xUtilSetDate(second, 2, 28, 2004);
    xUtilAdvanceClock(control, second, 1);
    xUtilGetDate(second, &mo, &d, &y);
    EXPECT_EQ(29, d);
    // Once the user has changed a field nothing moves.
    Enter(2, "10");
    EXPECT_EQ(0, xUtilAdvanceClock(control, second, 1));
    xUtilGetTime(control, &h, &m, &s);
    EXPECT_EQ(10, m);
}

TEST_F(DateEdit, LooksLikeOneFieldAndDisablesAsOne) {
    ASSERT_EQ(1, xUtilCreateDateEdit(control, 0, 0));
    HWND sep = GetDlgItem(control, 10);
    HDC dc = GetDC(sep);
    // While enabled the separators are painted like the edit fields around them.
    EXPECT_EQ((LRESULT)GetSysColorBrush(COLOR_WINDOW),
              SendMessageA(control, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)sep));
    EnableWindow(control, FALSE);
    for (int id : {1, 2, 3, 10, 11})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(control, id))) << id;
    EXPECT_EQ((LRESULT)GetSysColorBrush(COLOR_BTNFACE),
              SendMessageA(control, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)sep));
    EnableWindow(control, TRUE);
    EXPECT_TRUE(IsWindowEnabled(Field(1)));
    ReleaseDC(sep, dc);
}
