// The save dialog of configuration files, with the file's description (a default from the
// device's name and the date) and the device's type and version below the system's controls.
#include "brontav/shell/shell.h"

#include <commdlg.h>

// Fills the extra fields of the save dialog when it opens and copies the edited description back
// into the record when the user confirms. SaveConfigFileDlg passes this hook to
// ShellRunFileDialog, which hands it the record. A missing record leaves the name, type and
// version blank, and the description is returned only if the record already has a buffer for it.
UINT_PTR CALLBACK SaveConfigHookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) {
    DeviceEntry* record = ShellFileHookRecord(hook, message, lParam);
    (void)wParam;
    switch (message) {
    case WM_INITDIALOG: {
        char text[512];
        if (record && record->fileDescription && record->fileDescription[0]) {
            xUtilCopyText(text, sizeof text, record->fileDescription);
        } else {
            char today[64] = "";
            GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, NULL, NULL, today, sizeof today);
            snprintf(text, sizeof text, ShellString(IDS_CFG_FILE_DESCRIPTION),
                     record ? record->name : "", today);
        }
        // 259 characters and the terminator fill the 260 bytes used on CDN_FILEOK; the record's
        // buffer must be at least that large, as the MAX_PATH one from KeepInFile is.
        SendDlgItemMessageA(hook, IDC_DESCRIPTION, EM_LIMITTEXT, 259, 0);
        SetDlgItemTextA(hook, IDC_DESCRIPTION, text);
        snprintf(text, sizeof text, ShellString(IDS_TYPE_AND_VERSION),
                 record ? record->deviceType : "", record ? record->firmwareVersion : "");
        SetDlgItemTextA(hook, IDC_LABEL_3105, text);
        return TRUE;
    }
    case WM_NOTIFY: {
        const OFNOTIFYA* note = (const OFNOTIFYA*)lParam;
        if (note->hdr.code == CDN_INITDONE) ShellCentreFileDialog(hook);
        if (note->hdr.code == CDN_FILEOK && record && record->fileDescription) {
            char text[260];
            GetDlgItemTextA(hook, IDC_DESCRIPTION, text, sizeof text);
            xUtilCopyText(record->fileDescription, 260, text);
        }
        // Returning 0 for CDN_FILEOK accepts the chosen file and lets the dialog close.
        return 0;
    }
    }
    return 0;
}

int SaveConfigFileDlg(HWND owner, const char* title, DeviceEntry* record) {
    // The 1 selects saving; the chosen path goes into the record's filePath, which the caller must
    // have allocated.
    return ShellRunFileDialog(owner, title, record, 1, IDD_SAVE_CFG_HOOK, SaveConfigHookProc,
                              IDS_CFG_FILES, "*.qvf", "qvf", "CFGPath", "Config");
}
