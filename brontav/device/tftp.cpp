// TFTP client (RFC 1350 with the block size option): one read and one write routine over a
// blocking UDP socket that waits in steps of one second.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "brontav/device/device.h"
#include "brontav/device/internal.h"

#include <memory>
#include <string.h>

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

volatile LONG TftpLastError;

enum { OP_RRQ = 1, OP_WRQ = 2, OP_DATA = 3, OP_ACK = 4, OP_ERROR = 5, OP_OACK = 6 };

// Largest datagram accepted, plus room for a terminator.
#define TFTP_BUFFER (TFTP_MAX_BLOCK + 4)
// The client asks for at most this block size when the server names none but "bl".
#define TFTP_BL_LIMIT 1432

namespace {

void Put16(char* p, unsigned v) {
    p[0] = (char)((v >> 8) & 0xFF);
    p[1] = (char)(v & 0xFF);
}

unsigned Get16(const char* p) {
    return ((unsigned)(unsigned char)p[0] << 8) | (unsigned char)p[1];
}

int Cancelled(volatile LONG* cancel) {
    return cancel && DevAtomicGet(cancel) != 0;
}

// Opens the transfer's socket: any local port, one-second receive steps, and no failure of
// the wait when an ICMP port-unreachable comes back from a restarting device.
SOCKET OpenSocket(void) {
    SOCKET s = DevOpenUdpSocket();
    if (s == INVALID_SOCKET) return s;
    DWORD step = 1000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&step, sizeof step);
    BOOL reset = FALSE;
    DWORD bytes = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &reset, sizeof reset, NULL, 0, &bytes, NULL, NULL);
    return s;
}

// Request packet: opcode, name, "octet", "blksize" and the size; 0 when the name is too long.
int BuildRequest(char* buffer, size_t size, int opcode, const char* name, int blockSize) {
    char number[16];
    snprintf(number, sizeof number, "%d", blockSize);
    size_t nameLen = strlen(name);
    size_t need = 2 + nameLen + 1 + sizeof "octet" + sizeof "blksize" + strlen(number) + 1;
    if (need > size) return 0;
    char* p = buffer;
    Put16(p, (unsigned)opcode);
    p += 2;
    memcpy(p, name, nameLen + 1);
    p += nameLen + 1;
    memcpy(p, "octet", sizeof "octet");
    p += sizeof "octet";
    memcpy(p, "blksize", sizeof "blksize");
    p += sizeof "blksize";
    memcpy(p, number, strlen(number) + 1);
    p += strlen(number) + 1;
    return (int)(p - buffer);
}

void SendError(SOCKET s, const sockaddr_in* to, int code) {
    char packet[5];
    Put16(packet, OP_ERROR);
    Put16(packet + 2, (unsigned)code);
    packet[4] = 0;
    sendto(s, packet, sizeof packet, 0, (const sockaddr*)to, sizeof *to);
}

// Reads the options of an OACK (len bytes from the opcode on). Returns the block size to
// use, or 0 when the server names one outside 8 to the requested size.
int ParseOack(const char* packet, int len, int requested, int current) {
    int pos = 2;
    int size = current;
    while (pos < len) {
        if (len - pos == 2 && _strnicmp(packet + pos, "bl", 2) == 0) {
            size = requested < TFTP_BL_LIMIT ? requested : TFTP_BL_LIMIT;
            break;
        }
        const char* name = packet + pos;
        size_t nameLen = strnlen(name, (size_t)(len - pos));
        pos += (int)nameLen + 1;
        if (pos >= len) break;
        const char* value = packet + pos;
        size_t valueLen = strnlen(value, (size_t)(len - pos));
        pos += (int)valueLen + 1;
        if (nameLen == 7 && _strnicmp(name, "blksize", 7) == 0) {
            char number[16];
            size_t n = valueLen < sizeof number - 1 ? valueLen : sizeof number - 1;
            memcpy(number, value, n);
            number[n] = 0;
            long v = valueLen < sizeof number - 1 ? strtol(number, NULL, 10) : -1;
            if (v < 8 || v > requested) return 0;
            size = (int)v;
        }
    }
    return size;
}

// One transfer: a read (write = 0) into the stream or a write (write = 1) from it.
int Transfer(int write, uint32_t address, uint16_t port, const char* remoteName, FILE* stream,
             int timeoutMs, int blockSize, volatile LONG* progress, volatile LONG* cancel) {
    DevAtomicSet(&TftpLastError, 0);
    int requested = blockSize <= 0 || blockSize > TFTP_MAX_BLOCK ? TFTP_MAX_BLOCK : blockSize;
    if (requested < 8) requested = 8;
    DevUdpSocket sock;
    sock.s = OpenSocket();
    if (sock.s == INVALID_SOCKET) return 0;

    std::unique_ptr<char[]> sendBuf(new char[TFTP_BUFFER]);
    std::unique_ptr<char[]> recvBuf(new char[TFTP_BUFFER]);
    sockaddr_in server = {};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = address;
    server.sin_port = htons(port ? port : 69);
    int portFixed = 0;

    int sendLen =
        BuildRequest(sendBuf.get(), TFTP_BUFFER, write ? OP_WRQ : OP_RRQ, remoteName, requested);
    if (!sendLen) {
        DevAtomicSet(&TftpLastError, -1);
        return 0;
    }
    int block = 512;
    unsigned lastBlock = 0; // read: last accepted block; write: block counter
    int lastPayload = 0;    // write: bytes of the current block
    int complete = 0;
    if (sendto(sock.s, sendBuf.get(), sendLen, 0, (sockaddr*)&server, sizeof server) != sendLen)
        return 0;
    DWORD silenceStart = GetTickCount();

    for (;;) {
        if (complete) return 1;
        // Wait for a datagram in steps of one second; a silent step resends.
        sockaddr_in from = {};
        int n = -1;
        while (!Cancelled(cancel) && DevAtomicGet(&TftpLastError) == 0) {
            int fromLen = sizeof from;
            n = recvfrom(sock.s, recvBuf.get(), TFTP_BUFFER - 1, 0, (sockaddr*)&from, &fromLen);
            if (n >= 0) break;
            int err = WSAGetLastError();
            if (err == WSAEMSGSIZE || err == WSAECONNRESET) continue; // not ours to read
            if (err != WSAETIMEDOUT) return 0;
            if (GetTickCount() - silenceStart > (DWORD)timeoutMs)
                DevAtomicSet(&TftpLastError, -1);
            else
                sendto(sock.s, sendBuf.get(), sendLen, 0, (sockaddr*)&server, sizeof server);
        }
        if (Cancelled(cancel) || DevAtomicGet(&TftpLastError) != 0) {
            SendError(sock.s, &server, 0);
            return 0;
        }
        // Only the server's address, and once it answered only its port, takes part.
        if (from.sin_addr.s_addr != server.sin_addr.s_addr ||
            (portFixed && from.sin_port != server.sin_port)) {
            SendError(sock.s, &from, 5);
            continue;
        }
        if (!portFixed) {
            server.sin_port = from.sin_port;
            portFixed = 1;
        }
        silenceStart = GetTickCount();
        char* packet = recvBuf.get();
        packet[n] = 0;
        unsigned opcode = n >= 2 ? Get16(packet) : 0;

        if (opcode == OP_ERROR && n >= 4) {
            int code = (int)Get16(packet + 2);
            printf(write ? "tftp write error: '%s' [%d]\n" : "tftp read error: '%s' [%d]\n",
                   packet + 4, code);
            fflush(stdout);
            DevAtomicSet(&TftpLastError, code);
            return 0;
        }
        if (opcode == OP_OACK) {
            block = ParseOack(packet, n, requested, block);
            if (!block) {
                SendError(sock.s, &server, 8);
                DevAtomicSet(&TftpLastError, -1);
                return 0;
            }
            if (!write) {
                Put16(sendBuf.get(), OP_ACK);
                Put16(sendBuf.get() + 2, 0);
                sendLen = 4;
                sendto(sock.s, sendBuf.get(), sendLen, 0, (sockaddr*)&server, sizeof server);
                continue;
            }
            opcode = OP_ACK; // a write treats the OACK as the ACK of block 0
            Put16(packet + 2, 0);
            n = 4;
        }
        if (!write && opcode == OP_DATA && n >= 4) {
            unsigned got = Get16(packet + 2);
            if (got == ((lastBlock + 1) & 0xFFFF)) {
                lastBlock = got;
                size_t payload = (size_t)(n - 4);
                if (payload && fwrite(packet + 4, 1, payload, stream) != payload) {
                    SendError(sock.s, &server, 3);
                    return 0;
                }
                if (progress) DevAtomicSet(progress, (LONG)ftell(stream));
                if ((int)payload < block) complete = 1;
            }
            Put16(sendBuf.get(), OP_ACK);
            Put16(sendBuf.get() + 2, lastBlock);
            sendLen = 4;
            sendto(sock.s, sendBuf.get(), sendLen, 0, (sockaddr*)&server, sizeof server);
            continue;
        }
        if (write && opcode == OP_ACK && n >= 4) {
            unsigned got = Get16(packet + 2);
            if (got == (lastBlock & 0xFFFF)) {
                if (progress) DevAtomicSet(progress, (LONG)ftell(stream));
                if (lastBlock != 0 && lastPayload < block) return 1;
                lastBlock++;
                lastPayload = (int)fread(sendBuf.get() + 4, 1, (size_t)block, stream);
                Put16(sendBuf.get(), OP_DATA);
                Put16(sendBuf.get() + 2, lastBlock & 0xFFFF);
                sendLen = 4 + lastPayload;
            }
            if (lastBlock != 0)
                sendto(sock.s, sendBuf.get(), sendLen, 0, (sockaddr*)&server, sizeof server);
            continue;
        }
        DevAtomicSet(&TftpLastError, -1);
        return 0;
    }
}

} // namespace

SOCKET DevOpenUdpSocket(void) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    if (bind(s, (sockaddr*)&local, sizeof local) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

int TftpReadFile(uint32_t address, uint16_t port, const char* remoteName, FILE* stream,
                 int timeoutMs, int blockSize, volatile LONG* progress, volatile LONG* cancel) {
    return Transfer(0, address, port, remoteName, stream, timeoutMs, blockSize, progress, cancel);
}

int TftpWriteFile(uint32_t address, uint16_t port, const char* remoteName, FILE* stream,
                  int timeoutMs, int blockSize, volatile LONG* progress, volatile LONG* cancel) {
    return Transfer(1, address, port, remoteName, stream, timeoutMs, blockSize, progress, cancel);
}
