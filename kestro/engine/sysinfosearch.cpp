// The monitoring program's search for devices on the local network: the TFTP read request
// "sysinfo" to the broadcast address (or one address), each answer's device information text
// read for the few keys the search needs, and devices without a configured address asked again
// at the address they take in the local network.
#include <winsock2.h>
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "kestro/engine/sysinfosearch.h"

#define SYSINFO_PORT 69
#define SYSINFO_BLOCK 516 // TFTP header and 512 octets of text
#define SYSINFO_REQUERY_MAX 32
#define SYSINFO_OWN_MAX 16

// The line counts for a key form when the form's first place in the line is the line's start.
static int KeyAt(const char* line, const char* form) {
    const char* at = strstr(line, form);
    return at == line;
}

// A key with an optional second form: the second form is tested first, and only when it does
// not occur in the line at all is the first form tested. Returns the length of the matched form.
static size_t MatchKey(const char* line, const char* first, const char* second) {
    if (second && strstr(line, second)) return KeyAt(line, second) ? strlen(second) : 0;
    return KeyAt(line, first) ? strlen(first) : 0;
}

static const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

// The first blank-separated token behind the key, at most max characters.
static void CopyToken(const char* p, char* out, size_t max) {
    p = SkipBlanks(p);
    size_t n = 0;
    while (p[n] && p[n] != ' ' && p[n] != '\t' && n < max)
        n++;
    memcpy(out, p, n);
    out[n] = 0;
}

static void CopyRest(const char* p, char* out, size_t max) {
    p = SkipBlanks(p);
    size_t n = strlen(p);
    if (n > max) n = max;
    memcpy(out, p, n);
    out[n] = 0;
}

int SysinfoParse(char* text, char* deviceType, char* name, char* mac, char* ipAddress,
                 char* netmask, int* flags) {
    char device[64] = "", nameText[64] = "", macText[14] = "", ip[16] = "", mask[16] = "",
         intranet[16] = "", intranetMask[16] = "";
    unsigned long status = 0;
    int counted = 0;
    char* p = text ? text : (char*)"";
    while (*p) {
        char* end = p + strcspn(p, "\r\n");
        char keep = *end;
        *end = 0;
        size_t k;
        if ((k = MatchKey(p, "DEVICE:", NULL))) {
            counted++;
            CopyRest(p + k, device, 63);
        } else if ((k = MatchKey(p, "NAME:", NULL))) {
            counted++;
            CopyToken(p + k, nameText, 63);
        } else if ((k = MatchKey(p, "MAC-ADDRESS:", "MAC-ADRESSE:"))) {
            counted++;
            CopyToken(p + k, macText, 13);
        } else if ((k = MatchKey(p, "IP-ADDRESS:", "IP-ADRESSE:"))) {
            CopyToken(p + k, ip, 15);
        } else if ((k = MatchKey(p, "IP-NETMASK:", "IP-NETZ-MASKE:"))) {
            CopyToken(p + k, mask, 15);
        } else if ((k = MatchKey(p, "INTRANET-ADDRESS:", "INTRANET-ADRESSE:"))) {
            CopyToken(p + k, intranet, 15);
        } else if ((k = MatchKey(p, "INTRANET-MASK:", "INTRANET-MASKE:"))) {
            CopyToken(p + k, intranetMask, 15);
        } else if ((k = MatchKey(p, "CONFIG-STATUS:", NULL))) {
            status = strtoul(SkipBlanks(p + k), NULL, 10);
        }
        *end = keep;
        p = end;
        while (*p == '\r' || *p == '\n')
            p++;
    }
    int found = (int)(status & 0xC0);
    int given = (ip[0] != 0) + (intranet[0] != 0);
    int zero =
        (ip[0] && strcmp(ip, "0.0.0.0") == 0) + (intranet[0] && strcmp(intranet, "0.0.0.0") == 0);
    if (given > 0 && zero == given) found |= SYSINFO_FLAG_EMPTY;
    if (deviceType) memcpy(deviceType, device, sizeof device);
    if (name) memcpy(name, nameText[0] ? nameText : device, 64);
    if (mac) memcpy(mac, macText, sizeof macText);
    if (ipAddress) memcpy(ipAddress, ip, sizeof ip);
    if (netmask) memcpy(netmask, mask, sizeof mask);
    if (flags) *flags = found;
    return counted == 3;
}

// The computer's own IPv4 addresses by its host name; 0 when there are none.
static int OwnAddresses(uint32_t* out, int max) {
    char host[256];
    if (gethostname(host, sizeof host) != 0) return 0;
    hostent* entry = gethostbyname(host);
    if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4) return 0;
    int n = 0;
    for (char** a = entry->h_addr_list; a && *a && n < max; a++)
        memcpy(&out[n++], *a, 4);
    return n;
}

static SOCKET OpenSearchSocket(int broadcast) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    BOOL on = TRUE;
    if (bind(s, (sockaddr*)&local, sizeof local) != 0 ||
        (broadcast && setsockopt(s, SOL_SOCKET, SO_BROADCAST, (const char*)&on, sizeof on) != 0)) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

static void SendRequest(SOCKET s, uint32_t address) {
    static const char request[] = "\0\1sysinfo\0octet"; // 16 octets with the final NUL
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(SYSINFO_PORT);
    to.sin_addr.s_addr = address;
    sendto(s, request, 16, 0, (sockaddr*)&to, sizeof to);
}

struct SysinfoQueue {
    uint32_t addresses[SYSINFO_REQUERY_MAX];
    int count;
    int pending;
    DWORD due;
};

// One datagram from a socket: acknowledged to its sender, parsed, and reported or queued for
// the re-query. The acknowledgement goes to the sender alone, never to the broadcast address.
static void TakeAnswer(SOCKET s, int first, const uint32_t* own, int ownCount, SysinfoQueue* q,
                       void* arg, SysinfoFoundFn callback) {
    char buffer[SYSINFO_BLOCK + 1];
    sockaddr_in from = {};
    int fromLength = sizeof from;
    int n = recvfrom(s, buffer, SYSINFO_BLOCK, 0, (sockaddr*)&from, &fromLength);
    if (n <= 3 || buffer[0] != 0 || buffer[1] != 3 || buffer[2] != 0 || buffer[3] != 1) return;
    static const char ack[4] = {0, 4, 0, 1};
    static const char error[5] = {0, 5, 0, 3, 0};
    if (n == SYSINFO_BLOCK)
        sendto(s, error, sizeof error, 0, (sockaddr*)&from, sizeof from);
    else
        sendto(s, ack, sizeof ack, 0, (sockaddr*)&from, sizeof from);
    buffer[n] = 0;
    char device[64], netmask[16];
    int flags = 0;
    if (!SysinfoParse(buffer + 4, device, NULL, NULL, NULL, netmask, &flags)) return;
    if (first && ownCount > 0 && (flags & SYSINFO_FLAG_EMPTY) && !(flags & SYSINFO_FLAG_DHCP)) {
        // A device in delivery state answers from no usable address: it is asked again at the
        // address it takes in each of the computer's networks.
        uint32_t mask = INADDR_NONE;
        xUtilParseIPv4(netmask, &mask);
        uint32_t fill = 0xFEFEFEFEu;
        for (int i = 0; i < ownCount && q->count < SYSINFO_REQUERY_MAX; i++)
            q->addresses[q->count++] = (own[i] & mask) | (~mask & fill);
        if (!q->pending) {
            q->pending = 1;
            q->due = GetTickCount() + 300;
        }
        return;
    }
    char dotted[16];
    xUtilFormatIPv4(from.sin_addr.s_addr, dotted, sizeof dotted);
    callback(arg, dotted, device);
}

int SysinfoSearch(void* arg, uint32_t target, int durationMs, volatile int* cancel,
                  SysinfoFoundFn callback) {
    uint32_t own[SYSINFO_OWN_MAX];
    int ownCount = target == INADDR_NONE ? OwnAddresses(own, SYSINFO_OWN_MAX) : 0;
    SOCKET first = OpenSearchSocket(1);
    SOCKET second = OpenSearchSocket(0);
    if (first == INVALID_SOCKET || second == INVALID_SOCKET) {
        if (first != INVALID_SOCKET) closesocket(first);
        if (second != INVALID_SOCKET) closesocket(second);
        return 1;
    }
    SysinfoQueue q = {};
    DWORD start = GetTickCount(), lastSend = 0;
    int sent = 0;
    while (GetTickCount() - start < (DWORD)durationMs && !(cancel && *cancel)) {
        DWORD now = GetTickCount();
        if (!sent || now - lastSend >= 1000) {
            SendRequest(first, target);
            lastSend = now;
            sent = 1;
        }
        if (q.pending && (int)(now - q.due) >= 0) {
            for (int i = 0; i < q.count; i++)
                SendRequest(second, q.addresses[i]);
            q.count = 0;
            q.pending = 0;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(first, &readable);
        FD_SET(second, &readable);
        timeval none = {0, 0};
        int ready = select(0, &readable, NULL, NULL, &none);
        if (ready < 0) break;
        if (ready == 0) {
            Sleep(1);
            continue;
        }
        if (FD_ISSET(first, &readable)) TakeAnswer(first, 1, own, ownCount, &q, arg, callback);
        if (FD_ISSET(second, &readable)) TakeAnswer(second, 0, own, ownCount, &q, arg, callback);
    }
    closesocket(first);
    closesocket(second);
    return 1;
}
