// The configuration sheet as a user meets it: a tree read from a description and a device's
// configuration text, shown in the modal sheet and driven through its controls by a script.
#include "sheettest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs the modal sheet under a script: a test first queues steps, each with a description and a
// lambda, then starts the sheet with Run, which comes back after the sheet has closed. A step
// returns false while the state it waits for has not come yet, and true once it has done its part.
// The steps write what they see into locals of the test, captured by reference, and the values are
// compared after Run. In these tests Run gives 1 where OK stored a change, and 0 after Cancel or
// an OK without changes.
TEST_F(SheetFixture, GroupComboShowsOneGroupOfTabsBesideTheUntitledOnes) {
    std::vector<std::string> groups;
    // One row for each group in combo order, one column for each page. The steps fill the rows
    // while the sheet is open, since no tab can be asked once it has closed.
    bool shown[3][PAGES] = {};
    RECT label, combo, tab, ok, cancel, picture, page, client;
    int pluginPage = -1;
    WaitForSheet();
    script.Then("the layout of the first group", [&] {
        HWND c = GetDlgItem(sheet, IDC_CFG_GROUP_COMBO);
        char text[64];
        for (int i = 0; i < (int)SendMessageA(c, CB_GETCOUNT, 0, 0); i++) {
            SendMessageA(c, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
            groups.push_back(text);
        }
        for (int p = 0; p < PAGES; p++)
            shown[0][p] = TabShown(sheet, p);
        label = ScreenRect(GetDlgItem(sheet, IDC_CFG_GROUP_LABEL));
        combo = ScreenRect(c);
        tab = ScreenRect((HWND)SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
        ok = ScreenRect(GetDlgItem(sheet, IDOK));
        cancel = ScreenRect(GetDlgItem(sheet, IDCANCEL));
        picture = ScreenRect(GetDlgItem(sheet, IDC_CFG_SHEET_BITMAP));
        page = ScreenRect(Page());
        GetClientRect(sheet, &client);
        // A client rectangle starts at 0,0 of its own window; mapped as two points to the screen,
        // it can be compared with the other rectangles.
        MapWindowPoints(sheet, NULL, (POINT*)&client, 2);
        // Comes last in the step: the choice changes the tabs and the page, so everything about
        // the first group has to be measured before it.
        ChooseGroup(sheet, 1);
        return true;
    });
    script.Then("the Routes page after choosing Routing", [&] {
        // The new page may not be up yet when the step first runs. Reading the tabs before it is
        // would record the old group's row.
        if (PageIndex() != PAGE_ROUTES) return false;
        for (int p = 0; p < PAGES; p++)
            shown[1][p] = TabShown(sheet, p);
        ChooseGroup(sheet, 2);
        return true;
    });
    script.Then("the plug-in page after choosing its group", [&] {
        if (PageIndex() != PAGE_PLUGIN) return false;
        pluginPage = PageIndex();
        for (int p = 0; p < PAGES; p++)
            shown[2][p] = TabShown(sheet, p);
        // Posted, not sent: the step returns first and the sheet handles the button afterwards,
        // from its own message loop.
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        return true;
    });
    WaitClosed();
    EXPECT_EQ(0, Run());
    // Stops the test here if a step did not finish, because the rectangles and rows below would
    // then hold nothing measured.
    ASSERT_TRUE(script.Done()) << script.Failures();

    EXPECT_EQ((std::vector<std::string>{"Basics", "Routing", "Plug-in"}), groups);
    // Page 4 is in no group and so is true in each row. Pages 0, 1 and 6 belong to Basics, 2 and 3
    // to Routing, and 5 to Plug-in.
    const bool expected[3][PAGES] = {{true, true, false, false, true, false, true},
                                     {false, false, true, true, true, false, false},
                                     {false, false, false, false, true, true, false}};
    for (int g = 0; g < 3; g++)
        for (int p = 0; p < PAGES; p++)
            EXPECT_EQ(expected[g][p], shown[g][p]) << "group " << g << " page " << p;
    EXPECT_EQ(PAGE_PLUGIN, pluginPage);

    // The combo and its label sit above the tabs, the bitmap beside the buttons below them, and
    // the page inside the tab control.
    EXPECT_LE(label.right, combo.left);
    EXPECT_LT(combo.bottom, tab.top);
    EXPECT_GE(combo.top, client.top);
    EXPECT_LT(tab.bottom, ok.top);
    EXPECT_LE(ok.bottom, client.bottom);
    EXPECT_LE(cancel.bottom, client.bottom);
    EXPECT_GT(picture.right - picture.left, 0);
    EXPECT_LT(picture.right, ok.left);
    EXPECT_GT(picture.top, tab.bottom);
    EXPECT_LE(picture.bottom, client.bottom);
    EXPECT_GE(page.top, tab.top);
    EXPECT_LE(page.bottom, tab.bottom);
    EXPECT_GE(page.left, tab.left);
    EXPECT_LE(page.right, tab.right);
}

TEST_F(SheetFixture, OkStoresTheChangedControlsAndKeepsWhatTheUserLeftAlone) {
    WaitForSheet();
    script.Then("the Device page's entry and selection changed", [&] {
        PasteText(Control(Item("Name")), "core-router");
        HWND mode = Control(Item("Mode"));
        SendMessageA(mode, CB_SETCURSEL, 2, 0);
        // CB_SETCURSEL does not notify the parent, unlike a choice made by the user, so the page
        // is sent the CBN_SELCHANGE by hand. Index 2 is the entry whose stored value is "ap".
        SendMessageA(Page(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(mode), CBN_SELCHANGE),
                     (LPARAM)mode);
        return true;
    });
    Press(PSBTN_OK);
    ConfirmAndClose();
    EXPECT_EQ(1, Run());
    ASSERT_TRUE(script.Done()) << script.Failures();
    EXPECT_STREQ("core-router", Value("Name"));
    EXPECT_STREQ("ap", Value("Mode"));
    EXPECT_NE(0u, Item("Name")->changed);
    EXPECT_NE(0u, Item("Mode")->changed);
    // "maybe" is no state of the switch, and the other fields were not touched.
    EXPECT_STREQ("maybe", Value("Dhcp"));
    EXPECT_STREQ("00AB", Value("Key"));
    EXPECT_STREQ("192.168.7.1", Value("Address"));
    EXPECT_STREQ("secret1", Value("Pass"));
    EXPECT_EQ(0u, Item("Dhcp")->changed);
}

TEST_F(SheetFixture, OkWithoutChangesAndCancelWriteNothing) {
    // The two ways to close with nothing to store: OK on an untouched sheet, and Cancel after the
    // name was changed.
    struct {
        int button;
        bool change;
    } cases[] = {{PSBTN_OK, false}, {PSBTN_CANCEL, true}};
    for (auto& c : cases) {
        // The script belongs to the fixture and outlives a pass of the loop, so the second case
        // needs one without the finished steps of the first.
        script = Script();
        WaitForSheet();
        if (c.change)
            script.Then("a changed name", [&] {
                PasteText(Control(Item("Name")), "other");
                return true;
            });
        Press(c.button);
        // No question comes before the sheet closes.
        script.Then("the sheet to close without a question", [&] {
            // A dialog other than the sheet that carries a message is a question. It is noted as a
            // failure and cancelled, because an open modal box would keep the sheet from closing.
            if (HWND box = TopDialog(); box && box != sheet && !MessageText(box).empty()) {
                script.failures.push_back("asked: " + MessageText(box));
                PostClick(box, IDCANCEL);
            }
            return !IsWindow(sheet);
        });
        EXPECT_EQ(0, Run()) << c.button;
        EXPECT_TRUE(script.Done()) << script.Failures();
    }
}

TEST_F(SheetFixture, AnInvalidAddressKeepsThePageAndTheGroup) {
    std::string message;
    int groupAfter = -1, pageAfter = -1;
    WaitForSheet();
    script.Then("an address that is no strict dotted address", [&] {
        PasteText(Control(Item("Address")), "10.1");
        ChooseGroup(sheet, 1);
        return true;
    });
    Answer("valid ip address", IDOK, &message);
    script.Then("the combo back on the first group", [&] {
        // Both values are read before the address is mended, since the second ChooseGroup below
        // succeeds and moves the sheet on.
        groupAfter = (int)SendDlgItemMessageA(sheet, IDC_CFG_GROUP_COMBO, CB_GETCURSEL, 0, 0);
        pageAfter = PageIndex();
        PasteText(Control(Item("Address")), "10.1.0.1");
        ChooseGroup(sheet, 1);
        return groupAfter == 0;
    });
    script.Then("the Routes page once the address is valid", [&] {
        if (PageIndex() != PAGE_ROUTES) return false;
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        return true;
    });
    WaitClosed();
    Run();
    ASSERT_TRUE(script.Done()) << script.Failures();
    EXPECT_EQ("Please enter a valid ip address for 'IP address'!", message);
    EXPECT_EQ(0, groupAfter);
    EXPECT_EQ(PAGE_DEVICE, pageAfter);
    // Cancel closed the sheet, yet the address is in the tree: a page hands its values over when
    // it is left, not when OK is pressed.
    EXPECT_STREQ("10.1.0.1", Value("Address")) << "stored when the page was left";
}

TEST_F(SheetFixture, PastedTextPassesTheRulesOfTypedText) {
    std::string message;
    WaitForSheet();
    script.Then("characters that the field refuses, pasted", [&] {
        PasteText(Control(Item("Key")), "zz!!");
        // The refusal is a modal box. A sent message would not return until that box was closed,
        // and the next step, which closes it, could not run.
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        return true;
    });
    Answer("invalid characters", IDOK, &message);
    script.Then("lower-case hex digits, pasted", [&] {
        PasteText(Control(Item("Key")), "ab12");
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        return true;
    });
    ConfirmAndClose();
    EXPECT_EQ(1, Run());
    ASSERT_TRUE(script.Done()) << script.Failures();
    EXPECT_EQ("You have entered invalid characters for 'Radio key'. Please retype your entry.",
              message);
    EXPECT_STREQ("AB12", Value("Key")) << "upper case as the keystroke filter makes it";
}

TEST(CheckBeforeUpload, WarnsAboutOtherTypesAndListsWhatAnotherVersionLoses) {
    CfgDescription* tree = ReadSheetFixture(); // the fixture folder's index
    CfgFreeDescription(tree);
    // The device is a T-100 in each case. A file for another type is refused with a message;
    // 1.00.0012 against 1.00.0034 passes silently; against 1.10.0001 the user decides; and against
    // 2.00.0001 there is no description to convert with. A result of 1 means go on.
    struct {
        const char* fileType;
        const char* fileVersion;
        const char* deviceVersion;
        const char* expect; // part of the message, or NULL for none
        int button;
        int result;
    } cases[] = {
        {"R-200", "1.00.0012", "1.00.0012", "is a T-100", IDOK, 0},
        {"T-100", "1.00.0012", "1.00.0034", NULL, 0, 1},
        {"T-100", "1.00.0012", "1.10.0001", "does not correspond", IDYES, 1},
        {"T-100", "1.00.0012", "1.10.0001", "does not correspond", IDNO, 0},
        {"T-100", "1.00.0012", "2.00.0001", "no description", IDNO, 0},
    };
    for (auto& c : cases) {
        Script script;
        std::string details, seen;
        if (c.expect)
            script.Then(std::string("a message saying \"") + c.expect + "\"", [&] {
                HWND box = TopDialog();
                seen = MessageText(box);
                if (seen.find(c.expect) == std::string::npos) return false;
                // Read before the click, as the box and its texts are gone once it closes.
                details = DlgText(box, 10008);
                PostClick(box, c.button);
                return true;
            });
        int result = RunScripted(script, [&] {
            return CheckCfgForDevice(NULL, c.fileType, "T-100", c.fileVersion, c.deviceVersion, 0,
                                     0xFFFFFFFFu, 0, 0);
        });
        EXPECT_TRUE(script.Done()) << c.deviceVersion << ": " << script.Failures();
        EXPECT_EQ(c.result, result) << c.fileType << " " << c.deviceVersion;
        // This picks the one case where the user accepts the conversion; its details must name the
        // fields that 1.10.0001 does not take over.
        if (c.button == IDYES) {
            EXPECT_NE(std::string::npos, details.find("lost during conversion")) << details;
            EXPECT_NE(std::string::npos, details.find("IP address")) << details;
            EXPECT_NE(std::string::npos, details.find("Location")) << details;
        }
    }
}

TEST_F(SheetFixture, OkOnAPluginPageStillAsksBeforeWriting) {
    WaitForSheet();
    script.Then("a changed name, then the plug-in's group", [&] {
        PasteText(Control(Item("Name")), "edge-router");
        // Leaves the changed page before OK is pressed, so the change has to be noticed although
        // the page in front is the plug-in's.
        ChooseGroup(sheet, 2);
        return true;
    });
    script.Then("the plug-in page, and OK", [&] {
        if (PageIndex() != PAGE_PLUGIN) return false;
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        return true;
    });
    // Cancel to the question keeps the sheet open; OK the second time writes.
    Answer("force it to reboot", IDCANCEL);
    script.Then("the sheet still open, and OK again", [&] {
        // The sheet must be the top dialog again; while the question is still open, a second OK
        // would come too early.
        if (!IsWindow(sheet) || TopDialog() != sheet) return false;
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        return true;
    });
    ConfirmAndClose();
    EXPECT_EQ(1, Run());
    ASSERT_TRUE(script.Done()) << script.Failures();
    EXPECT_STREQ("edge-router", Value("Name"));
}
