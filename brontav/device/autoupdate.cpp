// Unattended firmware update run without its windows: the run's set-up in description mode (a
// firmware update description) or file mode (firmware file patterns), the search, what is kept
// after the search and the selection, and the uploads.
#include <winsock2.h>

#include "brontav/device/device.h"

#include <stdlib.h>
#include <string.h>
#include <string>

// Carries out an unattended firmware update as a sequence of steps over one AutoUpdateRun. NewRun
// copies the search settings held in the static words below into a fresh run, which is then filled
// from a description file or from a list of firmware files. The search fills the run's results,
// AutoUpdateKeepApplicable and then AutoUpdateKeepTicked narrow them, and AutoUpdateUploadAll
// walks what is left. The upload step reports to the progress dialog with sent messages, so
// run->progressDialog has to be set before it starts.
static volatile LONG g_searchFlags = SEARCH_LAN;
static volatile LONG g_searchAddress = 0;
static volatile LONG g_searchNetmask = 0;
static volatile LONG g_devicePort = 0;

// The flags, address and netmask are copied when a run is created, so a call changes later runs
// only. The port is read during the uploads instead, for records that have none of their own.
void AutoUpdateSetSearch(uint32_t flags, uint32_t remoteAddress, uint32_t remoteNetmask,
                         uint16_t port) {
    DevAtomicSet(&g_devicePort, port);
    DevAtomicSet(&g_searchFlags, (LONG)(flags ? flags : SEARCH_LAN));
    DevAtomicSet(&g_searchAddress, (LONG)remoteAddress);
    DevAtomicSet(&g_searchNetmask, (LONG)remoteNetmask);
}

int AutoUpdateApplies(const AutoUpdateRun* run, const DeviceEntry* d) {
    if (run->descriptionMode) return FindUpdateEntry(&run->ini, d) != NULL;
    // The first matching file wins, and its index is returned plus 1 so that 0 can mean no match:
    // a hit on files[1] returns 2. A match result of 1, where the device's firmware is newer than
    // the file, is passed over like no match.
    for (int i = 0; i < run->fileCount; i++) {
        const AutoUpdateFile* f = &run->files[i];
        // The matcher expects a multi-string, which ends with two NULs. The extra byte leaves room
        // for the second one even when the description fills its 40 characters.
        char list[sizeof f->description + 1];
        memcpy(list, f->description, sizeof f->description);
        list[strlen(list) + 1] = 0; // the description is one pattern
        if (MatchFirmwareToDevice(d->deviceType, d->firmwareDate, d->hwRelease, list, f->date) == 2)
            return i + 1;
    }
    return 0;
}

void AutoUpdateSearch(AutoUpdateRun* run) {
    run->search->resultCount = SearchDevices(run->search);
}

int AutoUpdateCountApplicable(const AutoUpdateRun* run) {
    LONG found = DevAtomicGet(&run->search->foundCount);
    int count = 0;
    // This runs while the search is still adding records, so only the entries below the published
    // count are looked at, and never more than the array holds.
    for (LONG i = 0; i < found && i < SEARCH_MAX_RESULTS; i++)
        count += AutoUpdateApplies(run, &run->search->results[i]) != 0;
    return count;
}

int AutoUpdateKeepApplicable(AutoUpdateRun* run) {
    SearchRequest* r = run->search;
    int kept = 0, withFile = 0;
    for (int i = 0; i < r->resultCount; i++) {
        DeviceEntry* d = &r->results[i];
        int applies = AutoUpdateApplies(run, d);
        if (run->descriptionMode) {
            if (applies) {
                // Kept records move down over dropped ones, which works in place because kept
                // never exceeds i. With A, B, C and only B not applicable, C is copied to slot 1
                // and the count becomes 2.
                if (kept != i) r->results[kept] = *d;
                kept++;
            }
        } else {
            // Undoes the plus 1 of AutoUpdateApplies. The pointer refers to the run's own files
            // array, so it is valid only as long as the run and must not be freed through the
            // record.
            d->filePath = applies ? run->files[applies - 1].path : NULL;
            withFile += applies != 0;
        }
    }
    if (run->descriptionMode) r->resultCount = kept;
    // In file mode resultCount stays unchanged and records without a file remain in the list, so
    // the returned number can be smaller than resultCount.
    return run->descriptionMode ? kept : withFile;
}

int AutoUpdateKeepTicked(AutoUpdateRun* run) {
    SearchRequest* r = run->search;
    int kept = 0, count = 0;
    for (int i = 0; i < r->resultCount; i++) {
        DeviceEntry* d = &r->results[i];
        if (run->descriptionMode) {
            // ticked is indexed by the position before compaction and is not moved along with the
            // records. After this pass in description mode it no longer lines up with the results.
            if (!run->ticked[i]) continue;
            if (kept != i) r->results[kept] = *d;
            kept++;
            count++;
        } else if (d->filePath) {
            // A cleared filePath is what makes AutoUpdateUploadAll skip the device in file mode.
            if (!run->ticked[i]) d->filePath = NULL;
            count += run->ticked[i] != 0;
        }
    }
    if (run->descriptionMode) r->resultCount = kept;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Upload thread

// Uploads the open file, asking for the password while the device refuses it. The status.
static int UploadWithPassword(AutoUpdateRun* run, DeviceEntry* d, FILE* file) {
    for (;;) {
        // The status word carries the outcome of the upload, so it is reset before each attempt
        // and read back afterwards.
        DevAtomicSet(&d->status, DEV_STATUS_UPLOADING);
        DevUploadFirmware(d, file, 0);
        int status = (int)DevAtomicGet(&d->status);
        if (status != DEV_STATUS_WRONG_PASSWORD) return status;
        // The send returns only after the password dialog has closed, so the new password is
        // already in the record when the loop tries again. Zero means the user gave up, and the
        // wrong-password status is then handed to the caller.
        if (!SendMessageA(run->progressDialog, WMU_AUTOUPDATE_PASSWORD, 0, (LPARAM)d))
            return status;
    }
}

static void Report(AutoUpdateRun* run, UINT message) {
    SendMessageA(run->progressDialog, message, 0, (LPARAM)run->current);
}

static void UpdateByDescription(AutoUpdateRun* run, DeviceEntry* d) {
    // Each pass uploads one file and waits for the device. Only a file chosen through a condition
    // leads to another pass, and the entry is looked up afresh for it.
    for (int step = 0; step < AUTOUPDATE_MAX_STEPS; step++) {
        const UpdateIniEntry* entry = FindUpdateEntry(&run->ini, d);
        if (!entry) return;
        char path[MAX_PATH];
        int chained = SelectUpdateFile(run->ini.path, entry->pattern, d, path, sizeof path);
        if (!path[0]) return;
        // Only a file with a firmware header goes to a device.
        int kind = ReadQvxHeader(path, NULL, NULL, NULL, NULL, NULL, NULL);
        FILE* file = kind ? fopen(path, "rb") : NULL;
        if (!file) {
            if (kind == QVX_NONE) Report(run, WMU_AUTOUPDATE_UPLOADFAILED);
            return;
        }
        int status = UploadWithPassword(run, d, file);
        fclose(file);
        if (status == DEV_STATUS_WRONG_PASSWORD) return; // the user left the device
        if (status != DEV_STATUS_OK) {
            Report(run, WMU_AUTOUPDATE_UPLOADFAILED);
            return;
        }
        // The device restarts after an upload, hence flag 1. A file of kind QVX_UPDATE gets 30
        // seconds more than the others before the device counts as unreachable.
        if (!DevWaitReachable(d, 1, kind == QVX_UPDATE ? 30 : 0)) {
            Report(run, WMU_AUTOUPDATE_UNREACHABLE);
            return;
        }
        if (!chained) return;
    }
}

static void UpdateByFile(AutoUpdateRun* run, DeviceEntry* d) {
    FILE* file = fopen(d->filePath, "rb");
    if (!file) return;
    int status = UploadWithPassword(run, d, file);
    fclose(file);
    // A wrong password at this point means the user cancelled the prompt, so no error box follows.
    if (status != DEV_STATUS_OK && status != DEV_STATUS_WRONG_PASSWORD)
        Report(run, WMU_AUTOUPDATE_UPLOADFAILED);
}

void AutoUpdateUploadAll(AutoUpdateRun* run) {
    SearchRequest* r = run->search;
    for (int i = 0; i < r->resultCount; i++) {
        DeviceEntry* d = &r->results[i];
        if (!run->descriptionMode && !d->filePath) continue;
        // Set before the upload starts because the progress dialog's timer reads the name and
        // counters through it, and Report passes it on as the message parameter.
        run->current = d;
        if (!d->tftpPort) d->tftpPort = (uint16_t)DevAtomicGet(&g_devicePort);
        if (run->descriptionMode)
            UpdateByDescription(run, d);
        else
            UpdateByFile(run, d);
    }
    // Sent even when there was nothing to upload, since the progress dialog closes on this
    // message.
    SendMessageA(run->progressDialog, WMU_AUTOUPDATE_DONE, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// The run

// A new run searching as AutoUpdateSetSearch said, with the sockets layer running (the program
// normally has it; a run started without it starts and stops its own).
static AutoUpdateRun* NewRun(int descriptionMode) {
    // The zeroed memory lets AutoUpdateRunFree take a run at any stage of its set-up, including
    // the early exit below.
    AutoUpdateRun* run = (AutoUpdateRun*)calloc(1, sizeof *run);
    if (!run) return NULL;
    run->descriptionMode = descriptionMode;
    // Holds the result of the start, so the sockets layer is stopped later only if this run really
    // started it.
    run->ownSockets = DevSocketsAvailable() ? 0 : DevSocketsStart();
    run->search = SearchRequestNew();
    if (!run->search) {
        AutoUpdateRunFree(run);
        return NULL;
    }
    SearchRequest* r = run->search;
    r->searchFlags = (uint32_t)DevAtomicGet(&g_searchFlags);
    r->remoteAddress = (uint32_t)DevAtomicGet(&g_searchAddress);
    r->remoteNetmask = (uint32_t)DevAtomicGet(&g_searchNetmask);
    return run;
}

void AutoUpdateRunFree(AutoUpdateRun* run) {
    if (!run) return;
    if (run->descriptionMode) FreeUpdateIni(&run->ini);
    // The result records lie in the same block as the request head, so this one call releases
    // both.
    free(run->search); // filePath points into the run's file set, not owned by the records
    if (run->ownSockets) DevSocketsStop();
    free(run);
}

AutoUpdateRun* AutoUpdateRunFromIni(const char* file) {
    AutoUpdateRun* run = NewRun(1);
    // Zero and negative results are treated alike: without a usable section there is no run.
    if (run && ReadUpdateIni(file, &run->ini) <= 0) {
        AutoUpdateRunFree(run);
        return NULL;
    }
    return run;
}

// Called by the file walk for each file found. Files beyond the limit, with an overlong path or
// without a firmware header are passed over without ending the walk.
static void AddFirmwareFile(const char* path, void* user) {
    AutoUpdateRun* run = (AutoUpdateRun*)user;
    if (run->fileCount >= AUTOUPDATE_MAX_FILES || strlen(path) >= MAX_PATH) return;
    AutoUpdateFile* f = &run->files[run->fileCount];
    memset(f, 0, sizeof *f);
    // The header is read straight into the next free slot. fileCount grows only on success, so a
    // rejected file's slot is cleared and used again for the next one.
    if (!ReadQvxHeader(path, f->description, f->version, NULL, f->date, NULL, NULL)) return;
    xUtilCopyText(f->path, sizeof f->path, path);
    run->fileCount++;
}

AutoUpdateRun* AutoUpdateRunFromFiles(const char* patterns) {
    AutoUpdateRun* run = NewRun(0);
    if (!run) return NULL;
    std::string list = patterns ? patterns : "";
    // Splits at commas and trims blanks. For "a, b" the first piece ends at 1 and p becomes 2; the
    // second piece " b" runs to the end at 4 and is trimmed to "b", then p becomes 5 and the loop
    // stops.
    for (size_t p = 0; p <= list.size();) {
        size_t comma = list.find(',', p);
        if (comma == std::string::npos) comma = list.size();
        std::string pattern = list.substr(p, comma - p);
        size_t b = pattern.find_first_not_of(" \t");
        // Empty or blank pieces, as from a doubled or trailing comma or a NULL argument, are not
        // walked.
        if (b != std::string::npos) {
            pattern = pattern.substr(b, pattern.find_last_not_of(" \t") - b + 1);
            xUtilWalkFiles(pattern.c_str(), AddFirmwareFile, run);
        }
        p = comma + 1;
    }
    if (!run->fileCount) {
        AutoUpdateRunFree(run);
        return NULL;
    }
    return run;
}
