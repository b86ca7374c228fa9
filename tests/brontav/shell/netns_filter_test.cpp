// The IP filter plug-in (brontav.dll) inside brontav.exe, as a user works with it: rules made on
// the filter page of the configuration sheet through the rule sheet and its station dialog, and
// through the filter wizard inside the setup wizard, reach the simulated router's configuration
// text. Runs inside the test's network namespace (run_in_netns.sh) like netns_test.cpp.
#include "netnsprogram.h"

#include <commctrl.h>

enum {
    kRuleList = 10300,
    kAdd = 10301,
    kEdit = 10302,
    kDelete = 10303,
    kName = 10400,
    kDrop = 10410,
    kTransfer = 10411,
    kDestListed = 10431,
    kStationAdd = 10433,
    kStationByRange = 10453,
    kFrom = 10460,
    kProtocolsListed = 10471,
    kTcp = 10472,
    kDestPorts = 10479,
    kFinishText = 10491,
    // Not clicked by the tests: its presence on the current page tells that the filter wizard's
    // first page is showing.
    kIntroDelete = 10501,
    kSummary = 10521,
    kDefineAnother = 10522,
};

// The lines of a table's rows in the configuration text a simulated router holds, in order.
static std::string RowLines(const char* address, const std::string& table) {
    // The field still holds its JSON escapes, so a line break is the four characters backslash, r,
    // backslash, n. They become one real newline here, which the second loop needs to find where a
    // row line ends.
    std::string config = JsonField(DeviceConfig(address), "config"), text;
    for (size_t at = 0; (at = config.find("\\r\\n", at)) != std::string::npos;)
        config.replace(at, 4, "\n");
    // The "-0" limits the match to columns 01 to 09. Copying starts at the table's name, so
    // indentation is dropped: "    RuleTable-01 = Mail" gives "RuleTable-01 = Mail" and a newline.
    // On a last line without a newline, end is npos; substr then takes the rest and the next find
    // ends the loop. A table without rows gives an empty string.
    for (size_t at = 0; (at = config.find(table + "-0", at)) != std::string::npos;) {
        size_t end = config.find('\n', at);
        text += config.substr(at, end - at) + "\n";
        at = end;
    }
    return text;
}

// Gives -1, not 0, for a page without the rule list, so a wait can poll it while another page is
// still showing and not mistake that page for an empty list.
static int RuleCount(HWND page) {
    HWND list = GetDlgItem(page, kRuleList);
    return list ? (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) : -1;
}

// Selects the last rule of the page's list with the keyboard (the list's items live in the
// other process's memory, out of reach of item messages).
static void SelectLastRule(HWND page) {
    // The End key goes straight to the list window, so the list needs no keyboard focus. Callers
    // rely on the rule they want being last: first "DenyAll", later the newly added "Mail".
    SendMessageA(GetDlgItem(page, kRuleList), WM_KEYDOWN, VK_END, 0);
    SendMessageA(GetDlgItem(page, kRuleList), WM_KEYUP, VK_END, 0);
}

// Sent, so the dialog has handled the click when this returns and the caller can read the new
// state at once. Use PostClick where a modal window may open.
static void Click(HWND dialog, int id) {
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}
// Clicks that open a modal window are posted, so that this process does not wait for it.
static void PostClick(HWND dialog, int id) {
    PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}
// The index counts from 0. The message is sent, so the change of page is done before the current
// page's handle is asked for.
static HWND ShowPage(HWND sheet, int index) {
    SendMessageA(sheet, PSM_SETCURSEL, index, 0);
    return CurrentPage(sheet);
}
// The string is the caller's local variable; that works because EnumChildWindows makes its
// callbacks before it returns. TRUE keeps the enumeration going. A name field holding "Mail" adds
// "[10400 Mail]".
static BOOL CALLBACK AddChildText(HWND child, LPARAM param) {
    *(std::string*)param +=
        "[" + std::to_string(GetDlgCtrlID(child)) + " " + WindowText(child) + "]";
    return TRUE;
}
// The ids and texts of a window's children, for failure messages.
static std::string ChildTexts(HWND window) {
    std::string texts;
    EnumChildWindows(window, AddChildText, (LPARAM)&texts);
    return texts;
}
// A hidden window counts as closed too, since a dialog can disappear from the screen before its
// window is destroyed.
static bool Closed(HWND window, const char* what) {
    return WaitUntilQuiet([&] { return !IsWindow(window) || !IsWindowVisible(window); }, kWaitMs,
                          what);
}

TEST(NetnsFilter, RulesAddedEditedAndDeletedOnTheFilterPageReachTheDevice) {
    REQUIRE_NETNS();
    NetnsProgram program({kOffice}, "DontAskForUploadConfig=1\r\n");
    ASSERT_TRUE(program.Run());
    program.Command(CMD_CONFIGURE);
    HWND sheet = program.Dialog("Office Configuration", kWaitMs);
    ASSERT_TRUE(sheet != NULL) << "no configuration sheet";
    Choose(GetDlgItem(sheet, 3174), "IP filter");
    HWND page = NULL;
    // The lambda stores the page it has just examined, so after the wait the variable holds the
    // very page that showed two rules. The count comes first in the condition because it makes
    // that assignment.
    ASSERT_TRUE(WaitUntilQuiet(
        [&] { return RuleCount(page = CurrentPage(sheet)) == 2 && IsWindowVisible(page); }, kWaitMs,
        "the filter page with the device's two rules"));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kEdit))) << "Edit without a chosen rule";

    // "DenyAll" goes, without a question.
    SelectLastRule(page);
    ASSERT_TRUE(WaitUntilQuiet([&] { return IsWindowEnabled(GetDlgItem(page, kDelete)) != 0; },
                               kWaitMs, "Delete enabled for the chosen rule"));
    // No dialog is answered between this click and the wait for one rule, so a confirmation
    // question would hold the count at 2 and fail the test.
    PostClick(page, kDelete);
    ASSERT_TRUE(WaitUntilQuiet([&] { return RuleCount(page) == 1; }, kWaitMs, "the deleted rule"));

    // A new rule "Mail": transfer, to two stations, TCP to port 25.
    PostClick(page, kAdd);
    HWND rule = program.Dialog("New filter rule", kWaitMs);
    ASSERT_TRUE(rule != NULL) << "no rule sheet for a new rule";
    HWND general = CurrentPage(rule);
    SetDlgItemTextA(general, kName, "Mail");
    Click(general, kTransfer);
    HWND stations = ShowPage(rule, 1);
    Click(stations, kDestListed);
    for (const char* address : {"10.0.0.25", "10.0.0.26"}) {
        PostClick(stations, kStationAdd);
        HWND station = program.Dialog("Stations", kWaitMs);
        ASSERT_TRUE(station != NULL) << "no station dialog for " << address;
        Click(station, kStationByRange);
        SetDlgItemTextA(station, kFrom, address);
        PostMessageA(station, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(Closed(station, "the station dialog to close"));
    }
    HWND service = ShowPage(rule, 2);
    Click(service, kProtocolsListed);
    Click(service, kTcp);
    // The same id as on the stations page, 10431; the page handle decides which of the two buttons
    // is clicked.
    Click(service, kDestListed);
    SetDlgItemTextA(service, kDestPorts, "25");
    PostMessageA(rule, PSM_PRESSBUTTON, PSBTN_OK, 0);
    ASSERT_TRUE(Closed(rule, "the new rule's sheet to close"));
    ASSERT_TRUE(
        WaitUntilQuiet([&] { return RuleCount(page) == 2; }, kWaitMs, "the new rule listed"));

    // Edited: "Mail" drops now.
    SelectLastRule(page);
    ASSERT_TRUE(WaitUntilQuiet([&] { return IsWindowEnabled(GetDlgItem(page, kEdit)) != 0; },
                               kWaitMs, "Edit enabled for the chosen rule"));
    PostClick(page, kEdit);
    // The caption carries the rule's name, so finding this sheet also shows that the right rule
    // was selected.
    rule = program.Dialog("Filter rule Mail", kWaitMs);
    ASSERT_TRUE(rule != NULL) << "no rule sheet for Mail";
    general = CurrentPage(rule);
    // The transfer choice made in the first sheet must have been stored with the rule and shown
    // again in this new one.
    EXPECT_EQ(IsDlgButtonChecked(general, kTransfer), BST_CHECKED);
    Click(general, kDrop);
    PostMessageA(rule, PSM_PRESSBUTTON, PSBTN_OK, 0);
    ASSERT_TRUE(Closed(rule, "the edited rule's sheet to close"));

    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    ASSERT_TRUE(WaitUntilQuiet(
        [&] { return RowLines("10.77.0.2", "RuleTable").find("Mail") != std::string::npos; }, 60000,
        "the written rules in the device"))
        << DeviceConfig("10.77.0.2");
    // Six lines make one rule. "Mail" was left with its sources unset, hence ANYHOST in column 03,
    // while column 04 joins port 25 and both stations. Its column 05 is 256 because the edit
    // changed it to drop; the transferring AllowWeb has 1. AllowWeb's column 04 gains ANYHOST
    // here, whereas the wizard test expects it unchanged.
    EXPECT_EQ(RowLines("10.77.0.2", "RuleTable"), "RuleTable-01 = AllowWeb\n"
                                                  "RuleTable-02 = TCP\n"
                                                  "RuleTable-03 = %L\n"
                                                  "RuleTable-04 = ANYHOST %S80,443\n"
                                                  "RuleTable-05 = 1\n"
                                                  "RuleTable-06 = 0\n"
                                                  "RuleTable-01 = Mail\n"
                                                  "RuleTable-02 = TCP\n"
                                                  "RuleTable-03 = ANYHOST\n"
                                                  "RuleTable-04 = %S25 %A10.0.0.25 %A10.0.0.26\n"
                                                  "RuleTable-05 = 256\n"
                                                  "RuleTable-06 = 0\n");
    // The whole table is compared, so an object left over or entered twice would fail too. TCP and
    // ANYHOST are the names that the rules above refer to.
    EXPECT_EQ(RowLines("10.77.0.2", "ObjectTable"), "ObjectTable-01 = TCP\n"
                                                    "ObjectTable-02 = %P6\n"
                                                    "ObjectTable-01 = ANYHOST\n"
                                                    "ObjectTable-02 = %A0.0.0.0 %M0.0.0.0\n");
    // The device can show the new text before the program has finished its write, so closing waits
    // for idle.
    ASSERT_TRUE(WaitUntilQuiet([&] { return program.Idle(); }, 60000, "the end of the write"));
    program.Close();
}

TEST(NetnsFilter, TheFilterWizardInsideTheSetupWizardAddsTwoRules) {
    REQUIRE_NETNS();
    NetnsProgram program({kOffice}, "DontAskForUploadConfig=1\r\n");
    // Has to come before the wizard is started: without these files the program shows an error box
    // in place of the wizard.
    CopyWizardSet(program);
    ASSERT_TRUE(program.Run());
    HWND sheet = StartSetupWizard(program, "Setup Wizard for Office", 1); // Security and contact
    ASSERT_TRUE(sheet != NULL);
    // Recognises a page by a control it contains, asking for the current page anew at each poll.
    // On failure it adds the ids and texts of the page actually showing, which tells where the
    // wizard got stuck.
    auto at = [&](int id, const char* what) {
        auto shown = WaitUntilQuiet([&] { return GetDlgItem(CurrentPage(sheet), id) != NULL; },
                                    kWaitMs, what);
        if (!shown) shown << "; the page shows: " << ChildTexts(CurrentPage(sheet));
        return shown;
    };
    ASSERT_TRUE(at(kIntroDelete, "the filter wizard's first page"));
    // The plug-in adds its further pages once its first page shows.
    ASSERT_TRUE(WaitUntilQuiet(
        [&] {
            int intro = (int)SendMessageA(sheet, PSM_HWNDTOINDEX, (WPARAM)CurrentPage(sheet), 0);
            // Six pages follow the first: name, sources, destinations, services, summary and last
            // page. If the first has index 3, the wait is for a page at index 9. A Next pressed
            // earlier could miss pages not yet added.
            return SendMessageA(sheet, PSM_INDEXTOPAGE, intro + 6, 0) != 0;
        },
        kWaitMs, "the filter wizard's pages"));
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0); // add rules
    const char* names[] = {"Web2", "Shell"};
    for (int r = 0; r < 2; r++) {
        SCOPED_TRACE(names[r]);
        ASSERT_TRUE(at(kName, "the rule name page"));
        HWND page = CurrentPage(sheet);
        // Matters most in the second round, where "Web2" must not be carried over from the first
        // rule.
        EXPECT_EQ(WindowText(GetDlgItem(page, kName)), "") << "a new rule";
        SetDlgItemTextA(page, kName, names[r]);
        Click(page, r == 0 ? kTransfer : kDrop);
        // The posted presses queue up and are handled in order, so four of them lead from the name
        // page to the summary. The pages between keep their defaults, which become ANY and ANYHOST
        // in the device.
        for (int i = 0; i < 4; i++) // sources, destinations, services: all; then the summary
            PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        ASSERT_TRUE(at(kSummary, "the summary page"));
        // Only the first round ticks the box, so its Next returns to the name page; in the second
        // round Next leads to the last page.
        if (r == 0) {
            Click(CurrentPage(sheet), kDefineAnother);
            EXPECT_EQ(IsDlgButtonChecked(CurrentPage(sheet), kDefineAnother), BST_CHECKED);
        }
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    }
    ASSERT_TRUE(at(kFinishText, "the filter wizard's last page"));
    // The number counts the rules defined in this run of the wizard, not the four that the device
    // holds afterwards.
    EXPECT_EQ(WindowText(GetDlgItem(CurrentPage(sheet), kFinishText)),
              "You have defined 2 new filter rules.\r\rTo save the modified TCP/IP filters in "
              "your device, click Finish.");
    // The filter wizard's last page offers Finish, which writes the pending rule too.
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    // "Shell" is the last rule defined, so waiting for it keeps the comparison below from running
    // on the old text.
    ASSERT_TRUE(WaitUntilQuiet(
        [&] { return RowLines("10.77.0.2", "RuleTable").find("Shell") != std::string::npos; },
        60000, "the wizard's rules in the device"))
        << DeviceConfig("10.77.0.2");
    // The device's two rules stay; the wizard's follow in the order they were defined.
    EXPECT_EQ(RowLines("10.77.0.2", "RuleTable"), "RuleTable-01 = AllowWeb\n"
                                                  "RuleTable-02 = TCP\n"
                                                  "RuleTable-03 = %L\n"
                                                  "RuleTable-04 = %S80,443\n"
                                                  "RuleTable-05 = 1\n"
                                                  "RuleTable-06 = 0\n"
                                                  "RuleTable-01 = DenyAll\n"
                                                  "RuleTable-02 = \n"
                                                  "RuleTable-03 = \n"
                                                  "RuleTable-04 = \n"
                                                  "RuleTable-05 = 256\n"
                                                  "RuleTable-06 = 0\n"
                                                  "RuleTable-01 = Web2\n"
                                                  "RuleTable-02 = ANY\n"
                                                  "RuleTable-03 = ANYHOST\n"
                                                  "RuleTable-04 = ANYHOST\n"
                                                  "RuleTable-05 = 1\n"
                                                  "RuleTable-06 = 0\n"
                                                  "RuleTable-01 = Shell\n"
                                                  "RuleTable-02 = ANY\n"
                                                  "RuleTable-03 = ANYHOST\n"
                                                  "RuleTable-04 = ANYHOST\n"
                                                  "RuleTable-05 = 256\n"
                                                  "RuleTable-06 = 0\n");
    const std::string objects = RowLines("10.77.0.2", "ObjectTable");
    // Unlike the first test, this one looks for single objects and leaves the rest of the table
    // open. Both lines are searched as one string, so the address must directly follow its name.
    EXPECT_NE(objects.find("ObjectTable-01 = ANYHOST\nObjectTable-02 = %A0.0.0.0 %M0.0.0.0\n"),
              std::string::npos)
        << objects;
    EXPECT_NE(objects.find("ObjectTable-01 = ANY\n"), std::string::npos) << objects;
    ASSERT_TRUE(WaitUntilQuiet([&] { return program.Idle(); }, 60000, "the end of the write"));
    program.Close();
}
