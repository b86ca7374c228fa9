// The synchronous SNMP exchanges of the accounting and VPN views: a table walk with
// GetNextRequests over several columns at once, and a single SetRequest of an empty text. Both
// run on a thread of the view's, on the view's own socket, paced only by the device's answers.
#include <winsock2.h>
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "kestro/engine/objtre.h"

// Fetches an SNMP table row by row and clears one variable, each as a blocking loop that sends a
// request, waits up to a second and repeats it until an answer matches. A caller fills a job
// through the JobFor functions, then runs the thread function on it; rows, texts and success come
// back in the job and through its callbacks. Both loops share the send and receive helpers, while
// parser callbacks gather an answer's header and bindings in a WalkCollect. Ten unsuccessful sends
// in a row end either loop.
#define SNMP_WALK_ANSWER 2048
#define SNMP_WALK_WAIT_MS 1000
#define SNMP_WALK_SENDS 10

// One column's binding of the current answer. The slot index is the column index, and used tells a
// filled slot from one the answer left out.
struct WalkAnswer {
    int used;
    int32_t errorStatus;
    int32_t requestId;
    SnmpOid name;
    MonValue value;
};

struct WalkCollect {
    WalkAnswer* answers;
    int count;
    int pduType;
    int32_t errorStatus;
    int32_t requestId;
};

// The PDU header of an answer: only a GetResponse goes on to its bindings.
static int TakeHeader(SnmpPduInfo* info, WalkCollect* c) {
    // Stored before the type is tested, so the caller can check the type and request id itself.
    c->pduType = info->pduType;
    c->errorStatus = info->errorStatus;
    c->requestId = info->requestId;
    return info->pduType == 2;
}

// Puts each binding in the first free slot, so the bindings must come in the order of the
// requested names. Bindings beyond the column count are ignored.
static int SnmpWalkCollect(SnmpPduInfo* info, void* context) {
    WalkCollect* c = (WalkCollect*)context;
    if (info->level == 1) return TakeHeader(info, c);
    if (info->level != 2) return 1;
    for (int i = 0; i < c->count; i++)
        if (!c->answers[i].used) {
            WalkAnswer* a = &c->answers[i];
            a->used = 1;
            a->errorStatus = info->errorStatus;
            a->requestId = info->requestId;
            OidCopy(&a->name, &info->name);
            MonValueCopy(&a->value, &info->value);
            break;
        }
    return 1;
}

// A strict order: equal names are not less, and a name sorts before its own extensions. The walk
// relies on this to stop when an agent repeats a name.
static int OidLess(const SnmpOid* a, const SnmpOid* b) {
    int n = a->length < b->length ? a->length : b->length;
    int c = memcmp(a->octets, b->octets, (size_t)n);
    return c < 0 || (c == 0 && a->length < b->length);
}

static void Release(WalkAnswer* answers, int count) {
    for (int i = 0; i < count; i++) {
        MonValueRelease(&answers[i].value);
        answers[i].used = 0;
    }
}

// Waits up to the wait time for one datagram from the device's port 161; its length, or 0.
static int Receive(SOCKET s, uint32_t address, unsigned char* buffer, DWORD waitMs) {
    DWORD start = GetTickCount();
    for (;;) {
        // The unsigned difference stays right when the tick counter wraps. Measuring from the one
        // start keeps foreign datagrams from prolonging the wait.
        DWORD spent = GetTickCount() - start;
        if (spent >= waitMs) return 0;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        DWORD left = waitMs - spent;
        // 250 ms left become 0 s and 250000 µs; 1000 ms become 1 s and 0 µs.
        timeval wait = {(long)(left / 1000), (long)(left % 1000) * 1000};
        if (select(0, &readable, NULL, NULL, &wait) <= 0) return 0;
        sockaddr_in from = {};
        int fromLength = sizeof from;
        int n = recvfrom(s, (char*)buffer, SNMP_WALK_ANSWER, 0, (sockaddr*)&from, &fromLength);
        // Datagrams from anyone else are not answers of the device: wait on.
        if (n > 0 && from.sin_addr.s_addr == address && from.sin_port == htons(SNMP_PORT)) return n;
    }
}

static void SendTo(SOCKET s, uint32_t address, const unsigned char* data, size_t length) {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(SNMP_PORT);
    to.sin_addr.s_addr = address;
    sendto(s, (const char*)data, (int)length, 0, (sockaddr*)&to, sizeof to);
}

static int PluginVariable(const MonPlugin* plugin, int variable, SnmpOid* out) {
    if (!plugin || variable < 0 || variable >= plugin->varCount) return 0;
    OidCopy(out, &plugin->vars[variable].oid);
    return out->length > 0;
}

// Returns 0 when the plugin has no such variable or its OID is empty; address and community are
// filled in even then.
int SnmpTableJobFor(SnmpTableJob* job, const MonDevice* device, const MonPlugin* plugin,
                    int variable) {
    job->address = device->address;
    xUtilCopyText(job->community, sizeof job->community,
                  device->password[0] ? device->password : "public");
    return PluginVariable(plugin, variable, &job->entry);
}

// Unlike the table job, an empty password stays an empty community here, with no fallback to
// "public".
int SnmpSetJobFor(SnmpSetJob* job, const MonDevice* device, const MonPlugin* plugin, int variable) {
    job->address = device->address;
    xUtilCopyText(job->community, sizeof job->community, device->password);
    return PluginVariable(plugin, variable, &job->name);
}

// Start and end callbacks stay paired for any non-null job, even when memory runs out or there are
// no columns.
void SnmpTableWalkThread(void* arg) {
    SnmpTableJob* job = (SnmpTableJob*)arg;
    if (!job) return;
    if (job->start) job->start(job->owner, job->startArgument);
    job->rows = 0;
    int n = job->columnCount;
    SnmpOid* names = (SnmpOid*)calloc(n > 0 ? n : 1, sizeof(SnmpOid));
    SnmpOid* prefixes = (SnmpOid*)calloc(n > 0 ? n : 1, sizeof(SnmpOid));
    WalkAnswer* answers = (WalkAnswer*)calloc(n > 0 ? n : 1, sizeof(WalkAnswer));
    unsigned char* buffer = (unsigned char*)malloc(SNMP_WALK_ANSWER);
    if (names && prefixes && answers && buffer && n > 0) {
        for (int c = 0; c < n; c++) {
            OidCopy(&prefixes[c], &job->entry);
            MonValue column;
            MonValueInit(&column);
            MonValueSetInt(&column, (uint32_t)job->columns[c].column);
            OidAppendIndex(&prefixes[c], &column);
            // Starting at the bare column prefix makes the first GetNext return the column's first
            // instance.
            OidCopy(&names[c], &prefixes[c]);
            MonValueInit(&answers[c].value);
        }
        SOCKET s = (SOCKET)job->socket;
        uint32_t requestId = 0;
        int attempts = 0, more = 1;
        unsigned char request[SNMP_MESSAGE_MAX];
        // Counts sends since the last accepted answer, so a long table may take any number of
        // requests, while a silent device ends the walk after about ten seconds.
        while (more && attempts < SNMP_WALK_SENDS) {
            size_t length = BerBuildGetNextRequest(job->community, requestId, names, n, request);
            if (!length) break;
            SendTo(s, job->address, request, length);
            int got = Receive(s, job->address, buffer, SNMP_WALK_WAIT_MS);
            attempts++;
            if (got <= 0) continue;
            // Frees the slots before every parse, because a rejected message may have filled some
            // of them.
            Release(answers, n);
            WalkCollect collect = {answers, n, 0, 0, 0};
            // A late answer to a repeated request carries the previous id. It is dropped, and the
            // current request goes out again.
            if (!BerParseMessage(buffer, (size_t)got, SnmpWalkCollect, &collect) ||
                (uint32_t)collect.requestId != requestId)
                continue;
            attempts = 0;
            requestId++;
            // One column at its end stops the whole walk, and that answer is discarded, so only
            // complete rows are reported.
            for (int c = 0; c < n && more; c++) {
                WalkAnswer* a = &answers[c];
                // The end of the table, or an agent that does not move on.
                if (!a->used || collect.errorStatus != 0 ||
                    !OidStartsWith(&a->name, &prefixes[c]) || !OidLess(&names[c], &a->name))
                    more = 0;
            }
            if (!more) break;
            for (int c = 0; c < n; c++) {
                OidCopy(&names[c], &answers[c].name);
                char text[MON_VALUE_TEXT_ROOM];
                xUtilCopyText(job->columns[c].text, SNMP_WALK_TEXT,
                              MonValueText(&answers[c].value, text, sizeof text));
            }
            job->rows++;
            // The column texts are overwritten by the next row, so the callback must take what it
            // needs before it returns.
            if (job->row) job->row(job->rowArgument, job->columns, n);
        }
        Release(answers, n);
    }
    free(names);
    free(prefixes);
    free(answers);
    free(buffer);
    if (job->end) job->end(job->owner, job->endArgument);
}

// Only the header matters for a set, so bindings are passed over and the WalkCollect needs no
// slots.
static int SnmpSetCheck(SnmpPduInfo* info, void* context) {
    return info->level == 1 ? TakeHeader(info, (WalkCollect*)context) : 1;
}

// Returns 1 only for a GetResponse without an error status. A refusal by the device ends the loop
// at once; only silence or an unusable message leads to another send.
int SnmpSetThread(void* arg) {
    SnmpSetJob* job = (SnmpSetJob*)arg;
    if (!job) return 0;
    if (job->start) job->start(job->owner, job->startArgument);
    job->success = 0;
    MonValue empty;
    MonValueInit(&empty);
    MonValueSetText(&empty, "");
    unsigned char request[SNMP_MESSAGE_MAX];
    size_t length = BerBuildSetRequest(job->community, 0, &job->name, &empty, 1, request);
    MonValueRelease(&empty);
    unsigned char* buffer = (unsigned char*)malloc(SNMP_WALK_ANSWER);
    for (int i = 0; buffer && length && i < SNMP_WALK_SENDS; i++) {
        SendTo((SOCKET)job->socket, job->address, request, length);
        int got = Receive((SOCKET)job->socket, job->address, buffer, SNMP_WALK_WAIT_MS);
        if (got <= 0) continue;
        // The request id starts at -1 so that a message whose header was never read cannot pass
        // for the answer to request 0.
        WalkCollect check = {NULL, 0, 0, 0, -1};
        if (!BerParseMessage(buffer, (size_t)got, SnmpSetCheck, &check) || check.requestId != 0)
            continue;
        job->success = check.pduType == 2 && check.errorStatus == 0;
        break;
    }
    free(buffer);
    if (job->end) job->end(job->owner, job->endArgument);
    return job->success;
}
