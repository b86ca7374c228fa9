// Entry of setup.exe: start-up in order, the hidden main window whose creation runs the wizard,
// and the message loop until it ends.
#include "setup/setupinternal.h"

#include <commctrl.h>
#include <objbase.h>

#include "setup/res/setupres.h"

static void MakeInstallerFolderCurrent(void) {
    const char* folder = GetInstallerFolder();
    if (folder[0]) SetCurrentDirectoryA(folder);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int) {
    SetupInstance = instance;
    xUtilTraceInit(cmdLine);
    if (PreviousInstance()) return 0;
    SetupState.language = xUtilChooseDialogLanguage(instance, MAKEINTRESOURCEA(IDD_WELCOME));
    HRESULT com = CoInitialize(NULL);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    if (!InitCommonControlsEx(&controls)) InitCommonControls();
    // The licence page's rich edit control, from the system folder only.
    HMODULE richEdit = xUtilLoadSystemLibrary("riched32.dll");
    ProductListCreate();
    int mode = 0;
    ParseCommandLine(cmdLine, &mode);
    SetupState.wizard97 = xUtilWizard97Supported();
    if (xUtilIsWindowsNT()) SetThreadLocale(MAKELCID(SetupState.language, SORT_DEFAULT));
    MakeInstallerFolderCurrent();

    HWND mainWindow = CreateMainWindow(instance);
    MSG msg;
    while (mainWindow && GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    ProductListFree();
    if (richEdit) FreeLibrary(richEdit);
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}
