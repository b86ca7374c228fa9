// kestro.exe as a user meets it on a network of its own (run_engine_in_netns.sh of the engine tests): the
// simulated Olvarn devices 127.0.0.2 (RT 1202) and 127.0.0.3 (RT 1604 VPN) answer the broadcast
// search and SNMP; New Device, Find, Delete, and a restart that keeps the list and tree state.
#include "apptest.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <vector>

// Runs the real program as a process of its own, drives it with window messages and compares what
// its windows, its list file and its ini file hold afterwards. The devices are simulated by an
// agent that AgentCommand sets up, and the tests are skipped unless KESTRO_NETNS is set. The
// program works at its own pace, so the helpers poll with a time limit until a text, title or
// window is there or gone. Commands that open a dialog are posted, because a sent message could
// hold the test until the dialog closed. The list file is read after End, once the program has
// finished with it.
static HWND TreeOf(HWND main) {
    return GetDlgItem(main, IDC_TREE);
}

// Waits until the tree's texts hold every part; the texts at the end.
static std::string WaitTreeHas(HWND tree, const std::vector<std::string>& parts, DWORD ms) {
    // The tree is read before the clock is checked, so there is at least one reading. After a
    // time-out the last texts are returned as well, and the caller's own check on them then fails
    // and prints what the tree held. The unsigned difference of tick counts stays right when the
    // counter wraps to zero.
    DWORD start = GetTickCount();
    std::string now;
    for (;;) {
        now = TreeTexts(tree);
        int all = 1;
        for (const std::string& p : parts)
            all &= now.find(p) != std::string::npos;
        if (all || GetTickCount() - start > ms) return now;
        Sleep(100);
    }
}

static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Finds a root item by the start of its text. The lines of TreeTexts and the root items are walked
// side by side: each unindented line that does not match moves the handle on by one, so the second
// such line belongs to the second root. This holds only while no root is added or removed between
// reading the texts and the walk. NULL means that no root starts this way.
static HTREEITEM RootNamed(HWND tree, const std::string& start) {
    std::string texts = TreeTexts(tree);
    HTREEITEM item = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    size_t at = 0;
    // The roots are the lines without indentation, in order.
    while (item && at < texts.size()) {
        size_t end = texts.find('\n', at);
        std::string line = texts.substr(at, end - at);
        at = end + 1;
        // Indented lines belong to items below a root and must not advance the handle, or line and
        // item would no longer match.
        if (line.empty() || line[0] == ' ') continue;
        if (line.compare(0, start.size(), start) == 0) return item;
        item = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)item);
    }
    return NULL;
}

struct ProgramNetns : ::testing::Test {
    void SetUp() override {
        if (!getenv("KESTRO_NETNS")) GTEST_SKIP() << "needs the namespace of run_engine_in_netns.sh";
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        // Each test starts from a known agent, so that a community, a delay or a value set by one
        // test does not reach the next.
        AgentCommand("reset *");
        AgentCommand("profile 127.0.0.2 olvarn");
        AgentCommand("profile 127.0.0.3 olvarn");
    }
    void TearDown() override {
        // A skip in SetUp keeps the test body from running but not TearDown. The variable is asked
        // for again so that WSACleanup is called only where WSAStartup was.
        if (getenv("KESTRO_NETNS")) WSACleanup();
    }
};

TEST_F(ProgramNetns, NewFindDeleteAndRestartKeepTheListAndTreeState) {
    Program p;
    p.UseShippedDescriptions();
    ASSERT_TRUE(p.Start(""));
    HWND main = p.Main();
    ASSERT_TRUE(main != NULL);
    HWND tree = TreeOf(main);

    // New Device with an address and community.
    PostMessageA(main, WM_COMMAND, CMD_NEW, 0);
    HWND dialog = ProcessDialog(p.process.dwProcessId, "New Device", 10000);
    ASSERT_TRUE(dialog != NULL) << "the New Device dialog";
    SetDlgItemTextA(dialog, IDC_DEVICE_ADDRESS, "127.0.0.2");
    SetDlgItemTextA(dialog, IDC_DEVICE_PASSWORD, "public");
    // The dialog belongs to another process and paints in its own time, so the shot waits a
    // moment.
    Sleep(200);
    Shoot(dialog, ShotPath("kestro-eng-newdevice.bmp"));
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    std::string texts = WaitTreeHas(tree, {"sim-2 (127.0.0.2)", "Up for", "Interfaces (3)"}, 20000);
    ASSERT_NE(std::string::npos, texts.find("Interfaces (3)")) << texts;
    EXPECT_EQ("127.0.0.2;", IniValue(p.Ini(), "Options", "DeviceAddressMRU"));

    // Find: both simulated devices answer; the one already monitored is not added again.
    PostMessageA(main, WM_COMMAND, CMD_FIND, 0);
    HWND find = ProcessDialog(p.process.dwProcessId, "One Moment please ...", 10000);
    ASSERT_TRUE(find != NULL) << "the Find dialog";
    Sleep(1500);
    Shoot(find, ShotPath("kestro-eng-find.bmp"));
    texts = WaitTreeHas(tree, {"sim-3 (127.0.0.3)", "VPN Connections"}, 30000);
    ASSERT_NE(std::string::npos, texts.find("sim-3 (127.0.0.3)")) << texts;
    // The first and the last position are equal only when the text occurs once; a second entry for
    // the device would make them differ.
    EXPECT_EQ(texts.find("sim-2 (127.0.0.2)"), texts.rfind("sim-2 (127.0.0.2)")) << texts;

    // Expand the first device's interfaces: the rows appear and the state is kept.
    HTREEITEM root = RootNamed(tree, "sim-2");
    ASSERT_TRUE(root != NULL);
    HTREEITEM child = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)root);
    HTREEITEM interfaces = NULL;
    // The loop does not stop at the first match: the last child that has children of its own is
    // taken as the interfaces item. Another item with children placed after it in the device's
    // description would be picked instead.
    for (HTREEITEM c = child; c;
         c = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)c))
        if (SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)c)) interfaces = c;
    ASSERT_TRUE(interfaces != NULL);
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)interfaces);
    Shoot(main, ShotPath("kestro-eng-devices.bmp"));
    ASSERT_EQ(0, p.End());
    std::string list = ReadAll(p.List());
    // Position 0 means that the device added first also leads the file.
    EXPECT_EQ(0u, list.find("OlvarnRT1202;127.0.0.2;")) << list;
    // An empty password is written as one space, because the list reader takes a run of semicolons
    // as a single separator; with nothing between them the following fields would move up by one.
    EXPECT_NE(std::string::npos, list.find("\nOlvarnRT1604;127.0.0.3; ;0;")) << list;

    // A restart shows both devices again, the first with its interfaces open.
    ASSERT_TRUE(p.Start(""));
    main = p.Main();
    ASSERT_TRUE(main != NULL);
    tree = TreeOf(main);
    // TreeTexts indents by two blanks a level, so the four blanks put this row two levels below
    // the root, under the interfaces item that was expanded before the restart.
    texts = WaitTreeHas(tree, {"sim-2 (127.0.0.2)", "    LAN up", "sim-3 (127.0.0.3)"}, 20000);
    EXPECT_NE(std::string::npos, texts.find("    LAN up")) << texts;

    // Delete the second device after the question.
    root = RootNamed(tree, "sim-3");
    ASSERT_TRUE(root != NULL);
    // The delete command works on the selected item. The selection is sent, so it is complete
    // before the command is posted.
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)root);
    PostMessageA(main, WM_COMMAND, CMD_DELETE, 0);
    HWND question = ProcessDialog(p.process.dwProcessId, "Kestrovane", 10000);
    ASSERT_TRUE(question != NULL) << "the delete question";
    PostMessageA(question, WM_COMMAND, IDYES, 0);
    DWORD start = GetTickCount();
    while (TreeTexts(tree).find("sim-3") != std::string::npos && GetTickCount() - start < 5000)
        Sleep(100);
    EXPECT_EQ(std::string::npos, TreeTexts(tree).find("sim-3"));
    ASSERT_EQ(0, p.End());
    list = ReadAll(p.List());
    EXPECT_EQ(std::string::npos, list.find("127.0.0.3")) << list;
}

TEST_F(ProgramNetns, AddOptionTakesThePlainCommunityAndRegistersWithPublicWhenEmpty) {
    // Each agent address answers only its community: an empty password must register with
    // "public", and "/add:" passes the community as typed.
    AgentCommand("set 127.0.0.2 community=public");
    AgentCommand("set 127.0.0.3 community=s3cret");
    Program p;
    p.UseShippedDescriptions();
    // The first option ends in a colon with nothing behind it, which is the empty password; the
    // second carries s3cret. Since each agent address answers only its own community, a wrong one
    // would show as a device without its uptime line.
    ASSERT_TRUE(p.Start("/add:127.0.0.2: /add:127.0.0.3:s3cret"));
    HWND main = p.Main();
    ASSERT_TRUE(main != NULL);
    // The line break and the two blanks tie the uptime to the line right below that device's name,
    // so an answer from one device cannot pass for one from the other.
    std::string texts = WaitTreeHas(
        TreeOf(main), {"sim-2 (127.0.0.2)\n  Up for", "sim-3 (127.0.0.3)\n  Up for"}, 30000);
    EXPECT_NE(std::string::npos, texts.find("sim-2 (127.0.0.2)\n  Up for")) << texts;
    EXPECT_NE(std::string::npos, texts.find("sim-3 (127.0.0.3)\n  Up for")) << texts;
    // The registration reached the agent.
    std::string log = AgentCommand("log 127.0.0.2");
    EXPECT_NE(std::string::npos, log.find(" 3 1 1.3.6.1.4.1.47110.1.1.0")) << log;
    p.End();
}

struct ChildFind {
    int id;
    HWND found;
};

// EnumChildWindows also visits nested children, so it reaches controls inside a sheet's pages,
// which GetDlgItem on the sheet itself would not. Pages shown earlier stay as hidden windows, and
// the visibility test leaves their controls out. FALSE ends the search at the first match.
static BOOL CALLBACK FindChildById(HWND child, LPARAM param) {
    ChildFind* f = (ChildFind*)param;
    if (GetDlgCtrlID(child) == f->id && IsWindowVisible(child)) {
        f->found = child;
        return FALSE;
    }
    return TRUE;
}

// A visible control of a property sheet's current page.
static HWND SheetControl(HWND sheet, int id) {
    // The handle stays NULL when no visible child has the id, so a caller can poll while the page
    // is still being made.
    ChildFind f = {id, NULL};
    EnumChildWindows(sheet, FindChildById, (LPARAM)&f);
    return f.found;
}

// Returns 1 once the window is destroyed or merely hidden, and 0 when the time runs out. Where
// destruction itself matters, the caller has to ask IsWindow.
static int WaitGone(HWND window, DWORD ms) {
    DWORD start = GetTickCount();
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (GetTickCount() - start > ms) return 0;
        Sleep(50);
    }
    return 1;
}

// The popup menu open over a window, shot with the window and closed; 0 when none opened.
static int ShootPopupMenu(const Program& p, HWND owner, const std::string& path) {
    // "#32768" is the window class the system gives to popup menus, so this finds the open menu
    // whatever its entries or language.
    HWND popup = p.Window("#32768", 1, 3000);
    if (!popup) return 0;
    Sleep(300);
    RECT a, b, both;
    GetWindowRect(owner, &a);
    GetWindowRect(popup, &b);
    // A popup can reach beyond its owner's edges, so the shot covers the smallest rectangle that
    // holds both.
    UnionRect(&both, &a, &b);
    ShootRect(both, path);
    // The menu's own message loop takes the key from the queue. It closes this popup only; a menu
    // bar it was opened from stays active.
    PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    Sleep(300);
    return 1;
}

// The dialog a main window command opens, shot, then closed by the message (a button's
// command, a property sheet's Cancel) and gone.
static ::testing::AssertionResult ShootCommandDialog(DWORD pid, HWND main, UINT command,
                                                     const std::string& path, UINT close,
                                                     WPARAM closeParam) {
    PostMessageA(main, WM_COMMAND, command, 0);
    // No caption is given because it changes with the language, so whatever dialog of the process
    // is there gets taken. That is why a dialog has to be gone before this function returns: the
    // next call could otherwise pick up the old one.
    HWND dialog = ProcessDialog(pid, NULL, 10000);
    if (!dialog) return ::testing::AssertionFailure() << "no dialog for command " << command;
    Sleep(300);
    Shoot(dialog, path);
    PostMessageA(dialog, close, closeParam, 0);
    if (!WaitGone(dialog, 5000))
        return ::testing::AssertionFailure() << "the dialog of command " << command << " stays";
    return ::testing::AssertionSuccess();
}

// One line for each device, with the description's name, the address, the stored password, the
// dial-up mode and the tree state.
static const char* const kTwoDevices =
    "OlvarnRT1202;127.0.0.2;7E;0;Q\nOlvarnRT1604;127.0.0.3; ;0;Q\n";

// kestro.exe with the two simulated devices in its list, once the tree holds every part.
static HWND StartWithTwoDevices(Program& p, const std::vector<std::string>& ready,
                                const std::string& arguments = "") {
    p.UseShippedDescriptions();
    // The list is read when the program starts, so it has to be in place before Start.
    WriteText(p.List(), kTwoDevices);
    if (!p.Start(arguments)) return NULL;
    HWND main = p.Main();
    // The result of the wait is not passed on: a window returned from here means that the program
    // runs, not that the tree holds every part. Tests that depend on a text check it again.
    if (main) WaitTreeHas(TreeOf(main), ready, 20000);
    return main;
}

// A command of the main window with a device's root item selected and the menus built.
static void CommandOn(HWND main, const char* device, UINT command) {
    HWND tree = TreeOf(main);
    // The order matters here. The Tools entries are built for the selected device, and their ids
    // are given by position, so the same id means different things on different devices. Selecting
    // and WM_INITMENU are sent and thus done before the command is posted; without them the id
    // could still stand for an entry of the device selected before.
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)RootNamed(tree, device));
    SendMessageA(main, WM_INITMENU, (WPARAM)GetMenu(main), 0);
    PostMessageA(main, WM_COMMAND, command, 0);
}

TEST_F(ProgramNetns, AdvancedOptionChangesTheShownValue) {
    Program p;
    HWND main = StartWithTwoDevices(p, {"Up for One day and one hour"});
    ASSERT_TRUE(main != NULL);
    HWND tree = TreeOf(main);
    std::string texts = TreeTexts(tree);
    ASSERT_NE(std::string::npos, texts.find("Up for One day and one hour")) << texts;
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)RootNamed(tree, "sim-2"));
    PostMessageA(main, WM_COMMAND, CMD_PROPERTIES, 0);
    HWND sheet = WindowWithCaption(p.process.dwProcessId, "sim-2 (127.0.0.2)", 10000);
    ASSERT_TRUE(sheet != NULL) << "the property sheet";
    // Pages count from 0, so this is the third. A sheet creates a page when it is first shown,
    // which is why the loop below polls for the tree on it instead of asking once.
    SendMessageA(sheet, PSM_SETCURSEL, 2, 0);
    HWND options = NULL;
    for (DWORD start = GetTickCount(); !options && GetTickCount() - start < 5000; Sleep(50))
        options = SheetControl(sheet, IDC_ADVANCED_TREE);
    ASSERT_TRUE(options != NULL) << "the Advanced page";
    // Uptime's second choice, "In seconds", by the space key.
    HTREEITEM group = (HTREEITEM)SendMessageA(options, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    // Group and choice are reached by position, the second root and then its second child, so this
    // test depends on the order of the options in the device's description.
    group = (HTREEITEM)SendMessageA(options, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)group);
    HTREEITEM choice = (HTREEITEM)SendMessageA(options, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)group);
    choice = (HTREEITEM)SendMessageA(options, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)choice);
    ASSERT_TRUE(choice != NULL);
    SendMessageA(options, TVM_SELECTITEM, TVGN_CARET, (LPARAM)choice);
    SetFocus(options);
    SendMessageA(options, WM_KEYDOWN, VK_SPACE, 0);
    Sleep(200);
    Shoot(sheet, ShotPath("kestro-eng-advanced-changed.bmp"));
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    ASSERT_TRUE(WaitGone(sheet, 5000)) << "the sheet closes";
    // 90061 is 86400 + 3600 + 60 + 1: one day, one hour, one minute and one second, the same
    // uptime that the tree first showed as "One day and one hour". The exact number can be
    // expected only because the simulated uptime stands still.
    texts = WaitTreeHas(tree, {"Up for 90061 s"}, 10000);
    EXPECT_NE(std::string::npos, texts.find("Up for 90061 s")) << texts;
    // The choice is stored as its index from 0, so the second one gives 1. The option that was not
    // touched is written too, with 0.
    EXPECT_EQ("1", IniValue(p.Ini(), "Advanced", "127.0.0.2_UptimeForm"));
    EXPECT_EQ("0", IniValue(p.Ini(), "Advanced", "127.0.0.2_ShowCounters"));
    p.End();
}

// Every window and dialog of the program, in each language, for people to look at.
TEST_F(ProgramNetns, ShotsOfEveryWindowAndDialogInEveryLanguage) {
    const char* languages[] = {"eng", "ger", "fre", "ita"};
    for (const char* language : languages) {
        // A new Program for each language, so that each round starts with the list and ini file
        // written here.
        Program p;
        p.UseShippedDescriptions();
        WriteText(p.List(), kTwoDevices);
        // Gives the Logging page values to show; like the list, the ini file is written before the
        // start.
        WriteText(p.Ini(),
                  "[Logging]\r\n127.0.0.2_LogMask=5\r\n127.0.0.2_Filename=%N-%Y-%m-%d.Log\r\n");
        ASSERT_TRUE(p.Start(std::string("/lang:") + language));
        HWND main = p.Main();
        ASSERT_TRUE(main != NULL);
        HWND tree = TreeOf(main);
        // Waits for some line below each device without naming its text, since the wording depends
        // on the language.
        WaitTreeHas(tree, {"sim-2 (127.0.0.2)\n  ", "sim-3 (127.0.0.3)\n  "}, 20000);
        std::string prefix = std::string("kestro-") + language + "-";
        DWORD pid = p.process.dwProcessId;
        SetForegroundWindow(main);
        Sleep(300);
        Shoot(main, ShotPath(prefix + "main.bmp"));

        // The Device menu.
        PostMessageA(main, WM_SYSCOMMAND, SC_KEYMENU, 0);
        // SC_KEYMENU without a letter only activates the menu bar, as the Alt key does. The Down
        // key then opens its first popup.
        PostMessageA(main, WM_KEYDOWN, VK_DOWN, 0);
        if (ShootPopupMenu(p, main, ShotPath(prefix + "menu.bmp"))) {
            // The Escape in ShootPopupMenu closed the popup and left the menu bar active. The
            // second one leaves menu mode, so that the steps below find the main window in its
            // normal state.
            PostMessageA(main, WM_KEYDOWN, VK_ESCAPE, 0);
            Sleep(300);
        }

        // The line display and its context menu.
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)RootNamed(tree, "sim-2"));
        PostMessageA(main, WM_COMMAND, CMD_LINE_DISPLAY, 0);
        HWND display = p.Window("KestroDisplayWindowClass", 1, 10000);
        ASSERT_TRUE(display != NULL) << language << " line display";
        Sleep(1500);
        // A position of -1 is what the system passes when the menu is asked for by keyboard, so
        // the place does not depend on where the mouse happens to be.
        PostMessageA(display, WM_CONTEXTMENU, (WPARAM)display, (LPARAM)-1);
        ShootPopupMenu(p, display, ShotPath(prefix + "linedisplay.bmp"));
        PostMessageA(display, WM_CLOSE, 1, 0);
        ASSERT_TRUE(WaitGone(display, 5000));

        ASSERT_TRUE(ShootCommandDialog(pid, main, CMD_NEW, ShotPath(prefix + "newdevice.bmp"),
                                       WM_COMMAND, IDCANCEL))
            << language;

        PostMessageA(main, WM_COMMAND, CMD_FIND, 0);
        // ShootCommandDialog is not used for this command because nothing has to be pressed: the
        // dialog closes by itself when the search ends, and the test only waits for that.
        HWND dialog = ProcessDialog(pid, NULL, 10000);
        ASSERT_TRUE(dialog != NULL) << language << " Find";
        Sleep(1200);
        Shoot(dialog, ShotPath(prefix + "find.bmp"));
        ASSERT_TRUE(WaitGone(dialog, 10000)) << "the search ends";

        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)RootNamed(tree, "sim-2"));
        PostMessageA(main, WM_COMMAND, CMD_PROPERTIES, 0);
        HWND sheet = WindowWithCaption(pid, "sim-2 (127.0.0.2)", 10000);
        ASSERT_TRUE(sheet != NULL) << language << " properties";
        const char* pages[] = {"general", "logging", "advanced"};
        for (int i = 0; i < 3; i++) {
            SendMessageA(sheet, PSM_SETCURSEL, i, 0);
            Sleep(300);
            Shoot(sheet, ShotPath(prefix + "properties-" + pages[i] + ".bmp"));
        }
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        ASSERT_TRUE(WaitGone(sheet, 5000));

        // The accounting view of the first device and the VPN view of the second.
        struct {
            const char* device;
            UINT command;
            const char* cls;
            const char* shot;
        } views[] = {{"sim-2", CMD_TOOLS_MENU_FIRST, "KestroAccountingPlugin", "accounting.bmp"},
                     {"sim-3", CMD_TOOLS_MENU_FIRST + 1, "KestroVpnPlugin", "vpn.bmp"}};
        for (const auto& v : views) {
            SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)RootNamed(tree, v.device));
            // Rebuilds the Tools entries for the device just selected, as CommandOn does; only
            // then does the second id stand for the VPN entry of sim-3.
            SendMessageA(main, WM_INITMENU, (WPARAM)GetMenu(main), 0);
            PostMessageA(main, WM_COMMAND, v.command, 0);
            HWND view = p.Window(v.cls, 1, 10000);
            ASSERT_TRUE(view != NULL) << language << " " << v.cls;
            Sleep(1000);
            Shoot(view, ShotPath(prefix + v.shot));
            PostMessageA(view, WM_CLOSE, 1, 0);
            ASSERT_TRUE(WaitGone(view, 5000));
        }

        // The options window is a property sheet, so it is cancelled with PSM_PRESSBUTTON, where
        // the plain dialogs take WM_COMMAND with a button id.
        ASSERT_TRUE(ShootCommandDialog(pid, main, CMD_OPTIONS, ShotPath(prefix + "options.bmp"),
                                       PSM_PRESSBUTTON, PSBTN_CANCEL))
            << language;
        ASSERT_TRUE(ShootCommandDialog(pid, main, CMD_DELETE, ShotPath(prefix + "delete.bmp"),
                                       WM_COMMAND, IDNO))
            << language << ", the delete question";
        EXPECT_NE(std::string::npos, TreeTexts(tree).find("sim-2")) << "No keeps the device";
        p.End();
    }
}

static int WaitTitle(HWND window, const char* title, DWORD ms) {
    DWORD start = GetTickCount();
    char now[256] = "";
    for (;;) {
        GetWindowTextA(window, now, sizeof now);
        // The whole title is compared, so waiting for "Olvarn RT 1202" is not satisfied by "Olvarn
        // RT 1202 (backup)".
        if (strcmp(now, title) == 0) return 1;
        if (GetTickCount() - start > ms) return 0;
        Sleep(100);
    }
}

TEST_F(ProgramNetns, LineDisplayShowsTheDeviceAndReopensWhereItWas) {
    Program p;
    HWND main = StartWithTwoDevices(p, {"sim-2 (127.0.0.2)\n  Up for"});
    ASSERT_TRUE(main != NULL);
    HWND tree = TreeOf(main);
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)RootNamed(tree, "sim-2"));
    PostMessageA(main, WM_COMMAND, CMD_LINE_DISPLAY, 0);
    HWND display = p.Window("KestroDisplayWindowClass", 1, 10000);
    ASSERT_TRUE(display != NULL) << "the line display";
    ASSERT_TRUE(WaitTitle(display, "Olvarn RT 1202", 10000));
    // Four lines of 20 cells of 12 x 16 and the frame.
    RECT client;
    GetClientRect(display, &client);
    EXPECT_EQ(4 * 16 + 2, client.bottom);
    // The expected width is 20 * 12 + 2 = 242. The client area leaves out a vertical scroll bar,
    // so when the window has one and is narrower than 242, the width of the bar is added back
    // before comparing.
    EXPECT_EQ(20 * 12 + 2, client.right + (GetWindowLongA(display, GWL_STYLE) & WS_VSCROLL &&
                                                   client.right < 20 * 12 + 2
                                               ? GetSystemMetrics(SM_CXVSCROLL)
                                               : 0));
    Sleep(1500);
    Shoot(display, ShotPath("kestro-eng-linedisplay.bmp"));
    // The title follows the device.
    AgentCommand("value 127.0.0.2 1.3.6.1.4.1.47110.2.1.0 str Olvarn RT 1202 (backup)");
    // The value was changed at the agent only, so the title can follow no sooner than the program
    // next asks the device; the long limit leaves room for that.
    EXPECT_TRUE(WaitTitle(display, "Olvarn RT 1202 (backup)", 15000));
    // Counted among the windows that keep the program alive: closing the main window hides it.
    PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD start = GetTickCount();
    while (IsWindowVisible(main) && GetTickCount() - start < 5000)
        Sleep(50);
    EXPECT_FALSE(IsWindowVisible(main));
    RECT before;
    // Taken before End, because the window and its handle go with the process.
    GetWindowRect(display, &before);
    ASSERT_EQ(0, p.End());
    std::string options = IniValue(p.Ini(), "DisplayWindow", "127.0.0.2_Options");
    // The first number is 1 when the program ended with the display open, and 0 at the end of this
    // test, after the user closed it. Only the start of the value is compared.
    EXPECT_EQ(0u, options.find("1,0,1,0xff000000,0xff000000")) << options;

    // Ended with the display open: it opens again at its place.
    ASSERT_TRUE(p.Start(""));
    display = p.Window("KestroDisplayWindowClass", 1, 20000);
    ASSERT_TRUE(display != NULL) << "the display reopened";
    RECT after;
    GetWindowRect(display, &after);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    // The main window started hidden, as it was left; shown again, it keeps the program alive
    // when the user closes the display, which then stays closed.
    HWND hidden = p.Window(MON_MAIN_CLASS, 0, 5000);
    ASSERT_TRUE(hidden != NULL);
    EXPECT_FALSE(IsWindowVisible(hidden));
    PostMessageA(hidden, WM_COMMAND, CMD_SHOW, 0);
    ASSERT_TRUE(p.Main(5000) != NULL);
    PostMessageA(display, WM_CLOSE, 0, 0);
    start = GetTickCount();
    while (IsWindow(display) && GetTickCount() - start < 5000)
        Sleep(50);
    EXPECT_FALSE(IsWindow(display));
    ASSERT_EQ(0, p.End());
    EXPECT_EQ(0u, IniValue(p.Ini(), "DisplayWindow", "127.0.0.2_Options").find("0,"));
}

TEST_F(ProgramNetns, AccountingViewShowsTheAgentsTableAndResetsIt) {
    Program p;
    HWND main = StartWithTwoDevices(p, {"sim-2 (127.0.0.2)\n  Up for"});
    ASSERT_TRUE(main != NULL);
    // The device's Tools entry (its description's "menuex" function).
    CommandOn(main, "sim-2", CMD_TOOLS_MENU_FIRST);
    HWND view = p.Window("KestroAccountingPlugin", 1, 10000);
    ASSERT_TRUE(view != NULL) << "the accounting view";
    char title[256];
    GetWindowTextA(view, title, sizeof title);
    EXPECT_STREQ("sim-2 (127.0.0.2) - Accounting Information", title);
    // 5000 is the control id of the list in an accounting view; the VPN view's list has 6000.
    HWND list = GetDlgItem(view, 5000);
    std::vector<std::vector<std::string>> rows;
    // Rows show up while the table is still being read from the agent, so the list is polled until
    // four are there or the time is up.
    for (DWORD start = GetTickCount(); rows.size() < 4 && GetTickCount() - start < 10000;
         Sleep(100))
        rows = ListTexts(list, 7);
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ("pc12", rows[0][0]);
    EXPECT_EQ("000000000002", rows[1][0]); // no user: the station
    EXPECT_EQ("HQ1", rows[0][1]);
    EXPECT_EQ("Dial-up (DSL)", rows[0][2]);
    EXPECT_EQ("2", rows[0][3]);
    EXPECT_EQ("7,919 KB", rows[0][4]);
    Sleep(300);
    Shoot(view, ShotPath("kestro-eng-accounting.bmp"));
    // Two views count as windows that keep the program alive.
    EXPECT_EQ(1, SendMessageA(main, WM_MON_QUERYCLOSE, 0, 0));

    // Saved to an accounting file through the save dialog, then shown by a file view.
    std::string file = p.dir.File("rows.acc");
    // The wait below takes the mere existence of the file as the sign that it was saved, so no
    // older file may be in its place.
    DeleteFileA(file.c_str());
    PostMessageA(view, WM_COMMAND, CMD_ACC_SAVE, 0);
    HWND save = ProcessDialog(p.process.dwProcessId, "Save Accounting Information", 10000);
    ASSERT_TRUE(save != NULL) << "the save dialog";
    SetDlgItemTextA(save, 1148, file.c_str()); // the dialog's file name box
    PostMessageA(save, WM_COMMAND, IDOK, 0);
    DWORD waited = GetTickCount();
    while (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetTickCount() - waited < 10000)
        Sleep(100);
    // The file exists from the moment it is created, before its rows are written; the pause gives
    // the save time to finish.
    Sleep(300);
    std::ifstream saved(file, std::ios::binary);
    std::string header;
    std::getline(saved, header);
    // The stream is binary and getline removes only the line feed, so a carriage return at the end
    // of the header would make this comparison fail.
    EXPECT_EQ("KestroAccountingFile;1.00.0000", header);
    PostMessageA(main, WM_COMMAND, CMD_ACCOUNTING_FILE, 0);
    HWND load = ProcessDialog(p.process.dwProcessId, "Load Accounting Information", 10000);
    ASSERT_TRUE(load != NULL) << "the load dialog";
    SetDlgItemTextA(load, 1148, file.c_str());
    PostMessageA(load, WM_COMMAND, IDOK, 0);
    HWND fileView =
        WindowWithCaption(p.process.dwProcessId, "rows.acc - Accounting Information", 10000);
    ASSERT_TRUE(fileView != NULL) << "the file view";
    std::vector<std::vector<std::string>> fromFile = ListTexts(GetDlgItem(fileView, 5000), 7);
    // All seven columns of all rows are compared as shown, so a formatted text such as "7,919 KB"
    // has to come back from the file unchanged.
    EXPECT_EQ(rows, fromFile);
    EXPECT_EQ(1, SendMessageA(main, WM_MON_QUERYCLOSE, 0, 0));
    PostMessageA(fileView, WM_CLOSE, 1, 0);

    // Reset after the question: the agent's table is emptied and the view reads it again.
    PostMessageA(view, WM_COMMAND, CMD_ACC_RESET, 0);
    // The question has the view's own title as its caption, which is why title is passed here.
    HWND question = ProcessDialog(p.process.dwProcessId, title, 10000);
    ASSERT_TRUE(question != NULL) << "the reset question";
    PostMessageA(question, WM_COMMAND, IDYES, 0);
    for (DWORD start = GetTickCount(); !rows.empty() && GetTickCount() - start < 10000; Sleep(100))
        rows = ListTexts(list, 7);
    EXPECT_TRUE(rows.empty());
    ASSERT_EQ(0, p.End());
    EXPECT_NE("\x01", IniValue(p.Ini(), "AccountingWindow", "127.0.0.2_ColSize"));
}

static size_t RowsOf(HWND list) {
    return ListTexts(list, 7).size();
}

// sim-2's accounting view reading twelve slow rows, and sim-3's opened while that read runs.
struct TwoAccountingViewsNetns : ProgramNetns {
    Program p;
    HWND first = NULL, second = NULL;
    void SetUp() override {
        ProgramNetns::SetUp();
        // The skip in the base SetUp returns from that function only. Without this check the
        // program would be started outside its namespace.
        if (IsSkipped()) return;
        HWND main =
            StartWithTwoDevices(p, {"sim-2 (127.0.0.2)\n  Up for", "sim-3 (127.0.0.3)\n  Up for"});
        ASSERT_TRUE(main != NULL);
        // Changed only after both devices are up, so that the start is not slowed. Twelve rows
        // with delayed answers make sim-2's read last long enough for sim-3's view to open in the
        // middle of it.
        AgentCommand("profile 127.0.0.2 olvarn 12");
        AgentCommand("set 127.0.0.2 delay=0.4");
        DWORD pid = p.process.dwProcessId;
        CommandOn(main, "sim-2", CMD_TOOLS_MENU_FIRST);
        first = WindowWithCaption(pid, "sim-2 (127.0.0.2) - Accounting Information", 10000);
        ASSERT_TRUE(first != NULL) << "sim-2's accounting view";
        // The first row proves that sim-2's read is under way before the other view is opened.
        ASSERT_TRUE(WaitUntil([&] { return RowsOf(GetDlgItem(first, 5000)) > 0; }, 10000,
                              "sim-2's first row"));
        CommandOn(main, "sim-3", CMD_TOOLS_MENU_FIRST);
        second = WindowWithCaption(pid, "sim-3 (127.0.0.3) - Accounting Information", 10000);
        ASSERT_TRUE(second != NULL) << "sim-3's accounting view";
        // Without an overlap of the two reads the tests built on this fixture would prove nothing,
        // so a first read that is already complete stops them here.
        ASSERT_LT(RowsOf(GetDlgItem(first, 5000)), 12u)
            << "sim-2's read ended before sim-3's view opened";
        EXPECT_EQ(0u, RowsOf(GetDlgItem(second, 5000))) << "the second read waits for the first";
    }
};

// One table read runs at a time for all accounting views: a view opened while another view's
// read runs reads its own table when that read ends, without the user's Refresh.
TEST_F(TwoAccountingViewsNetns, TheViewOpenedDuringAnotherReadFillsItselfWhenThatReadEnds) {
    HWND firstList = GetDlgItem(first, 5000), secondList = GetDlgItem(second, 5000);
    ASSERT_TRUE(WaitUntil([&] { return RowsOf(firstList) == 12; }, 20000, "sim-2's twelve rows"));
    // The agent has twelve rows for sim-2 and four for sim-3, so the count also shows that the
    // second view holds its own table and not the one read before it.
    ASSERT_TRUE(WaitUntil([&] { return RowsOf(secondList) == 4; }, 10000,
                          "sim-3's four rows read after sim-2's read ended"));
    EXPECT_EQ("pc12", ListTexts(secondList, 7)[0][0]);
    Shoot(second, ShotPath("kestro-eng-accounting-second.bmp"));
    ASSERT_EQ(0, p.End());
}

// The view that started the read goes before the read ends: the waiting view still gets its
// turn.
TEST_F(TwoAccountingViewsNetns, TheWaitingViewStillFillsItselfWhenTheReadingViewCloses) {
    PostMessageA(first, WM_CLOSE, 1, 0);
    ASSERT_TRUE(WaitGone(first, 5000)) << "sim-2's view closes";
    // The limit is longer than for a plain read of four rows, because the slow read begun by the
    // closed view has to end first.
    ASSERT_TRUE(WaitUntil([&] { return RowsOf(GetDlgItem(second, 5000)) == 4; }, 20000,
                          "sim-3's four rows read after the closed view's read ended"));
    ASSERT_EQ(0, p.End());
}

TEST_F(ProgramNetns, VpnViewListsTheAgentsConnections) {
    Program p;
    HWND main = StartWithTwoDevices(p, {"sim-3 (127.0.0.3)\n  Up for", "VPN Connections"});
    ASSERT_TRUE(main != NULL);
    CommandOn(main, "sim-3", CMD_TOOLS_MENU_FIRST + 1); // the second Tools entry: VPN
    HWND view = p.Window("KestroVpnPlugin", 1, 10000);
    ASSERT_TRUE(view != NULL) << "the VPN view";
    char title[256];
    GetWindowTextA(view, title, sizeof title);
    EXPECT_STREQ("sim-3 (127.0.0.3) - VPN Connections", title);
    std::vector<std::vector<std::string>> rows;
    for (DWORD start = GetTickCount(); rows.size() < 3 && GetTickCount() - start < 10000;
         Sleep(100))
        rows = ListTexts(GetDlgItem(view, 6000), 8);
    ASSERT_EQ(3u, rows.size());
    std::vector<std::string> first = {
        "HQ",        "Connected",      "300 seconds",        "WAN",
        "192.0.2.1", "3DES (168 bit)", "HMAC-MD5 (128 bit)", "SHA1 (160 bit)"};
    EXPECT_EQ(first, rows[0]);
    EXPECT_EQ("Outgoing call", rows[1][1]);
    Sleep(300);
    Shoot(view, ShotPath("kestro-eng-vpn.bmp"));
    // The same command brings the open view forward instead of opening another.
    SendMessageA(main, WM_INITMENU, (WPARAM)GetMenu(main), 0);
    PostMessageA(main, WM_COMMAND, CMD_TOOLS_MENU_FIRST + 1, 0);
    // A second view would be the failure, and there is no event to wait for when none opens; the
    // pause gives one time to appear before the check.
    Sleep(500);
    EXPECT_EQ(view, p.Window("KestroVpnPlugin", 1, 0));
    ASSERT_EQ(0, p.End());
    EXPECT_EQ("0", IniValue(p.Ini(), "VpnConnectionsWindow", "127.0.0.3_Options"));
}
