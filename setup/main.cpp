// Entry of setup.exe: start-up in order, the hidden main window whose creation runs the wizard,
// and the message loop until it ends.
#include "setup/internal.h"

#include <commctrl.h>
#include <objbase.h>

#include "setup/res/resource.h"

// The licence page's rich edit control, by the full path of the system folder only.
static HMODULE LoadRichEdit(void) {
    char path[MAX_PATH];
    UINT n = GetSystemDirectoryA(path, sizeof path);
    if (n == 0 || n + sizeof "\\riched32.dll" > sizeof path) return NULL;
    xUtilCopyText(path + n, sizeof path - n, "\\riched32.dll");
    return LoadLibraryA(path);
}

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
    HMODULE richEdit = LoadRichEdit();
    ProductListCreate();
    int mode = 0;
    ParseCommandLine(cmdLine, &mode);
    SetupState.wizard97 = xUtilWizard97Supported();
    if (SetupIsWindowsNT()) SetThreadLocale(MAKELCID(SetupState.language, SORT_DEFAULT));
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
