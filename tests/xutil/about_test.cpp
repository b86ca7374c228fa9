// The about box: link time stamp and module version, its texts from slots or string ids, one
// box per owner, its placement, the link's web address and room for every text.
#include "xutil/xutil.h"
#include "xutil/uiinternal.h"

#include "tempdir.h"
#include "uitest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks the about box and its helpers against small generated files, the test program's own
// module and real dialogs. MakeInfo fills the settings that the dialog tests share and then
// adjust. Showing the box blocks until it closes, so each dialog test arms a driver first; its
// action runs inside the modal loop, copies what it sees into captured locals and posts the
// command that closes the box. The expectations on those locals follow once the call has returned.
TEST(LinkTimeStamp, ReadsOnlyCompleteExecutableHeaders) {
    TempDir dir;
    // Builds the least a reader of the stamp looks at: the two-letter mark at 0, the header offset
    // at 60, the signature at that offset and the stamp 8 bytes after it. A part is written only
    // where the size leaves room, so short images can be made without writing past the string.
    auto image = [](size_t size, const char* mz, DWORD header, const char* pe) {
        std::string data(size, '\0');
        if (size >= 2) memcpy(&data[0], mz, 2);
        if (size >= 64) memcpy(&data[60], &header, 4);
        // For the offset 0xFFFFFFF0 the sum is 0xFFFFFFFC, which does not wrap even in 32 bits, so
        // the test fails and nothing is written. An offset of 0 is refused as well, so the four
        // signature bytes are not read from the empty literal.
        if (header >= 64 && (size_t)header + 12 <= size) {
            memcpy(&data[header], pe, 4);
            DWORD stamp = 0x41A2B3C4;
            memcpy(&data[header + 8], &stamp, 4);
        }
        return data;
    };
    // 64 + 248 bytes are accepted and one byte less is refused, although the stamp at offset 72 is
    // present in both. The zero therefore comes from the length check and not from missing data.
    // The wrong marks also leave a valid stamp in place.
    struct Case {
        std::string content;
        DWORD stamp;
    } cases[] = {
        {image(64 + 248, "MZ", 64, "PE\0\0"), 0x41A2B3C4},
        {image(64 + 247, "MZ", 64, "PE\0\0"), 0},          // header cut short
        {image(64 + 248, "ZM", 64, "PE\0\0"), 0},          // no MZ
        {image(64 + 248, "MZ", 64, "PE\0X"), 0},           // no PE signature
        {image(64 + 248, "MZ", 0xFFFFFFF0u, "PE\0\0"), 0}, // header offset beyond the file
        {image(40, "MZ", 0, ""), 0},                       // too small for the offset
        {std::string(), 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string path = dir / ("image" + std::to_string(i++) + ".exe");
        WriteTextFile(path, c.content);
        // The index was already advanced for the file name, so a failure prints one more than the
        // number in that name.
        EXPECT_EQ(c.stamp, xUtilGetLinkTimeStamp(path.c_str())) << i;
    }
    EXPECT_EQ(0u, xUtilGetLinkTimeStamp((dir / "missing.exe").c_str()));
}

TEST(ModuleVersion, ReadsProductVersionAndLinkTime) {
    XUtilModuleVersion version;
    memset(&version, 0, sizeof version);
    // The expected numbers belong to the running test program itself, so they have to change
    // together with its version.
    ASSERT_EQ(1, xUtilGetModuleVersion(GetModuleHandleA(NULL), &version));
    EXPECT_EQ(3, version.major);
    EXPECT_EQ(7, version.minor);
    EXPECT_EQ(1234, version.build);
    // The link time moves with the build, so it gets a lower bound and not an exact value.
    EXPECT_GE(version.linkTime.wYear, 2020);
}

// The flags decide how a slot is read. Here version and years hold binary values, line3 and link
// hold string ids, and title and line1 hold plain text. A test that changes what a slot holds must
// change its flag as well. Slots not filled here stay zero.
static XUtilAboutInfo MakeInfo(HWND owner, WORD first, WORD last, WORD linkYear) {
    XUtilAboutInfo info;
    memset(&info, 0, sizeof info);
    info.flags =
        XUTIL_ABOUT_VERSION | XUTIL_ABOUT_YEARS | XUTIL_ABOUT_LINE3_ID | XUTIL_ABOUT_LINK_ID;
    info.module = GetModuleHandleA(NULL);
    info.owner = owner;
    xUtilCopyText(info.title, sizeof info.title, "About Tests");
    xUtilCopyText(info.line1, sizeof info.line1, "Line one");
    XUtilModuleVersion version;
    memset(&version, 0, sizeof version);
    version.major = 2;
    version.minor = 5;
    version.build = 42;
    version.linkTime.wYear = linkYear;
    version.linkTime.wMonth = 6;
    version.linkTime.wDay = 1;
    // The bytes of the structure go into the slot as they are; XUTIL_ABOUT_VERSION is what makes
    // the box format them instead of showing them as text.
    memcpy(info.version, &version, sizeof version);
    WORD years[2] = {first, last};
    memcpy(info.years, years, sizeof years);
    xUtilAboutSetId(info.line3, UITEST_STRING_BRAND);
    xUtilAboutSetId(info.link, UITEST_STRING_REF);
    return info;
}

TEST(AboutBox, ShowsVersionYearsAndTextsAndOneBoxPerOwner) {
    HWND owner = CreateTestWindow("Owner", 100, 100, 500, 400);
    // A last year of 0 is replaced by the link year, so 2001, 0 and 2004 give 2001-2004. Equal
    // years are shown once, and a last year that is given wins over the link year: 2001, 2003 and
    // 2009 give 2001-2003.
    struct Case {
        WORD first, last, linkYear;
        const char* years;
    } cases[] = {
        {2001, 0, 2004, "Copyright \xA9 2001-2004"},
        {2004, 2004, 2009, "Copyright \xA9 2004"},
        {2001, 2003, 2009, "Copyright \xA9 2001-2003"},
    };
    for (const Case& c : cases) {
        XUtilAboutInfo info = MakeInfo(owner, c.first, c.last, c.linkYear);
        std::string title, line1, version, years, line3, link;
        // Starts at a value different from the expected 0, so an action that never ran cannot pass
        // for a refused second box.
        int second = -1;
        HWND found = NULL, box = NULL;
        // Armed anew in each round, because an armed action runs once. It writes to locals of this
        // round by reference, and they outlive it because the box closes before the round ends.
        ArmDialogDriver([&](HWND dialog) {
            box = dialog;
            title = WindowText(dialog);
            line1 = WindowText(GetDlgItem(dialog, 11003));
            version = WindowText(GetDlgItem(dialog, 11005));
            years = WindowText(GetDlgItem(dialog, 11006));
            line3 = WindowText(GetDlgItem(dialog, 11007));
            link = WindowText(GetDlgItem(dialog, 11009));
            found = xUtilAboutFindBox(owner);
            second = xUtilShowAboutBox(&info); // the open box is activated instead
            // Posted and not sent, so the action returns to the modal loop before the box begins
            // to close.
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(1, xUtilShowAboutBox(&info));
        EXPECT_EQ(0, second);
        EXPECT_EQ(box, found);
        // The box must no longer be found for its owner once it has closed, or the next round
        // would activate a dead window instead of opening one.
        EXPECT_TRUE(xUtilAboutFindBox(owner) == NULL);
        EXPECT_EQ("About Tests", title);
        EXPECT_EQ("Line one", line1);
        SYSTEMTIME date = {};
        date.wYear = c.linkYear;
        date.wMonth = 6;
        date.wDay = 1;
        char dateText[64];
        // The date is formatted with the user's own settings, so the expected text holds on
        // machines with different date formats.
        GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, NULL, dateText, sizeof dateText);
        // The minor number is padded to two digits and the build to four: 2, 5 and 42 become
        // 2.05.0042.
        EXPECT_EQ(std::string("Version 2.05.0042 (") + dateText + ")", version);
        EXPECT_EQ(c.years, years);
        EXPECT_EQ("Olvarn", line3);
        EXPECT_EQ("Ref", link);
    }
    DisarmDialogDriver();
    DestroyWindow(owner);
}

TEST(AboutBox, TextSlotsAndTheItalianVersionLine) {
    HWND owner = CreateTestWindow("Owner", 100, 100, 500, 400);
    LCID saved = GetThreadLocale();
    // 0x410 is Italian (Italy). The locale belongs to the thread, so it is put back right after
    // the box closes and later tests keep their language.
    SetThreadLocale(MAKELCID(0x410, SORT_DEFAULT));
    XUtilAboutInfo info = MakeInfo(owner, 2001, 0, 2004);
    // Assigned, not added, so the years flag from MakeInfo is gone and the slot filled below is
    // shown as it stands.
    info.flags = XUTIL_ABOUT_VERSION | XUTIL_ABOUT_TITLE_ID; // years as a text slot
    xUtilAboutSetId(info.title, UITEST_STRING_BRAND);
    xUtilCopyText(info.years, sizeof info.years, "Plain years");
    std::string title, version, years;
    ArmDialogDriver([&](HWND dialog) {
        title = WindowText(dialog);
        version = WindowText(GetDlgItem(dialog, 11005));
        years = WindowText(GetDlgItem(dialog, 11006));
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(1, xUtilShowAboutBox(&info));
    SetThreadLocale(saved);
    EXPECT_EQ("Olvarn", title);
    // Compares the beginning only, since the date that follows depends on the locale.
    EXPECT_EQ(0u, version.find("Versione 2.05.0042 ("));
    EXPECT_EQ("Plain years", years);
    DisarmDialogDriver();
    DestroyWindow(owner);
}

TEST(AboutBox, CentresOnTheMousePointerOrTheOwner) {
    HWND owner = CreateTestWindow("Owner", 100, 100, 500, 400);
    struct Case {
        UINT flags;
        // The owner starts at 100, 100 and measures 500 by 400, so its centre is 350, 300. The
        // pointer case does not read this field; it compares with the positions measured around
        // the call.
        POINT expectedCentre;
    } cases[] = {
        {XUTIL_ABOUT_AT_MOUSE, {420, 330}}, {0, {350, 300}}, // the owner's centre
    };
    // The pointer is put 70 and 30 pixels away from the owner's centre, far more than the
    // tolerance below, so one placement cannot pass for the other.
    SetCursorPos(420, 330);
    for (const Case& c : cases) {
        XUtilAboutInfo info = MakeInfo(owner, 2001, 0, 2004);
        info.flags |= c.flags;
        RECT box = {0, 0, 0, 0};
        POINT before = {0, 0}, after = {0, 0};
        ArmDialogDriver([&](HWND dialog) {
            GetWindowRect(dialog, &box);
            GetCursorPos(&after);
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        GetCursorPos(&before);
        xUtilShowAboutBox(&info);
        POINT centre = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
        // One pixel of tolerance, because an odd size has no exact middle: edges at 200 and 501
        // give 350 in whole numbers.
        auto isAt = [&](POINT p) { return abs(p.x - centre.x) <= 1 && abs(p.y - centre.y) <= 1; };
        if (c.flags & XUTIL_ABOUT_AT_MOUSE) {
            // Other test programs share the display, and Wine may take the pointer back from
            // the X server while the box opens: it must sit where the pointer was just before
            // or just after.
            EXPECT_TRUE(isAt(before) || isAt(after))
                << centre.x << "," << centre.y << " pointer " << before.x << "," << before.y
                << " / " << after.x << "," << after.y;
        } else {
            EXPECT_TRUE(isAt(c.expectedCentre)) << centre.x << "," << centre.y;
        }
    }
    DisarmDialogDriver();
    DestroyWindow(owner);
}

TEST(AboutBox, LinkWithoutSchemeOpensAsWebAddress) {
    struct Case {
        const char* text;
        const char* target;
    } cases[] = {
        {"www.olvarn.example", "http://www.olvarn.example"},
        {"https://olvarn.example/x", "https://olvarn.example/x"},
        {"ftp://host", "ftp://host"},
        {"HTTP://host", "http://HTTP://host"}, // the scheme is lower-case letters only
        {"mailto:a@b", "http://mailto:a@b"},
        {"://host", "http://://host"},
    };
    for (const Case& c : cases) {
        char target[64];
        xUtilLinkTarget(c.text, target, sizeof target);
        EXPECT_STREQ(c.target, target) << c.text;
    }
    char small[8];
    EXPECT_EQ(7u, xUtilLinkTarget("www.olvarn.example", small, sizeof small));
    EXPECT_STREQ("http://", small);
}

TEST(AboutBox, TextsGetTheRoomTheyNeed) {
    HWND owner = CreateTestWindow("Owner", 100, 100, 500, 400);
    XUtilAboutInfo info = MakeInfo(owner, 2001, 0, 2004);
    // Without this the address copied into the link slot below would be taken for a string id.
    info.flags &= ~XUTIL_ABOUT_LINK_ID;
    xUtilCopyText(info.line2, sizeof info.line2,
                  "Configuration program for routers and access devices of every kind, on the "
                  "local network, a serial cable or a dial-up line");
    xUtilCopyText(info.link, sizeof info.link, "www.olvarn.example/a/rather/long/address/to/open");
    // Findings are collected and checked after the box has closed, so the action always reaches
    // the command that closes it.
    std::vector<std::string> clipped;
    RECT ok = {}, client = {};
    ArmDialogDriver([&](HWND dialog) {
        for (int id : {11003, 11004, 11005, 11006, 11007, 11008, 11009}) {
            HWND item = GetDlgItem(dialog, id);
            RECT r;
            GetClientRect(item, &r);
            // Client rectangles start at 0, so right is the width in which the text may wrap and
            // bottom is the height it has to fit.
            SIZE wrapped = xUtilMeasureItemText(item, r.right);
            if (wrapped.cy > r.bottom) clipped.push_back(WindowText(item) + " (height)");
        }
        HWND link = GetDlgItem(dialog, 11009);
        RECT r;
        GetClientRect(link, &r);
        // An address has no blank to wrap at, so its height can fit while its end is cut off; the
        // link's width is therefore checked as well.
        if (xUtilMeasureItemText(link, 0).cx > r.right) clipped.push_back("the link (width)");
        ok = ClientRectOf(dialog, IDOK);
        GetClientRect(dialog, &client);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    xUtilShowAboutBox(&info);
    DisarmDialogDriver();
    // The message is built only on failure, so front() is not called on an empty vector.
    EXPECT_TRUE(clipped.empty()) << clipped.front();
    EXPECT_LE(ok.bottom, client.bottom);
    EXPECT_LE(ok.right, client.right);
    DestroyWindow(owner);
}
