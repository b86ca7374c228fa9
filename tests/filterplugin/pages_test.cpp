// The filter page, the rule sheet and the station and service dialogs as a user works them:
// real windows driven through their controls, the modal sheet and dialogs by scripts that act
// inside their loops, and the tables checked after the configuration sheet is applied.
#include "hosttest.h"
#include "uidrive.h"

#include <string>
#include <vector>

namespace {

// Control ids of the plug-in's dialogs.
enum {
    // Some ids serve on more than one page. kSourceListed, for one, chooses listed stations on the
    // stations page and listed ports on the service page, so an id means something only together
    // with its page.
    kAdd = 10301,
    kEdit = 10302,
    kDelete = 10303,
    kName = 10400,
    kDrop = 10410,
    kTransfer = 10411,
    kDefaultRoute = 10412,
    kNotConnected = 10413,
    kSourceAll = 10420,
    kSourceListed = 10421,
    kSourceList = 10422,
    kSourceAdd = 10423,
    kSourceDelete = 10425,
    kDestAll = 10430,
    kDestListed = 10431,
    kStationByName = 10451,
    kStationByMac = 10452,
    kStationByRange = 10453,
    kStationByNetwork = 10454,
    kStationName = 10456,
    kFrom = 10460,
    kTo = 10462,
    kNetwork = 10464,
    kMask = 10466,
    kProtocolsListed = 10471,
    kTcp = 10472,
    kUdp = 10473,
    kMoreProtocols = 10476,
    kSourcePorts = 10478,
    kDestPorts = 10479,
    kVpnEncrypted = 10602,
};

// Scripts find the message box by its full text, so the wording and the two carriage returns must
// match exactly.
const char kTaken[] =
    "A rule with this name already exists.\r\rPlease enter another name for this rule.";
const char kBadAddress[] =
    "Please enter an IP address as four numbers from 0 to 255 separated by dots, such as "
    "192.168.0.1.";

class FilterPages : public FilterHostTest {
  protected:
    HWND sheet = NULL;
    HWND page = NULL;
    HWND list = NULL;
    // Raw bytes used as a page record: the alignment suits the pointers in it, and the V2 size
    // leaves room to spare for the V1 record that OpenSheet sets up.
    alignas(8) BYTE record[PROPSHEETPAGEA_V2_SIZE] = {};

    // A failed ASSERT here returns from this helper only, and the calling test goes on.
    void Open() {
        sheet = OpenSheet(record);
        ASSERT_NE(sheet, nullptr);
        page = CurrentPage(sheet);
        list = GetDlgItem(page, 10300);
    }
    // The window goes first. The page works on the section that the base class frees, and the base
    // class then checks that the library has been released.
    void TearDown() override {
        if (sheet) DestroyWindow(sheet);
        FilterHostTest::TearDown();
    }
    void Select(int index) {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)index, (LPARAM)&item);
    }
    // Runs the script while a click on one of the page's buttons runs the rule sheet.
    bool RunOnPage(UiScript& script, int button) {
        // The click does not return until the modal rule sheet has closed, so the script has to
        // act from inside that sheet's message loop.
        return RunScript(script, [&] { Click(page, button); });
    }
};

// The rule sheet's page at index, shown.
HWND ShowSheetPage(HWND ruleSheet, int index) {
    SendMessageA(ruleSheet, PSM_SETCURSEL, (WPARAM)index, 0);
    return CurrentPage(ruleSheet);
}

// Steps that add a station through the station dialog of a page's side.
void AddStation(UiScript& script, HWND* stationsPage, int addButton,
                std::function<void(HWND)> fill) {
    script.Add("the station dialog to open", [=] {
        PostClick(*stationsPage, addButton);
        return true;
    });
    script.OnWindow("Stations", [fill](HWND dialog) {
        fill(dialog);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    // Without this wait a following step could take the closing dialog for a new one.
    script.Add("the station dialog to close", [] { return !FindShownWindow("Stations"); });
}

// Edits gather in the page's list first: the tables are compared only after PSM_APPLY. The
// expected rows therefore show the result of adding, editing and deleting together.
TEST_F(FilterPages, AddEditAndDeleteThroughTheDialogsWriteTheTables) {
    SetRows(objects, {{"TCP", "%P6"}, {"UDP", "%P17"}, {"ANYHOST", "%A0.0.0.0 %M0.0.0.0"}});
    SetRows(rules, {{"Web", "TCP", "ANYHOST", "ANYHOST", "1", "0"},
                    {"Old", "UDP", "ANYHOST", "ANYHOST", "256", "0"}});
    Open();
    ASSERT_EQ(ListNames(list), (std::vector<std::string>{"Web", "Old"}));
    // Nothing is selected yet, so there is no rule to edit or delete.
    EXPECT_FALSE(Enabled(page, kEdit));
    EXPECT_FALSE(Enabled(page, kDelete));

    // Add: "Web" is taken, "web" is not (the sheet compares exactly); two source stations, the
    // first after a refused address; TCP to ports 80 and 443.
    UiScript add;
    HWND ruleSheet = NULL, general = NULL, stations = NULL;
    add.OnWindow("New filter rule", [&](HWND window) {
        ruleSheet = window;
        general = CurrentPage(window);
    });
    add.Add("three pages without the VPN option", [&] {
        EXPECT_EQ(SendMessageA(PropSheet_GetTabControl(ruleSheet), TCM_GETITEMCOUNT, 0, 0), 3);
        SetText(general, kName, "Web");
        // The caption follows the name as it is entered, before OK.
        EXPECT_EQ(WindowText(ruleSheet), "Filter rule Web");
        Click(general, kTransfer);
        // The press is posted so that this step can end. A sent one would stay inside the message
        // box that refuses the name, and the next step could not answer it.
        PostMessageA(ruleSheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        return true;
    });
    add.AnswerBox(kTaken);
    add.Add("the General page again", [&] {
        // Acting while the box is still up would reach a disabled sheet, so the step waits until
        // it has gone.
        if (FindMessageBox(kTaken)) return false;
        EXPECT_EQ(CurrentPage(ruleSheet), general);
        SetText(general, kName, "web");
        stations = ShowSheetPage(ruleSheet, 1);
        Click(stations, kSourceListed);
        EXPECT_TRUE(Checked(stations, kSourceListed)) << (void*)stations << " " << (void*)general;
        EXPECT_TRUE(Enabled(stations, kSourceAdd));
        return true;
    });
    add.Add("the station dialog to open", [&] {
        PostClick(stations, kSourceAdd);
        return true;
    });
    add.OnWindow("Stations", [](HWND dialog) {
        Click(dialog, kStationByRange);
        // 300 is above 255, so the address is refused and the dialog stays open for another try.
        SetText(dialog, kFrom, "10.0.0.300");
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    add.AnswerBox(kBadAddress);
    add.Add("the station dialog after the refusal", [] {
        HWND dialog = FindShownWindow("Stations");
        if (!dialog || FindMessageBox(kBadAddress)) return false;
        SetText(dialog, kFrom, "10.0.0.9");
        SetText(dialog, kTo, "10.0.0.1");
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        return true;
    });
    add.Add("the station dialog to close", [] { return !FindShownWindow("Stations"); });
    AddStation(add, &stations, kSourceAdd, [](HWND dialog) {
        Click(dialog, kStationByNetwork);
        SetText(dialog, kNetwork, "172.16.5.0");
    });
    add.Add("the service page", [&] {
        EXPECT_EQ(ListBoxTexts(GetDlgItem(stations, kSourceList)),
                  (std::vector<std::string>{"IP address 10.0.0.9",
                                            "IP network 172.16.0.0 / 255.255.0.0"}));
        HWND service = ShowSheetPage(ruleSheet, 2);
        Click(service, kProtocolsListed);
        Click(service, kTcp);
        // The port choice becomes available once TCP is ticked.
        EXPECT_TRUE(Enabled(service, kDestListed));
        Click(service, kDestListed);
        // Entered out of order on purpose: the stored cell holds the ports sorted, as %S80,443.
        SetText(service, kDestPorts, "443,80");
        PostMessageA(ruleSheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        return true;
    });
    ASSERT_TRUE(RunOnPage(add, kAdd));
    // The new rule is appended after the existing ones, which gives it index 2 for the edit below.
    ASSERT_EQ(ListNames(list), (std::vector<std::string>{"Web", "Old", "web"}));
    EXPECT_EQ(ListItemText(list, 2, 1), "Transfer");

    // Edit: drop while not connected, and the first source station goes.
    Select(2);
    EXPECT_TRUE(Enabled(page, kEdit));
    UiScript edit;
    edit.OnWindow("Filter rule web", [&](HWND window) {
        ruleSheet = window;
        general = CurrentPage(window);
        Click(general, kDrop);
        Click(general, kNotConnected);
        EXPECT_TRUE(Checked(general, kNotConnected));
        Click(general, kDefaultRoute); // the two ways of dropping exclude each other
        EXPECT_FALSE(Checked(general, kNotConnected));
        Click(general, kNotConnected);
        EXPECT_FALSE(Checked(general, kDefaultRoute));
        stations = ShowSheetPage(window, 1);
        SendDlgItemMessageA(stations, kSourceList, LB_SETCURSEL, 0, 0);
        // LB_SETCURSEL does not make a list box send LBN_SELCHANGE, so the notification is sent by
        // hand. Without it the page would not learn of the selection.
        SendMessageA(stations, WM_COMMAND, MAKEWPARAM(kSourceList, LBN_SELCHANGE),
                     (LPARAM)GetDlgItem(stations, kSourceList));
        Click(stations, kSourceDelete);
        PostMessageA(window, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    ASSERT_TRUE(RunOnPage(edit, kEdit));
    EXPECT_EQ(ListItemText(list, 2, 1), "Drop if not connected");

    // Delete "Old", without a question.
    Select(1);
    Click(page, kDelete);
    EXPECT_EQ(ListNames(list), (std::vector<std::string>{"Web", "web"}));

    // PSM_APPLY returns TRUE only when the pages accept the changes.
    EXPECT_TRUE(SendMessageA(sheet, PSM_APPLY, 0, 0));
    EXPECT_EQ(GetRows(rules, 6),
              (Rows{{"Web", "TCP", "ANYHOST", "ANYHOST", "1", "0"},
                    {"web", "TCP", "%A172.16.0.0 %M255.255.0.0", "ANYHOST %S80,443", "512", "0"}}));
    // Only the deleted rule "Old" used UDP, so its object is gone too. TCP and ANYHOST stay
    // because rules still name them.
    EXPECT_EQ(GetRows(objects, 2), (Rows{{"TCP", "%P6"}, {"ANYHOST", "%A0.0.0.0 %M0.0.0.0"}}));
}

// Cancel leaves the rule as it was, the VPN choice clicked on the fourth page included; a
// cancelled new rule is not listed.
TEST_F(FilterPages, CancelUndoesEveryChangeOfTheRule) {
    // With this value the rule sheet gets a fourth page, where the test above counts three.
    device.featureWord = 0x0200; // a VPN option
    SetRows(objects, {{"TCP", "%P6"}});
    // Kept as a copy to compare with after the apply, so even a cell merely rewritten in another
    // form would fail the test.
    Rows before = {{"Web", "TCP", "%L", "%L", "1", "0"}};
    SetRows(rules, before);
    Open();
    Select(0);
    UiScript edit;
    // One change is made on each of the four pages, so a page that wrote straight into the listed
    // rule would show up after Cancel.
    edit.OnWindow("Filter rule Web", [&](HWND ruleSheet) {
        HWND general = CurrentPage(ruleSheet);
        SetText(general, kName, "Changed");
        Click(general, kDrop);
        HWND stations = ShowSheetPage(ruleSheet, 1);
        Click(stations, kSourceAll);
        HWND service = ShowSheetPage(ruleSheet, 2);
        Click(service, kUdp);
        EXPECT_EQ(SendMessageA(PropSheet_GetTabControl(ruleSheet), TCM_GETITEMCOUNT, 0, 0), 4);
        HWND vpn = ShowSheetPage(ruleSheet, 3);
        // A failed ASSERT leaves only this lambda. The sheet would then stay open, since the
        // Cancel below is not posted.
        ASSERT_NE(vpn, nullptr);
        Click(vpn, kVpnEncrypted);
        PostMessageA(ruleSheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    ASSERT_TRUE(RunOnPage(edit, kEdit));
    UiScript add;
    add.OnWindow("New filter rule", [&](HWND ruleSheet) {
        SetText(CurrentPage(ruleSheet), kName, "Extra");
        PostMessageA(ruleSheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    ASSERT_TRUE(RunOnPage(add, kAdd));
    EXPECT_EQ(ListNames(list), (std::vector<std::string>{"Web"}));
    EXPECT_EQ(ListItemText(list, 0, 1), "Transfer");
    // The page is applied although both sheets were cancelled, to show that nothing was left
    // behind to be written.
    EXPECT_TRUE(SendMessageA(sheet, PSM_APPLY, 0, 0));
    EXPECT_EQ(GetRows(rules, 6), before);
}

// An action code of no known kind shows as Drop with both ways of dropping clear, and the
// General page stores it as Drop.
TEST_F(FilterPages, UnknownActionIsShownAndStoredAsDrop) {
    SetRows(objects, {{"TCP", "%P6"}});
    SetRows(rules, {{"Odd", "TCP", "%L", "%L", "7", "0"}});
    Open();
    // The list shows no text for action 7, while the rule sheet below has to show some choice and
    // takes Drop.
    EXPECT_EQ(ListItemText(list, 0, 1), "");
    Select(0);
    UiScript edit;
    edit.OnWindow("Filter rule Odd", [&](HWND ruleSheet) {
        HWND general = CurrentPage(ruleSheet);
        EXPECT_TRUE(Checked(general, kDrop));
        EXPECT_FALSE(Checked(general, kNotConnected));
        EXPECT_FALSE(Checked(general, kDefaultRoute));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(general, 10414))) << "the plain drop text";
        // Nothing is changed before OK: showing the General page and leaving it is enough to turn
        // 7 into 256.
        PostMessageA(ruleSheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    ASSERT_TRUE(RunOnPage(edit, kEdit));
    EXPECT_EQ(ListItemText(list, 0, 1), "Drop");
    EXPECT_TRUE(SendMessageA(sheet, PSM_APPLY, 0, 0));
    EXPECT_EQ(GetRows(rules, 6), (Rows{{"Odd", "TCP", "%L", "%L", "256", "0"}}));
}

// The character filters of the rule sheet and the station dialog, the refusals of the station
// dialog, the address rewrites, the class netmask and the physical-address choice.
TEST_F(FilterPages, NameAndAddressFieldsTakeOnlyTheirCharacters) {
    // Set before the page is opened. This option brings the station dialog that has the
    // physical-address choice.
    section->moduleParams = TestList({"macfilter", "1"});
    Open();
    UiScript script;
    HWND ruleSheet = NULL, stations = NULL;
    script.OnWindow("New filter rule", [&](HWND window) {
        ruleSheet = window;
        HWND general = CurrentPage(window);
        HWND name = GetDlgItem(general, kName);
        // The characters are sent one at a time as WM_CHAR because the filter acts on typing. The
        // blank, the quote, # and * are dropped, which leaves "abcde".
        for (char c : std::string("a b\"c#d*e"))
            SendMessageA(name, WM_CHAR, (WPARAM)(unsigned char)c, 0);
        EXPECT_EQ(WindowText(name), "abcde");
        stations = ShowSheetPage(window, 1);
        Click(stations, kSourceListed);
    });
    AddStation(script, &stations, kSourceAdd, [](HWND dialog) {
        EXPECT_NE(GetDlgItem(dialog, kStationByMac), nullptr); // macfilter on: dialog 10211
        Click(dialog, kStationByName);
        EXPECT_TRUE(Enabled(dialog, kStationName));
        // Each way of naming a station enables its own fields and disables the others.
        EXPECT_FALSE(Enabled(dialog, kFrom));
        HWND name = GetDlgItem(dialog, kStationName);
        for (char c : std::string("br anch"))
            SendMessageA(name, WM_CHAR, (WPARAM)(unsigned char)c, 0);
        HWND from = GetDlgItem(dialog, kFrom);
        // The field is disabled at this point, but a sent message still reaches it, so the filter
        // can be tried without changing the choice. The letters are dropped: "1x0.a0.0.1" gives
        // 10.0.0.1.
        for (char c : std::string("1x0.a0.0.1"))
            SendMessageA(from, WM_CHAR, (WPARAM)(unsigned char)c, 0);
        EXPECT_EQ(WindowText(from), "10.0.0.1");
        EXPECT_EQ(WindowText(name), "branch");
    });
    script.Add("an empty station name to be refused", [&] {
        PostClick(stations, kSourceAdd);
        return true;
    });
    script.OnWindow("Stations", [](HWND dialog) {
        Click(dialog, kStationByName);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    script.AnswerBox("Please enter a station name for this rule.");
    script.Add("a netmask to be refused", [] {
        HWND dialog = FindShownWindow("Stations");
        if (!dialog || FindMessageBox("Please enter a station name for this rule.")) return false;
        Click(dialog, kStationByNetwork);
        EXPECT_TRUE(Checked(dialog, kStationByNetwork));
        EXPECT_FALSE(Checked(dialog, kStationByName));
        // The network address is a good one, so the refusal can only come from the mask, whose
        // last number 256 is out of range.
        SetText(dialog, kNetwork, "10.1.2.3");
        SetText(dialog, kMask, "255.255.0.256");
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        return true;
    });
    const char* badMask = "Please enter the netmask as four numbers from 0 to 255 separated by "
                          "dots, such as 255.255.255.0.";
    script.AnswerBox(badMask);
    script.Add("the class netmask", [=] {
        HWND dialog = FindShownWindow("Stations");
        if (!dialog || FindMessageBox(badMask)) return false;
        // The mask is emptied first so that the value checked below must come from leaving the
        // network field. 172 lies in the class B range 128 to 191, hence 255.255.0.0.
        SetText(dialog, kMask, "");
        SetText(dialog, kNetwork, "172.16.5.0");
        LeaveEdit(dialog, kNetwork);
        EXPECT_EQ(DlgItemText(dialog, kMask), "255.255.0.0");
        SetText(dialog, kFrom, "10.0.0.9");
        SetText(dialog, kTo, "10.0.0.1");
        LeaveEdit(dialog, kTo);
        EXPECT_EQ(DlgItemText(dialog, kTo), "10.0.0.9");
        // A range without a start cannot have an end, so emptying the first field empties the
        // second.
        SetText(dialog, kFrom, "");
        LeaveEdit(dialog, kFrom);
        EXPECT_EQ(DlgItemText(dialog, kTo), "");
        // Cancelled, so none of these entries becomes a station. The list checked in the next step
        // holds only "branch".
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    script.Add("the service page's port rules", [&] {
        if (FindShownWindow("Stations")) return false;
        EXPECT_EQ(ListBoxTexts(GetDlgItem(stations, kSourceList)),
                  (std::vector<std::string>{"Station branch"}));
        HWND service = ShowSheetPage(ruleSheet, 2);
        Click(service, kProtocolsListed);
        Click(service, kTcp);
        Click(service, kUdp);
        EXPECT_TRUE(Enabled(service, kSourceListed));
        Click(service, kSourceListed);
        // A range of two neighbours is written as two numbers, 20-21 as 20,21. The reversed range
        // 443-442 shrinks to its start, 443.
        SetText(service, kSourcePorts, "20-21,80,443-442");
        LeaveEdit(service, kSourcePorts);
        EXPECT_EQ(DlgItemText(service, kSourcePorts), "20,21,80,443");
        // Numbers keep their low 8 bits; an empty element is a slip, not protocol 0 (all).
        SetText(service, kMoreProtocols, "47,,300,");
        // 47 stays, the empty elements vanish, and 300 = 256 + 44 becomes 44.
        LeaveEdit(service, kMoreProtocols);
        EXPECT_EQ(DlgItemText(service, kMoreProtocols), "47,44");
        // Ports make sense only while TCP and UDP are the only protocols. With others added, the
        // port choice is disabled and falls back to all ports.
        EXPECT_FALSE(Enabled(service, kSourceListed));
        EXPECT_TRUE(Checked(service, kSourceAll));
        PostMessageA(ruleSheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        return true;
    });
    ASSERT_TRUE(RunOnPage(script, kAdd));
    EXPECT_TRUE(ListNames(list).empty());
}

} // namespace

namespace {

// A blank page of the host's own, as a description's wizard pages come before the plug-in's.
struct BlankTemplate {
    DLGTEMPLATE dialog;
    WORD menu, klass, title;
};
// The third value is the number of controls, here none. The last two are the width and height in
// dialog units.
BlankTemplate gBlank = {{WS_CHILD | WS_DISABLED | WS_CAPTION, 0, 0, 0, 0, 317, 143}, 0, 0, 0};

enum {
    kIntroDelete = 10501,
    kServicesAll = 10510,
    kServicesListed = 10511,
    kServiceWeb = 10512,
    kServiceTelnet = 10515,
    kServiceNetbios = 10516,
    kServiceCustom = 10517,
    kEditCustom = 10518,
    kSummary = 10521,
    kDefineAnother = 10522,
    kUseDestPorts = 10482,
    kFinishText = 10491,
};

// The base class builds the section, and this fixture then switches it to the wizard entry and
// fills three rules. Three is the starting count behind the row counts in the tests below.
class FilterWizard : public FilterHostTest {
  protected:
    static constexpr int kHostPages = 3;
    HWND wizard = NULL;
    // Room for the three host pages, the intro page and one later host page, each at the larger V2
    // size, so the buffer fits both wizard styles.
    alignas(8) BYTE records[(kHostPages + 2) * PROPSHEETPAGEA_V2_SIZE] = {};

    void SetUp() override {
        FilterHostTest::SetUp();
        UseEntry("PluginIpFilterWiz");
        SetRows(objects, {{"TCP", "%P6"}, {"ANYHOST", "%A0.0.0.0 %M0.0.0.0"}});
        SetRows(rules, {{"Web", "TCP", "ANYHOST", "ANYHOST", "1", "0"},
                        {"Old", "TCP", "ANYHOST", "ANYHOST", "256", "0"},
                        {"Mail", "TCP", "ANYHOST", "ANYHOST", "256", "0"}});
    }
    void TearDown() override {
        if (wizard) DestroyWindow(wizard);
        FilterHostTest::TearDown();
    }
    // The host's three pages, then the plug-in's intro page, in the emulated wizard style
    // (plain page records) or as a Wizard97 wizard (records with header fields); up to the
    // intro page once the plug-in's pages are there. hostPageAfter puts one more page of the
    // host after the intro page.
    void Open(bool wizard97 = false, bool hostPageAfter = false) {
        // The sheet steps from one record to the next by dwSize, so the spacing of the records
        // must equal the size stored in them. Mixing the two sizes in one array would make it read
        // from the wrong place.
        DWORD size = wizard97 ? PROPSHEETPAGEA_V2_SIZE : PROPSHEETPAGEA_V1_SIZE;
        // The count is 3 + 1 = 4 records, or 5 with a later host page. Index 3 is skipped because
        // the plug-in fills that record.
        for (int i = 0; i < kHostPages + 1 + (int)hostPageAfter; i++) {
            if (i == kHostPages) continue; // the intro page
            PROPSHEETPAGEA* page = (PROPSHEETPAGEA*)(records + i * size);
            page->dwSize = size;
            page->dwFlags = PSP_DLGINDIRECT;
            page->pResource = &gBlank.dialog;
            // FALSE leaves each message to the default handling, so Next passes over these pages.
            page->pfnDlgProc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
        }
        PROPSHEETPAGEA* intro = (PROPSHEETPAGEA*)(records + kHostPages * size);
        intro->dwSize = size;
        ASSERT_TRUE(LoadWizardPluginPage(section, intro, &device));
        PROPSHEETHEADERA header = {};
        header.dwSize = PROPSHEETHEADERA_V1_SIZE;
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | (wizard97 ? PSH_WIZARD97 : PSH_WIZARD);
        header.pszCaption = "Wizard";
        header.nPages = kHostPages + 1 + (int)hostPageAfter;
        header.ppsp = (PROPSHEETPAGEA*)records;
        wizard = (HWND)PropertySheetA(&header);
        ASSERT_NE(wizard, nullptr);
        // Three presses lead from the first host page to the intro page at index 3.
        for (int i = 0; i < kHostPages; i++)
            Next();
        ASSERT_NE(GetDlgItem(Page(), kIntroDelete), nullptr);
        // The plug-in adds its pages only after the intro page is shown, so they have to be waited
        // for. Four pages plus seven make eleven, and index 10 is the last; PSM_INDEXTOPAGE gives
        // 0 while it does not exist.
        ASSERT_TRUE(WaitUntil([&] { return SendMessageA(wizard, PSM_INDEXTOPAGE, 10, 0) != 0; },
                              5000, "the filter wizard's seven pages"));
    }
    HWND Page() { return CurrentPage(wizard); }
    int PageIndex() { return (int)SendMessageA(wizard, PSM_HWNDTOINDEX, (WPARAM)Page(), 0); }
    // The press is sent, so the page change is complete on return. When it opens a message box the
    // call does not return until the box is answered, which is what NextAnswering is for.
    void Next() { SendMessageA(wizard, PSM_PRESSBUTTON, PSBTN_NEXT, 0); }
    void Back() { SendMessageA(wizard, PSM_PRESSBUTTON, PSBTN_BACK, 0); }
    // Next while a script answers the modal window that it opens.
    bool NextAnswering(UiScript& script) {
        return RunScript(script, [&] { Next(); });
    }
};

} // namespace

// Rules are written when the user goes on to define another one, while the last waits for Finish.
// The row counts follow that timing, and the table is compared in full at the end.
TEST_F(FilterWizard, AddsRulesOneAfterAnotherAndCountsThem) {
    Open();
    Next(); // add mode
    ASSERT_EQ(PageIndex(), (int)kHostPages + 1);
    HWND name = Page();
    // Emulated pages carry their header in the page.
    EXPECT_EQ(DlgItemText(name, 0xFFF0), "Add Filter Rule");
    EXPECT_EQ(DlgItemText(name, 0xFFF1), "Choose a name and filter action for the new rule.");
    // The table search ignores case, so "web" is taken by "Web".
    SetText(name, kName, "web");
    UiScript refuse;
    refuse.AnswerBox(kTaken);
    ASSERT_TRUE(NextAnswering(refuse));
    // The refusal keeps the name page, so the loop below starts there.
    ASSERT_EQ(Page(), name);

    // What is entered for each rule and the summary lines expected from it. Between them the three
    // cover both actions, a listed source, and presets with target ports and with source ports.
    struct {
        const char* name;
        int action;
        int service;
        std::vector<std::string> summary;
    } added[] = {
        {"Web2",
         kTransfer,
         kServiceWeb,
         {"Name:\tWeb2", "Action:\tTransfer", "Source:\tAll stations", "Destination:\tAll stations",
          "Protocols:\tTCP,UDP", "Target ports:\t80,443"}},
        {"Shell",
         kDrop,
         kServiceTelnet,
         {"Name:\tShell", "Action:\tDrop", "Source:\tIP address 10.0.0.7",
          "Destination:\tAll stations", "Protocols:\tTCP", "Target ports:\t23"}},
        {"Shares",
         kDrop,
         kServiceNetbios,
         {"Name:\tShares", "Action:\tDrop", "Source:\tAll stations", "Destination:\tAll stations",
          "Protocols:\tTCP,UDP", "Source ports:\t137-139"}},
    };
    for (size_t r = 0; r < 3; r++) {
        SCOPED_TRACE(added[r].name);
        ASSERT_EQ(PageIndex(), (int)kHostPages + 1) << "the name page";
        // Coming back through "Define another filter rule" must not leave the name of the rule
        // before in the field.
        if (r > 0) {
            EXPECT_EQ(DlgItemText(Page(), kName), "") << "a new rule";
        }
        SetText(Page(), kName, added[r].name);
        Click(Page(), added[r].action);
        Next();
        HWND source = Page();
        // Holds for each new rule, also for the one after "Shell", whose source was a single
        // station.
        EXPECT_TRUE(Checked(source, kSourceAll));
        // Only "Shell" gets a station of its own, so the third rule also shows that the choice is
        // not carried over.
        if (r == 1) {
            Click(source, kSourceListed);
            UiScript station;
            station.OnWindow("Stations", [](HWND dialog) {
                EXPECT_EQ(GetDlgItem(dialog, kStationByMac), nullptr); // no macfilter: 10212
                Click(dialog, kStationByRange);
                SetText(dialog, kFrom, "10.0.0.7");
                PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            });
            ASSERT_TRUE(RunScript(station, [&] { Click(source, kSourceAdd); }));
        }
        Next(); // destinations: all
        Next();
        HWND services = Page();
        EXPECT_TRUE(Checked(services, kServicesAll));
        Click(services, kServicesListed);
        // Choosing listed services ticks the Web preset at first. The button for custom services
        // stays disabled until Custom is chosen.
        EXPECT_TRUE(Checked(services, kServiceWeb));
        EXPECT_FALSE(Enabled(services, kEditCustom));
        Click(services, added[r].service);
        Next();
        EXPECT_EQ(ListBoxTexts(GetDlgItem(Page(), kSummary)), added[r].summary);
        if (r == 2) {
            // Back to the services page: the preset is found again from the rule's lists.
            Back();
            EXPECT_TRUE(Checked(Page(), kServiceNetbios));
            Next();
            Next(); // without "Define another filter rule": written at Finish
            break;
        }
        Click(Page(), kDefineAnother);
        Next();
        // There are three rows at the start, so the first rule brings the table to 4 and the
        // second to 5.
        EXPECT_EQ(GetRows(rules, 6).size(), 4 + r);
    }
    // The delete page is passed over; the finish page counts the pending rule.
    EXPECT_EQ(DlgItemText(Page(), kFinishText),
              "You have defined 3 new filter rules.\r\rTo save the modified TCP/IP filters in "
              "your device, click Finish.");
    EXPECT_EQ(GetRows(rules, 6).size(), 5u); // the third is still pending
    // Finish writes the pending third rule, which brings the table to six rows.
    SendMessageA(wizard, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    // The order inside a cell depends on the preset: Web2 has its ports after ANYHOST, Shell has
    // %S23 before it. Shares carries its ports in the source cell, since that preset filters by
    // source port.
    EXPECT_EQ(GetRows(rules, 6),
              (Rows{{"Web", "TCP", "ANYHOST", "ANYHOST", "1", "0"},
                    {"Old", "TCP", "ANYHOST", "ANYHOST", "256", "0"},
                    {"Mail", "TCP", "ANYHOST", "ANYHOST", "256", "0"},
                    {"Web2", "TCP,UDP", "ANYHOST", "ANYHOST %S80,443", "1", "0"},
                    {"Shell", "TCP", "%A10.0.0.7", "%S23 ANYHOST", "256", "0"},
                    {"Shares", "TCP,UDP", "ANYHOST %S137-139", "ANYHOST", "256", "0"}}));
    // A modeless sheet that is done reports no current page. Its window still exists until
    // TearDown destroys it.
    EXPECT_EQ(Page(), nullptr) << "the wizard has finished";
}

// Custom services: set in their dialog, shown as Custom when the page is shown again.
TEST_F(FilterWizard, CustomServicesComeFromTheirDialog) {
    Open();
    Next();
    // The action is left alone, so the summary below also shows that a new rule starts as Drop.
    SetText(Page(), kName, "Custom");
    Next();
    Next();
    Next();
    HWND services = Page();
    Click(services, kServicesListed);
    Click(services, kServiceCustom);
    EXPECT_TRUE(Enabled(services, kEditCustom));
    UiScript custom;
    custom.OnWindow("Services/protocols", [](HWND dialog) {
        // As on the rule sheet's service page, ports can be given only once a protocol that has
        // ports is ticked.
        EXPECT_FALSE(Enabled(dialog, kUseDestPorts));
        Click(dialog, kTcp);
        EXPECT_TRUE(Enabled(dialog, kUseDestPorts));
        Click(dialog, kUseDestPorts);
        SetText(dialog, kDestPorts, "80");
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    // The click holds until the dialog closes, so the script has to run inside it.
    ASSERT_TRUE(RunScript(custom, [&] { Click(services, kEditCustom); }));
    Next();
    EXPECT_EQ(ListBoxTexts(GetDlgItem(Page(), kSummary)),
              (std::vector<std::string>{"Name:\tCustom", "Action:\tDrop", "Source:\tAll stations",
                                        "Destination:\tAll stations", "Protocols:\tTCP",
                                        "Target ports:\t80"}));
    Back();
    // TCP to port 80 alone matches no preset: the Web preset stands for TCP and UDP to ports 80
    // and 443. The page therefore falls back to Custom.
    EXPECT_TRUE(Checked(Page(), kServiceCustom));
}

TEST_F(FilterWizard, DeletesRulesAndKeepsTheCountAcrossBack) {
    Open();
    Click(Page(), kIntroDelete);
    Next();
    HWND deletePage = Page();
    HWND list = GetDlgItem(deletePage, 10300);
    ASSERT_EQ(ListNames(list), (std::vector<std::string>{"Web", "Old", "Mail"}));
    // Index 1 is used twice because the list closes up: after "Old" goes, "Mail" moves from 2 to
    // 1.
    for (int pick : {1, 1}) {
        LVITEMA item = {};
        item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)pick, (LPARAM)&item);
        Click(deletePage, kDelete);
    }
    Back();
    EXPECT_EQ(PageIndex(), (int)kHostPages) << "back at the intro page";
    Next();
    // The list keeps its shortened contents after the way back, and the finish text below still
    // counts both deletions, not just those since the last visit.
    EXPECT_EQ(ListNames(list), (std::vector<std::string>{"Web"}));
    Next();
    EXPECT_EQ(DlgItemText(Page(), kFinishText),
              "You have deleted 2 filter rules.\r\rTo save the modified TCP/IP filters in your "
              "device, click Finish.");
    // The table is already changed here without Finish, because leaving the delete page with Next
    // saves it.
    EXPECT_EQ(GetRows(rules, 6), (Rows{{"Web", "TCP", "ANYHOST", "ANYHOST", "1", "0"}}));
    EXPECT_EQ(GetRows(objects, 2), (Rows{{"TCP", "%P6"}, {"ANYHOST", "%A0.0.0.0 %M0.0.0.0"}}));
}

// A host wizard with a page of its own after the plug-in's section: the plug-in's pages come
// right after the intro page, and "Define another filter rule" finds the name page there.
TEST_F(FilterWizard, PagesFollowTheIntroPageBeforeLaterHostPages) {
    // The extra host page would stand right after the intro page if the plug-in's pages were
    // appended at the end.
    Open(false, true);
    Next();
    ASSERT_EQ(PageIndex(), (int)kHostPages + 1);
    ASSERT_NE(GetDlgItem(Page(), kName), nullptr) << "the name page after the intro page";
    SetText(Page(), kName, "First");
    // Four presses go from the name page over source, destination and services to the summary.
    for (int i = 0; i < 4; i++)
        Next();
    ASSERT_NE(GetDlgItem(Page(), kSummary), nullptr);
    Click(Page(), kDefineAnother);
    Next();
    // The way back must lead to the page's real position, index 4, although another page now
    // follows the plug-in's.
    EXPECT_EQ(PageIndex(), (int)kHostPages + 1) << "back on the name page";
    EXPECT_EQ(GetRows(rules, 6).size(), 4u);
}

// In a Wizard97 wizard the sheet draws the headers: the added pages have none of their own,
// and the wizard runs the same.
TEST_F(FilterWizard, Wizard97PagesLeaveTheHeaderToTheSheet) {
    Open(true);
    Next();
    HWND name = Page();
    // In the emulated style this id holds the header text inside the page. Here the control must
    // be missing, or the header would appear twice.
    EXPECT_EQ(GetDlgItem(name, 0xFFF0), nullptr);
    EXPECT_NE(GetDlgItem(name, 10400), nullptr);
    SetText(name, 10400, "Solo");
    // Four presses reach the summary, and the fifth moves on to the finish page, since no further
    // rule is asked for.
    for (int i = 0; i < 5; i++)
        Next();
    EXPECT_EQ(DlgItemText(Page(), kFinishText),
              "You have defined one new filter rule.\r\rTo save the modified TCP/IP filters in "
              "your device, click Finish.");
    SendMessageA(wizard, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    // With only a name entered the rule gets the defaults: protocol ANY, all stations on both
    // sides and action 256, Drop.
    EXPECT_EQ(GetRows(rules, 6).back(),
              (std::vector<std::string>{"Solo", "ANY", "ANYHOST", "ANYHOST", "256", "0"}));
}

// A rule that cannot be written (no object table) keeps the summary page with the message, and
// the delete page keeps the table as it was.
TEST_F(FilterWizard, RulesThatCannotBeWrittenKeepThePage) {
    // Rules that read without objects, so that only the writing needs the missing table.
    SetRows(rules, {{"Web", "%P6", "%L", "%L", "1", "0"}, {"Old", "%P17", "%L", "%L", "1", "0"}});
    // Renaming makes the lookup of the object table fail while the item itself stays in the
    // section. The name is heap memory that the tree frees later, so the new one must be a heap
    // copy as well.
    free(objects->name);
    objects->name = _strdup("Gone");
    Rows before = GetRows(rules, 6);
    Open();
    Next();
    SetText(Page(), kName, "New");
    for (int i = 0; i < 4; i++)
        Next();
    HWND summary = Page();
    // Asking for another rule makes Next write this one at once, which brings the failure on the
    // summary page instead of at Finish.
    Click(summary, kDefineAnother);
    const std::string failed =
        "Not all filter rules could be created. You may have entered too many rule definitions, "
        "or the definitions may have been too complex.\r\rPlease delete a number of rules or "
        "simplify the rule definitions.";
    UiScript add;
    add.AnswerBox(failed);
    ASSERT_TRUE(NextAnswering(add));
    EXPECT_EQ(Page(), summary);
    // A failed write must leave no half-added row behind.
    EXPECT_EQ(GetRows(rules, 6), before);

    // Back to the intro page, then the delete page: one rule deleted, the save fails.
    for (int i = 0; i < 5; i++)
        Back();
    Click(Page(), kIntroDelete);
    Next();
    HWND deletePage = Page();
    HWND list = GetDlgItem(deletePage, 10300);
    LVITEMA item = {};
    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, 0, (LPARAM)&item);
    // This removes the rule from the page's list only. The table is touched when Next tries to
    // save.
    Click(deletePage, kDelete);
    UiScript save;
    save.AnswerBox(failed);
    ASSERT_TRUE(NextAnswering(save));
    EXPECT_EQ(Page(), deletePage);
    // The deletion did not reach the table: both rules are still there, unchanged, after two
    // failed saves.
    EXPECT_EQ(GetRows(rules, 6), before);
}
