// The message dialogs: button sets and answers, Escape, help, growing with the text, texts in the
// thread's language, the remembered answer and the details box.
#include "xutil/xutil.h"

#include "tempdir.h"
#include "uitest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Opens the modal message dialogs over an owner window and operates them from a callback given to
// ArmDialogDriver. The callback receives the dialog window, copies what the test needs into
// captured locals, and finishes with an action that closes the dialog. Only then does the xUtil
// call return, so the checks on those locals come after it. A callback that left the dialog open
// would leave the test waiting. The tests disarm the driver and destroy the owner before they end.
static HWND CreateOwner(const char* title) {
    return CreateTestWindow(title, 100, 100, 600, 400);
}

static std::set<int> ButtonIds(HWND dialog) {
    std::set<int> ids;
    // 9 is IDHELP, the Help button. Ids without a control are skipped, so the set holds just what
    // the dialog created.
    for (int id : {IDOK, IDCANCEL, IDYES, IDNO, 9})
        if (GetDlgItem(dialog, id)) ids.insert(id);
    return ids;
}

// MapDialogRect scales by the dialog's own font, so the expected position holds at other font
// sizes and resolutions.
static int DialogUnitsX(HWND dialog, int units) {
    RECT r = {0, 0, units, 0};
    MapDialogRect(dialog, &r);
    return r.right;
}

// SendMessageA returns after the click has been handled, so a caller can read its effect on the
// next line.
static void Click(HWND dialog, int id) {
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

TEST(MessageDialog, ButtonSetsStayRightAlignedAndAnswerWithTheirId) {
    HWND owner = CreateOwner("Owner title");
    struct Case {
        UINT type;
        std::set<int> buttons;
        int defaultId;
        int press;
        int answer;
    } cases[] = {
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, IDCANCEL, IDCANCEL},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, IDOK, IDOK},
        {MB_YESNO, {IDYES, IDNO}, IDYES, IDNO, IDNO},
        {MB_YESNO, {IDYES, IDNO}, IDYES, IDYES, IDYES},
        {MB_OK, {IDOK}, IDOK, IDOK, IDOK},
        {MB_YESNOCANCEL, {IDOK}, IDOK, IDOK, IDOK},           // any other type: a single OK
        {MB_OKCANCEL | MB_HELP, {IDOK, 9}, IDOK, IDOK, IDOK}, // compared whole: OK and Help
    };
    for (const Case& c : cases) {
        std::set<int> seen;
        int rightmost = 0, expectedRight = 0, defaultId = 0;
        std::string okText, caption;
        ArmDialogDriver([&](HWND dialog) {
            seen = ButtonIds(dialog);
            // The largest right edge among the buttons present must lie at 245 dialog units,
            // whichever buttons the set leaves out.
            for (int id : seen)
                rightmost = std::max(rightmost, (int)ClientRectOf(dialog, id).right);
            expectedRight = DialogUnitsX(dialog, 245);
            // The low word holds the id; the high word is a flag saying that a default button
            // exists.
            defaultId = LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0));
            okText = WindowText(GetDlgItem(dialog, IDOK));
            caption = WindowText(dialog);
            // Has to come last, as the controls can no longer be read once the dialog has closed.
            Click(dialog, c.press);
        });
        int answer = xUtilMessageBox(owner, "Text", NULL, c.type, IDI_QUESTION);
        EXPECT_EQ(c.answer, answer) << c.type;
        EXPECT_EQ(c.buttons, seen) << c.type;
        EXPECT_EQ(expectedRight, rightmost) << c.type;
        EXPECT_EQ(c.defaultId, defaultId) << c.type;
        // The Yes/No set has no OK button, so okText stays empty there.
        if (seen.count(IDOK)) {
            EXPECT_EQ("OK", okText) << c.type;
        }
        EXPECT_EQ("Owner title", caption) << c.type; // caption 0: the owner's title
    }
    DisarmDialogDriver();
    DestroyWindow(owner);
}

// IDCANCEL comes back even from sets without a Cancel button, so callers asking Yes/No must be
// ready for a third answer.
TEST(MessageDialog, EscapeAndCloseBoxAnswerCancelInEverySet) {
    HWND owner = CreateOwner("Owner");
    for (UINT type : {(UINT)MB_OK, (UINT)MB_OKCANCEL, (UINT)MB_YESNO}) {
        for (int close = 0; close < 2; close++) {
            // The dialog manager turns Escape into WM_COMMAND with IDCANCEL, and the close box
            // sends SC_CLOSE. Both are posted, so the dialog's message loop handles them after the
            // callback has returned.
            ArmDialogDriver([&](HWND dialog) {
                if (close)
                    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                else
                    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            });
            EXPECT_EQ(IDCANCEL, xUtilMessageBox(owner, "Text", "Caption", type, NULL))
                << type << " " << close;
        }
    }
    DisarmDialogDriver();
    DestroyWindow(owner);
}

TEST(MessageDialog, HelpSendsContextToOwnerAndStaysOpen) {
    HWND owner = CreateOwner("Owner");
    // The counter is shared by the whole test program and has to start from zero here.
    testWindowHelp.count = 0;
    int stillOpen = 0;
    ArmDialogDriver([&](HWND dialog) {
        Click(dialog, 9);
        SendMessageA(dialog, WM_HELP, 0, 0); // F1 does the same
        // Sampled before OK is pressed, since the window is gone afterwards.
        stillOpen = IsWindow(dialog) && IsWindowVisible(dialog);
        Click(dialog, IDOK);
    });
    // The help context travels in the high word of the type: 100 << 16 puts 100 above the button
    // flags, and the owner must receive 100 again.
    EXPECT_EQ(IDOK, xUtilMessageBox(owner, "Text", "Caption", MB_OK | MB_HELP | (100u << 16),
                                    IDI_ASTERISK));
    EXPECT_EQ(2, testWindowHelp.count);
    EXPECT_EQ(100u, testWindowHelp.context);
    EXPECT_TRUE(stillOpen);

    // F1 without a Help button: no window and context 0.
    testWindowHelp.context = 55;
    ArmDialogDriver([&](HWND dialog) {
        SendMessageA(dialog, WM_HELP, 0, 0);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(IDOK, xUtilMessageBox(owner, "Text", "Caption", MB_OK, NULL));
    // The count was not reset, so this is the earlier 2 plus one more F1.
    EXPECT_EQ(3, testWindowHelp.count);
    EXPECT_EQ(0u, testWindowHelp.context);
    DisarmDialogDriver();
    DestroyWindow(owner);
}

TEST(MessageDialog, LongTextGrowsTheDialogByTheMissingHeight) {
    HWND owner = CreateOwner("Owner");
    struct Layout {
        int dialogHeight, textHeight, textBottom, buttonTop, helpTop;
    };
    // Shows one dialog with the given text and returns its measures. Everything but the text is
    // the same in each call, so differences between two results come from the text alone.
    auto measure = [&](const char* text) {
        Layout layout = {};
        ArmDialogDriver([&](HWND dialog) {
            RECT r;
            GetWindowRect(dialog, &r);
            layout.dialogHeight = r.bottom - r.top;
            RECT t = ClientRectOf(dialog, 10005);
            layout.textHeight = t.bottom - t.top;
            layout.textBottom = t.bottom;
            layout.buttonTop = ClientRectOf(dialog, IDOK).top;
            layout.helpTop = ClientRectOf(dialog, 9).top;
            Click(dialog, IDOK);
        });
        xUtilMessageBox(owner, text, "Caption", MB_OK | MB_HELP, IDI_HAND);
        return layout;
    };
    // The baseline: a text that needs no extra height.
    Layout small = measure("Short.");
    std::string longText;
    for (int i = 0; i < 12; i++)
        longText += "A line of text that wraps in the message box. ";
    longText += "\r\rA second paragraph.";
    Layout large = measure(longText.c_str());
    // The growth of the text control must reappear unchanged in the dialog height and in the
    // button position. If the text grows by 90 pixels, the dialog is 90 higher and OK sits 90
    // lower.
    int grown = large.textHeight - small.textHeight;
    // Without this lower bound the equalities below would also hold when nothing grew, as 0 == 0.
    EXPECT_GT(grown, 30);
    EXPECT_EQ(grown, large.dialogHeight - small.dialogHeight);
    EXPECT_EQ(grown, large.buttonTop - small.buttonTop);
    // Help has to move along with OK, so both stay in one row.
    EXPECT_EQ(large.buttonTop, large.helpTop);
    EXPECT_LE(large.textBottom, large.buttonTop);
    DisarmDialogDriver();
    DestroyWindow(owner);
}

TEST(MessageDialog, TextsFromStringIdsAndButtonsInTheThreadLanguage) {
    HWND owner = CreateOwner("Owner");
    // The locale belongs to the thread and would carry over into later tests, so it is restored at
    // the end.
    LCID saved = GetThreadLocale();
    // 0xC07 is Austrian German. It shares the primary language 7 with 0x407 and expects the same
    // German buttons. The byte \xEC is an accented i in code page 1252.
    struct Case {
        LANGID language;
        const char* yes;
        const char* no;
    } cases[] = {
        {0x409, "&Yes", "&No"},   {0x407, "&Ja", "&Nein"}, {0x40C, "&Oui", "&Non"},
        {0x410, "&S\xEC", "&No"}, {0xC07, "&Ja", "&Nein"},
    };
    for (const Case& c : cases) {
        // Picks the language by looking at dialog 10001 in this program, before the locale is set
        // from the result.
        LANGID chosen =
            xUtilChooseLanguage(GetModuleHandleA(NULL), MAKEINTRESOURCEA(10001), c.language);
        SetThreadLocale(MAKELCID(chosen, SORT_DEFAULT));
        std::string yes, no, text, caption;
        ArmDialogDriver([&](HWND dialog) {
            yes = WindowText(GetDlgItem(dialog, IDYES));
            no = WindowText(GetDlgItem(dialog, IDNO));
            text = WindowText(GetDlgItem(dialog, 10005));
            caption = WindowText(dialog);
            Click(dialog, IDYES);
        });
        // The ids are passed in place of the text pointers; they are small numbers, not addresses
        // to read.
        EXPECT_EQ(IDYES, xUtilMessageBox(owner, (const char*)UITEST_STRING_QUESTION,
                                         (const char*)UITEST_STRING_BRAND, MB_YESNO, NULL));
        EXPECT_EQ(c.yes, yes) << std::hex << c.language;
        EXPECT_EQ(c.no, no) << std::hex << c.language;
        // Text and caption are the same for each row, while the buttons follow the thread's
        // language.
        EXPECT_EQ("Question from the resources?", text);
        EXPECT_EQ("Olvarn", caption);
    }
    SetThreadLocale(saved);
    DisarmDialogDriver();
    DestroyWindow(owner);
}

// A stored number other than 0 answers without a dialog: IDYES for Yes/No, otherwise IDOK. No and
// Cancel are not stored even when the box is checked, because the saved value can only stand for
// the positive answer.
TEST(MessageDialogOnce, RemembersOnlyCheckedPositiveAnswers) {
    TempDir dir;
    std::string ini = dir / "answers.ini";
    HWND owner = CreateOwner("Owner");
    struct Case {
        const char* stored; // NULL: no key
        UINT type;
        int check;
        int press; // 0: no dialog expected
        int answer;
        const char* after;
    } cases[] = {
        {"1", MB_YESNO, 0, 0, IDYES, "1"},
        {"1", MB_OKCANCEL, 0, 0, IDOK, "1"},
        {"7", MB_OK, 0, 0, IDOK, "7"},
        {NULL, MB_YESNO, 1, IDNO, IDNO, "<none>"},
        {NULL, MB_OKCANCEL, 1, IDCANCEL, IDCANCEL, "<none>"},
        {NULL, MB_YESNO, 0, IDYES, IDYES, "<none>"},
        {"0", MB_OKCANCEL, 0, IDOK, IDOK, "0"}, // unchecked never clears
        {NULL, MB_YESNO, 1, IDYES, IDYES, "1"},
        {"0", MB_OK, 1, IDOK, IDOK, "1"},
    };
    for (const Case& c : cases) {
        // Each row starts without a file, so an answer saved by the row before cannot hide the
        // dialog.
        DeleteFileA(ini.c_str());
        if (c.stored)
            WritePrivateProfileStringA("Options", "DontAskForExit", c.stored, ini.c_str());
        // Both keep their start values if the callback does not run, which is how a row with press
        // 0 shows that no dialog came up.
        int shown = 0, initiallyChecked = -1;
        std::string checkText;
        ArmDialogDriver([&](HWND dialog) {
            shown = 1;
            initiallyChecked = IsDlgButtonChecked(dialog, 10006);
            checkText = WindowText(GetDlgItem(dialog, 10006));
            // The box starts unchecked, so one click checks it. It has to happen before the answer
            // closes the dialog.
            if (c.check) Click(dialog, 10006);
            Click(dialog, c.press);
        });
        int answer = xUtilMessageBoxOnce(owner, "Do you wish to end?", "Caption",
                                         (const char*)UITEST_STRING_CHECK, c.type, IDI_QUESTION,
                                         ini.c_str(), "Options", "DontAskForExit");
        DisarmDialogDriver();
        EXPECT_EQ(c.answer, answer) << c.type << " " << c.press;
        EXPECT_EQ(c.press != 0, shown) << c.type << " " << c.press;
        if (shown) {
            EXPECT_EQ(BST_UNCHECKED, initiallyChecked);
            EXPECT_EQ("&Don't ask again", checkText);
        }
        char value[32];
        GetPrivateProfileStringA("Options", "DontAskForExit", "<none>", value, sizeof value,
                                 ini.c_str());
        EXPECT_STREQ(c.after, value) << c.type << " " << c.press;
    }
    DestroyWindow(owner);
}

TEST(MessageDialogDetails, ShowsStreamLinesAndTogglesTheDetailsBox) {
    HWND owner = CreateOwner("Owner");
    // tmpfile opens in binary mode, so the mix of "\n" and "\r\n" written below reaches the dialog
    // unchanged.
    FILE* details = tmpfile();
    ASSERT_TRUE(details != NULL);
    fputs("first\nsecond\r\nthird\n", details); // read from the start, wherever it stands
    std::string text, label1, label2, label3;
    int collapsed = 0, expanded = 0, again = 0, editHeight = 0, margin = 0, lines = 0;
    int editVisible = -1;
    ArmDialogDriver([&](HWND dialog) {
        HWND edit = GetDlgItem(dialog, 10008);
        text = WindowText(edit);
        // Three lines of text, plus the empty one after the last line break.
        lines = (int)SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
        RECT r, client;
        GetWindowRect(dialog, &r);
        collapsed = r.bottom - r.top;
        GetClientRect(dialog, &client);
        // The gap between the toggle button and the bottom edge while the box is closed.
        margin = client.bottom - ClientRectOf(dialog, 10007).bottom;
        RECT e;
        GetWindowRect(edit, &e);
        editHeight = e.bottom - e.top;
        label1 = WindowText(GetDlgItem(dialog, 10007));
        Click(dialog, 10007);
        GetWindowRect(dialog, &r);
        expanded = r.bottom - r.top;
        label2 = WindowText(GetDlgItem(dialog, 10007));
        editVisible = IsWindowVisible(edit);
        Click(dialog, 10007);
        GetWindowRect(dialog, &r);
        again = r.bottom - r.top;
        label3 = WindowText(GetDlgItem(dialog, 10007));
        Click(dialog, IDOK);
    });
    EXPECT_EQ(IDOK, xUtilMessageBoxDetails(owner, "Something failed.", "Caption", MB_OK,
                                           IDI_EXCLAMATION, details));
    // The caller still owns the stream after the dialog has closed.
    fclose(details);
    // A lone "\n" becomes "\r\n", which a multiline edit control needs to break the line; an
    // existing "\r\n" is not doubled.
    EXPECT_EQ("first\r\nsecond\r\nthird\r\n", text);
    EXPECT_EQ(4, lines);
    EXPECT_EQ(">>", label1);
    EXPECT_EQ("<<", label2);
    EXPECT_EQ(">>", label3);
    // Opening adds the edit box and one more margin below it. With a height of 150, a box of 80
    // and a margin of 10, the dialog becomes 240 high.
    EXPECT_EQ(collapsed + editHeight + margin, expanded);
    EXPECT_EQ(1, editVisible);
    EXPECT_EQ(collapsed, again);

    // An unreadable stream gives an empty box.
    ArmDialogDriver([&](HWND dialog) {
        text = WindowText(GetDlgItem(dialog, 10008));
        Click(dialog, IDOK);
    });
    xUtilMessageBoxDetails(owner, "Text", "Caption", MB_OK, NULL, NULL);
    // text still held the lines of the first dialog, so an empty string shows that it was read
    // anew.
    EXPECT_EQ("", text);
    DisarmDialogDriver();
    DestroyWindow(owner);
}
