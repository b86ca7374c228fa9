// Entry of kestro.exe: start-up in order, the hand-over of a second start, the message loop,
// and the release of what it started.
#include "kestro/app/kestro.h"

// Start-up runs in a fixed order: options and language come first, then the program's path serves
// to look for an instance already running. If there is one, WinMain hands it the command line and
// ends before SNMP or a window is set up. Otherwise SNMP, the descriptions and the hooks are made
// ready before the main window, whose creation already loads the device list. Once the message
// loop ends, the tree, the log, the views and SNMP are released in turn.
static void ShowNoTcpIp(void) {
    char text[512], caption[128];
    LoadStringA(MonInstance, IDS_NO_TCPIP, text, sizeof text);
    LoadStringA(MonInstance, IDS_PROGRAM, caption, sizeof caption);
    xUtilMessageBox(NULL, text, caption, MB_OK, IDI_ERROR);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int) {
    xUtilTraceInit(cmdLine);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    if (!InitCommonControlsEx(&controls)) InitCommonControls();
    MonInstance = instance;
    MonUiLanguage = xUtilChooseDialogLanguage(instance, MAKEINTRESOURCEA(IDD_NEW_DEVICE));
    ParseMonitorOptions(cmdLine);
    if (xUtilIsWindowsNT()) SetThreadLocale(MAKELCID(MonUiLanguage, SORT_DEFAULT));
    LoadStringA(instance, IDS_DSC_LANGUAGE, MonDscLanguage, sizeof MonDscLanguage);
    char path[MAX_PATH] = "";
    GetModuleFileNameA(NULL, path, sizeof path);

    HWND running = CheckMonitorInstance(path);
    if (running) {
        // Winsock is started here just for the hand-over, and WSACleanup runs only after a start
        // that succeeded, because the two calls must pair.
        WSADATA wsa;
        int sockets = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
        ForwardAddOptions(running, cmdLine);
        if (sockets) WSACleanup();
        return 0;
    }
    MonSetFileNames(path);
    if (!SnmpStart(MonSnmpPort)) {
        ShowNoTcpIp();
        return 0;
    }
    ObjTreLoad(MonDscPattern, MonDscLanguage);
    InitConnectionLog(MonLogToStdout);
    ObjTreHooks values = {};
    values.optionValue = MonOptionValueHook;
    values.formatDuration = FormatDuration;
    values.formatDateTime = FormatDateTime1900;
    ObjTreSetHooks(&values);
    ObjTreActionHooks hooks = {};
    hooks.writeConnectionLog = WriteConnectionLog;
    hooks.openView = ExecBuiltinPlugin;
    hooks.showTrayBalloon = ShowTrayBalloon;
    hooks.iniFile = MonIniFile;
    ObjTreSetActionHooks(&hooks);

    AcctViewInit(instance);
    VpnViewInit(instance);
    MonTrayWindow = CreateTrayWindow(instance);
    HWND mainWindow = CreateMonitorWindow(instance);
    HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDA_MAIN));
    if (mainWindow) ForwardAddOptions(mainWindow, cmdLine);
    MSG msg;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error, so the comparison with 0 ends the loop
    // in both cases.
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        HWND active = GetActiveWindow();
        if (accelerators && active && TranslateAcceleratorA(active, accelerators, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (MonTrayWindow) DestroyWindow(MonTrayWindow);
    ObjTreFreeAll();
    CloseConnectionLog();
    AcctViewExit();
    VpnViewExit();
    SnmpStop();
    return 0;
}
