// Device operations by connection kind. IP devices are served by the TFTP commands; serial
// and dial-up devices report "No interface" until their access lands.
#include <winsock2.h>

#include "brontav/device/device.h"
#include "brontav/device/internal.h"

#include <string.h>

static volatile LONG pausePercent = 100;

void DevSetPauseScale(int percent) {
    DevAtomicSet(&pausePercent, percent > 0 ? percent : 100);
}

static void Pause(DWORD ms) {
    Sleep(ms * (DWORD)DevAtomicGet(&pausePercent) / 100);
}

static void SetStatus(DeviceEntry* d, int status) {
    DevAtomicSet(&d->status, status);
}

// Every operation starts with a fresh cancel flag: an old cancel does not stop it, one of the
// running job does.
static void StartOperation(DeviceEntry* d) {
    DevAtomicSet(&d->cancelRequested, DevJobCancelPending());
}

static int Cancelled(DeviceEntry* d) {
    return DevAtomicGet(&d->cancelRequested) != 0;
}

static int TimeoutMs(const DeviceEntry* d) {
    return d->tftpTimeout * 1000;
}

// Reads and parses the device information into the record; leaves the status.
static int ReadIdentity(DeviceEntry* d) {
    char info[1024];
    int status = TftpReadSysinfo(d->ipAddress, d->tftpPort, info, sizeof info, TimeoutMs(d), 512,
                                 &d->cancelRequested);
    SetStatus(d, status);
    if (status != DEV_STATUS_OK) return 0;
    if (!DevParseSysinfo(info, d->deviceType, d->firmwareVersion, d->firmwareDate, d->serialNumber,
                         d->name, d->macAddress, NULL, NULL, d->hwRelease, d->cSysTime,
                         &d->firmwareStatus, &d->flags, &d->featureWord, &d->hwMask)) {
        SetStatus(d, DEV_STATUS_UNKNOWN);
        return 0;
    }
    return 1;
}

int DevCheckIp(DeviceEntry* d) {
    StartOperation(d);
    return ReadIdentity(d);
}

FILE* DevReadConfigIp(DeviceEntry* d) {
    StartOperation(d);
    if (!ReadIdentity(d)) return NULL;
    Pause(500);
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
    if (status == DEV_STATUS_OK) return stream;
    fclose(stream);
    return NULL;
}

int DevWriteConfigIp(DeviceEntry* d, FILE* stream) {
    DevAtomicSet(&d->cancelRequested, 1); // a running write is not cancelled
    DevAtomicSet(&d->progressPhase, PROGRESS_BYTES);
    DevAtomicSet(&d->progressCount, 0);
    int status = TftpWriteConfig(d->ipAddress, d->tftpPort, d->password, stream, TimeoutMs(d), 512,
                                 &d->progressCount);
    DevAtomicSet(&d->progressPhase, PROGRESS_NONE);
    SetStatus(d, status);
    return status == DEV_STATUS_OK;
}

int DevUploadFirmwareIp(DeviceEntry* d, FILE* file, int32_t mode) {
    DevAtomicSet(&d->cancelRequested, 1); // a running upload is not cancelled
    fseek(file, 0, SEEK_END);
    DevAtomicSet(&d->progressTotal, (LONG)ftell(file));
    rewind(file);
    DevAtomicSet(&d->rateValid, 1);
    DevAtomicSet(&d->progressPhase, PROGRESS_FIRMWARE);
    DevAtomicSet(&d->progressCount, 0);
    int status = TftpWriteFlash(d->ipAddress, d->tftpPort, d->password, file, mode, TimeoutMs(d),
                                512, &d->progressCount);
    if (status == DEV_STATUS_OK) Pause(2000);
    DevAtomicSet(&d->progressPhase, PROGRESS_NONE);
    DevAtomicSet(&d->rateValid, 0);
    SetStatus(d, status);
    return status == DEV_STATUS_OK;
}

int DevActivateImageIp(DeviceEntry* d, int image) {
    StartOperation(d);
    int status = TftpActivateImage(d->ipAddress, d->tftpPort, d->password, image, TimeoutMs(d), 512,
                                   &d->cancelRequested);
    SetStatus(d, status);
    if (status == DEV_STATUS_OK) Pause(3000);
    return status == DEV_STATUS_OK;
}

int DevSetTimeIp(DeviceEntry* d, const char* clock) {
    StartOperation(d);
    int status = TftpSetTime(d->ipAddress, d->tftpPort, d->password, clock, TimeoutMs(d), 512,
                             &d->cancelRequested);
    SetStatus(d, status);
    if (status == DEV_STATUS_OK) Pause(2000);
    return status == DEV_STATUS_OK;
}

// The 4 s pause before asking a restarting device; 0 when cancelled (status 0).
static int RestartPause(DeviceEntry* d) {
    for (int i = 0; i < 40; i++) {
        if (Cancelled(d)) {
            SetStatus(d, DEV_STATUS_NONE);
            return 0;
        }
        Pause(100);
    }
    return 1;
}

int DevWaitReachableIp(DeviceEntry* d, int waitFlags, int extraSeconds) {
    StartOperation(d);
    if ((waitFlags & 1) && !RestartPause(d)) return 0;
    int saved = d->tftpTimeout;
    d->tftpTimeout += extraSeconds + ((waitFlags & 1) ? 20 : 0);
    LONG remembered = DevAtomicGet(&d->status);
    DevCheck(d);
    if (waitFlags & 2) {
        uint32_t original = d->ipAddress;
        for (int i = 1; i < 32 && d->altAddresses[i]; i++) {
            LONG status = DevAtomicGet(&d->status);
            if (status == DEV_STATUS_NONE || status == DEV_STATUS_OK) break;
            SetStatus(d, remembered);
            d->ipAddress = d->altAddresses[i];
            DevCheck(d);
        }
        if (DevAtomicGet(&d->status) != DEV_STATUS_OK) d->ipAddress = original;
    }
    d->tftpTimeout = saved;
    return DevAtomicGet(&d->status) == DEV_STATUS_OK;
}

// ---------------------------------------------------------------------------------------------
// Dispatch by connection kind

// Serial and dial-up access are not part of this build: such devices have no interface.
static int NoInterface(DeviceEntry* d) {
    StartOperation(d);
    SetStatus(d, DEV_STATUS_NO_INTERFACE);
    return 0;
}

int DevCheck(DeviceEntry* d) {
    return d->interfaceKind == DEVICE_IF_IP ? DevCheckIp(d) : NoInterface(d);
}

FILE* DevReadConfig(DeviceEntry* d) {
    if (d->interfaceKind == DEVICE_IF_IP) return DevReadConfigIp(d);
    NoInterface(d);
    return NULL;
}

int DevWriteConfig(DeviceEntry* d, FILE* stream) {
    return d->interfaceKind == DEVICE_IF_IP ? DevWriteConfigIp(d, stream) : NoInterface(d);
}

int DevUploadFirmware(DeviceEntry* d, FILE* file, int32_t mode) {
    return d->interfaceKind == DEVICE_IF_IP ? DevUploadFirmwareIp(d, file, mode) : NoInterface(d);
}

int DevActivateImage(DeviceEntry* d, int image) {
    return d->interfaceKind == DEVICE_IF_IP ? DevActivateImageIp(d, image) : NoInterface(d);
}

int DevSetTime(DeviceEntry* d, const char* clock) {
    return d->interfaceKind == DEVICE_IF_IP ? DevSetTimeIp(d, clock) : NoInterface(d);
}

int DevWaitReachable(DeviceEntry* d, int waitFlags, int extraSeconds) {
    return d->interfaceKind == DEVICE_IF_IP ? DevWaitReachableIp(d, waitFlags, extraSeconds)
                                            : NoInterface(d);
}

int DevCheckSerial(DeviceEntry* d) {
    return NoInterface(d);
}
