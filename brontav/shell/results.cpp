// The results of the device jobs: the check that issues a command again, the password retry,
// the configuration read into the sheet, the write back with its fall-back into a file, and
// the file, firmware, image and clock jobs. Everything here runs on the user interface thread
// between a result and the next job.
#include <winsock2.h>

#include "brontav/shell/shell.h"
#include "brontav/dialogs/cfgdlg.h"

#include <stdlib.h>
#include <string.h>

// Turns the state number of a finished device job into messages, dialogs and the next job.
// ShellJobResult picks the handler by message; the handler reports a failure and either posts a
// follow-up job and returns, or goes on to its cleanup, which frees file texts or posts
// WMU_RELEASECONFIG. A repeated job uses the same record again, so cleanup has to stay behind the
// return of a successful retry. While ShellClosing is set no messages appear, but the check and
// file jobs still free their texts.
static int Status(const DeviceEntry* d) {
    return (int)DevAtomicGet((volatile LONG*)&d->status);
}

static void Error(HWND window, UINT id) {
    ShellMessage(window, ShellString(id), MB_OK, IDI_ERROR);
}

static void DialupError(HWND window, DeviceEntry* d) {
    char text[1024];
    snprintf(text, sizeof text, ShellString(IDS_DIALUP_FAILED), DialupErrorText(d));
    ShellMessage(window, text, MB_OK, IDI_ERROR);
}

// An empty chain counts as none, so callers may use pFirst after a single NULL test.
static DeviceChain* Chain(HWND window) {
    DeviceChain* chain = DevListGetChain(window);
    return chain && chain->pFirst && chain->count > 0 ? chain : NULL;
}

// A wrong password opens the password dialog and repeats the job with the same files and
// parameters; 1 when the job was posted again. Any other failure is reported once. Cancel
// leaves the device's status as it is: the device was not checked.
static int RetryOrReport(HWND window, UINT job, DeviceEntry* d, UINT failureText) {
    if (!d) return 0;
    int status = Status(d);
    if (status == DEV_STATUS_WRONG_PASSWORD) {
        // Only the record's own pointer as the result leads to a retry; any other value, including
        // the -1 of a missing template, ends the job.
        if (ShellDialogBox(window, IDD_PASSWORD, PasswordDlgProc, (LPARAM)d) == (INT_PTR)d) {
            DevListUpdateDevice(d);
            if (ShellPostJob(window, job, 0)) return 1;
        }
        DevListUpdateDevice(d);
        return 0;
    }
    // DEV_STATUS_NONE stays silent. The result is 0 whether or not something was reported, which
    // tells the caller to clean up.
    if (status == DEV_STATUS_DIALUP_ERROR)
        DialupError(window, d);
    else if (status != DEV_STATUS_NONE)
        Error(window, failureText);
    return 0;
}

// The first record of the chain that does not answer "Ok" (the one a read stopped at).
static DeviceEntry* FirstNotOk(DeviceChain* chain) {
    DeviceEntry* d = chain->pFirst;
    for (int i = 0; d && i < chain->count; i++, d = d->nextInChain)
        if (Status(d) != DEV_STATUS_OK) return d;
    // With every record "Ok" the first one is returned, so a chain from Chain() never gives NULL
    // here.
    return chain->pFirst;
}

// The first record that still holds a configuration tree.
static DeviceEntry* FirstWithTree(DeviceChain* chain) {
    DeviceEntry* d = chain->pFirst;
    for (int i = 0; d && i < chain->count; i++, d = d->nextInChain)
        if (d->cfgDescription) return d;
    return NULL;
}

// ---------------------------------------------------------------------------------------------
// Check

static void CheckResult(HWND window, UINT command, DeviceEntry* failed) {
    if (!ShellClosing) {
        if (!failed) {
            // The high word 0xFFFF differs from the 0 of a menu and the 1 of an accelerator, which
            // marks the command as issued after its check. lParam is 0 here and 1 when the user
            // chose to force an upload.
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(command, 0xFFFF), 0);
            return;
        }
        // The chain is read without Chain() because only its count matters; the failed record
        // comes with the message, and a count of 0 gets the wording for one device.
        DeviceChain* chain = DevListGetChain(window);
        int count = chain ? chain->count : 0;
        int status = Status(failed);
        if (count == 1 && command == CMD_FIRMWARE_UPLOAD &&
            failed->interfaceKind == DEVICE_IF_SERIAL && status != DEV_STATUS_NONE &&
            status != DEV_STATUS_OK) {
            if (ShellMessage(window, ShellString(IDS_ASK_FORCE_UPLOAD), MB_YESNO, IDI_WARNING) ==
                IDYES) {
                SendMessageA(window, WM_COMMAND, MAKEWPARAM(command, 0xFFFF), 1);
                return;
            }
        } else if (status == DEV_STATUS_DIALUP_ERROR && count == 1) {
            DialupError(window, failed);
        } else if (status != DEV_STATUS_NONE && status != DEV_STATUS_OK) {
            Error(window, count > 1 ? IDS_NO_SYSINFO_MANY : IDS_NO_SYSINFO_ONE);
        }
    }
    // Also reached while closing and after a "No" to the forced upload. The returns above skip it,
    // so the file texts stay with the record for the command issued again.
    if (failed) ShellFreeFileTexts(failed);
}

// ---------------------------------------------------------------------------------------------
// Reading for a sheet, wizard or printout

static void ReadResult(HWND window, UINT job, int state) {
    if (ShellClosing) return;
    DeviceChain* chain = Chain(window);
    if (!chain) return;
    DeviceEntry* first = chain->pFirst;
    char text[512];
    switch (state) {
    case 1:
        snprintf(text, sizeof text, ShellString(IDS_NOT_SUPPORTED), first->deviceType,
                 first->firmwareVersion);
        ShellMessage(window, text, MB_OK, IDI_ERROR);
        // State 1 ends without a release job, unlike states 2 and 3, which break to the one at the
        // end.
        return;
    case 2:
        ShellMessage(window, ShellString(IDS_NOT_TOGETHER), MB_OK, IDI_ERROR);
        break;
    case 3:
        if (RetryOrReport(window, job, FirstNotOk(chain), IDS_READ_FAILED)) return;
        break;
    case 4:
        if (job == WMU_READCONFIG) {
            // The release is skipped only when the sheet was confirmed and the write job was
            // posted, because the write still needs the configuration. A cancelled sheet or a
            // failed post falls through to the release.
            if (CfgPropertySheet(window, first) && ShellPostJob(window, WMU_WRITECONFIG, 0)) return;
        } else if (job == WMU_READWIZARD) {
            if (WizPropertySheet(window, first) && ShellPostJob(window, WMU_WRITECONFIG, 0)) return;
        } else {
            PrintConfiguration(window, first);
        }
        break;
    }
    ShellPostJob(window, WMU_RELEASECONFIG, 0);
}

// ---------------------------------------------------------------------------------------------
// Writing back

// The edited configuration of a device that could not be written, kept in a file the user
// chooses. The text goes through the file converter, so hidden values are stored encoded
// whatever the device accepted.
static void KeepInFile(HWND window, DeviceEntry* w) {
    // Old texts are freed first, since the two allocations below would otherwise lose their
    // pointers.
    ShellFreeFileTexts(w);
    w->filePath = (char*)calloc(1, MAX_PATH);
    w->fileDescription = (char*)calloc(1, MAX_PATH);
    if (w->filePath && w->fileDescription) {
        char title[256];
        snprintf(title, sizeof title, ShellString(IDS_SAVE_CFG_TITLE),
                 w->name[0] ? w->name : w->deviceType);
        if (SaveConfigFileDlg(window, title, w) && w->configStream) {
            // Without a feature word from the device every feature bit is taken as set.
            uint32_t features = (w->flags & DEVFLAG_FEATUREWORD) ? w->featureWord : 0xFFFFFFFFu;
            CfgConvertConfigFile(w->configStream, w->deviceType, w->firmwareVersion, features,
                                 w->hwMask, w->filePath, w->fileDescription);
        }
    }
    ShellFreeFileTexts(w);
    // Runs after a cancelled save dialog too. Clearing the tree is what moves the sequence on:
    // FirstWithTree no longer finds this record, so the next failure is about another one.
    CfgFreeDescription(w->cfgDescription);
    w->cfgDescription = NULL;
    if (w->configStream) fclose(w->configStream);
    w->configStream = NULL;
}

static void WriteResult(HWND window, int state) {
    if (ShellClosing) return;
    DeviceChain* chain = Chain(window);
    if (!chain) return;
    DeviceEntry* w = FirstWithTree(chain);
    if (state == 1) {
        // "Yes" posts the write with the tree untouched, so the same device is tried again. "No",
        // or a status of DEV_STATUS_NONE, which skips the question, puts the edits into a file and
        // then posts the write for the rest of the chain.
        if (w && Status(w) != DEV_STATUS_NONE &&
            ShellMessage(window, ShellString(IDS_ASK_RETRY_WRITE), MB_YESNO, IDI_WARNING) ==
                IDYES) {
            ShellPostJob(window, WMU_WRITECONFIG, 0);
            return;
        }
        if (w) KeepInFile(window, w);
        ShellPostJob(window, WMU_WRITECONFIG, 0);
        return;
    }
    if (state == 2) {
        // When no record holds a tree any more, the status of the first one decides whether the
        // failure is shown.
        DeviceEntry* stopped = w ? w : chain->pFirst;
        if (Status(stopped) != DEV_STATUS_NONE) Error(window, IDS_WRITE_FAILED);
    }
    // After a finished DEFAULT wizard the device is offered the other wizards at once.
    if (state == 3 && chain->pFirst->cfgDescription && chain->pFirst->wizDescription &&
        WizPropertySheet(window, chain->pFirst) && ShellPostJob(window, WMU_WRITECONFIG, 0))
        return;
    ShellPostJob(window, WMU_RELEASECONFIG, 0);
}

// ---------------------------------------------------------------------------------------------
// Files, firmware, images and clock

static void UploadDone(HWND window, DeviceChain* chain, DeviceEntry* r) {
    if (chain->count != 1 || !(r->flags & DEVFLAG_MULTI_IMAGE)) return;
    const FirmwareStatus& fw = r->firmwareStatus;
    // With testImage 2, a thirdValue of 1 gives the fall-back warning. With thirdValue 2 and
    // activeImage 1 the user is asked, and "Yes" posts the activation with jobParam 2; with
    // activeImage 2 nothing is shown.
    if (fw.thirdValue != fw.testImage) {
        ShellMessage(window, ShellString(IDS_UPLOAD_FALLBACK), MB_OK, IDI_WARNING);
    } else if (fw.activeImage != fw.testImage &&
               ShellMessage(window, ShellString(IDS_ASK_ACTIVATE_TEST), MB_YESNO, IDI_QUESTION) ==
                   IDYES) {
        free(r->filePath);
        r->filePath = NULL;
        r->jobParam = fw.testImage;
        // Without a posted job no WMU_ACTIVATEIMAGE result will arrive to clear jobParam, so it is
        // cleared here.
        if (!ShellPostJob(window, WMU_ACTIVATEIMAGE, 0)) r->jobParam = 0;
    }
}

static void FileJobResult(HWND window, UINT job, int state) {
    DeviceChain* chain = Chain(window);
    if (!chain) return;
    DeviceEntry* r = chain->pFirst;
    // Closing turns off messages and retries only; the cases still run down to their cleanup.
    int show = !ShellClosing;
    switch (job) {
    case WMU_SAVETOFILE:
        // A retry returns before the texts are freed, because the repeated job writes to the same
        // file.
        if (show && state == 1 && RetryOrReport(window, job, r, IDS_READ_FAILED)) return;
        if (show && state == 2) Error(window, IDS_CANT_CREATE);
        ShellFreeFileTexts(r);
        break;
    case WMU_RESTOREFILE:
        if (show && state == 1) Error(window, IDS_CANT_OPEN);
        if (show && state == 2 && RetryOrReport(window, job, r, IDS_RESTORE_FAILED)) return;
        if (show && state == 3 && Status(r) != DEV_STATUS_NONE) Error(window, IDS_WRITE_FAILED);
        free(r->filePath);
        r->filePath = NULL;
        break;
    case WMU_UPLOADFIRMWARE:
        if (show && state == 1) Error(window, IDS_CANT_OPEN);
        if (show && state == 2 && RetryOrReport(window, job, r, IDS_UPLOAD_FAILED)) return;
        if (show && state == 3)
            Error(window, (r->flags & DEVFLAG_MULTI_IMAGE) ? IDS_UPLOAD_FAILED : IDS_UPLOAD_BROKEN);
        if (show && state == 4 && Status(r) != DEV_STATUS_NONE)
            Error(window, IDS_UPLOAD_UNREACHABLE);
        // Path and jobParam are cleared before UploadDone, which may store an image number in
        // jobParam for the next job; clearing them afterwards would erase it.
        free(r->filePath);
        r->filePath = NULL;
        r->jobParam = 0;
        if (show && state == 5) UploadDone(window, chain, r);
        break;
    case WMU_ACTIVATEIMAGE:
        if (show && state == 1 && RetryOrReport(window, job, r, IDS_ACTIVATE_FAILED)) return;
        if (show && state == 2 && Status(r) != DEV_STATUS_NONE)
            xUtilMessageBox(window, ShellString(IDS_ACTIVATE_UNREACHABLE), ShellString(IDS_ERROR),
                            MB_OK, IDI_ERROR);
        r->jobParam = 0;
        break;
    case WMU_SETTIME:
        // The retry's result is not needed, as this job leaves nothing on the record to clean up.
        if (show && state == 1) RetryOrReport(window, job, r, IDS_SETTIME_FAILED);
        break;
    }
}

// The message is both the job's number and its result, which lets a handler pass it back to
// ShellPostJob for a retry. wParam holds the state, except for WMU_CHECK, where it is the command
// to issue again and lParam the failed record or NULL.
int ShellJobResult(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WMU_CHECK:
        CheckResult(window, (UINT)wParam, (DeviceEntry*)lParam);
        return 1;
    case WMU_READCONFIG:
    case WMU_READWIZARD:
    case WMU_READPRINT:
        ReadResult(window, message, (int)wParam);
        return 1;
    case WMU_WRITECONFIG:
        WriteResult(window, (int)wParam);
        return 1;
    case WMU_SAVETOFILE:
    case WMU_RESTOREFILE:
    case WMU_UPLOADFIRMWARE:
    case WMU_ACTIVATEIMAGE:
    case WMU_SETTIME:
        FileJobResult(window, message, (int)wParam);
        return 1;
    }
    return 0;
}
