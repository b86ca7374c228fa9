// Entry of brontav.exe: start-up in order, the message loop, and the release of what it started.
#include <winsock2.h>

#include "brontav/shell/shell.h"
#include "brontav/dialogs/cfgdlg.h"

typedef BOOL(WINAPI* SetDllDirectoryFn)(LPCSTR);

// Plug-ins bind these by name from the program (GetProcAddress on the host module); nothing in
// the program itself may call them, so this table keeps them, and their exports, in the link.
extern "C" void* const BrontavPluginExports[] = {
    (void*)BrontavCfgGetDeviceInfo, (void*)BrontavCfgGetPluginParam, (void*)BrontavCfgGetValue,
    (void*)BrontavCfgSetValue,      (void*)BrontavCfgGetTabRow,      (void*)BrontavCfgSetTabRow,
    (void*)BrontavCfgAddTabRow,     (void*)BrontavCfgDelTabRow,      (void*)BrontavCfgFindTabRow,
};

// The current directory leaves the library search path (where the system offers that).
static void RemoveCurrentDirectoryFromSearch(void) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    SetDllDirectoryFn setDllDirectory =
        kernel ? (SetDllDirectoryFn)(void*)GetProcAddress(kernel, "SetDllDirectoryA") : NULL;
    if (setDllDirectory) setDllDirectory("");
}

// The stored-password key may come from the settings file; the default stays otherwise.
static void ReadPasswordKey(void) {
    char key[256];
    GetPrivateProfileStringA("Options", "PasswordKey", "", key, sizeof key, ShellIniFile);
    if (key[0]) xUtilSetPasswordKey(key);
    SecureZeroMemory(key, sizeof key);
}

static void CreateProgramFolder(const char* name) {
    char path[MAX_PATH];
    if (snprintf(path, sizeof path, "%s%s", ShellProgramDir, name) < (int)sizeof path)
        CreateDirectoryA(path, NULL);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int) {
    RemoveCurrentDirectoryFromSearch();
    xUtilTraceInit(cmdLine);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
    if (!InitCommonControlsEx(&controls)) InitCommonControls();
    ShellInstance = instance;
    ShellWizardStyle = xUtilWizard97Supported();
    ShellUiLanguage = xUtilChooseDialogLanguage(instance, MAKEINTRESOURCEA(IDD_GENERAL));
    ParseSettingsOptions(cmdLine);
    g_wizNativeStyle = ShellWizardStyle != 0;
    if (xUtilIsWindowsNT()) {
        SetThreadLocale(MAKELCID(ShellUiLanguage, SORT_DEFAULT));
        DevSetWorkerLocale(MAKELCID(ShellUiLanguage, SORT_DEFAULT));
    }
    char modulePath[MAX_PATH] = "";
    GetModuleFileNameA(NULL, modulePath, sizeof modulePath);
    ShellSetFileNames(modulePath);
    ReadPasswordKey();

    if (RunCommandLineActions(cmdLine)) return 0;
    if (CheckSingleInstance(ShellModulePath, NULL)) return 0;
    CreateProgramFolder("Config");
    CreateProgramFolder("Firmware");
    ShellDialupAvailable = 0; // dial-up networking arrives with its device access
    ShellWinsockAvailable = DevSocketsStart();
    DscIndexStart();
    StartDeviceWorker();

    HWND mainWindow = CreateMainWindow(instance);
    HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDA_MAIN));
    MSG msg;
    while (mainWindow && GetMessageA(&msg, NULL, 0, 0) > 0) {
        HWND progress = (HWND)GetWindowLongPtrA(mainWindow, MWW_PROGRESS);
        if (progress && IsDialogMessageA(progress, &msg)) continue;
        if (accelerators && TranslateAcceleratorA(mainWindow, accelerators, &msg)) continue;
        if (MainWndDialogKey(mainWindow, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (!mainWindow) StopDeviceWorker(NULL);
    DevSocketsStop();
    return 0;
}
