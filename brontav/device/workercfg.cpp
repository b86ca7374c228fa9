// The worker's configuration jobs: read into trees, write back, save to and restore from a
// configuration file. The worker creates and frees the trees and streams of the records.
#include <winsock2.h>

#include "brontav/device/device.h"

#include <string.h>

// DevRunConfigJob picks one of four jobs, which move a configuration between device, tree, text
// stream and file. A read leaves tree and stream in the records for a later write, which sends
// them and then frees them; saving and restoring handle the first record only and close its stream
// at the end. Mark names the record as current before slow work so that a cancel can reach it. The
// returned state numbers have their own meaning in each job.
static void Mark(DeviceEntry* d, int status) {
    DevAtomicSet(&d->status, status);
    InterlockedExchangePointer((PVOID volatile*)&WorkerCurrentDevice, d);
    DevListUpdateDevice(d);
}

static int Status(DeviceEntry* d) {
    return (int)DevAtomicGet(&d->status);
}

static uint32_t FeatureWord(const DeviceEntry* d) {
    // A record without the flag gets a word with every bit set in place of its stored value.
    return (d->flags & DEVFLAG_FEATUREWORD) ? d->featureWord : 0xFFFFFFFFu;
}

static void FreeTree(DeviceEntry* d) {
    if (d->cfgDescription) CfgFreeDescription(d->cfgDescription);
    d->cfgDescription = NULL;
}

static void CloseStream(DeviceEntry* d) {
    if (d->configStream) fclose(d->configStream);
    d->configStream = NULL;
}

static const char* IniPath(void) {
    const char* ini = CfgGetIniPath();
    return ini && *ini ? ini : NULL;
}

static int ReadJob(UINT job, DeviceChain* chain, DeviceEntry** stop) {
    const char* ini = IniPath();
    // The option counts only for WMU_READCONFIG with an INI path; wizard and print reads use mode
    // 0.
    int mode = job == WMU_READCONFIG && ini
                   ? (int)GetPrivateProfileIntA("Options", "EasyConfig", 0, ini)
                   : 0;
    DeviceEntry* first = chain->pFirst;
    int state = 0;
    DeviceEntry* d = first;
    for (int i = 0; d && i < chain->count; i++, d = d->nextInChain) {
        // Records that still hold a tree are left as they are. If that is true of the whole chain,
        // the state stays 0 and nothing is posted.
        if (d->cfgDescription) continue;
        Mark(d, DEV_STATUS_READING);
        // Only the first record's tree is built from the description; later records clone it for
        // their own type, version and feature word. Pruning for a chain of several records
        // therefore happens before the first clone.
        if (d == first) {
            d->cfgDescription =
                CfgReadDescription(d->deviceType, d->firmwareVersion, DscGetLanguage(),
                                   FeatureWord(d), d->hwMask, mode);
            if (d->cfgDescription && chain->count > 1) CfgPruneSections(d->cfgDescription);
        } else if (first->cfgDescription) {
            d->cfgDescription = CfgCloneDescription(first->cfgDescription, d->deviceType,
                                                    d->firmwareVersion, FeatureWord(d));
        }
        // The device has not been contacted yet, so its status returns to OK. State 1 is a failure
        // at the first record, 2 at a later one.
        if (!d->cfgDescription) {
            state = d == first ? 1 : 2;
            Mark(d, DEV_STATUS_OK);
            *stop = d;
            break;
        }
        CloseStream(d);
        d->configStream = DevReadConfig(d);
        if (d->configStream) {
            state = 4;
            CfgReadConfigFile(d->configStream, d->cfgDescription);
            if (d->flags & DEVFLAG_NO_RESTART) d->cfgDescription->origin |= CFG_ORIGIN_NO_RESTART;
        } else {
            state = 3;
            // If the tree stayed, a repeated read would skip this record and leave it without the
            // device's values.
            FreeTree(d);
        }
        DevListUpdateDevice(d);
        if (state != 4) {
            *stop = d;
            break;
        }
    }
    return state;
}

// Wait flags and extra seconds after a configuration went to the device; an IP device may
// come back at another of its addresses.
static int WaitAfterWrite(DeviceEntry* d, int withTree) {
    int flags = 0;
    // The new addresses come from the tree, so this must run before the tree is freed.
    if (d->interfaceKind == DEVICE_IF_IP && withTree) {
        flags = 2;
        d->ipAddress = CfgGetAlternativeAddresses(d->cfgDescription, d->ipAddress, d->altAddresses,
                                                  sizeof d->altAddresses);
    }
    // An IP device with a tree waits with flags 3 if it restarts and 2 if it does not; a
    // restarting device on another interface gets 1.
    if (!(d->flags & DEVFLAG_NO_RESTART)) flags |= 1;
    int extra = (d->flags & DEVFLAG_AUTO_DHCP) ? 30 : 0;
    Mark(d, (d->flags & DEVFLAG_NO_RESTART) ? DEV_STATUS_CHECKING : DEV_STATUS_RESTARTING);
    return DevWaitReachable(d, flags, extra);
}

static int WriteJob(DeviceChain* chain, DeviceEntry** stop) {
    int state = 3;
    DeviceEntry* d = chain->pFirst;
    for (int i = 0; d && i < chain->count; i++, d = d->nextInChain) {
        // Written records have normally lost their tree, so a repeated job passes over them and
        // resumes at the failed one.
        if (!d->cfgDescription) continue;
        Mark(d, DEV_STATUS_WRITING);
        // Without a new stream the old one stays with the record, unsent.
        FILE* text = CfgWriteConfigFile(d->configStream, d->cfgDescription,
                                        (d->flags & DEVFLAG_HIDDEN_VALUES) != 0);
        if (text) d->configStream = text;
        // Nothing is sent when no text could be made. State 1 ends the job, and the record keeps
        // its tree for another try.
        if (!text || !DevWriteConfig(d, text)) {
            state = 1;
            DevListUpdateDevice(d);
            *stop = d;
            break;
        }
        const char* password = CfgGetAccessPassword(d->cfgDescription);
        // The configuration just sent may have changed the access password, so the record takes it
        // over before the wait contacts the device again.
        if (password && strcmp(password, d->password) != 0) {
            xUtilCopyText(d->password, sizeof d->password, password);
            d->passwordUnsaved = 1;
        }
        // A device that does not come back sets state 2 but does not end the job; stop keeps the
        // first such record.
        if (!WaitAfterWrite(d, 1)) {
            state = 2;
            if (!*stop) *stop = d;
        }
        DevListUpdateDevice(d);
        // DEV_STATUS_NONE is the status a cancelled transfer gives. It ends the job and makes this
        // record the stop, even if an earlier one was noted.
        if (Status(d) == DEV_STATUS_NONE) {
            *stop = d;
            break;
        }
        // A running wizard goes on with the first record's tree.
        if (!(d == chain->pFirst && d->wizDescription)) {
            FreeTree(d);
            CloseStream(d);
        }
    }
    return state;
}

static int SaveJob(DeviceChain* chain) {
    DeviceEntry* d = chain->pFirst;
    Mark(d, DEV_STATUS_READING);
    int state;
    CloseStream(d);
    d->configStream = DevReadConfig(d);
    // State 1 means the device could not be read, 2 that the file was not written, 3 that it was
    // saved.
    if (!d->configStream) {
        state = 1;
    } else {
        state = CfgConvertConfigFile(d->configStream, d->deviceType, d->firmwareVersion,
                                     FeatureWord(d), d->hwMask, d->filePath,
                                     d->fileDescription ? d->fileDescription : "")
                    ? 3
                    : 2;
        CloseStream(d);
    }
    DevListUpdateDevice(d);
    return state;
}

static int RestoreJob(DeviceChain* chain) {
    DeviceEntry* d = chain->pFirst;
    Mark(d, DEV_STATUS_WRITING);
    CloseStream(d);
    d->configStream = d->filePath
                          ? CfgReadConfigPlain(d->filePath, (d->flags & DEVFLAG_HIDDEN_VALUES) != 0)
                          : NULL;
    if (!d->configStream) {
        DevListUpdateDevice(d);
        return 1;
    }
    FreeTree(d);
    // The tree serves only to find the device's new addresses. The file's text is sent even if no
    // tree could be built, and the wait then goes without them.
    d->cfgDescription =
        CfgReadDescription(d->deviceType, d->firmwareVersion, NULL, FeatureWord(d), d->hwMask, 0);
    if (d->cfgDescription) CfgReadConfigFile(d->configStream, d->cfgDescription);
    int state;
    // State 2 is a failed transfer, 3 a device that did not come back, 4 a completed restore.
    if (DevWriteConfig(d, d->configStream))
        state = WaitAfterWrite(d, d->cfgDescription != NULL) ? 4 : 3;
    else
        state = 2;
    FreeTree(d);
    CloseStream(d);
    DevListUpdateDevice(d);
    return state;
}

int DevRunConfigJob(UINT job, DeviceChain* chain, DeviceEntry** stop) {
    // The jobs use chain->pFirst without checking it, so an empty chain has to end here; 0 posts
    // nothing.
    if (!chain || !chain->pFirst || chain->count <= 0) return 0;
    switch (job) {
    case WMU_READCONFIG:
    case WMU_READWIZARD:
    case WMU_READPRINT:
        return ReadJob(job, chain, stop);
    case WMU_WRITECONFIG:
        return WriteJob(chain, stop);
    case WMU_SAVETOFILE:
        return SaveJob(chain);
    case WMU_RESTOREFILE:
        return RestoreJob(chain);
    }
    return 0;
}
