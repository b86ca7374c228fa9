// The open and save dialogs of configuration files, with the description and device type of
// the file shown below the system's controls, and the folders that the file dialogs remember.
#include "brontav/shell/shell.h"

#include <commdlg.h>
#include <string.h>
#include <string>

// "Name\0pattern\0" pairs of the dialogs' type filters (the system wants the embedded NULs).
std::string ShellFileFilter(UINT nameId, const char* pattern) {
    std::string filter;
    filter += ShellString(nameId);
    // The separators are pushed as characters because += on a C string stops at its terminator and
    // would drop them. With name N and pattern *.qvf the result is N, NUL, *.qvf, NUL, the
    // all-files name, NUL, *, NUL. The terminator that c_str() adds supplies the second NUL in a
    // row, which ends the list for the system.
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
    // The two parts are joined without a separator, so ShellProgramDir has to bring its own
    // trailing backslash. This default counts only while the key is absent from the ini file.
    snprintf(fallback, sizeof fallback, "%s%s", ShellProgramDir, subfolder);
    GetPrivateProfileStringA("Options", key, fallback, folder, (DWORD)size, ShellIniFile);
}

// Keeps the part before the last backslash: C:\cfg\a.qvf stores C:\cfg. A path without a backslash
// leaves the remembered folder as it was.
void ShellRememberFolder(const char* key, const char* path) {
    const char* slash = strrchr(path, '\\');
    if (!slash) return;
    std::string folder(path, slash);
    WritePrivateProfileStringA("Options", key, folder.c_str(), ShellIniFile);
}

// Returns 1 only after the user confirmed a file; a missing record or path buffer, a cancel and a
// dialog failure all give 0. The record's filePath is both the name first shown and the place of
// the chosen path, so it must have room for MAX_PATH characters.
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
    // The hook gets this pointer back with WM_INITDIALOG, and HookRecord keeps it for the later
    // messages.
    ofn.lCustData = (LPARAM)record;
    ofn.lpfnHook = hook;
    // OFN_NOCHANGEDIR keeps the process's current folder in place while the user browses. The
    // template flag is set only when a template was loaded; otherwise the dialog opens without the
    // added controls.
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
    // The hook window is a child of the real file dialog, so the question goes to its parent. The
    // answer is the length needed including the terminator: negative means failure, and more than
    // the buffer means the path was cut, so both count as no path.
    LRESULT n = SendMessageA(GetParent(hook), CDM_GETFILEPATH, sizeof path, (LPARAM)path);
    if (n <= 0 || (size_t)n > sizeof path) return std::string();
    return path;
}

// Only WM_INITDIALOG carries the OPENFILENAME, so the record is stored in the window then and read
// back for each message. Messages that arrive earlier get NULL, which is why the hooks test the
// record before using it.
static DeviceEntry* HookRecord(HWND hook, UINT message, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const OPENFILENAMEA* ofn = (const OPENFILENAMEA*)lParam;
        SetWindowLongPtrA(hook, DWLP_USER, ofn ? ofn->lCustData : 0);
    }
    return (DeviceEntry*)GetWindowLongPtrA(hook, DWLP_USER);
}

static void CentreFileDialog(HWND hook) {
    HWND dialog = GetParent(hook);
    xUtilCenterWindow(dialog, GetWindow(dialog, GW_OWNER));
}

// Refuses the file dialog's OK: the dialog stays open.
static UINT_PTR RefuseOk(HWND hook) {
    // The system looks at DWLP_MSGRESULT as well as the hook's return value, so both must be
    // nonzero to keep the dialog open.
    SetWindowLongPtrA(hook, DWLP_MSGRESULT, 1);
    return 1;
}

UINT_PTR CALLBACK SaveConfigHookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) {
    DeviceEntry* record = HookRecord(hook, message, lParam);
    (void)wParam;
    switch (message) {
    case WM_INITDIALOG: {
        char text[512];
        // A description the record already has wins; otherwise one is proposed from the device
        // name and today's date in the user's short format.
        if (record && record->fileDescription && record->fileDescription[0]) {
            xUtilCopyText(text, sizeof text, record->fileDescription);
        } else {
            char today[64] = "";
            GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, NULL, NULL, today, sizeof today);
            snprintf(text, sizeof text, ShellString(IDS_CFG_FILE_DESCRIPTION),
                     record ? record->name : "", today);
        }
        // 259 characters plus the terminator fill the 260 bytes that CDN_FILEOK copies back, so
        // the record's fileDescription must be a buffer of at least that size.
        SendDlgItemMessageA(hook, IDC_DESCRIPTION, EM_LIMITTEXT, 259, 0);
        SetDlgItemTextA(hook, IDC_DESCRIPTION, text);
        snprintf(text, sizeof text, ShellString(IDS_TYPE_AND_VERSION),
                 record ? record->deviceType : "", record ? record->firmwareVersion : "");
        SetDlgItemTextA(hook, IDC_LABEL_3105, text);
        return TRUE;
    }
    case WM_NOTIFY: {
        const OFNOTIFYA* note = (const OFNOTIFYA*)lParam;
        if (note->hdr.code == CDN_INITDONE) CentreFileDialog(hook);
        // The edited text reaches the record only on OK; a cancelled dialog leaves the old
        // description.
        if (note->hdr.code == CDN_FILEOK && record && record->fileDescription) {
            char text[260];
            GetDlgItemTextA(hook, IDC_DESCRIPTION, text, sizeof text);
            xUtilCopyText(record->fileDescription, 260, text);
        }
        return 0;
    }
    }
    return 0;
}

UINT_PTR CALLBACK OpenConfigHookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) {
    DeviceEntry* record = HookRecord(hook, message, lParam);
    (void)wParam;
    if (message != WM_NOTIFY) return message == WM_INITDIALOG;
    const OFNOTIFYA* note = (const OFNOTIFYA*)lParam;
    char description[CFG_HEADER_DESCRIPTION_SIZE] = "", type[CFG_HEADER_FIELD_SIZE] = "",
         version[CFG_HEADER_FIELD_SIZE] = "";
    switch (note->hdr.code) {
    case CDN_INITDONE:
        CentreFileDialog(hook);
        break;
    case CDN_SELCHANGE: {
        std::string path = ShellFileDialogPath(hook);
        char line[512] = "";
        // No selection and a file whose header cannot be read both end with two empty labels, so
        // details of the file selected before do not linger.
        if (!path.empty() &&
            CfgReadFileHeader(path.c_str(), description, type, version, NULL, NULL))
            snprintf(line, sizeof line, ShellString(IDS_TYPE_AND_VERSION), type, version);
        else
            description[0] = 0;
        SetDlgItemTextA(hook, IDC_LABEL_3105, description);
        SetDlgItemTextA(hook, IDC_LABEL_3106, line);
        break;
    }
    // A file is accepted only if its header can be read at this moment, since a typed name may
    // never have passed through CDN_SELCHANGE. The description is handed to the record before the
    // dialog closes.
    case CDN_FILEOK: {
        const char* path = note->lpOFN ? note->lpOFN->lpstrFile : NULL;
        if (!path || !CfgReadFileHeader(path, description, type, version, NULL, NULL))
            return RefuseOk(hook);
        if (record && record->fileDescription)
            xUtilCopyText(record->fileDescription, 260, description);
        break;
    }
    }
    return 0;
}

// Uses the same folder key as the save dialog, so each of the two starts where the other was last
// confirmed.
int OpenConfigFileDlg(HWND owner, const char* title, DeviceEntry* record) {
    return ShellRunFileDialog(owner, title, record, 0, IDD_OPEN_CFG_HOOK, OpenConfigHookProc,
                              IDS_CFG_FILES, "*.qvf", "qvf", "CFGPath", "Config");
}

int SaveConfigFileDlg(HWND owner, const char* title, DeviceEntry* record) {
    return ShellRunFileDialog(owner, title, record, 1, IDD_SAVE_CFG_HOOK, SaveConfigHookProc,
                              IDS_CFG_FILES, "*.qvf", "qvf", "CFGPath", "Config");
}
