// The accounting and VPN views in the test process: the built-in view commands of "execplugin"
// (view names and commands without regard to case, a device without the view's plugin,
// RefreshView without a view), and what both views share (topmost, kept columns).
#include "apptest.h"

// Drives the VPN and accounting views on a real main window, first through ExecBuiltinPlugin and
// then through their open functions directly. The fixture loads the shipped descriptions before it
// creates a device, and tears down from the outside in: views, main window, leftover messages, the
// views' exit functions and finally the devices. The second test puts both views through one table
// of steps and checks what a closed view leaves in the ini file for the next one.
static std::string ShippedDescriptions() {
    std::string source = OLVARN_KESTRO_EXE;
    for (char& c : source)
        if (c == '/') c = '\\';
    // Without a backslash rfind gives npos, and adding 1 wraps to 0, so only the bare file name is
    // left.
    return source.substr(0, source.rfind('\\') + 1) + "kestolvarn.dsc";
}

// The main window with a VPN device and a plain one (no agent answers their addresses).
struct BuiltinViews : ::testing::Test {
    TempDir dir;
    HWND main = NULL;
    MonDevice* vpn = NULL;
    MonDevice* plain = NULL;
    void SetUp() override {
        ASSERT_TRUE(StartProgramParts(dir, ShippedDescriptions()));
        VpnViewInit(MonInstance);
        AcctViewInit(MonInstance);
        main = CreateMonitorWindow(MonInstance);
        ASSERT_TRUE(main != NULL);
        vpn = ObjTreCreateDevice("OlvarnRT1604");
        plain = ObjTreCreateDevice("OlvarnRT1202");
        ASSERT_TRUE(vpn && plain);
        vpn->address = inet_addr("127.0.0.252");
        plain->address = inet_addr("127.0.0.253");
        MonAppendDevice(vpn);
        MonAppendDevice(plain);
    }
    void TearDown() override {
        // googletest runs TearDown even after an ASSERT failed in SetUp, so main can still be NULL
        // here.
        if (main) {
            VpnViewCloseAll(main);
            AcctViewCloseAll(main);
            DestroyWindow(main);
        }
        // Messages still queued for this thread would otherwise be picked up during the next test.
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        VpnViewExit();
        AcctViewExit();
        ObjTreFreeAll();
    }
};

TEST_F(BuiltinViews, ExecPluginOpensTheDevicesViewsWithoutRegardToCase) {
    EXPECT_EQ(1, HasVpnPlugin(vpn));
    EXPECT_EQ(0, HasVpnPlugin(plain));
    EXPECT_EQ(1, HasAccountingPlugin(plain));

    EXPECT_EQ(0, VpnViewRefresh(main, vpn)) << "no view: nothing to read";
    ExecBuiltinPlugin(plain, "vpn", "");
    EXPECT_EQ(0, VpnViewCount(main)) << "no vpn plugin";
    ExecBuiltinPlugin(vpn, "VPN", "openview");
    EXPECT_EQ(1, VpnViewCount(main));
    ExecBuiltinPlugin(vpn, "vpn", "OpenView");
    EXPECT_EQ(1, VpnViewCount(main)) << "brought forward, not opened again";
    EXPECT_EQ(1, VpnViewRefresh(main, vpn));
    // CloseView leaves the VPN view open: the count of two below includes it.
    ExecBuiltinPlugin(vpn, "vpn", "CloseView");
    ExecBuiltinPlugin(plain, "Accounting", "anything");
    EXPECT_EQ(1, AcctViewCount(main));
    // The main window is taken off only when visible, so the result does not depend on its state.
    EXPECT_EQ(2, CountOpenWindows(main) - (IsWindowVisible(main) ? 1 : 0)) << "both views count";

    VpnViewDeviceRemoved(main, vpn);
    AcctViewDeviceRemoved(main, plain);
    EXPECT_EQ(0, VpnViewCount(main) + AcctViewCount(main));
}

TEST_F(BuiltinViews, EachViewTogglesTopmostAndKeepsItWithItsColumnsForTheNextView) {
    struct {
        HWND (*open)(HWND, MonDevice*, const char*);
        const char* section;
        int list;
    } kinds[] = {{VpnViewOpen, "VpnConnectionsWindow", 6000},
                 {AcctViewOpen, "AccountingWindow", 5000}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.section);
        HWND view = k.open(main, vpn, "Gateway");
        ASSERT_TRUE(view != NULL);
        HMENU menu = GetMenu(view);
        SendMessageA(view, WM_COMMAND, CMD_TOPMOST, 0);
        EXPECT_TRUE(GetWindowLongA(view, GWL_EXSTYLE) & WS_EX_TOPMOST);
        // The check mark is brought up to date on WM_INITMENU, so the message is sent by hand
        // before the state is read.
        SendMessageA(view, WM_INITMENU, (WPARAM)menu, 0);
        EXPECT_TRUE(GetMenuState(menu, CMD_TOPMOST, MF_BYCOMMAND) & MF_CHECKED);
        SendMessageA(GetDlgItem(view, k.list), LVM_SETCOLUMNWIDTH, 0, 123);
        SendMessageA(view, WM_CLOSE, 1, 0);
        EXPECT_FALSE(IsWindow(view));
        EXPECT_EQ("1", IniValue(MonIniFile, k.section, "127.0.0.252_Options"));
        // A find result of 0 means the saved text begins with the width of column 0.
        EXPECT_EQ(0u, IniValue(MonIniFile, k.section, "127.0.0.252_ColSize").find("123;"));

        view = k.open(main, vpn, "Gateway");
        ASSERT_TRUE(view != NULL);
        EXPECT_TRUE(GetWindowLongA(view, GWL_EXSTYLE) & WS_EX_TOPMOST);
        EXPECT_EQ(123, SendMessageA(GetDlgItem(view, k.list), LVM_GETCOLUMNWIDTH, 0, 0));
        SendMessageA(view, WM_COMMAND, CMD_TOPMOST, 0);
        EXPECT_FALSE(GetWindowLongA(view, GWL_EXSTYLE) & WS_EX_TOPMOST);
        // The first menu was destroyed with its window, so the handle has to be fetched again.
        menu = GetMenu(view);
        SendMessageA(view, WM_INITMENU, (WPARAM)menu, 0);
        EXPECT_FALSE(GetMenuState(menu, CMD_TOPMOST, MF_BYCOMMAND) & MF_CHECKED);
        DestroyWindow(view);
    }
}
