// kestro.exe as the user meets it: started from a program folder of its own, a second start
// that shows it or hands devices over, the tray icon's notifications, the exit rule, and the
// device tree polled from net-snmp's snmpd in the peer run.
#include "apptest.h"

#include <stdio.h>
#include <stdlib.h>

static HWND Tree(HWND main) {
    return GetDlgItem(main, IDC_TREE);
}

static int WaitVisible(HWND window, int visible, DWORD ms) {
    DWORD start = GetTickCount();
    while ((IsWindowVisible(window) != 0) != (visible != 0)) {
        if (GetTickCount() - start > ms) return 0;
        Sleep(50);
    }
    return 1;
}

TEST(Program, SecondStartShowsTheRunningInstanceAndEnds) {
    Program p;
    ASSERT_TRUE(p.Start(""));
    HWND main = p.Main();
    ASSERT_TRUE(main != NULL);
    char title[64];
    GetWindowTextA(main, title, sizeof title);
    EXPECT_STREQ("Kestrovane", title);
    EXPECT_TRUE(p.Window(MON_TRAY_CLASS, 0, 1000) != NULL);
    EXPECT_FALSE(IsWindowVisible(p.Window(MON_TRAY_CLASS, 0, 0)));

    ShowWindow(main, SW_HIDE);
    ASSERT_TRUE(WaitVisible(main, 0, 2000));
    EXPECT_EQ(0, p.RunAgain("/lang:ger", 20000));
    EXPECT_TRUE(WaitVisible(main, 1, 5000));
    // Minimised, it is restored.
    ShowWindow(main, SW_MINIMIZE);
    EXPECT_EQ(0, p.RunAgain("", 20000));
    DWORD start = GetTickCount();
    while (IsIconic(main) && GetTickCount() - start < 5000)
        Sleep(50);
    EXPECT_FALSE(IsIconic(main));
    EXPECT_EQ(-1, p.Wait(0)); // the first instance keeps running
}

TEST(Program, CopyDataIsCheckedBeforeUse) {
    Program p;
    ASSERT_TRUE(p.Start(""));
    HWND main = p.Main();
    ASSERT_TRUE(main != NULL);
    // A record claiming more bytes than were sent, one without its NUL, a foreign dwData and
    // a block too short for a record: nothing is added and the program stays.
    unsigned char block[16] = {};
    uint32_t length = 400, address = inet_addr("127.0.0.1");
    memcpy(block, &length, 4);
    memcpy(block + 4, &address, 4);
    COPYDATASTRUCT data = {MON_COPYDATA_ADD, sizeof block, block};
    SendMessageA(main, WM_COPYDATA, 0, (LPARAM)&data);
    length = 12;
    memcpy(block, &length, 4);
    memset(block + 8, 'x', 8);
    data.cbData = 12;
    SendMessageA(main, WM_COPYDATA, 0, (LPARAM)&data);
    data.dwData = 2;
    SendMessageA(main, WM_COPYDATA, 0, (LPARAM)&data);
    data.dwData = MON_COPYDATA_ADD;
    data.cbData = 5;
    SendMessageA(main, WM_COPYDATA, 0, (LPARAM)&data);
    EXPECT_EQ("", TreeTexts(Tree(main)));
    EXPECT_EQ(-1, p.Wait(200));
    EXPECT_TRUE(IsWindow(main));
}

TEST(Program, TrayIconShowsTheWindowAndKeepsTheProgramAlive) {
    Program p;
    WriteText(p.Ini(), "[Options]\r\nDontAskForExit=1\r\n");
    ASSERT_TRUE(p.Start(""));
    HWND main = p.Main();
    ASSERT_TRUE(main != NULL);
    HWND tray = p.Window(MON_TRAY_CLASS, 0, 1000);
    ASSERT_TRUE(tray != NULL);
    // Only the window keeps the program alive: a view asking may end it (after the question,
    // answered by the remembered Yes).
    EXPECT_EQ(2, SendMessageA(main, WM_MON_QUERYCLOSE, 0, 0));
    SendMessageA(main, WM_COMMAND, CMD_TRAY_STATUS, 0);
    EXPECT_EQ(1, SendMessageA(main, WM_MON_QUERYCLOSE, 0, 0));

    // Close with the tray icon shown only hides the window; a double click shows it again.
    SendMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitVisible(main, 0, 2000));
    EXPECT_EQ(-1, p.Wait(100));
    EXPECT_EQ(1, SendMessageA(tray, WM_MON_TRAYNOTIFY, 7, WM_LBUTTONDBLCLK)); // not our icon
    SendMessageA(tray, WM_MON_TRAYNOTIFY, 1, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(WaitVisible(main, 1, 3000));

    // Details toggles reach the settings; Remove from Taskbar with the window hidden ends the
    // program, which then starts hidden next time.
    SendMessageA(main, WM_COMMAND, CMD_DETAILS_DIAGNOSTIC, 0);
    SendMessageA(main, WM_COMMAND, CMD_DETAILS_SYSINFO, 0);
    SendMessageA(main, WM_COMMAND, CMD_DETAILS_SYSINFO, 0);
    SendMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitVisible(main, 0, 2000));
    PostMessageA(main, WM_COMMAND, CMD_REMOVE_TRAY, 0);
    EXPECT_EQ(0, p.Wait(10000));
    EXPECT_EQ("1", IniValue(p.Ini(), "MainWindow", "ShowTrayStatus"));
    EXPECT_EQ("3", IniValue(p.Ini(), "MainWindow", "DetailsMask"));
    EXPECT_EQ("1", IniValue(p.Ini(), "MainWindow", "IsHidden"));

    CloseHandle(p.process.hProcess);
    CloseHandle(p.process.hThread);
    p.process = {};
    ASSERT_TRUE(p.Start(""));
    HWND again = p.Window(MON_MAIN_CLASS, 0, 20000);
    ASSERT_TRUE(again != NULL);
    // Once the program waits for input its start-up, which shows the window or not, is over.
    ASSERT_EQ(0u, WaitForInputIdle(p.process.hProcess, 20000)) << "the start-up to end";
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutA(again, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer));
    EXPECT_FALSE(IsWindowVisible(again));
}

// ---------------------------------------------------------------------------------------------
// With net-snmp's snmpd of the peer run on 127.0.0.169 (community "kestro")

static const char* Snmpd() {
    const char* address = getenv("KESTRO_SNMPD");
    return address && address[0] ? address : NULL;
}

static std::string WaitTree(HWND tree, const std::string& want, DWORD ms) {
    DWORD start = GetTickCount();
    std::string now;
    while ((now = TreeTexts(tree)) != want && GetTickCount() - start < ms)
        Sleep(100);
    return now;
}

TEST(ProgramPeer, HandedOverDeviceIsDetectedAddedOnceAndPolled) {
    if (!Snmpd()) GTEST_SKIP() << "needs the peer run (peers.sh)";
    std::string address = Snmpd();
    std::string add = "/add:" + address + ":kestro"; // the community as users type it
    const char* languages[] = {"eng", "ger"};
    for (const char* language : languages) {
        Program p;
        ASSERT_TRUE(p.Start(std::string("/lang:") + language));
        HWND main = p.Main();
        ASSERT_TRUE(main != NULL);
        EXPECT_EQ(0, p.RunAgain(add + " " + add, 30000));
        // Only the root item while the device has not answered yet; then its children.
        std::string want =
            "Peer Router at " + address + "\n  Name kestro-peer\n  Contact kestro@example.test\n";
        EXPECT_EQ(want, WaitTree(Tree(main), want, 15000)) << language;
        // The same address again, and a start without the option, add nothing.
        EXPECT_EQ(0, p.RunAgain(add, 30000));
        EXPECT_EQ(0, p.RunAgain("", 30000));
        EXPECT_EQ(want, TreeTexts(Tree(main)));
        SetForegroundWindow(main);
        Sleep(500);
        CreateDirectoryA((std::string(OLVARN_BINARY_DIR) + "/screenshots").c_str(), NULL);
        Shoot(main, std::string(OLVARN_BINARY_DIR) + "/screenshots/kestro-" + language + ".bmp");
        // The device's context menu with the entries of its items.
        HTREEITEM root = (HTREEITEM)SendMessageA(Tree(main), TVM_GETNEXTITEM, TVGN_ROOT, 0);
        SendMessageA(Tree(main), TVM_SELECTITEM, TVGN_CARET, (LPARAM)root);
        PostMessageA(main, WM_CONTEXTMENU, (WPARAM)Tree(main), (LPARAM)-1);
        HWND popup = p.Window("#32768", 1, 5000);
        ASSERT_TRUE(popup != NULL);
        Sleep(300);
        RECT a, b, both;
        GetWindowRect(main, &a);
        GetWindowRect(popup, &b);
        UnionRect(&both, &a, &b);
        ShootRect(both,
                  std::string(OLVARN_BINARY_DIR) + "/screenshots/kestro-" + language + "-menu.bmp");
        PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    }
}

TEST(Program, PortOptionBindsTheSnmpSocket) {
    WSADATA wsa;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &wsa));
    // A port that is free now, so that no other program on the machine holds it.
    SOCKET probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(0, bind(probe, (sockaddr*)&local, sizeof local));
    int length = sizeof local;
    getsockname(probe, (sockaddr*)&local, &length);
    closesocket(probe);
    Program p;
    ASSERT_TRUE(p.Start("/port:" + std::to_string(ntohs(local.sin_port))));
    ASSERT_TRUE(p.Main() != NULL);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_NE(0, bind(s, (sockaddr*)&local, sizeof local)) << "the port is free";
    closesocket(s);
    WSACleanup();
}

// A visible dialog of the process.
static HWND Question(const Program& p, DWORD ms) {
    return p.Window("#32770", 1, ms);
}

TEST(Program, CloseAsksAndRemembersTheAnswer) {
    Program p;
    ASSERT_TRUE(p.Start(""));
    HWND main = p.Main();
    ASSERT_TRUE(main != NULL);
    // Only the window keeps the program alive: closing asks; No keeps it.
    PostMessageA(main, WM_CLOSE, 0, 0);
    HWND question = Question(p, 10000);
    ASSERT_TRUE(question != NULL);
    char title[64];
    GetWindowTextA(question, title, sizeof title);
    EXPECT_STREQ("Kestrovane", title);
    PostMessageA(question, WM_COMMAND, IDNO, 0);
    // The question gone and the window's thread answering again: the answer has been acted on.
    ASSERT_TRUE(
        WaitUntilQuiet([&] { return !IsWindow(question); }, 10000, "the question to close"));
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer));
    EXPECT_EQ(-1, p.Wait(0));
    EXPECT_TRUE(IsWindowVisible(main));
    // Yes with "Do not display this query again" checked ends it and keeps the answer.
    PostMessageA(main, WM_CLOSE, 0, 0);
    question = Question(p, 10000);
    ASSERT_TRUE(question != NULL);
    HWND check = GetDlgItem(question, 10006); // the library's don't-ask check box
    ASSERT_TRUE(check != NULL);
    SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
    PostMessageA(question, WM_COMMAND, IDYES, 0);
    EXPECT_EQ(0, p.Wait(10000));
    EXPECT_EQ("1", IniValue(p.Ini(), "Options", "DontAskForExit"));
    EXPECT_EQ("0", IniValue(p.Ini(), "MainWindow", "ShowTrayStatus"));
    EXPECT_EQ("0", IniValue(p.Ini(), "MainWindow", "IsHidden"));
}

TEST(ProgramPeer, DevicesThatDoNotAnswerOrAreNotSupportedAreDropped) {
    if (!Snmpd() || !getenv("KESTRO_AGENT_CONTROL")) GTEST_SKIP() << "needs the peer run";
    // 127.0.0.170 answers an INTEGER for the name (no type matches), 127.0.0.172 nothing,
    // 127.0.0.171 passes for the test's device type.
    AgentCommand("reset *");
    AgentCommand("set 127.0.0.172 drop=-1");
    ASSERT_NE("", AgentCommand("value 127.0.0.171 1.3.6.1.2.1.1.5.0 str kestro-peer"));
    Program p;
    ASSERT_TRUE(p.Start(""));
    HWND main = p.Main();
    ASSERT_TRUE(main != NULL);
    EXPECT_EQ(0, p.RunAgain("/add:127.0.0.170: /add:127.0.0.172: /add:not-an-address: "
                            "/add:127.0.0.171:",
                            90000));
    std::string tree = WaitTree(Tree(main), "Peer Router at 127.0.0.171\n", 10000);
    EXPECT_EQ(0u, tree.find("Peer Router at 127.0.0.171\n")) << tree;
    EXPECT_EQ(std::string::npos, tree.find("127.0.0.170")) << tree;
    EXPECT_EQ(std::string::npos, tree.find("127.0.0.172")) << tree;
    AgentCommand("reset *");
}

TEST(Program, TrayRightClickAndTreeKeyOpenTheirContextMenus) {
    Program p;
    ASSERT_TRUE(p.Start(""));
    HWND main = p.Main();
    ASSERT_TRUE(main != NULL);
    HWND tray = p.Window(MON_TRAY_CLASS, 0, 1000);
    ASSERT_TRUE(tray != NULL);
    struct {
        HWND to;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } opens[] = {
        {tray, WM_MON_TRAYNOTIFY, 1, WM_RBUTTONUP},             // through the tray window
        {main, WM_CONTEXTMENU, (WPARAM)Tree(main), (LPARAM)-1}, // the keyboard's menu key
    };
    for (const auto& o : opens) {
        PostMessageA(o.to, o.message, o.wParam, o.lParam);
        HWND popup = p.Window("#32768", 1, 5000);
        ASSERT_TRUE(popup != NULL) << o.message;
        PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
        DWORD start = GetTickCount();
        while (p.Window("#32768", 1, 0) && GetTickCount() - start < 3000)
            Sleep(50);
        EXPECT_TRUE(p.Window("#32768", 1, 0) == NULL) << o.message;
    }
    EXPECT_EQ(-1, p.Wait(0));
}
