// Device operations over the serial console: check, configuration read and write, firmware
// upload by XMODEM and the wait until the console answers again. Each closes its port before
// it returns.
#include <winsock2.h>

#include "brontav/device/device.h"
#include "brontav/device/internal.h"

#include <string.h>

#include <string>

// Runs each operation as one console session: open and wake the port, log in, exchange the data,
// close. Return values tell only success or failure, and the reason is left in the entry's status.
// Phase, counter, status and cancel flag are accessed atomically, so another thread can follow a
// running operation. Once an operation has set the progress phase, each of its exits puts it back
// to PROGRESS_NONE.
static void SetStatus(DeviceEntry* d, int status) {
    DevAtomicSet(&d->status, status);
}

static int Cancelled(DeviceEntry* d) {
    return DevAtomicGet(&d->cancelRequested) != 0;
}

static void Send(HANDLE port, const char* text) {
    ComWrite(port, text, (DWORD)strlen(text));
}

// Opens and wakes the console; NULL with the status left (112, 115 or 0 when cancelled).
static HANDLE OpenConsole(DeviceEntry* d) {
    HANDLE port = ComOpen(d->comPort, 115200);
    if (!port) {
        SetStatus(d, DEV_STATUS_SERIAL_ERROR);
        return NULL;
    }
    if (!ComWakeUp(port, &d->cancelRequested)) {
        ComClose(port);
        SetStatus(d, Cancelled(d) ? DEV_STATUS_NONE : DEV_STATUS_NO_RESPONSE);
        return NULL;
    }
    return port;
}

// Writes what the banner and sysinfo tell straight into the entry, so even a login that fails
// later may have changed some of its fields.
static int LoginWithIdentity(HANDLE port, DeviceEntry* d) {
    return serial_login_olvarn(port, d->password, d->deviceType, d->firmwareVersion,
                               d->firmwareDate, d->serialNumber, d->name, d->cSysTime, &d->flags,
                               &d->featureWord, &d->hwMask, &d->cancelRequested);
}

int DevCheckSerial(DeviceEntry* d) {
    DevStartOperation(d);
    HANDLE port = OpenConsole(d);
    if (!port) return 0;
    int result = LoginWithIdentity(port, d);
    // A refused password still shows the banner: the device answered.
    if (result == DEV_STATUS_OK || result == DEV_STATUS_WRONG_PASSWORD) {
        Send(port, "x\r");
        ComClose(port);
        SetStatus(d, DEV_STATUS_OK);
        return 1;
    }
    ComClose(port);
    SetStatus(d, result);
    return 0;
}

static int IsBlankLine(const char* line) {
    return line[strspn(line, " \t\f\v\r\n")] == 0;
}

FILE* DevReadConfigSerial(DeviceEntry* d) {
    DevStartOperation(d);
    HANDLE port = OpenConsole(d);
    if (!port) return NULL;
    int result = LoginWithIdentity(port, d);
    if (result != DEV_STATUS_OK) {
        ComClose(port);
        SetStatus(d, result);
        return NULL;
    }
    // The command goes out without its CR, and its echo is purged during the pause. Only then does
    // the CR start the output, so the echoed command does not end up in the stream.
    Send(port, "readconfig");
    ComPauseAndPurge(port, 500);
    Send(port, "\r");
    FILE* stream = xUtilCreateTempStream("QVF", 1);
    if (!stream) {
        ComClose(port);
        SetStatus(d, DEV_STATUS_UNKNOWN);
        return NULL;
    }
    DevAtomicSet(&d->progressPhase, PROGRESS_LINES);
    DevAtomicSet(&d->progressCount, 0);
    int started = 0;
    while (!Cancelled(d)) {
        char line[1024];
        // The first line may take 1 s, later ones 500 ms. Silence is a failure even after some
        // lines, because only a blank line marks the end of the configuration.
        if (!ComReadLine(port, line, sizeof line, started ? 500 : 1000)) break;
        if (IsBlankLine(line)) {
            // Blank lines ahead of the first text are skipped, or they would be taken for the end.
            if (!started) continue;
            Send(port, "x\r");
            ComClose(port);
            DevAtomicSet(&d->progressPhase, PROGRESS_NONE);
            SetStatus(d, DEV_STATUS_OK);
            // The caller gets the stream at its start and has to close it; on failure it is closed
            // here.
            rewind(stream);
            return stream;
        }
        started = 1;
        fputs(line, stream);
        InterlockedIncrement(&d->progressCount);
    }
    fclose(stream);
    ComSendBreak(port);
    ComClose(port);
    DevAtomicSet(&d->progressPhase, PROGRESS_NONE);
    SetStatus(d, Cancelled(d) ? DEV_STATUS_NONE : DEV_STATUS_NO_RESPONSE);
    return NULL;
}

int DevWriteConfigSerial(DeviceEntry* d, FILE* stream) {
    DevStartOperation(d);
    HANDLE port = OpenConsole(d);
    if (!port) return 0;
    // The identity pointers are null, so the entry keeps its name, type and version; only its
    // flags are read afresh.
    int result = serial_login_olvarn(port, d->password, NULL, NULL, NULL, NULL, NULL, NULL,
                                     &d->flags, NULL, NULL, &d->cancelRequested);
    if (result != DEV_STATUS_OK) {
        ComClose(port);
        SetStatus(d, result);
        return 0;
    }
    // From here on Cancelled(d) is true, so nothing below may use it to decide whether to go on.
    DevAtomicSet(&d->cancelRequested, 1); // a running write is not cancelled
    Send(port, "writeconfig\r\r");
    DevAtomicSet(&d->progressPhase, PROGRESS_LINES);
    DevAtomicSet(&d->progressCount, 0);
    char buffer[256];
    while (fgets(buffer, sizeof buffer, stream)) {
        InterlockedIncrement(&d->progressCount);
        std::string line = xUtilTrim(buffer, "\r\n");
        line += '\r';
        if (ComWrite(port, line.data(), (DWORD)line.size()) != line.size()) {
            ComClose(port);
            DevAtomicSet(&d->progressPhase, PROGRESS_NONE);
            SetStatus(d, DEV_STATUS_SERIAL_ERROR);
            return 0;
        }
        // The 20 ms give the device time to take the line, and the purge drops what it sent back.
        // DEV_STATUS_OK below therefore means that the lines were sent, not that an answer was
        // checked.
        ComPauseAndPurge(port, 20);
    }
    Send(port, "\r");
    ComClose(port);
    rewind(stream);
    DevAtomicSet(&d->progressPhase, PROGRESS_NONE);
    SetStatus(d, DEV_STATUS_OK);
    return 1;
}

// Brings the device to "FLASHROM-Upload": through its console, or, when the console sleeps,
// its boot loader at 38400 baud. 1 when it is there; else the status is left.
static int EnterUpload(HANDLE port, DeviceEntry* d) {
    // No cancel flag is passed here or to the login: the caller has already set it, and both would
    // give up at once.
    if (ComWakeUp(port, NULL)) {
        int result = serial_login_olvarn(port, d->password, NULL, NULL, NULL, NULL, NULL, NULL,
                                         NULL, NULL, NULL, NULL);
        if (result != DEV_STATUS_OK) {
            SetStatus(d, result);
            return 0;
        }
        Send(port, "do f/f\r");
        if (ComWaitFor(port, "FLASHROM-Upload\0", 10000)) return 1;
        SetStatus(d, DEV_STATUS_NO_RESPONSE);
        return 0;
    }
    ComSetBaud(port, 38400);
    static const char wake[] = "\x18\x18\x18\r\r\r\r\r";
    // Listens first and sends between the waits, so 12 waits of 1 s have 11 wake strings between
    // them. The count of 8 is three 0x18 and five CR, without the closing NUL.
    for (int i = 0; i < 12; i++) {
        if (ComWaitFor(port, "FLASHROM-Upload\0", 1000)) return 1;
        if (i < 11) ComWrite(port, wake, 8);
    }
    SetStatus(d, DEV_STATUS_NO_RESPONSE);
    return 0;
}

int DevUploadFirmwareSerial(DeviceEntry* d, FILE* file) {
    DevAtomicSet(&d->cancelRequested, 1); // a running upload is not cancelled
    HANDLE port = ComOpen(d->comPort, 115200);
    if (!port) {
        SetStatus(d, DEV_STATUS_SERIAL_ERROR);
        return 0;
    }
    if (!EnterUpload(port, d)) {
        ComClose(port);
        return 0;
    }
    // Lets the rest of the upload message arrive and drops it, so that XMODEM does not read it as
    // an answer.
    DevPause(2000);
    ComPauseAndPurge(port, 0);
    fseek(file, 0, SEEK_END);
    // The size becomes the total against which progressCount is measured; the rewind then puts the
    // file back to its start for sending.
    LONG size = (LONG)ftell(file);
    rewind(file);
    DevAtomicSet(&d->progressPhase, PROGRESS_FIRMWARE);
    DevAtomicSet(&d->progressCount, 0);
    DevAtomicSet(&d->progressTotal, size);
    DevAtomicSet(&d->rateValid, 1);
    int outcome = XmodemSendResult(port, file, &d->progressCount);
    ComClose(port);
    int status = DEV_STATUS_OK;
    if (outcome == XMODEM_OK)
        DevPause(2000);
    else
        status = outcome == XMODEM_WRITE_ERROR ? DEV_STATUS_SERIAL_ERROR
                 : outcome == XMODEM_NO_ANSWER ? DEV_STATUS_NO_RESPONSE
                                               : DEV_STATUS_UNKNOWN;
    DevAtomicSet(&d->progressPhase, PROGRESS_NONE);
    DevAtomicSet(&d->rateValid, 0);
    SetStatus(d, status);
    return status == DEV_STATUS_OK;
}

// The 4 s pause before asking a restarting device; 0 when cancelled (status 0).
int DevRestartPause(DeviceEntry* d, int tenths) {
    // Sleeping in steps of 100 ms lets a cancel take effect quickly; 40 steps make 4 s.
    for (int i = 0; i < tenths; i++) {
        if (Cancelled(d)) {
            SetStatus(d, DEV_STATUS_NONE);
            return 0;
        }
        DevPause(100);
    }
    return 1;
}

// Repeats the full check until the device answers. With bit 0 of waitFlags set and 10 extra
// seconds the limit is 30 s, counted after the restart pause. It is tested only between checks, so
// the last one may run past it.
int DevWaitReachableSerial(DeviceEntry* d, int waitFlags, int extraSeconds) {
    LONG remembered = DevAtomicGet(&d->status);
    DevStartOperation(d);
    if ((waitFlags & 1) && !DevRestartPause(d, 40)) return 0;
    DWORD limit = (DWORD)(extraSeconds + ((waitFlags & 1) ? 20 : 0)) * 1000;
    DWORD start = GetTickCount();
    while (!DevCheckSerial(d)) {
        if (GetTickCount() - start > limit) break;
        // Only a missing answer is worth another try; a port error or a cancel ends the wait with
        // its status kept.
        if (DevAtomicGet(&d->status) != DEV_STATUS_NO_RESPONSE) break;
        // Puts the earlier status back between tries, so a passing failure does not stay visible.
        SetStatus(d, remembered);
    }
    return DevAtomicGet(&d->status) == DEV_STATUS_OK;
}
