// What the file dialogs share: the Explorer-style dialog with a child template and hook, its
// type filters, the folders it remembers, and the hooks' record, centring and refusal of OK.
#include "brontav/shell/shell.h"

#include <commdlg.h>
#include <string.h>
#include <string>

// "Name\0pattern\0" pairs of the dialogs' type filters (the system wants the embedded NULs).
std::string ShellFileFilter(UINT nameId, const char* pattern) {
    std::string filter;
    filter += ShellString(nameId);
    filter.push_back('\0');
    filter += pattern;
    filter.push_back('\0');
    filter += ShellString(IDS_ALL_FILES);
    filter.push_back('\0');
    filter += "*";
    filter.push_back('\0');
    return filter;
}

void ShellLastFolder(const char* key, const char* subfolder, char* folder, size_t size) {
    char fallback[MAX_PATH];
    snprintf(fallback, sizeof fallback, "%s%s", ShellProgramDir, subfolder);
    GetPrivateProfileStringA("Options", key, fallback, folder, (DWORD)size, ShellIniFile);
}

void ShellRememberFolder(const char* key, const char* path) {
    const char* slash = strrchr(path, '\\');
    if (!slash) return;
    std::string folder(path, slash);
    WritePrivateProfileStringA("Options", key, folder.c_str(), ShellIniFile);
}

int ShellRunFileDialog(HWND owner, const char* title, DeviceEntry* record, int save, int templateId,
                       LPOFNHOOKPROC hook, UINT filterId, const char* pattern, const char* ext,
                       const char* folderKey, const char* subfolder) {
    if (!record || !record->filePath) return 0;
    std::string filter = ShellFileFilter(filterId, pattern);
    char folder[MAX_PATH];
    ShellLastFolder(folderKey, subfolder, folder, sizeof folder);
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.hInstance = (HINSTANCE)ShellDialogTemplate(templateId); // the template in the UI language
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = record->filePath;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = folder;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = ext;
    ofn.lCustData = (LPARAM)record;
    ofn.lpfnHook = hook;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                OFN_ENABLESIZING | (ofn.hInstance ? OFN_ENABLETEMPLATEHANDLE : 0);
    if (save)
        ofn.Flags |= OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    else
        ofn.Flags |= OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!ok) return 0;
    ShellRememberFolder(folderKey, record->filePath);
    return 1;
}

// The path selected in the file dialog whose child the hook is; "" when none.
std::string ShellFileDialogPath(HWND hook) {
    char path[MAX_PATH] = "";
    LRESULT n = SendMessageA(GetParent(hook), CDM_GETFILEPATH, sizeof path, (LPARAM)path);
    if (n <= 0 || (size_t)n > sizeof path) return std::string();
    return path;
}

DeviceEntry* ShellFileHookRecord(HWND hook, UINT message, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const OPENFILENAMEA* ofn = (const OPENFILENAMEA*)lParam;
        SetWindowLongPtrA(hook, DWLP_USER, ofn ? ofn->lCustData : 0);
    }
    return (DeviceEntry*)GetWindowLongPtrA(hook, DWLP_USER);
}

void ShellCentreFileDialog(HWND hook) {
    HWND dialog = GetParent(hook);
    xUtilCenterWindow(dialog, GetWindow(dialog, GW_OWNER));
}

// Refuses the file dialog's OK: the dialog stays open.
UINT_PTR ShellRefuseFileOk(HWND hook) {
    SetWindowLongPtrA(hook, DWLP_MSGRESULT, 1);
    return 1;
}
