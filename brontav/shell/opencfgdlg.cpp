// The open dialog of configuration files, with the description, device type and firmware
// version of the selected file shown below the system's controls; a file without a readable
// header is refused.
#include "brontav/shell/shell.h"

#include <commdlg.h>
#include <string>

// Previews the header of the selected configuration file inside the system's open dialog and lets
// OK through only when that header can be read. OpenConfigFileDlg hands this hook and its template
// to ShellRunFileDialog. A selection change refreshes the two labels, while OK reads the header
// again and passes the description back through record->fileDescription.
UINT_PTR CALLBACK OpenConfigHookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) {
    DeviceEntry* record = ShellFileHookRecord(hook, message, lParam);
    (void)wParam;
    if (message != WM_NOTIFY) return message == WM_INITDIALOG;
    const OFNOTIFYA* note = (const OFNOTIFYA*)lParam;
    char description[CFG_HEADER_DESCRIPTION_SIZE] = "", type[CFG_HEADER_FIELD_SIZE] = "",
         version[CFG_HEADER_FIELD_SIZE] = "";
    switch (note->hdr.code) {
    case CDN_INITDONE:
        ShellCentreFileDialog(hook);
        break;
    case CDN_SELCHANGE: {
        std::string path = ShellFileDialogPath(hook);
        char line[512] = "";
        // An empty path or an unreadable header blanks both labels: line is still empty, and
        // description is cleared of whatever the failed read left in it.
        if (!path.empty() &&
            CfgReadFileHeader(path.c_str(), description, type, version, NULL, NULL))
            snprintf(line, sizeof line, ShellString(IDS_TYPE_AND_VERSION), type, version);
        else
            description[0] = 0;
        SetDlgItemTextA(hook, IDC_LABEL_3105, description);
        SetDlgItemTextA(hook, IDC_LABEL_3106, line);
        break;
    }
    case CDN_FILEOK: {
        const char* path = note->lpOFN ? note->lpOFN->lpstrFile : NULL;
        // The header is read afresh, since the buffers last for one message only and a name can be
        // typed without being selected first.
        if (!path || !CfgReadFileHeader(path, description, type, version, NULL, NULL))
            return ShellRefuseFileOk(hook);
        // The buffer behind fileDescription must hold at least 260 bytes; a caller that does not
        // want the text leaves the pointer null.
        if (record && record->fileDescription)
            xUtilCopyText(record->fileDescription, 260, description);
        break;
    }
    }
    return 0;
}

int OpenConfigFileDlg(HWND owner, const char* title, DeviceEntry* record) {
    return ShellRunFileDialog(owner, title, record, 0, IDD_OPEN_CFG_HOOK, OpenConfigHookProc,
                              IDS_CFG_FILES, "*.qvf", "qvf", "CFGPath", "Config");
}
