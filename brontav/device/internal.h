// Shared inside the device access only: the UDP socket of a transfer or a search.
#pragma once

#include <winsock2.h>

#include <stdint.h>

struct DeviceEntry;

// Closes its socket when it goes out of scope.
struct DevUdpSocket {
    SOCKET s = INVALID_SOCKET;
    ~DevUdpSocket() {
        if (s != INVALID_SOCKET) closesocket(s);
    }
};

// A UDP socket bound to any local port, or INVALID_SOCKET.
SOCKET DevOpenUdpSocket(void);

// 1 when the user cancelled the job that runs now. Operations start with the record's cancel
// flag set to this, so a cancel that came before the operation took up its record still counts.
LONG DevJobCancelPending(void);

// A pause of the given milliseconds, scaled by DevSetPauseScale.
void DevPause(DWORD ms);
// The start of an operation: the record's cancel flag takes the job's.
void DevStartOperation(DeviceEntry* device);
// Cancellable pause of tenths x 100 ms; 0 with status 0 when the record's cancel flag is set.
int DevRestartPause(DeviceEntry* device, int tenths);
