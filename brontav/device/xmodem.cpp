// XMODEM sender (checksum variant, 128-byte blocks) for firmware uploads over the console.
// The device's boot loader is already receiving, so the first block goes out without waiting
// for its request.
#include "brontav/device/device.h"

#include <string.h>

enum { XM_SOH = 0x01, XM_EOT = 0x04, XM_ACK = 0x06, XM_CAN = 0x18 };

// Sends one packet until the receiver acknowledges it: XMODEM_OK on ACK.
static int SendPacket(HANDLE port, const unsigned char* packet, DWORD size) {
    for (int send = 0; send < 10; send++) {
        if (ComWrite(port, packet, size) != size) return XMODEM_WRITE_ERROR;
        unsigned char answer = 0;
        if (ComReadExact(port, &answer, 1, 5000) == 1) {
            if (answer == XM_ACK) return XMODEM_OK;
            if (answer == XM_CAN) return XMODEM_CANCELLED;
        }
    }
    return XMODEM_NO_ANSWER;
}

int XmodemSendResult(HANDLE port, FILE* file, volatile LONG* progress) {
    unsigned char block = 1;
    for (;;) {
        long position = ftell(file);
        if (progress) DevAtomicSet(progress, (LONG)position);
        unsigned char packet[132];
        size_t got = fread(packet + 3, 1, 128, file);
        int result;
        if (got == 0) {
            packet[0] = XM_EOT;
            return SendPacket(port, packet, 1);
        }
        memset(packet + 3 + got, 0, 128 - got);
        packet[0] = XM_SOH;
        packet[1] = block;
        packet[2] = (unsigned char)(255 - block);
        unsigned sum = 0;
        for (int i = 0; i < 128; i++)
            sum += packet[3 + i];
        packet[131] = (unsigned char)(sum & 0xFF);
        result = SendPacket(port, packet, sizeof packet);
        if (result != XMODEM_OK) return result;
        block++;
    }
}

int XmodemSend(HANDLE port, FILE* file, volatile LONG* progress) {
    return XmodemSendResult(port, file, progress) == XMODEM_OK;
}
