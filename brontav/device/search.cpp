// Device search: serial ports, the local network by limited broadcast and remote networks by
// directed broadcast, each a TFTP "sysinfo" read request answered by every device.
#include <winsock2.h>

#include "brontav/device/device.h"
#include "brontav/device/internal.h"

#include <string.h>

// Finds devices by sending a TFTP read request and parsing the first data block of each answer,
// and by probing serial ports. SearchDevices runs the phases its flags ask for one after the
// other; the network phases go through SearchNetwork to TftpSearch. All phases append to the same
// result array, with foundCount as the next free index, and watch the same cancel flag. Both are
// accessed atomically, as is the port kept here, which TftpSearch reads once at its start.
static volatile LONG g_searchPort = 69;

void DevSetSearchPort(uint16_t port) {
    DevAtomicSet(&g_searchPort, port ? port : 69);
}

// Opcode 1, "sysinfo", 0, "octet", 0: sixteen bytes, no options.
static const char kRequest[] = "\0\1sysinfo\0octet";
// 2 bytes of opcode, 7 + 1 for the file name and 5 + 1 for the mode; the last zero is the string
// literal's own terminator.
static const int kRequestSize = 16;

#define MAX_OWN_ADDRESSES 32
#define MAX_REQUERIES 32

namespace {

// Non-blocking mode lets one loop poll two sockets, and Winsock refuses to send to a broadcast
// address without SO_BROADCAST.
SOCKET OpenSearchSocket(int broadcast) {
    SOCKET s = DevOpenUdpSocket();
    if (s == INVALID_SOCKET) return s;
    BOOL on = TRUE;
    u_long nonBlocking = 1;
    if ((broadcast && setsockopt(s, SOL_SOCKET, SO_BROADCAST, (const char*)&on, sizeof on) != 0) ||
        ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// The address is in network byte order, the port in host order. The send result is ignored.
void SendTo(SOCKET s, const char* data, int len, uint32_t address, uint16_t port) {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    sendto(s, data, len, 0, (sockaddr*)&to, sizeof to);
}

// The computer's own IPv4 addresses by its host name.
int OwnAddresses(uint32_t* out, int capacity) {
    char host[256];
    if (gethostname(host, sizeof host) != 0) return 0;
    hostent* h = gethostbyname(host);
    if (!h || h->h_addrtype != AF_INET || h->h_length != 4) return 0;
    int n = 0;
    for (char** a = h->h_addr_list; *a && n < capacity; a++)
        memcpy(&out[n++], *a, 4);
    return n;
}

} // namespace

// The first socket sends the repeated request to the target; the second asks single addresses
// again, so the socket an answer arrives on tells which request it belongs to. Returns the number
// of records filled by this call.
int TftpSearch(DeviceEntry* records, int capacity, uint32_t target, int durationMs,
               volatile LONG* found, volatile LONG* cancel) {
    if (capacity <= 0) return 0;
    const int local = target == 0xFFFFFFFFu;
    const uint16_t port = (uint16_t)DevAtomicGet(&g_searchPort);
    uint32_t own[MAX_OWN_ADDRESSES];
    int ownCount = local ? OwnAddresses(own, MAX_OWN_ADDRESSES) : 0;

    DevUdpSocket first, second;
    first.s = OpenSearchSocket(1);
    second.s = OpenSearchSocket(0);
    if (first.s == INVALID_SOCKET || second.s == INVALID_SOCKET) return 0;

    uint32_t requery[MAX_REQUERIES];
    int requeryCount = 0;
    DWORD requeryDue = 0;
    int count = 0;
    DWORD start = GetTickCount();
    DWORD lastSent = 0;
    int sentOnce = 0;
    char packet[516 + 1];

    // The unsigned difference stays right when the tick counter wraps around.
    while (GetTickCount() - start < (DWORD)durationMs && count < capacity &&
           !(cancel && DevAtomicGet(cancel))) {
        DWORD now = GetTickCount();
        if (!sentOnce || now - lastSent >= 1000) {
            SendTo(first.s, kRequest, kRequestSize, target, port);
            lastSent = now;
            sentOnce = 1;
        }
        if (requeryCount && (LONG)(now - requeryDue) >= 0) {
            for (int i = 0; i < requeryCount; i++)
                SendTo(second.s, kRequest, kRequestSize, requery[i], port);
            requeryCount = 0;
        }
        int any = 0;
        for (int which = 0; which < 2 && count < capacity; which++) {
            SOCKET s = which == 0 ? first.s : second.s;
            sockaddr_in from = {};
            int fromLen = sizeof from;
            int n = recvfrom(s, packet, 516, 0, (sockaddr*)&from, &fromLen);
            if (n < 0) continue;
            any = 1;
            // Only a data packet (opcode 3) with block number 1 is an answer to the request.
            if (n < 4 || packet[0] != 0 || packet[1] != 3 || packet[2] != 0 || packet[3] != 1)
                continue;
            size_t payload = (size_t)(n - 4);
            // A full block would start a longer transfer that the search does not want.
            char answer[5];
            answer[0] = 0;
            // A block below 512 bytes ends a TFTP transfer and is acknowledged with opcode 4,
            // block 1; a full one is refused with an error packet, opcode 5, which needs the extra
            // byte for its empty message.
            answer[1] = payload == 512 ? 5 : 4;
            answer[2] = 0;
            answer[3] = payload == 512 ? 3 : 1;
            answer[4] = 0;
            int answerLen = payload == 512 ? 5 : 4;
            // Answers on the first socket go to the search target, not to the sender's address,
            // but use the port the device sent from.
            if (which == 0)
                SendTo(first.s, answer, answerLen, target, ntohs(from.sin_port));
            else
                sendto(second.s, answer, answerLen, 0, (sockaddr*)&from, sizeof from);

            // The parser needs a terminated text of its own; the packet has no terminator.
            char text[1024];
            memcpy(text, packet + 4, payload);
            text[payload] = 0;
            // The answer is parsed straight into the next free slot. Since count moves only at the
            // end, a rejected answer is simply overwritten by the next one.
            DeviceEntry* d = &records[count];
            memset(d, 0, sizeof *d);
            char netmask[16] = "";
            if (!DevParseSysinfo(text, d->deviceType, d->firmwareVersion, d->firmwareDate,
                                 d->serialNumber, d->name, d->macAddress, NULL,
                                 which == 0 ? netmask : NULL, d->hwRelease, d->cSysTime,
                                 &d->firmwareStatus, &d->flags, &d->featureWord, &d->hwMask))
                continue;
            // The request is repeated every second, so a device can answer several times; its MAC
            // address identifies it among the records of this call.
            int duplicate = 0;
            for (int i = 0; i < count && !duplicate; i++)
                duplicate = strcmp(records[i].macAddress, d->macAddress) == 0;
            if (duplicate) continue;
            if (which == 0 && local && (d->flags & DEVFLAG_EMPTY_CONFIG) &&
                !(d->flags & DEVFLAG_DHCP_ADDRESS)) {
                // Delivery state: ask again at the .254 address it takes in our networks.
                uint32_t mask = inet_addr(netmask);
                for (int i = 0; i < ownCount && requeryCount < MAX_REQUERIES; i++) {
                    // The first entry starts the 300 ms delay, and later ones join the same batch.
                    if (requeryCount == 0) requeryDue = GetTickCount() + 300;
                    // Network part from the computer's address, host part from 254s: an own
                    // address ending in .20 with a 24-bit mask gives the same network with .254, a
                    // 16-bit mask gives .254.254.
                    requery[requeryCount++] =
                        (own[i] & mask) | (~mask & inet_addr("254.254.254.254"));
                }
                // Not recorded yet: the device enters the results only if it answers the second
                // socket.
                continue;
            }
            d->interfaceKind = DEVICE_IF_IP;
            d->ipAddress = from.sin_addr.s_addr;
            d->tftpTimeout = 10;
            d->status = DEV_STATUS_OK;
            d->checkAtStart = local;
            count++;
            // Raised last, so a reader that goes by this counter finds the record already filled
            // in.
            if (found) InterlockedIncrement(found);
        }
        if (!any) Sleep(1);
    }
    return count;
}

// ---------------------------------------------------------------------------------------------

static int OptionInt(const char* key, int fallback) {
    const char* ini = CfgGetIniPath();
    if (!ini || !*ini) return fallback;
    return (int)GetPrivateProfileIntA("Options", key, fallback, ini);
}

// Continues behind the records already found and passes only the remaining capacity. TftpSearch
// raises foundCount itself, so adding its return value here would count devices twice.
static int SearchNetwork(SearchRequest* r, LONG phase, uint32_t target, int seconds) {
    if (DevAtomicGet(&r->cancelRequested) || !DevSocketsAvailable()) return 0;
    DevAtomicSet(&r->phase, phase);
    LONG found = DevAtomicGet(&r->foundCount);
    return TftpSearch(r->results + found, SEARCH_MAX_RESULTS - (int)found, target, seconds * 1000,
                      &r->foundCount, &r->cancelRequested);
}

// "address;netmask;" pairs; the text ends at the first pair without both semicolons.
static void SearchStartupWan(SearchRequest* r, int seconds) {
    const char* ini = CfgGetIniPath();
    char list[1025] = "";
    if (ini && *ini)
        GetPrivateProfileStringA("Options", "SearchStartupWANList", "", list, sizeof list, ini);
    for (char* p = list;;) {
        char* semi1 = strchr(p, ';');
        char* semi2 = semi1 ? strchr(semi1 + 1, ';') : NULL;
        if (!semi2) break;
        *semi1 = *semi2 = 0;
        // Both semicolons are now terminators, so the two halves of the pair are separate strings
        // inside list.
        r->remoteAddress = inet_addr(xUtilTrim(p, " "));
        r->remoteNetmask = inet_addr(xUtilTrim(semi1 + 1, " "));
        // Setting all host bits gives the directed broadcast address; with a 24-bit mask the last
        // byte becomes 255.
        SearchNetwork(r, SEARCH_PHASE_WAN, r->remoteAddress | ~r->remoteNetmask, seconds);
        p = semi2 + 1;
    }
}

// Returns the request's total count, not just the devices of the last phase. Missing options mean
// 3 seconds for the LAN, 15 for each WAN network, and at startup LAN on and WAN off.
int SearchDevices(SearchRequest* r) {
    int lanSeconds = OptionInt("SearchTimeoutLAN", 3);
    int wanSeconds = OptionInt("SearchTimeoutWAN", 15);
    if (r->searchFlags & SEARCH_STARTUP) {
        if (OptionInt("SearchStartupLAN", 1))
            SearchNetwork(r, SEARCH_PHASE_LAN, 0xFFFFFFFFu, lanSeconds);
        if (OptionInt("SearchStartupWAN", 0) && !DevAtomicGet(&r->cancelRequested) &&
            DevSocketsAvailable()) {
            DevAtomicSet(&r->phase, SEARCH_PHASE_WAN);
            SearchStartupWan(r, wanSeconds);
        }
    }
    if ((r->searchFlags & SEARCH_SERIAL) && !DevAtomicGet(&r->cancelRequested)) {
        DevAtomicSet(&r->phase, SEARCH_PHASE_SERIAL);
        const char* ports = xUtilEnumSerialPorts();
        for (int i = 0; ports && i < xUtilMultiStrCount(ports); i++) {
            LONG found = DevAtomicGet(&r->foundCount);
            if (found >= SEARCH_MAX_RESULTS || DevAtomicGet(&r->cancelRequested)) break;
            const char* port = xUtilMultiStrNth(ports, i);
            // The check works directly in the next free slot, which counts only after success; a
            // port without a device leaves the slot zeroed for the next port.
            DeviceEntry* d = &r->results[found];
            memset(d, 0, sizeof *d);
            d->interfaceKind = DEVICE_IF_SERIAL;
            xUtilCopyText(d->comPort, sizeof d->comPort, port);
            xUtilCopyText(r->currentComPort, sizeof r->currentComPort, port);
            if (DevCheckSerial(d)) {
                d->checkAtStart = 1;
                InterlockedIncrement(&r->foundCount);
            } else {
                memset(d, 0, sizeof *d);
            }
        }
    }
    if (r->searchFlags & SEARCH_LAN) SearchNetwork(r, SEARCH_PHASE_LAN, 0xFFFFFFFFu, lanSeconds);
    if (r->searchFlags & SEARCH_WAN)
        SearchNetwork(r, SEARCH_PHASE_WAN, r->remoteAddress | ~r->remoteNetmask, wanSeconds);
    // Set after all phases, also on cancel, so the idle phase goes with a final foundCount.
    DevAtomicSet(&r->phase, SEARCH_PHASE_IDLE);
    return (int)DevAtomicGet(&r->foundCount);
}
