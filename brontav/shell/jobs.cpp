// The main window's commands that work on devices through the job worker: configure, print,
// save and restore a configuration, the setup wizard, firmware upload and image activation,
// the device clock, and the commands whose dialogs arrive with a later version.
#include <winsock2.h>

#include "brontav/shell/shell.h"
#include "brontav/dialogs/cfgdlg.h"

#include <stdlib.h>
#include <string.h>

// The high word of a command that a check result issues again on the chain it checked.
static const WORD kReissued = 0xFFFF;
// Room for a file path or description of a job (MAX_PATH and the terminating NUL).
static const size_t kFileTextSize = 261;

int ShellClosing;
static volatile LONG g_cancelRequested;

int ShellCancelJob(void) {
    int requested = CancelDeviceJob();
    if (requested && DevAtomicGet(&WorkerBusy)) DevAtomicSet(&g_cancelRequested, 1);
    return requested;
}

int ShellCancelPending(void) {
    return DevAtomicGet(&WorkerBusy) && DevAtomicGet(&g_cancelRequested);
}

void ShellJobIdle(void) {
    DevAtomicSet(&g_cancelRequested, 0);
}

int ShellMessage(HWND owner, const char* text, UINT type, const char* icon) {
    return xUtilMessageBox(owner, text, ShellProductName(), type, icon);
}

int ShellWorkerBusy(void) {
    return DevAtomicGet(&WorkerBusy) != 0;
}

// Jobs handed to the worker whose idle announcement has not come yet. Between the post and
// the worker's busy announcement the worker looks idle, but a command given then would do
// nothing: the commands stay greyed from the post on. The start-up job counts from the moment
// the window asks for it.
static LONG g_jobsPending;

int ShellJobPending(void) {
    return DevAtomicGet(&g_jobsPending) > 0;
}

static void UpdateCommands(HWND window) {
    UpdateToolbarState(window, GetDlgItem(window, IDC_TREE), GetDlgItem(window, IDC_LIST),
                       GetDlgItem(window, IDC_TOOLBAR));
}

void ShellJobAnnounced(HWND window) {
    InterlockedIncrement(&g_jobsPending);
    UpdateCommands(window);
}

void ShellJobEnded(HWND window) {
    if (InterlockedDecrement(&g_jobsPending) < 0) InterlockedExchange(&g_jobsPending, 0);
    UpdateCommands(window);
}

void ShellJobsForgotten(void) {
    InterlockedExchange(&g_jobsPending, 0);
}

int ShellPostAnnouncedJob(HWND window, UINT job, LPARAM parameter) {
    if (DeviceWorkerThreadId &&
        PostThreadMessageA(DeviceWorkerThreadId, job, (WPARAM)window, parameter))
        return 1;
    ShellJobEnded(window);
    return 0;
}

int ShellPostJob(HWND window, UINT job, LPARAM parameter) {
    ShellJobAnnounced(window);
    return ShellPostAnnouncedJob(window, job, parameter);
}

void ShellFreeFileTexts(DeviceEntry* d) {
    free(d->filePath);
    free(d->fileDescription);
    d->filePath = d->fileDescription = NULL;
}

// The chain of a command: built from the selection in its first form, unchanged when the
// check result issues it again.
static DeviceChain* CommandChain(HWND window, WPARAM wParam) {
    if (HIWORD(wParam) != kReissued) DevListBuildChain(window, 0, NULL);
    DeviceChain* chain = DevListGetChain(window);
    return chain && chain->count > 0 && chain->pFirst ? chain : NULL;
}

static int AllOk(DeviceChain* chain) {
    DeviceEntry* d = chain->pFirst;
    for (int i = 0; d && i < chain->count; i++, d = d->nextInChain)
        if (DevAtomicGet(&d->status) != DEV_STATUS_OK) return 0;
    return 1;
}

static int Status(const DeviceEntry* d) {
    return (int)DevAtomicGet((volatile LONG*)&d->status);
}

static char* NewText(size_t size) {
    return (char*)calloc(1, size);
}

// A check of the devices that are not at "Ok", which issues the command again when all answer.
static void CheckFirst(HWND window, UINT command) {
    ShellPostJob(window, WMU_CHECK, 0x10000 | command);
}

static void Configure(HWND window, WPARAM wParam) {
    DeviceChain* chain = CommandChain(window, wParam);
    if (!chain) return;
    if (!AllOk(chain))
        CheckFirst(window, CMD_CONFIGURE);
    else
        ShellPostJob(window, WMU_READCONFIG, 0);
}

// Print and Setup Wizard: one device, read once it answers.
static void ReadOne(HWND window, WPARAM wParam, UINT command, UINT job) {
    DeviceChain* chain = CommandChain(window, wParam);
    if (!chain || chain->count != 1) return;
    if (Status(chain->pFirst) == DEV_STATUS_OK)
        ShellPostJob(window, job, 0);
    else
        CheckFirst(window, command);
}

static void SaveToFile(HWND window, WPARAM wParam) {
    DeviceChain* chain = CommandChain(window, wParam);
    if (!chain || chain->count != 1) return;
    DeviceEntry* d = chain->pFirst;
    if (Status(d) != DEV_STATUS_OK) {
        CheckFirst(window, CMD_SAVE_CONFIG);
        return;
    }
    ShellFreeFileTexts(d);
    d->filePath = NewText(kFileTextSize);
    d->fileDescription = NewText(kFileTextSize);
    if (!d->filePath || !d->fileDescription) {
        ShellFreeFileTexts(d);
        return;
    }
    char title[256];
    snprintf(title, sizeof title, ShellString(IDS_SAVE_CFG_TITLE), d->name);
    if (SaveConfigFileDlg(window, title, d) && ShellPostJob(window, WMU_SAVETOFILE, 0)) return;
    ShellFreeFileTexts(d);
}

static void RestoreFromFile(HWND window, WPARAM wParam) {
    DeviceChain* chain = CommandChain(window, wParam);
    if (!chain || chain->count != 1) return;
    DeviceEntry* d = chain->pFirst;
    if (Status(d) != DEV_STATUS_OK) {
        CheckFirst(window, CMD_RESTORE_CONFIG);
        return;
    }
    if (!d->filePath) d->filePath = NewText(kFileTextSize);
    if (!d->filePath) return;
    char title[256];
    snprintf(title, sizeof title, ShellString(IDS_RESTORE_CFG_TITLE), d->name);
    if (d->filePath[0] || OpenConfigFileDlg(window, title, d)) {
        char type[CFG_HEADER_FIELD_SIZE], version[CFG_HEADER_FIELD_SIZE];
        uint32_t features = 0, hwMask = 0;
        if (CfgReadFileHeader(d->filePath, NULL, type, version, &features, &hwMask) &&
            CheckCfgForDevice(window, type, d->deviceType, version, d->firmwareVersion, features,
                              (d->flags & DEVFLAG_FEATUREWORD) ? d->featureWord : 0xFFFFFFFFu,
                              hwMask, d->hwMask) == 1 &&
            ((d->flags & DEVFLAG_NO_RESTART) ||
             xUtilMessageBoxOnce(window, ShellString(IDS_ASK_UPLOAD_CONFIG), ShellProductName(),
                                 ShellString(IDS_DONT_WARN_AGAIN), MB_YESNO, IDI_QUESTION,
                                 ShellIniFile, "Options", "DontAskForUploadConfig") == IDYES) &&
            ShellPostJob(window, WMU_RESTOREFILE, 0))
            return;
    }
    free(d->filePath);
    d->filePath = NULL;
}

static void FirmwareUpload(HWND window, WPARAM wParam, LPARAM lParam) {
    int reissued = HIWORD(wParam) == kReissued;
    DeviceChain* chain = CommandChain(window, wParam);
    if (!chain) return;
    int count = chain->count;
    // The forced upload to one serial device that waits for its firmware: no check at all.
    int skipCheck = reissued && lParam != 0 && count == 1;
    if (!skipCheck && !AllOk(chain)) {
        CheckFirst(window, CMD_FIRMWARE_UPLOAD);
        return;
    }
    DeviceEntry* d = chain->pFirst;
    if (!d->filePath) d->filePath = NewText(MAX_PATH + 1);
    if (!d->filePath) return;
    char title[256];
    if (count == 1)
        snprintf(title, sizeof title, ShellString(IDS_SELECT_FW_ONE), d->name);
    else
        snprintf(title, sizeof title, ShellString(IDS_SELECT_FW_MANY), count);
    int severalImages = count == 1 && (d->flags & DEVFLAG_MULTI_IMAGE);
    char description[41] = "", date[9] = "";
    int kind = QVX_NONE;
    if ((d->filePath[0] || OpenFirmwareFileDlg(window, title, d, severalImages)) &&
        (kind = ReadQvxHeader(d->filePath, description, NULL, NULL, date, NULL, NULL)) !=
            QVX_NONE &&
        (skipCheck || CheckFirmwareForDevices(window, chain, description, date, kind)) &&
        xUtilMessageBoxOnce(window, ShellString(severalImages ? IDS_ASK_FW_IMAGES : IDS_ASK_FW),
                            ShellProductName(), ShellString(IDS_DONT_WARN_AGAIN), MB_YESNO,
                            IDI_QUESTION, ShellIniFile, "Options",
                            "DontAskForUploadFirmware") == IDYES &&
        ShellPostJob(window, WMU_UPLOADFIRMWARE, 0))
        return;
    free(d->filePath);
    d->filePath = NULL;
    d->jobParam = 0;
}

static void ActivateImage(HWND window, UINT id) {
    // The menu offers at most ten images; any other id is no image of ours.
    if (id != CMD_ACTIVATE_TEST && (id < CMD_IMAGE_FIRST || id > CMD_IMAGE_LAST)) return;
    DevListBuildChain(window, 0, NULL);
    DeviceChain* chain = DevListGetChain(window);
    if (!chain || chain->count != 1 || !chain->pFirst) return;
    DeviceEntry* d = chain->pFirst;
    if (!(d->flags & DEVFLAG_MULTI_IMAGE)) return;
    if (id == CMD_ACTIVATE_TEST) {
        d->jobParam = d->firmwareStatus.testImage;
        if (!ShellPostJob(window, WMU_ACTIVATEIMAGE, 0)) d->jobParam = 0;
        return;
    }
    d->jobParam = (int32_t)(id - CMD_IMAGE_FIRST);
    if (xUtilMessageBoxOnce(window, ShellString(IDS_ASK_ACTIVATE), ShellProductName(),
                            ShellString(IDS_DONT_WARN_AGAIN), MB_YESNO, IDI_QUESTION, ShellIniFile,
                            "Options", "DontAskForActivateFirmware") == IDYES &&
        ShellPostJob(window, WMU_ACTIVATEIMAGE, 0))
        return;
    d->jobParam = 0;
}

static void SetDateTime(HWND window, WPARAM wParam) {
    if (HIWORD(wParam) != kReissued) {
        if (DevListBuildChain(window, 0, NULL) > 0) ShellPostJob(window, WMU_CHECK, CMD_SET_TIME);
        return;
    }
    DeviceChain* chain = DevListGetChain(window);
    if (!chain) return;
    // Only the devices that report a clock stay in the chain.
    int before = chain->count, kept = 0;
    DeviceEntry** link = &chain->pFirst;
    DeviceEntry* d = chain->pFirst;
    for (int i = 0; d && i < before; i++, d = d->nextInChain) {
        if (!(d->flags & DEVFLAG_HAS_CLOCK)) continue;
        *link = d;
        link = &d->nextInChain;
        kept++;
    }
    chain->count = kept;
    if (kept == 0) {
        chain->pFirst = NULL;
        ShellMessage(window, ShellString(before == 1 ? IDS_NO_CLOCK_ONE : IDS_NO_CLOCK_MANY), MB_OK,
                     MAKEINTRESOURCEA(IDI_CLOCK));
        return;
    }
    if (kept < before) {
        char text[512];
        snprintf(text, sizeof text, ShellString(IDS_NO_CLOCK_SOME), before - kept, before);
        if (ShellMessage(window, text, MB_YESNO, MAKEINTRESOURCEA(IDI_CLOCK)) != IDYES) return;
    }
    if (ShellDialogBox(window, IDD_DATETIME, DeviceTimeDlgProc, (LPARAM)chain) != 0)
        ShellPostJob(window, WMU_SETTIME, 0);
}

int ShellJobCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    switch (id) {
    case CMD_MONITOR:
        StartMonitor(window); // allowed while a job runs
        return 1;
    case CMD_CONFIGURE:
    case CMD_PRINT:
    case CMD_SAVE_CONFIG:
    case CMD_RESTORE_CONFIG:
    case CMD_FIRMWARE_UPLOAD:
    case CMD_UPLOAD_NEW:
    case CMD_ACTIVATE_TEST:
    case CMD_WIZARD:
    case CMD_SET_TIME:
        break;
    default:
        if (id >= CMD_IMAGE_FIRST && id <= CMD_IMAGE_LAST) break;
        return 0;
    }
    if (ShellWorkerBusy()) return 1;
    switch (id) {
    case CMD_CONFIGURE:
        Configure(window, wParam);
        break;
    case CMD_PRINT:
        ReadOne(window, wParam, CMD_PRINT, WMU_READPRINT);
        break;
    case CMD_WIZARD:
        ReadOne(window, wParam, CMD_WIZARD, WMU_READWIZARD);
        break;
    case CMD_SAVE_CONFIG:
        SaveToFile(window, wParam);
        break;
    case CMD_RESTORE_CONFIG:
        RestoreFromFile(window, wParam);
        break;
    case CMD_FIRMWARE_UPLOAD:
    case CMD_UPLOAD_NEW:
        FirmwareUpload(window, wParam, lParam);
        break;
    case CMD_SET_TIME:
        SetDateTime(window, wParam);
        break;
    default:
        ActivateImage(window, id);
        break;
    }
    return 1;
}
