// The file dialogs of the device commands: open and save a configuration file, open a
// firmware file, and the check of a firmware file against the devices it is meant for. They
// are the system's own dialogs, starting in the folder last used ([Options] CFGPath and
// QVXPath, by default "Config" and "Firmware" beside the program).
#include <winsock2.h>

#include "brontav/shell/shell.h"

#include <commdlg.h>
#include <stdlib.h>
#include <string.h>

#include <string>

// "Name\0pattern\0All Files\0*\0\0" from the program's strings.
static std::string Filter(UINT nameId, const char* pattern) {
    std::string filter = ShellString(nameId);
    // The NULs are added as single characters, because appending them as a string literal would
    // add nothing.
    filter += '\0';
    filter += pattern;
    filter += '\0';
    filter += ShellString(IDS_ALL_FILES);
    filter += '\0';
    filter += "*";
    filter += '\0';
    // An empty entry ends the list; without it the dialog would rely on the string's own
    // terminator.
    filter += '\0';
    return filter;
}

static void LastFolder(const char* key, const char* fallback, char* folder, size_t size) {
    char standard[MAX_PATH];
    // No separator is put between the two parts, so ShellProgramDir has to end with one.
    snprintf(standard, sizeof standard, "%s%s", ShellProgramDir, fallback);
    GetPrivateProfileStringA("Options", key, standard, folder, (DWORD)size, ShellIniFile);
}

static void RememberFolder(const char* key, const char* path) {
    std::string folder(path);
    // Either kind of slash counts; "C:\Data\a.qvf" stores "C:\Data", and a bare file name leaves
    // the setting alone.
    size_t slash = folder.find_last_of("\\/");
    if (slash == std::string::npos) return;
    folder.resize(slash);
    WritePrivateProfileStringA("Options", key, folder.c_str(), ShellIniFile);
}

// Runs the dialog into the record's filePath (size characters); 1 when a file was chosen.
static int RunFileDialog(HWND owner, const char* title, char* path, DWORD size, UINT filterId,
                         const char* pattern, const char* extension, const char* folderKey,
                         const char* folderName, int save) {
    // path is both the name offered at the start and the result, so callers that want no
    // suggestion empty it first.
    if (!path || size < 2) return 0;
    std::string filter = Filter(filterId, pattern);
    char folder[MAX_PATH];
    LastFolder(folderKey, folderName, folder, sizeof folder);
    OPENFILENAMEA ofn;
    memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = path;
    ofn.nMaxFile = size;
    ofn.lpstrInitialDir = folder;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = extension;
    // OFN_NOCHANGEDIR keeps browsing from changing the program's current directory, on which
    // relative paths depend.
    ofn.Flags =
        OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLESIZING;
    if (save)
        ofn.Flags |= OFN_OVERWRITEPROMPT;
    else
        ofn.Flags |= OFN_FILEMUSTEXIST;
    BOOL chosen = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!chosen) {
        // Cancelling and failing both empty the path, so a name that was there before the call is
        // lost too.
        path[0] = 0;
        return 0;
    }
    RememberFolder(folderKey, path);
    return 1;
}

int OpenConfigFileDlg(HWND owner, const char* title, DeviceEntry* record) {
    if (!record || !record->filePath) return 0;
    // The buffer behind filePath must hold MAX_PATH characters, the size handed to the dialog.
    record->filePath[0] = 0;
    if (!RunFileDialog(owner, title, record->filePath, MAX_PATH, IDS_CFG_FILES, "*.qvf", "qvf",
                       "CFGPath", "Config", 0))
        return 0;
    // Only the description is wanted here. The result is not checked: the file counts as chosen
    // even if its header cannot be read.
    if (record->fileDescription)
        CfgReadFileHeader(record->filePath, record->fileDescription, NULL, NULL, NULL, NULL);
    return 1;
}

int SaveConfigFileDlg(HWND owner, const char* title, DeviceEntry* record) {
    // Unlike in the open dialogs, filePath is not emptied, so an opened file's name is offered
    // again.
    if (!record || !record->filePath) return 0;
    // The file's description line names the device and the day it was saved.
    if (record->fileDescription && !record->fileDescription[0]) {
        char day[64] = "";
        GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, NULL, NULL, day, sizeof day);
        char text[MAX_PATH];
        // A device without a name is described by its type, for example "Lab 7/3/2024" with a name
        // and a US date format.
        snprintf(text, sizeof text, "%s %s", record->name[0] ? record->name : record->deviceType,
                 day);
        // The description buffer must also hold MAX_PATH characters. The text is set before the
        // dialog runs and stays there after a cancel.
        xUtilCopyText(record->fileDescription, MAX_PATH, text);
    }
    return RunFileDialog(owner, title, record->filePath, MAX_PATH, IDS_CFG_FILES, "*.qvf", "qvf",
                         "CFGPath", "Config", 1);
}

int OpenFirmwareFileDlg(HWND owner, const char* title, DeviceEntry* record, int severalImages) {
    (void)severalImages;
    if (!record || !record->filePath) return 0;
    record->filePath[0] = 0;
    // Cleared before the dialog runs, so it is 0 after a cancel as well.
    record->jobParam = 0;
    return RunFileDialog(owner, title, record->filePath, MAX_PATH, IDS_FW_FILES, "qv*u.*;*.qvx",
                         "qvx", "QVXPath", "Firmware", 0);
}

int CheckFirmwareForDevices(HWND owner, DeviceChain* chain, const char* description,
                            const char* date, int kind) {
    // Returns 1 to go ahead and 0 to stop; without a device there is nothing to go ahead with.
    if (!chain || !chain->pFirst) return 0;
    // The header's description is the device pattern of the file, one entry of a multi-string.
    char patterns[64] = "";
    // One byte is held back for the second NUL: a text of 62 characters has its NULs at 62 and 63.
    xUtilCopyText(patterns, sizeof patterns - 1, description ? description : "");
    patterns[strlen(patterns) + 1] = 0;
    int count = 0, notMatching = 0, downgraded = 0;
    DeviceEntry* d = chain->pFirst;
    // The walk ends at the chain's count or at a missing link, whichever comes first; the local
    // count holds the devices really visited.
    for (int i = 0; d && i < chain->count; i++, d = d->nextInChain, count++) {
        int match = MatchFirmwareToDevice(d->deviceType, d->firmwareDate, d->hwRelease, patterns,
                                          date ? date : "");
        // A result of 0 means the file does not fit and 1 that it would be a downgrade; other
        // results raise no question.
        if (match == 0) notMatching++;
        if (match == 1) downgraded++;
    }
    char text[512];
    // A mismatch outranks a downgrade: of five devices with two mismatches and one downgrade, the
    // question names only 2 of 5. Downgrades matter for QVX_FIRMWARE alone.
    if (count > 1 && notMatching) {
        snprintf(text, sizeof text, ShellString(IDS_FW_NOT_FOR_SOME), notMatching, count);
    } else if (count > 1 && downgraded && kind == QVX_FIRMWARE) {
        snprintf(text, sizeof text, ShellString(IDS_FW_DOWNGRADE_SOME), downgraded, count);
    } else if (count == 1 && notMatching) {
        const char* type = chain->pFirst->deviceType;
        snprintf(text, sizeof text, ShellString(IDS_FW_NOT_FOR),
                 type[0] ? type : ShellString(IDS_UNKNOWN_TYPE));
    } else if (count == 1 && downgraded && kind == QVX_FIRMWARE) {
        xUtilCopyText(text, sizeof text, ShellString(IDS_FW_DOWNGRADE));
    } else {
        return 1;
    }
    // Just an explicit Yes continues.
    return ShellMessage(owner, text, MB_YESNO, IDI_WARNING) == IDYES;
}
