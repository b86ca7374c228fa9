// Device operations by connection kind. IP devices are served by the TFTP commands, dial-up
// devices by the same commands once dialled, serial devices through their console
// (serialops.cpp).
#include <winsock2.h>

#include "brontav/device/device.h"
#include "brontav/device/internal.h"

#include <string.h>

// Scale in percent for every DevPause. It is read and written through the atomic helpers, so it
// may change while another thread is working; a Sleep already begun keeps its old length.
static volatile LONG g_pausePercent = 100;

void DevSetPauseScale(int percent) {
    // Zero and negative values fall back to 100, so pauses can be shortened but not switched off
    // by passing 0.
    DevAtomicSet(&g_pausePercent, percent > 0 ? percent : 100);
}

void DevPause(DWORD ms) {
    // At a scale of 50, DevPause(2000) sleeps 2000 * 50 / 100 = 1000 ms. The product is formed in
    // 32 bits before the division, so ms times percent has to stay below 2^32.
    Sleep(ms * (DWORD)DevAtomicGet(&g_pausePercent) / 100);
}

static void SetStatus(DeviceEntry* d, int status) {
    // Set atomically because the status is also written outside the running operation: DialNotify
    // in dialup.cpp stores dial errors in the same field.
    DevAtomicSet(&d->status, status);
}

// Every operation starts with a fresh cancel flag: an old cancel does not stop it, one of the
// running job does.
void DevStartOperation(DeviceEntry* d) {
    DevAtomicSet(&d->cancelRequested, DevJobCancelPending());
}

static int TimeoutMs(const DeviceEntry* d) {
    // The record holds seconds and the TFTP calls take milliseconds. As the value is read anew for
    // each call, DevWaitReachableIp can lengthen the timeout simply by raising the field for a
    // while.
    return d->tftpTimeout * 1000;
}

// Reads and parses the device information into the record; leaves the status.
static int ReadIdentity(DeviceEntry* d) {
    char info[1024];
    int status = TftpReadSysinfo(d->ipAddress, d->tftpPort, info, sizeof info, TimeoutMs(d), 512,
                                 &d->cancelRequested);
    SetStatus(d, status);
    // On a failed transfer the parser is not run, so the identity fields keep what an earlier read
    // put there.
    if (status != DEV_STATUS_OK) return 0;
    if (!DevParseSysinfo(info, d->deviceType, d->firmwareVersion, d->firmwareDate, d->serialNumber,
                         d->name, d->macAddress, NULL, NULL, d->hwRelease, d->cSysTime,
                         &d->firmwareStatus, &d->flags, &d->featureWord, &d->hwMask)) {
        // The transfer itself has already set DEV_STATUS_OK; an answer that does not parse has to
        // replace it, or callers would take the old identity for a fresh one.
        SetStatus(d, DEV_STATUS_UNKNOWN);
        return 0;
    }
    return 1;
}

int DevCheckIp(DeviceEntry* d) {
    DevStartOperation(d);
    return ReadIdentity(d);
}

FILE* DevReadConfigIp(DeviceEntry* d) {
    DevStartOperation(d);
    // The identity is read first, so a device that does not answer ends the operation with its own
    // status and no temporary stream is created.
    if (!ReadIdentity(d)) return NULL;
    DevPause(500);
    FILE* stream = xUtilCreateTempStream("QVF", 1);
    if (!stream) {
        SetStatus(d, DEV_STATUS_UNKNOWN);
        return NULL;
    }
    DevAtomicSet(&d->progressPhase, PROGRESS_BYTES);
    DevAtomicSet(&d->progressCount, 0);
    int status = TftpReadConfig(d->ipAddress, d->tftpPort, d->password, stream, TimeoutMs(d), 512,
                                &d->progressCount, &d->cancelRequested);
    DevAtomicSet(&d->progressPhase, PROGRESS_NONE);
    SetStatus(d, status);
    // On success the open stream passes to the caller, who has to close it. On failure it is
    // closed here and the status tells why.
    if (status == DEV_STATUS_OK) return stream;
    fclose(stream);
    return NULL;
}

int DevWriteConfigIp(DeviceEntry* d, FILE* stream) {
    DevAtomicSet(&d->cancelRequested, 1); // a running write is not cancelled
    DevAtomicSet(&d->progressPhase, PROGRESS_BYTES);
    DevAtomicSet(&d->progressCount, 0);
    // TftpWriteConfig is not given the cancel flag, so the 1 set above cannot stop the transfer.
    // The stream stays open and belongs to the caller.
    int status = TftpWriteConfig(d->ipAddress, d->tftpPort, d->password, stream, TimeoutMs(d), 512,
                                 &d->progressCount);
    DevAtomicSet(&d->progressPhase, PROGRESS_NONE);
    SetStatus(d, status);
    return status == DEV_STATUS_OK;
}

int DevUploadFirmwareIp(DeviceEntry* d, FILE* file, int32_t mode) {
    DevAtomicSet(&d->cancelRequested, 1); // a running upload is not cancelled
    // Seeking to the end makes ftell give the file size, which becomes the total that
    // progressCount is measured against. The rewind is needed because the upload would otherwise
    // start at the end of the file.
    fseek(file, 0, SEEK_END);
    DevAtomicSet(&d->progressTotal, (LONG)ftell(file));
    rewind(file);
    DevAtomicSet(&d->rateValid, 1);
    DevAtomicSet(&d->progressPhase, PROGRESS_FIRMWARE);
    DevAtomicSet(&d->progressCount, 0);
    int status = TftpWriteFlash(d->ipAddress, d->tftpPort, d->password, file, mode, TimeoutMs(d),
                                512, &d->progressCount);
    // The pause comes before the phase and the status are changed, so the operation still shows as
    // a running upload until the two seconds are over. A failed upload is reported without delay.
    if (status == DEV_STATUS_OK) DevPause(2000);
    DevAtomicSet(&d->progressPhase, PROGRESS_NONE);
    DevAtomicSet(&d->rateValid, 0);
    SetStatus(d, status);
    return status == DEV_STATUS_OK;
}

int DevActivateImageIp(DeviceEntry* d, int image) {
    DevStartOperation(d);
    int status = TftpActivateImage(d->ipAddress, d->tftpPort, d->password, image, TimeoutMs(d), 512,
                                   &d->cancelRequested);
    SetStatus(d, status);
    // Here the status is set before the pause: it can be seen at once, while the caller is held
    // back for three seconds before its next request to the device.
    if (status == DEV_STATUS_OK) DevPause(3000);
    return status == DEV_STATUS_OK;
}

int DevSetTimeIp(DeviceEntry* d, const char* clock) {
    DevStartOperation(d);
    int status = TftpSetTime(d->ipAddress, d->tftpPort, d->password, clock, TimeoutMs(d), 512,
                             &d->cancelRequested);
    SetStatus(d, status);
    if (status == DEV_STATUS_OK) DevPause(2000);
    return status == DEV_STATUS_OK;
}

int DevWaitReachableIp(DeviceEntry* d, int waitFlags, int extraSeconds) {
    DevStartOperation(d);
    // Bit 1 of waitFlags stands for a device that is restarting. This return comes before the
    // timeout is raised, so there is nothing to put back.
    if ((waitFlags & 1) && !DevRestartPause(d, 40)) return 0;
    int saved = d->tftpTimeout;
    // With a stored timeout of 5, extraSeconds 10 and bit 1 set, the checks below run with 5 + 10
    // + 20 = 35 seconds. Every way out after this line has to restore the saved value.
    d->tftpTimeout += extraSeconds + ((waitFlags & 1) ? 20 : 0);
    LONG remembered = DevAtomicGet(&d->status);
    DevCheck(d);
    if (waitFlags & 2) {
        uint32_t original = d->ipAddress;
        // Bit 2 allows a search through the alternative addresses. It starts at slot 1 and ends at
        // the first zero entry or after slot 31. DEV_STATUS_OK and DEV_STATUS_NONE both end it
        // early; any other status moves on to the next address.
        for (int i = 1; i < 32 && d->altAddresses[i]; i++) {
            LONG status = DevAtomicGet(&d->status);
            if (status == DEV_STATUS_NONE || status == DEV_STATUS_OK) break;
            // The status from before the wait is put back, so the failure at one address does not
            // show while the next one is being tried.
            SetStatus(d, remembered);
            d->ipAddress = d->altAddresses[i];
            DevCheck(d);
        }
        // An address that answered stays in the record and serves the operations that follow; if
        // none did, the original one returns.
        if (DevAtomicGet(&d->status) != DEV_STATUS_OK) d->ipAddress = original;
    }
    d->tftpTimeout = saved;
    return DevAtomicGet(&d->status) == DEV_STATUS_OK;
}

int DevWaitReachableDialup(DeviceEntry* d, int waitFlags, int extraSeconds) {
    LONG remembered = DevAtomicGet(&d->status);
    DevStartOperation(d);
    // This first pause lies before the clock starts and does not count against the limit.
    if (!DevRestartPause(d, (waitFlags & 1) ? 40 : 20)) return 0;
    // With extraSeconds 10 the limit is 30000 ms. It is tested only after a failed dial, so an
    // attempt under way is not cut short. The unsigned tick difference stays right when
    // GetTickCount wraps.
    DWORD limit = (DWORD)extraSeconds * 1000 + 20000;
    DWORD start = GetTickCount();
    while (!DialupConnect(d)) {
        if (GetTickCount() - start > limit) return 0;
        // Only a plain dial-up error is worth another attempt. A wrong password or a cancelled
        // dial leaves a different status and ends the wait.
        if (DevAtomicGet(&d->status) != DEV_STATUS_DIALUP_ERROR) return 0;
        SetStatus(d, remembered);
        if (!DevRestartPause(d, 20)) return 0;
    }
    // DevCheck calls DialupConnect again, which finds the line still open and reuses it, and
    // afterwards starts the delayed hang-up.
    return DevCheck(d);
}

// ---------------------------------------------------------------------------------------------
// Dispatch by connection kind

static int NoInterface(DeviceEntry* d) {
    DevStartOperation(d);
    SetStatus(d, DEV_STATUS_NO_INTERFACE);
    return 0;
}

// Dial-up devices: dial (the status that dialling left on failure), serve over IP, then leave
// the line up for the device's idle time.
#define OVER_DIALUP(d, call)                                                                       \
    do {                                                                                           \
        if (!DialupConnect(d)) return 0;                                                           \
        int ok_ = (call);                                                                          \
        DialupHangUp(0);                                                                           \
        return ok_;                                                                                \
    } while (0)

int DevCheck(DeviceEntry* d) {
    switch (d->interfaceKind) {
    case DEVICE_IF_IP:
        return DevCheckIp(d);
    case DEVICE_IF_DIALUP:
        // The macro returns on both of its paths, so control does not fall into the serial case.
        OVER_DIALUP(d, DevCheckIp(d));
    case DEVICE_IF_SERIAL:
        return DevCheckSerial(d);
    default:
        return NoInterface(d);
    }
}

FILE* DevReadConfig(DeviceEntry* d) {
    switch (d->interfaceKind) {
    case DEVICE_IF_IP:
        return DevReadConfigIp(d);
    case DEVICE_IF_DIALUP: {
        // Written out instead of using OVER_DIALUP, which holds its result in an int and could not
        // carry a stream pointer.
        if (!DialupConnect(d)) return NULL;
        FILE* stream = DevReadConfigIp(d);
        DialupHangUp(0);
        return stream;
    }
    case DEVICE_IF_SERIAL:
        return DevReadConfigSerial(d);
    default:
        NoInterface(d);
        return NULL;
    }
}

int DevWriteConfig(DeviceEntry* d, FILE* stream) {
    switch (d->interfaceKind) {
    case DEVICE_IF_IP:
        return DevWriteConfigIp(d, stream);
    case DEVICE_IF_DIALUP:
        OVER_DIALUP(d, DevWriteConfigIp(d, stream));
    case DEVICE_IF_SERIAL:
        return DevWriteConfigSerial(d, stream);
    default:
        return NoInterface(d);
    }
}

int DevUploadFirmware(DeviceEntry* d, FILE* file, int32_t mode) {
    switch (d->interfaceKind) {
    case DEVICE_IF_IP:
        return DevUploadFirmwareIp(d, file, mode);
    case DEVICE_IF_DIALUP:
        OVER_DIALUP(d, DevUploadFirmwareIp(d, file, mode));
    case DEVICE_IF_SERIAL:
        // The mode is used only by the TFTP upload; the serial one does without it.
        return DevUploadFirmwareSerial(d, file);
    default:
        return NoInterface(d);
    }
}

int DevActivateImage(DeviceEntry* d, int image) {
    switch (d->interfaceKind) {
    case DEVICE_IF_IP:
        return DevActivateImageIp(d, image);
    case DEVICE_IF_DIALUP:
        OVER_DIALUP(d, DevActivateImageIp(d, image));
    // Serial devices end up here too and get DEV_STATUS_NO_INTERFACE, as in DevSetTime.
    default:
        return NoInterface(d);
    }
}

int DevSetTime(DeviceEntry* d, const char* clock) {
    switch (d->interfaceKind) {
    case DEVICE_IF_IP:
        return DevSetTimeIp(d, clock);
    case DEVICE_IF_DIALUP:
        OVER_DIALUP(d, DevSetTimeIp(d, clock));
    default:
        return NoInterface(d);
    }
}

int DevWaitReachable(DeviceEntry* d, int waitFlags, int extraSeconds) {
    switch (d->interfaceKind) {
    case DEVICE_IF_IP:
        return DevWaitReachableIp(d, waitFlags, extraSeconds);
    case DEVICE_IF_DIALUP:
        // Not wrapped in OVER_DIALUP, since this wait has to repeat the dialling itself.
        return DevWaitReachableDialup(d, waitFlags, extraSeconds);
    case DEVICE_IF_SERIAL:
        return DevWaitReachableSerial(d, waitFlags, extraSeconds);
    default:
        return NoInterface(d);
    }
}
