// The built-in view commands of "execplugin" in the test process: view names and commands
// without regard to case, a device without the view's plugin, and RefreshView without a view.
#include "apptest.h"

static std::string ShippedDescriptions() {
    std::string source = OLVARN_KESTRO_EXE;
    for (char& c : source)
        if (c == '/') c = '\\';
    return source.substr(0, source.rfind('\\') + 1) + "kestolvarn.dsc";
}

TEST(BuiltinViews, ExecPluginOpensTheDevicesViewsWithoutRegardToCase) {
    TempDir dir;
    MonInstance = GetModuleHandleA(NULL);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    MonSetFileNames(dir.File("kestro.exe").c_str());
    ObjTreFreeAll();
    ASSERT_TRUE(ObjTreLoadFile(ShippedDescriptions().c_str(), "English"));
    VpnViewInit(MonInstance);
    AcctViewInit(MonInstance);
    HWND main = CreateMonitorWindow(MonInstance);
    ASSERT_TRUE(main != NULL);
    MonDevice* vpn = ObjTreCreateDevice("OlvarnRT1604");
    MonDevice* plain = ObjTreCreateDevice("OlvarnRT1202");
    ASSERT_TRUE(vpn && plain);
    vpn->address = inet_addr("127.0.0.252");
    plain->address = inet_addr("127.0.0.253");
    MonAppendDevice(vpn);
    MonAppendDevice(plain);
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
    ExecBuiltinPlugin(vpn, "vpn", "CloseView");
    ExecBuiltinPlugin(plain, "Accounting", "anything");
    EXPECT_EQ(1, AcctViewCount(main));
    EXPECT_EQ(2, CountOpenWindows(main) - (IsWindowVisible(main) ? 1 : 0)) << "both views count";

    VpnViewDeviceRemoved(main, vpn);
    AcctViewDeviceRemoved(main, plain);
    EXPECT_EQ(0, VpnViewCount(main) + AcctViewCount(main));
    DestroyWindow(main);
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    VpnViewExit();
    AcctViewExit();
    ObjTreFreeAll();
}
