// Shared inside the device access only: the UDP socket of a transfer or a search.
#pragma once

#include <winsock2.h>

#include <stdint.h>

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
