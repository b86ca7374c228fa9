// The options sheet driven through its controls: what each page writes, what it leaves alone,
// the remote networks of the start-up search, and brontav.exe acting on a changed option.
#include "shelltest.h"

#include <prsht.h>
#include <string.h>

using Options = MainWindowFixture;

// Selecting comes first because a property sheet creates a page's window only when the page is
// first shown. The page stays selected afterwards, so calling this also counts as the user opening
// it, which decides what OK writes.
static HWND Page(HWND sheet, int index) {
    PropSheet_SetCurSel(sheet, NULL, index);
    return PropSheet_GetCurrentPageHwnd(sheet);
}

// Sends only the notification and leaves the check mark as it is, so a caller that wants a box
// ticked sets the mark first. The call returns after the page has handled the click; a button that
// opens a modal dialog would block here and is posted instead.
static void Click(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

// LB_GETTEXT takes no buffer size. An entry is an address, a tab and a mask, at most 15 + 1 + 15
// characters and the terminator, so 64 is enough.
static std::string ListEntry(HWND dialog, int index) {
    char text[64] = "";
    SendDlgItemMessageA(dialog, IDC_OPT_NET_LIST, LB_GETTEXT, (WPARAM)index, (LPARAM)text);
    return text;
}

static int ListCount(HWND dialog) {
    return (int)SendDlgItemMessageA(dialog, IDC_OPT_NET_LIST, LB_GETCOUNT, 0, 0);
}

TEST_F(Options, ConfirmingWritesTheShownPagesAndOnlyThem) {
    SetUpProgram("[Options]\r\nSearchAtStartup=0\r\nDontAskForDeviceDelete=1\r\n"
                 "SearchStartupWANList=10.0.0.0;255.0.0.0;192.168.5.0;255.255.255.0;\r\n");
    std::vector<std::string> entries;
    // -1 tells a step that never ran from a control found disabled (0) or enabled (1).
    int wanControlsEnabled = -1, wanEnabledAfterTick = -1;
    DialogWatchdog watchdog(20000, "the options sheet");
    // OptionsSheet blocks while the sheet is open, so the steps are armed before it is called.
    // They write their findings into the locals above, which are checked after it returns.
    ArmDialogSteps({{"Options", [&](HWND sheet) {
                         HWND general = Page(sheet, 0);
                         // Untick "Ending the program": the exit question goes away.
                         EXPECT_EQ(IsDlgButtonChecked(general, IDC_OPT_ASK_EXIT), BST_CHECKED);
                         // The keys say "don't ask" while the boxes say "ask", so the value is
                         // inverted: DontAskForDeviceDelete=1 shows an unticked box, and the
                         // absent DontAskForExit shows a ticked one.
                         EXPECT_EQ(IsDlgButtonChecked(general, IDC_OPT_ASK_DELETE), BST_UNCHECKED);
                         EXPECT_EQ(IsDlgButtonChecked(general, IDC_OPT_COMPLETE), BST_CHECKED);
                         CheckDlgButton(general, IDC_OPT_ASK_EXIT, BST_UNCHECKED);
                         CheckRadioButton(general, IDC_OPT_EASY, IDC_OPT_COMPLETE, IDC_OPT_EASY);
                         HWND search = Page(sheet, 1);
                         for (int i = 0; i < ListCount(search); i++)
                             entries.push_back(ListEntry(search, i));
                         wanControlsEnabled = IsWindowEnabled(GetDlgItem(search, IDC_OPT_NET_LIST));
                         CheckDlgButton(search, IDC_OPT_SEARCH_AT_START, BST_CHECKED);
                         // CheckDlgButton sends no notification; the page enables the remote
                         // network controls only when it hears of the click.
                         Click(search, IDC_OPT_SEARCH_AT_START);
                         wanEnabledAfterTick = IsWindowEnabled(GetDlgItem(search, IDC_OPT_NET_ADD));
                         PropSheet_PressButton(sheet, PSBTN_OK);
                     }}});
    EXPECT_GT(OptionsSheet(window), 0);
    EXPECT_EQ(DialogStepsDone(), 1u);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "10.0.0.0\t255.0.0.0");
    EXPECT_EQ(entries[1], "192.168.5.0\t255.255.255.0");
    EXPECT_EQ(wanControlsEnabled, 0); // the start-up search was off
    EXPECT_EQ(wanEnabledAfterTick, 1);
    // A page that was shown writes all its keys, including defaults the file did not have, such as
    // SearchTimeoutLAN. "\x01" stands for a key that is absent, as opposed to one with an empty
    // value.
    const struct {
        const char* key;
        const char* value;
    } written[] = {
        {"EasyConfig", "1"},
        {"DontAskForExit", "1"},
        {"DontAskForDeviceDelete", "1"},
        {"DontAskForUploadConfig", "0"},
        {"DontAskForUploadFirmware", "0"},
        {"DontAskForActivateFirmware", "0"},
        {"SearchTimeoutLAN", "3"},
        {"SearchTimeoutWAN", "15"},
        {"SearchAtStartup", "1"},
        {"SearchStartupLAN", "1"},
        {"SearchStartupWAN", "0"},
        {"SearchLaunchWizard", "1"},
        {"SearchStartupWANList", "10.0.0.0;255.0.0.0;192.168.5.0;255.255.255.0;"},
        {"TelnetClient", "\x01"}, // the Tools page was never opened
    };
    for (const auto& w : written)
        EXPECT_EQ(IniValue(ShellIniFile, "Options", w.key), w.value) << w.key;
}

// Neither checked key is in the starting file, so a write from either of the two edited pages
// would show.
TEST_F(Options, CancelWritesNothing) {
    SetUpProgram("[Options]\r\nSearchAtStartup=0\r\n");
    DialogWatchdog watchdog(20000, "the options sheet");
    ArmDialogSteps({{"Options", [&](HWND sheet) {
                         HWND tools = Page(sheet, 2);
                         SetDlgItemTextA(tools, IDC_OPT_TELNET, "C:\\tools\\putty.exe");
                         CheckDlgButton(Page(sheet, 0), IDC_OPT_ASK_EXIT, BST_UNCHECKED);
                         PropSheet_PressButton(sheet, PSBTN_CANCEL);
                     }}});
    OptionsSheet(window);
    EXPECT_EQ(DialogStepsDone(), 1u);
    EXPECT_EQ(IniValue(ShellIniFile, "Options", "TelnetClient"), "\x01");
    EXPECT_EQ(IniValue(ShellIniFile, "Options", "DontAskForExit"), "\x01");
}

TEST_F(Options, RemoteNetworksAreAddedEditedRemovedAndBoundedToTen) {
    std::string ten;
    for (int i = 0; i < 10; i++)
        ten += "10.0." + std::to_string(i) + ".0;255.255.255.0;";
    SetUpProgram("[Options]\r\nSearchAtStartup=1\r\nSearchStartupWANList=" + ten +
                 "10.9.9.0;255.255.255.0\r\n"); // a trailing pair without its ';' is dropped
    int countAtStart = 0, countAfterAdd = 0;
    std::string edited, canonical;
    // Kept outside the steps because the last one looks at the same page again.
    HWND searchPage = NULL;
    DialogWatchdog watchdog(30000, "the options sheet and the remote network dialog");
    // Titles repeat because the network dialog is handled again after the error box closes, and
    // the sheet again after the network dialog closes.
    ArmDialogSteps({
        {"Options",
         [&](HWND sheet) {
             searchPage = Page(sheet, 1);
             countAtStart = ListCount(searchPage);
             Click(searchPage, IDC_OPT_NET_ADD); // ten listed: nothing opens
             countAfterAdd = ListCount(searchPage);
             SendDlgItemMessageA(searchPage, IDC_OPT_NET_LIST, LB_SETCURSEL, 0, 0);
             Click(searchPage, IDC_OPT_NET_REMOVE);
             SendDlgItemMessageA(searchPage, IDC_OPT_NET_LIST, LB_SETCURSEL, 1, 0);
             // Posted, because the edit dialog is modal: a sent message would not return until it
             // closed, and this step has to end before the next can run.
             PostMessageA(searchPage, WM_COMMAND, MAKEWPARAM(IDC_OPT_NET_EDIT, BN_CLICKED), 0);
         }},
        {"Remote network",
         [&](HWND dialog) {
             char text[32];
             GetDlgItemTextA(dialog, IDC_REMOTE_ADDRESS, text, sizeof text);
             edited = text;
             // Letters never reach the field; a bad address keeps the dialog open.
             SendDlgItemMessageA(dialog, IDC_REMOTE_ADDRESS, WM_CHAR, 'x', 0);
             // 300 is above the 255 an address part can hold, so OK brings up the error box.
             SetDlgItemTextA(dialog, IDC_REMOTE_ADDRESS, "10.1.300.0");
             PostMessageA(dialog, WM_COMMAND, IDOK, 0);
         }},
        {"Error", [](HWND box) { PostMessageA(box, WM_COMMAND, IDOK, 0); }},
        {"Remote network",
         [&](HWND dialog) {
             SetDlgItemTextA(dialog, IDC_REMOTE_ADDRESS, "172.016.001.000");
             SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_REMOTE_ADDRESS, EN_KILLFOCUS), 0);
             char text[32];
             GetDlgItemTextA(dialog, IDC_REMOTE_ADDRESS, text, sizeof text);
             canonical = text;
             SetDlgItemTextA(dialog, IDC_REMOTE_NETMASK, "255.240.0.0");
             PostMessageA(dialog, WM_COMMAND, IDOK, 0);
         }},
        {"Options",
         [&](HWND sheet) {
             // Ten less the removed one is nine; ten here would mean the edit had added an entry
             // instead of replacing one.
             if (IsWindow(searchPage) && ListCount(searchPage) == 9)
                 PropSheet_PressButton(sheet, PSBTN_OK);
             else
                 ADD_FAILURE() << "the list holds " << ListCount(searchPage);
         }},
    });
    OptionsSheet(window);
    EXPECT_EQ(DialogStepsDone(), 5u);
    EXPECT_EQ(countAtStart, 10);
    EXPECT_EQ(countAfterAdd, 10);
    EXPECT_EQ(edited, "10.0.2.0");
    EXPECT_EQ(canonical, "172.16.1.0");
    std::string expected;
    for (int i = 1; i < 10; i++)
        expected +=
            i == 2 ? "172.16.1.0;255.240.0.0;" : "10.0." + std::to_string(i) + ".0;255.255.255.0;";
    EXPECT_EQ(IniValue(ShellIniFile, "Options", "SearchStartupWANList"), expected);
}

// A pair counts only when both its parts end in ';'. The third case lacks the last mask and the
// fourth only its final ';', and both yield one pair.
TEST(OptionsText, RemoteNetworkListSplitsIntoPairs) {
    const struct {
        const char* list;
        int pairs;
        const char* joined;
    } cases[] = {
        {"", 0, ""},
        {"10.0.0.0;255.0.0.0;192.168.5.0;255.255.255.0;", 2,
         "10.0.0.0/255.0.0.0,192.168.5.0/255.255.255.0,"},
        {"10.0.0.0;255.0.0.0;192.168.5.0", 1, "10.0.0.0/255.0.0.0,"},
        {"10.0.0.0;255.0.0.0;192.168.5.0;255.255.255.0", 1, "10.0.0.0/255.0.0.0,"},
    };
    for (const auto& c : cases) {
        std::string joined;
        int n = OptionsSplitNetworks(
            c.list,
            [](void* user, const char* a, const char* m) {
                *(std::string*)user += std::string(a) + "/" + m + ",";
            },
            &joined);
        EXPECT_EQ(n, c.pairs) << c.list;
        EXPECT_EQ(joined, c.joined) << c.list;
    }
}

// The program reads the changed option at its next use: after unticking "Ending the program"
// in its own options sheet, closing it asks nothing.
TEST(Program, OptionsSheetSilencesTheExitQuestion) {
    Program program;
    WriteText(program.Ini(), "[Options]\r\nSearchAtStartup=0\r\n");
    ASSERT_TRUE(program.Start(""));
    HWND main = program.MainWindow(30000);
    ASSERT_TRUE(main != NULL) << "main window";
    // Posted, since the sheet is modal in the other process and a sent command would hold this
    // test until it closed.
    PostMessageA(main, WM_COMMAND, CMD_OPTIONS, 0);
    HWND sheet = program.Dialog("Options", 30000);
    ASSERT_TRUE(sheet != NULL) << "options sheet";
    HWND general = (HWND)SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    SendMessageA(GetDlgItem(general, IDC_OPT_ASK_EXIT), BM_SETCHECK, BST_UNCHECKED, 0);
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    // Waits up to 200 × 50 ms, ten seconds, for the sheet to go, so that the file is read after OK
    // has been carried out.
    for (int i = 0; i < 200 && IsWindow(sheet); i++)
        Sleep(50);
    ASSERT_FALSE(IsWindow(sheet)) << "the options sheet did not close";
    EXPECT_EQ(IniValue(program.Ini(), "Options", "DontAskForExit"), "1");
    // An exit question would keep the process running with nobody to answer it, and the wait would
    // not return 0.
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.Wait(30000), 0) << "the program should end without the exit question";
}
