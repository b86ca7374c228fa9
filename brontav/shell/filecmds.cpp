// Configuration files without a device: New, Edit and Print Configuration File, from the menu
// and from the command line. Each command works on a local record that stands for the file;
// the file names are used exactly as the dialog or the command line gives them.
#include "brontav/dialogs/cfgdlg.h"
#include "brontav/shell/shell.h"

#include <stdio.h>
#include <string.h>

// The record of one command with its two text buffers.
struct FileRecord {
    DeviceEntry record;
    char path[MAX_PATH];
    char description[260];
};

static void InitRecord(FileRecord* f, const char* file) {
    memset(f, 0, sizeof *f);
    f->record.filePath = f->path;
    f->record.fileDescription = f->description;
    if (file) xUtilCopyText(f->path, sizeof f->path, file);
}

static void ReleaseRecord(FileRecord* f) {
    if (f->record.configStream) fclose(f->record.configStream);
    f->record.configStream = NULL;
    CfgFreeDescription(f->record.cfgDescription);
    f->record.cfgDescription = NULL;
}

static void ErrorMessage(HWND owner, const char* text) {
    xUtilMessageBox(owner, text, ShellString(IDS_ERROR), MB_OK, IDI_ERROR);
}

// Writes the edited tree into the file at the record's path (hidden values encoded). The old
// file is replaced only once the new one is complete.
static int WriteRecordFile(FileRecord* f) {
    DeviceEntry* r = &f->record;
    FILE* text = CfgWriteConfigFile(r->configStream, r->cfgDescription, 1);
    if (!text) return 0;
    r->configStream = text;
    return CfgConvertConfigFile(text, r->deviceType, r->firmwareVersion, r->featureWord, r->hwMask,
                                r->filePath, r->fileDescription);
}

// Reads a configuration file into the record's tree; shows the reason and returns 0 when it
// cannot.
static int ReadRecordFile(HWND owner, FileRecord* f, int configMode) {
    DeviceEntry* r = &f->record;
    char type[CFG_HEADER_FIELD_SIZE] = "", version[CFG_HEADER_FIELD_SIZE] = "";
    uint32_t featureWord = 0, hwMask = 0;
    FILE* text = NULL;
    if (CfgReadFileHeader(r->filePath, r->fileDescription, type, version, &featureWord, &hwMask))
        text = CfgReadConfigPlain(r->filePath, 1);
    if (!text) {
        ErrorMessage(owner, ShellString(IDS_CANT_OPEN));
        return 0;
    }
    xUtilCopyText(r->deviceType, sizeof r->deviceType, type);
    xUtilCopyText(r->firmwareVersion, sizeof r->firmwareVersion, version);
    r->featureWord = featureWord;
    r->hwMask = hwMask;
    if (featureWord != 0xFFFFFFFFu) r->flags |= DEVFLAG_FEATUREWORD;
    r->cfgDescription =
        CfgReadDescription(type, version, DscGetLanguage(), featureWord, hwMask, configMode);
    if (!r->cfgDescription) {
        fclose(text);
        char message[512];
        snprintf(message, sizeof message, ShellString(IDS_NOT_SUPPORTED), type, version);
        ErrorMessage(owner, message);
        return 0;
    }
    r->configStream = text;
    CfgReadConfigFile(text, r->cfgDescription);
    r->cfgDescription->origin |= CFG_ORIGIN_FILE;
    return 1;
}

static int ChooseFile(HWND owner, FileRecord* f, UINT titleId) {
    if (f->path[0]) return 1;
    char title[256];
    xUtilCopyText(title, sizeof title, ShellString(titleId));
    return OpenConfigFileDlg(owner, title, &f->record);
}

int NewConfigFile(HWND owner, const char* file) {
    FileRecord f;
    InitRecord(&f, file);
    xUtilCopyText(f.description, sizeof f.description, ShellString(IDS_NEW_CFG_DESCRIPTION));
    if (ShellDialogBox(owner, IDD_NEW_CFGFILE, NewConfigFileDlgProc, (LPARAM)&f.record) !=
        (INT_PTR)&f.record) {
        ReleaseRecord(&f);
        return 0;
    }
    int confirmed = CfgPropertySheet(owner, &f.record) == 1;
    if (confirmed) {
        char title[256];
        xUtilCopyText(title, sizeof title, ShellString(IDS_SAVE_CFGFILE_TITLE));
        if ((file && *file) || SaveConfigFileDlg(owner, title, &f.record)) WriteRecordFile(&f);
    }
    ReleaseRecord(&f);
    return confirmed;
}

int EditConfigFile(HWND owner, const char* file) {
    FileRecord f;
    InitRecord(&f, file);
    int fromCommandLine = file && *file;
    if (!ChooseFile(owner, &f, IDS_EDIT_CFGFILE_TITLE)) return 0;
    int easy = (int)GetPrivateProfileIntA("Options", "EasyConfig", 0, ShellIniFile);
    int written = 0;
    if (ReadRecordFile(owner, &f, easy) && CfgPropertySheet(owner, &f.record) == 1) {
        char title[256];
        xUtilCopyText(title, sizeof title, ShellString(IDS_SAVE_CFGFILE_TITLE));
        // A file named on the command line goes back where it came from; from the menu the
        // save dialog offers the opened file.
        if (fromCommandLine || SaveConfigFileDlg(owner, title, &f.record))
            written = WriteRecordFile(&f);
    }
    ReleaseRecord(&f);
    return written;
}

int PrintConfigFile(HWND owner, const char* file, const char* printer, const char* driver,
                    const char* port) {
    FileRecord f;
    InitRecord(&f, file);
    if (!ChooseFile(owner, &f, IDS_PRINT_CFGFILE_TITLE)) return 0;
    int printed = 0;
    if (ReadRecordFile(owner, &f, 0)) {
        if (printer && *printer && driver && *driver && port && *port)
            printed = PrintConfigurationTo(owner, &f.record, printer, driver, port);
        else
            printed = PrintConfiguration(owner, &f.record);
    }
    ReleaseRecord(&f);
    return printed;
}
