// The SNMP polling client: one UDP socket and one network thread serve every device. Reads due
// at the same tick are batched per device, one message per device is in flight, resends follow
// the device's answer time, and answers are matched by sender and request id.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdlib.h>
#include <string.h>

#include "kestro/engine/snmp.h"
#include "xutil/xutil.h"

// Resend table (ticks), indexed by sends + response class.
static const int kResendTicks[] = {0, 10, 25, 50, 100, 150, 200};
// Error answers that name no binding, and tooBig answers to a request that already travels
// alone, complete their requests with the error after this many answers.
enum { ERROR_TRIES = 3 };
enum { RECEIVE_BUFFER = 2048, MAX_DEPTH = SNMP_OID_MAX };

static SOCKET g_socket = INVALID_SOCKET;
static volatile LONG g_stop;
static CRITICAL_SECTION* g_lock;
static SnmpDevice* g_devices;
static SnmpDevice* g_lastDevice; // records live until SnmpFreeAll
static HANDLE g_thread;
static SnmpOid g_staged[SNMP_BATCH_NAMES];

// Per-request bookkeeping that the public record does not carry.
struct RequestState {
    SnmpRequest request;
    int errorTries; // error answers that named no binding, or tooBig while alone
    int inFlight;   // part of the last message sent
};

static RequestState* StateOf(SnmpRequest* r) {
    return (RequestState*)r; // request is the first member
}

// What the decoder callback needs to know about the datagram and its answer.
struct ReceiveContext {
    uint32_t address; // sender, network byte order
    uint16_t port;    // sender, host byte order
    int matched;      // a GetResponse for the device's current request id
    int errorStatus;
    int bindings; // bindings delivered
    int errorBindingSeen;
};

void SnmpLockRegistry(void) {
    if (g_lock) xUtilCritEnter(g_lock);
}

void SnmpUnlockRegistry(void) {
    if (g_lock) xUtilCritLeave(g_lock);
}

int SnmpResponseClass(int ticks) {
    return ticks < 10 ? 0 : ticks < 25 ? 1 : 2;
}

int SnmpTickDue(uint32_t now, uint32_t last) {
    // Unsigned difference: the tick count's wrap after 49.7 days changes nothing.
    return (uint32_t)(now - last) > SNMP_TICK_MS;
}

// ---------------------------------------------------------------------------------------------
// Registry

SnmpDevice* SnmpFindDevice(uint32_t address) {
    // The bindings of one answer, and the subscriptions their callbacks renew, ask for the
    // same device again and again: remember the last one found.
    if (g_lastDevice && g_lastDevice->address == address) return g_lastDevice;
    for (SnmpDevice* d = g_devices; d; d = d->next)
        if (d->address == address) return g_lastDevice = d;
    return NULL;
}

static SnmpDevice* FindOrCreateDevice(uint32_t address) {
    SnmpDevice* d = SnmpFindDevice(address);
    if (d) return d;
    d = (SnmpDevice*)calloc(1, sizeof(SnmpDevice));
    if (!d) return NULL;
    d->address = address;
    xUtilCopyText(d->readCommunity, sizeof d->readCommunity, "public");
    d->next = g_devices;
    g_devices = d;
    return d;
}

// Splits an identifier into its sub-identifiers; -1 when it is malformed or empty.
static int SplitOid(const SnmpOid* oid, uint32_t* arcs) {
    int n = 0;
    size_t pos = 0, length = (size_t)oid->length;
    if (oid->length <= 0 || length > SNMP_OID_MAX) return -1;
    while (pos < length) {
        size_t used = BerGetSubId(oid->octets + pos, length - pos, &arcs[n]);
        if (!used) return -1;
        pos += used;
        n++;
    }
    return n;
}

SnmpNode* SnmpFindNode(SnmpDevice* device, const SnmpOid* oid, int create) {
    uint32_t arcs[MAX_DEPTH];
    int n = device ? SplitOid(oid, arcs) : -1;
    if (n <= 0) return NULL;
    SnmpNode** level = &device->tree;
    SnmpNode* node = NULL;
    for (int i = 0; i < n; i++) {
        node = *level;
        while (node && node->subId != arcs[i])
            node = node->nextSibling;
        if (!node) {
            if (!create) return NULL;
            node = (SnmpNode*)calloc(1, sizeof(SnmpNode));
            if (!node) return NULL;
            node->subId = arcs[i];
            node->nextSibling = *level;
            *level = node;
        }
        level = &node->firstChild;
    }
    return node;
}

static void SnmpFreeTree(SnmpNode* node) {
    while (node) {
        SnmpNode* next = node->nextSibling;
        SnmpFreeTree(node->firstChild);
        MonValueRelease(&node->value);
        free(node->callbacks); // the block holds both slot arrays
        free(node);
        node = next;
    }
}

static void SnmpPruneNode(SnmpDevice* device, const SnmpOid* oid) {
    uint32_t arcs[MAX_DEPTH];
    SnmpNode* path[MAX_DEPTH];
    int n = SplitOid(oid, arcs);
    if (n <= 0) return;
    SnmpNode* level = device->tree;
    for (int i = 0; i < n; i++) {
        SnmpNode* node = level;
        while (node && node->subId != arcs[i])
            node = node->nextSibling;
        if (!node) return;
        path[i] = node;
        level = node->firstChild;
    }
    // The removable run ends the path: unwatched nodes whose only child is the next one.
    int first = n - 1;
    if (path[first]->subscriberCount || path[first]->firstChild) return;
    while (first > 0) {
        SnmpNode* up = path[first - 1];
        if (up->subscriberCount || up->firstChild != path[first] || path[first]->nextSibling) break;
        first--;
    }
    SnmpNode** link = first ? &path[first - 1]->firstChild : &device->tree;
    while (*link != path[first])
        link = &(*link)->nextSibling;
    *link = path[first]->nextSibling;
    path[first]->nextSibling = NULL;
    SnmpFreeTree(path[first]);
}

// Makes room for count subscribers; the block doubles, from 4 slots up to the limit.
static int GrowSlots(SnmpNode* node, int count) {
    if (count <= node->slotCount) return 1;
    int room = node->slotCount ? node->slotCount * 2 : 4;
    if (room > SNMP_MAX_SUBSCRIBERS) room = SNMP_MAX_SUBSCRIBERS;
    char* block = (char*)calloc((size_t)room, sizeof(SnmpCallback) + sizeof(void*));
    if (!block) return 0;
    SnmpCallback* callbacks = (SnmpCallback*)block;
    void** users = (void**)(block + (size_t)room * sizeof(SnmpCallback));
    if (node->subscriberCount) {
        memcpy(callbacks, node->callbacks, sizeof(SnmpCallback) * (size_t)node->subscriberCount);
        memcpy(users, node->userData, sizeof(void*) * (size_t)node->subscriberCount);
    }
    free(node->callbacks);
    node->callbacks = callbacks;
    node->userData = users;
    node->slotCount = room;
    return 1;
}

static int FindSubscriber(const SnmpNode* node, void* userData) {
    for (int i = 0; i < node->subscriberCount; i++)
        if (node->userData[i] == userData) return i;
    return -1;
}

// Replaces the node's value and calls its subscribers. The slots are copied first and each
// subscriber is looked up again before its call, because a callback may subscribe,
// unsubscribe or prune the node meanwhile.
static void SnmpStoreValue(SnmpDevice* device, const SnmpOid* oid, SnmpNode* node,
                           const MonValue* value, SnmpStatus status) {
    if (value)
        MonValueCopy(&node->value, value);
    else
        MonValueRelease(&node->value);
    int count = node->subscriberCount;
    SnmpCallback callbacks[SNMP_MAX_SUBSCRIBERS];
    void* users[SNMP_MAX_SUBSCRIBERS];
    if (count) {
        memcpy(callbacks, node->callbacks, sizeof(SnmpCallback) * (size_t)count);
        memcpy(users, node->userData, sizeof(void*) * (size_t)count);
    }
    for (int i = 0; i < count; i++) {
        if (!callbacks[i]) continue;
        if (i > 0) {
            node = SnmpFindNode(device, oid, 0);
            if (!node) return;
            int at = FindSubscriber(node, users[i]);
            if (at < 0 || node->callbacks[at] != callbacks[i]) continue;
        }
        callbacks[i](users[i], status);
    }
}

static void SnmpStoreTrapValue(uint32_t address, const SnmpOid* name, const MonValue* value,
                               SnmpStatus status) {
    SnmpDevice* device = SnmpFindDevice(address);
    SnmpNode* node = SnmpFindNode(device, name, 0);
    if (node) SnmpStoreValue(device, name, node, value, status);
}

static SnmpRequest* FindPending(SnmpDevice* device, int kind, const SnmpOid* name) {
    for (SnmpRequest* r = device->requests; r; r = r->next)
        if (!r->done && r->kind == kind && OidEqual(&r->name, name)) return r;
    return NULL;
}

static int SnmpCompleteRequest(uint32_t address, int kind, const SnmpOid* name,
                               const MonValue* value, SnmpStatus status) {
    SnmpDevice* device = SnmpFindDevice(address);
    if (!device) return 0;
    SnmpRequest* r = FindPending(device, kind, name);
    if (!r) return 0;
    r->done = 1;
    if (r->callback) r->callback(r->userData, status);
    SnmpNode* node = SnmpFindNode(device, name, 0);
    if (node) SnmpStoreValue(device, name, node, value, status);
    return 1;
}

// Counts one more error answer for a request that cannot be helped by sending it again the same
// way; completes it with the error once the tries are used up.
static void CountErrorTry(SnmpDevice* device, SnmpRequest* r, SnmpStatus status) {
    if (++StateOf(r)->errorTries >= ERROR_TRIES)
        SnmpCompleteRequest(device->address, r->kind, &r->name, NULL, status);
}

// tooBig for a request: it travels alone from now on; when it already did, count a try.
static void SnmpNoteRequestError(SnmpDevice* device, int kind, const SnmpOid* name) {
    SnmpRequest* r = FindPending(device, kind, name);
    if (!r) return;
    if (r->weight >= 0)
        r->weight = -1;
    else
        CountErrorTry(device, r, 1);
}

static SnmpRequest* NewRequest(int kind, const SnmpOid* name) {
    RequestState* s = (RequestState*)calloc(1, sizeof(RequestState));
    if (!s) return NULL;
    s->request.kind = kind;
    OidCopy(&s->request.name, name);
    MonValueInit(&s->request.value);
    return &s->request;
}

static void AppendRequest(SnmpDevice* device, SnmpRequest* r) {
    SnmpRequest** link = &device->requests;
    while (*link)
        link = &(*link)->next;
    *link = r;
}

static void FreeRequest(SnmpRequest* r) {
    MonValueRelease(&r->value);
    free(StateOf(r));
}

// ---------------------------------------------------------------------------------------------
// Sending

static void SendToDevice(const SnmpDevice* device, const unsigned char* message, size_t length) {
    if (!length || g_socket == INVALID_SOCKET) return;
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(SNMP_PORT);
    to.sin_addr.s_addr = device->address;
    sendto(g_socket, (const char*)message, (int)length, 0, (const sockaddr*)&to, sizeof to);
}

static void SetKind(SnmpDevice* device, int kind) {
    device->requestId = (device->requestId & 0x00FFFFFFu) | ((uint32_t)kind << 24);
}

static void SnmpSendGet(SnmpDevice* device, const SnmpOid* names, int count) {
    unsigned char message[SNMP_MESSAGE_MAX];
    SetKind(device, SNMP_REQUEST_GET);
    SendToDevice(
        device, message,
        BerBuildGetRequest(device->readCommunity, device->requestId, names, count, message));
}

static void SnmpSendGetNext(SnmpDevice* device, const SnmpOid* name) {
    unsigned char message[SNMP_MESSAGE_MAX];
    SetKind(device, SNMP_REQUEST_GETNEXT);
    SendToDevice(
        device, message,
        BerBuildGetNextRequest(device->readCommunity, device->requestId, name, 1, message));
}

static void SnmpSendSet(SnmpDevice* device, const SnmpOid* name, const MonValue* value) {
    unsigned char message[SNMP_MESSAGE_MAX];
    SetKind(device, SNMP_REQUEST_SET);
    SendToDevice(
        device, message,
        BerBuildSetRequest(device->writeCommunity, device->requestId, name, value, 1, message));
}

// Octets of a GetRequest besides its bindings: message, version, community, PDU, request id
// (up to 6 octets), error status and index, and the binding list's header. Lengths are
// counted with their longest form for a 1024-octet message.
static size_t MessageOverhead(const char* community) {
    return 4 + 3 + (3 + strlen(community)) + 4 + 6 + 3 + 3 + 4;
}

// The encoded size of a read binding: SEQUENCE { name, NULL }.
static int ReadWeight(const SnmpOid* name) {
    size_t contents = BerOidElementSize(name) + 2;
    return (int)(1 + (contents < 127 ? 1 : contents < 256 ? 2 : 3) + contents);
}

// Arms the reads whose countdown runs out; path holds the identifier up to node's parent.
static void ArmReads(SnmpDevice* device, SnmpNode* node, SnmpOid* path) {
    for (; node; node = node->nextSibling) {
        int before = path->length;
        size_t used =
            BerPutSubIdAny(path->octets + before, SNMP_OID_MAX - (size_t)before, node->subId);
        if (!used) continue;
        path->length += (int)used;
        if (node->countdown > 0 && --node->countdown == 0) {
            SnmpRequest* r = NewRequest(SNMP_REQUEST_GET, path);
            if (r) AppendRequest(device, r);
        }
        ArmReads(device, node->firstChild, path);
        path->length = before;
    }
}

static void RemoveDone(SnmpDevice* device) {
    SnmpRequest** link = &device->requests;
    while (*link) {
        SnmpRequest* r = *link;
        if (r->done) {
            *link = r->next;
            FreeRequest(r);
        } else {
            link = &r->next;
        }
    }
}

static void PollDevice(SnmpDevice* device) {
    SnmpOid path;
    path.length = 0;
    ArmReads(device, device->tree, &path);
    RemoveDone(device);
    if (!device->requests) return;

    int before = device->ticks++;
    if (before != 0 && device->ticks != kResendTicks[device->sends + device->responseClass] + 1)
        return;
    if (device->sends++ >= SNMP_MAX_SENDS) {
        device->responseClass = device->sends = device->ticks = 0;
        // Only the requests of the failed series: callbacks may queue new ones meanwhile.
        SnmpRequest* last = device->requests;
        while (last->next)
            last = last->next;
        for (SnmpRequest* r = device->requests; r; r = r->next) {
            if (!r->done) SnmpCompleteRequest(device->address, r->kind, &r->name, NULL, -1);
            if (r == last) break;
        }
        return;
    }

    // Batch the gets at the head of the list; the weights are the bindings' encoded sizes,
    // limited by what the message has room for besides them.
    int room = SNMP_BATCH_WEIGHT - (int)MessageOverhead(device->readCommunity);
    int staged = 0, weight = 0;
    SnmpRequest* stop = NULL;
    for (SnmpRequest* r = device->requests; r; r = r->next)
        StateOf(r)->inFlight = 0;
    for (SnmpRequest* r = device->requests; r; r = r->next) {
        if (r->done) continue;
        if (r->kind == SNMP_REQUEST_GET && r->weight == 0) r->weight = ReadWeight(&r->name);
        if (r->kind != SNMP_REQUEST_GET || r->weight < 0 || r->weight > SNMP_BATCH_WEIGHT ||
            staged == SNMP_BATCH_NAMES || weight + r->weight > room) {
            stop = r;
            break;
        }
        OidCopy(&g_staged[staged++], &r->name);
        weight += r->weight;
        StateOf(r)->inFlight = 1;
    }
    if (staged) {
        SnmpSendGet(device, g_staged, staged);
        return;
    }
    if (!stop) return;
    StateOf(stop)->inFlight = 1;
    if (stop->kind == SNMP_REQUEST_GET)
        SnmpSendGet(device, &stop->name, 1);
    else if (stop->kind == SNMP_REQUEST_GETNEXT)
        SnmpSendGetNext(device, &stop->name);
    else
        SnmpSendSet(device, &stop->name, &stop->value);
}

static void SnmpPollTick(void) {
    for (SnmpDevice* d = g_devices; d; d = d->next)
        PollDevice(d);
}

// ---------------------------------------------------------------------------------------------
// Receiving

static int SnmpOnTrapVarbind(SnmpPduInfo* info, void* context) {
    SnmpStoreTrapValue(((ReceiveContext*)context)->address, &info->name, &info->value, 0);
    return 1;
}

static int SnmpOnDecoded(SnmpPduInfo* info, void* context) {
    ReceiveContext* rc = (ReceiveContext*)context;
    if (info->level == 1 && info->pduType == 2) {
        // Only the device's own agent port, and only the answer to the message in flight.
        SnmpDevice* device = SnmpFindDevice(rc->address);
        if (!device || rc->port != SNMP_PORT || (uint32_t)info->requestId != device->requestId)
            return 0;
        device->requestId++;
        device->responseClass = SnmpResponseClass(device->ticks);
        device->sends = device->ticks = 0;
        rc->matched = 1;
        rc->errorStatus = info->errorStatus;
        return 1;
    }
    if (info->level == 1 && info->pduType == 4) {
        SnmpDevice* device = SnmpFindDevice(rc->address);
        if (device && info->genericTrap == 6 && info->specificTrap == 1)
            BerParseTrapVarbinds(info->varbinds, info->varbindsLength, SnmpOnTrapVarbind, rc);
        return 1;
    }
    if (info->level == 2 && rc->matched) {
        SnmpDevice* device = SnmpFindDevice(rc->address);
        int e = info->errorStatus, kind = (int)((uint32_t)info->requestId >> 24);
        rc->bindings++;
        if (e == 1) {
            SnmpNoteRequestError(device, kind, &info->name);
        } else if (e > 1 && info->index != info->errorIndex) {
            // Not the binding in error: it goes out again with the next message.
        } else {
            if (e > 1) rc->errorBindingSeen = 1;
            SnmpCompleteRequest(rc->address, kind, &info->name, &info->value, e);
        }
    }
    return 1;
}

// An error answer that named none of its bindings (error index 0 or out of range, or no
// bindings at all) would make the same message go out forever: count a try for each request
// of that message instead.
static void NoteUnmatchedError(uint32_t address, int e) {
    SnmpDevice* device = SnmpFindDevice(address);
    if (!device) return;
    for (SnmpRequest* r = device->requests; r; r = r->next) {
        if (r->done || !StateOf(r)->inFlight) continue;
        if (e == 1)
            SnmpNoteRequestError(device, r->kind, &r->name);
        else
            CountErrorTry(device, r, e);
    }
}

static void ReceiveDatagram(const unsigned char* data, size_t length, uint32_t address,
                            uint16_t port) {
    ReceiveContext rc;
    memset(&rc, 0, sizeof rc);
    rc.address = address;
    rc.port = port;
    BerParseMessage(data, length, SnmpOnDecoded, &rc);
    if (!rc.matched) return;
    if ((rc.errorStatus == 1 && rc.bindings == 0) || (rc.errorStatus > 1 && !rc.errorBindingSeen))
        NoteUnmatchedError(address, rc.errorStatus);
}

static void SnmpThreadProc(void* arg) {
    (void)arg;
    unsigned char buffer[RECEIVE_BUFFER];
    DWORD last = xUtilGetTickCount();
    while (!g_stop) {
        DWORD now = xUtilGetTickCount();
        if (SnmpTickDue(now, last)) {
            // Keep the 100 ms cadence without drift; after a stall, start afresh.
            last = (DWORD)(now - last) < 2 * SNMP_TICK_MS ? last + SNMP_TICK_MS : now;
            SnmpLockRegistry();
            SnmpPollTick();
            SnmpUnlockRegistry();
            continue;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(g_socket, &readable);
        // Idle, wait in select itself, but never past the next tick: a datagram is taken the
        // moment it arrives and the tick stays on time, without a thousand wake-ups a second.
        DWORD elapsed = now - last;
        DWORD wait = elapsed < SNMP_TICK_MS ? SNMP_TICK_MS + 1 - elapsed : 1;
        timeval idle = {0, (long)(wait * 1000)};
        if (select(0, &readable, NULL, NULL, &idle) <= 0) continue;
        sockaddr_in from;
        int fromLength = sizeof from;
        int n = recvfrom(g_socket, (char*)buffer, sizeof buffer, 0, (sockaddr*)&from, &fromLength);
        if (n > 0 && fromLength >= (int)sizeof from && from.sin_family == AF_INET) {
            SnmpLockRegistry();
            ReceiveDatagram(buffer, (size_t)n, from.sin_addr.s_addr, ntohs(from.sin_port));
            SnmpUnlockRegistry();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Interface

static SOCKET OpenUdpSocket(int port) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return INVALID_SOCKET;
    sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons((u_short)port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, (const sockaddr*)&local, sizeof local) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

int SnmpStart(int localPort) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    g_socket = OpenUdpSocket(localPort);
    if (g_socket == INVALID_SOCKET) {
        WSACleanup();
        return 0;
    }
    g_stop = 0;
    g_lock = xUtilCritNew();
    g_thread = xUtilStartThread(SnmpThreadProc, NULL);
    if (!g_lock || !g_thread) {
        if (g_lock) xUtilCritFree(g_lock);
        g_lock = NULL;
        closesocket(g_socket);
        g_socket = INVALID_SOCKET;
        WSACleanup();
        return 0;
    }
    return 1;
}

int SnmpStop(void) {
    g_stop = 1;
    if (g_thread) {
        WaitForSingleObject(g_thread, INFINITE);
        CloseHandle(g_thread);
        g_thread = NULL;
    }
    SnmpFreeAll();
    if (g_lock) xUtilCritFree(g_lock);
    g_lock = NULL;
    if (g_socket != INVALID_SOCKET) closesocket(g_socket);
    g_socket = INVALID_SOCKET;
    WSACleanup();
    return 1;
}

int SnmpSubscribe(const SnmpOid* oid, uint32_t address, const char* community, int intervalMs,
                  void* userData, SnmpCallback callback) {
    int result = 0;
    SnmpLockRegistry();
    SnmpDevice* device = FindOrCreateDevice(address);
    SnmpNode* node = SnmpFindNode(device, oid, 1);
    if (node) {
        int at = FindSubscriber(node, userData);
        if (at < 0 && node->subscriberCount < SNMP_MAX_SUBSCRIBERS &&
            GrowSlots(node, node->subscriberCount + 1)) {
            at = node->subscriberCount++;
            node->userData[at] = userData;
            node->callbacks[at] = NULL;
        }
        if (at >= 0) {
            xUtilCopyText(device->readCommunity, sizeof device->readCommunity,
                          community && *community ? community : "public");
            if (callback) node->callbacks[at] = callback;
            if (intervalMs > 0) {
                int n = (intervalMs - 1) / SNMP_TICK_MS + 1;
                if (node->countdown == 0 || node->countdown > n) node->countdown = n;
            }
            result = 1;
        }
    }
    SnmpUnlockRegistry();
    return result;
}

int SnmpUnsubscribe(const SnmpOid* oid, uint32_t address, void* userData) {
    int result = 0;
    SnmpLockRegistry();
    SnmpDevice* device = SnmpFindDevice(address);
    SnmpNode* node = SnmpFindNode(device, oid, 0);
    int at = node ? FindSubscriber(node, userData) : -1;
    if (at >= 0) {
        int after = node->subscriberCount - at - 1;
        memmove(&node->callbacks[at], &node->callbacks[at + 1], sizeof(SnmpCallback) * after);
        memmove(&node->userData[at], &node->userData[at + 1], sizeof(void*) * after);
        node->subscriberCount--;
        if (!node->subscriberCount) {
            MonValueRelease(&node->value);
            SnmpPruneNode(device, oid);
        }
        result = 1;
    }
    SnmpUnlockRegistry();
    return result;
}

int SnmpQueueSet(const SnmpOid* oid, uint32_t address, const char* community, const MonValue* value,
                 void* userData, SnmpCallback callback, int publicWhenEmpty) {
    int result = 0;
    SnmpLockRegistry();
    SnmpDevice* device = FindOrCreateDevice(address);
    SnmpRequest* r = device ? NewRequest(SNMP_REQUEST_SET, oid) : NULL;
    if (r) {
        r->userData = userData;
        r->callback = callback;
        if (value && value->kind >= MON_VALUE_NONE && value->kind <= MON_VALUE_TEXT)
            MonValueCopy(&r->value, value);
        AppendRequest(device, r);
        xUtilCopyText(device->writeCommunity, sizeof device->writeCommunity,
                      community && *community ? community
                      : publicWhenEmpty       ? "public"
                                              : "");
        result = 1;
    }
    SnmpUnlockRegistry();
    return result;
}

int SnmpCancelSets(uint32_t address) {
    SnmpLockRegistry();
    SnmpDevice* device = SnmpFindDevice(address);
    if (device) {
        // Marked rather than freed: a callback running in a completion loop may call this
        // while the loop still holds the request; the next tick frees them.
        for (SnmpRequest* r = device->requests; r; r = r->next) {
            if (r->kind == SNMP_REQUEST_SET && !r->done) {
                r->done = 1;
                r->callback = NULL;
            }
        }
    }
    SnmpUnlockRegistry();
    return device != NULL;
}

int SnmpGetCachedValue(const SnmpOid* oid, uint32_t address, MonValue* out) {
    SnmpLockRegistry();
    SnmpNode* node = SnmpFindNode(SnmpFindDevice(address), oid, 0);
    if (node) MonValueCopy(out, &node->value);
    SnmpUnlockRegistry();
    return node != NULL;
}

void SnmpFreeAll(void) {
    SnmpLockRegistry();
    g_lastDevice = NULL;
    while (g_devices) {
        SnmpDevice* d = g_devices;
        g_devices = d->next;
        SnmpFreeTree(d->tree);
        while (d->requests) {
            SnmpRequest* r = d->requests;
            d->requests = r->next;
            FreeRequest(r);
        }
        free(d);
    }
    SnmpUnlockRegistry();
}

UINT_PTR SnmpOpenSocket(void) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = OpenUdpSocket(0);
    if (s == INVALID_SOCKET) {
        WSACleanup();
        return 0;
    }
    return (UINT_PTR)s;
}

void SnmpCloseSocket(UINT_PTR socket) {
    if (socket) {
        closesocket((SOCKET)socket);
        WSACleanup();
    }
}
