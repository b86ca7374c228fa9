// Helpers of the SNMP tests: hex texts of bytes, identifiers from text, and a recorder of the
// levels a decoding walks through.
#include <winsock2.h>

#include "snmptestutil.h"

#include <sstream>

#include <stdio.h>
#include <stdlib.h>

// Pairs are formed after the blanks are gone, so "302 6" gives the same two bytes as "30 26". A
// single digit left at the end is dropped by the i + 1 test.
std::vector<unsigned char> HexBytes(const char* hex) {
    std::vector<unsigned char> out;
    std::string digits;
    for (const char* p = hex; *p; p++)
        if (*p != ' ') digits += *p;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back((unsigned char)strtoul(digits.substr(i, 2).c_str(), NULL, 16));
    return out;
}

std::string BytesHex(const unsigned char* data, size_t length) {
    std::string out;
    char b[4];
    for (size_t i = 0; i < length; i++) {
        // The blank goes in front of every byte but the first, so 0x30 0x26 gives "30 26" with
        // nothing trailing. The four chars of b just hold blank, two digits and the terminator.
        snprintf(b, sizeof b, i ? " %02X" : "%02X", data[i]);
        out += b;
    }
    return out;
}

SnmpOid Oid(const char* text) {
    SnmpOid oid;
    OidFromText(text, &oid);
    return oid;
}

std::string OidText(const SnmpOid& oid) {
    char text[SNMP_OID_TEXT_ROOM];
    OidToText(&oid, text, sizeof text);
    return text;
}

// The callback adds one entry per call and copies the message and PDU fields at whatever level it
// is called. Name and value are filled for a trap PDU and for a varbind; elsewhere they stay
// empty, and the zeroing of d leaves index and kind 0.
int RecordDecoded(SnmpPduInfo* info, void* context) {
    DecodeRecord* r = (DecodeRecord*)context;
    DecodedLevel d{};
    d.level = info->level;
    d.pduType = info->pduType;
    d.community = info->community;
    d.requestId = info->requestId;
    d.errorStatus = info->errorStatus;
    d.errorIndex = info->errorIndex;
    if (info->level == 1 && info->pduType == 4) {
        // No bytes are copied here, so the memory behind info->varbinds must still be valid when a
        // test passes the pointer on to BerParseTrapVarbinds.
        r->trapVarbinds = info->varbinds;
        r->trapVarbindsLength = info->varbindsLength;
        d.name = OidText(info->enterprise);
        char text[64];
        const unsigned char* a = (const unsigned char*)&info->agentAddress;
        snprintf(text, sizeof text, "%u.%u.%u.%u %d %d %lu", a[0], a[1], a[2], a[3],
                 info->genericTrap, info->specificTrap, (unsigned long)info->timeStamp);
        d.value = text;
    }
    if (info->level == 2) {
        d.index = info->index;
        d.name = OidText(info->name);
        d.kind = info->value.kind;
        char buf[MON_VALUE_TEXT_ROOM];
        d.value = MonValueText(&info->value, buf, sizeof buf);
    }
    r->levels.push_back(d);
    // The entry is stored before this choice, so the level that returns 0 is in the record too.
    return info->level == r->stopAtLevel ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// Peers

static int AgentFirst() {
    // An unset variable and one that is no number both give 0, which AgentAvailable takes as no
    // agent.
    const char* first = getenv("KESTRO_AGENT_FIRST");
    return first ? atoi(first) : 0;
}

bool AgentAvailable() {
    return getenv("KESTRO_AGENT_CONTROL") != NULL && AgentFirst() > 0;
}

// With a first address of 100, agent 18 is 127.0.0.118. The sum is not checked, so it has to stay
// within one octet.
std::string AgentAddressText(int n) {
    return "127.0.0." + std::to_string(AgentFirst() + n);
}

uint32_t AgentAddress(int n) {
    return inet_addr(AgentAddressText(n).c_str());
}

// A new socket per command means that a reply arriving after its time-out goes to a closed socket
// and is not read as the answer to the next command.
std::string AgentCommand(const std::string& command) {
    const char* control = getenv("KESTRO_AGENT_CONTROL");
    if (!control) return "";
    std::string host = control, port = "16170";
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
        // The port has to be copied out before resize cuts it off the host text.
        port = host.substr(colon + 1);
        host.resize(colon);
    }
    WSADATA wsa;
    // Winsock counts startups per process, so this pair does not shut it down for an engine that
    // is running.
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons((u_short)atoi(port.c_str()));
    to.sin_addr.s_addr = inet_addr(host.c_str());
    sendto(s, command.data(), (int)command.size(), 0, (sockaddr*)&to, sizeof to);
    std::string reply;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait = {3, 0};
    if (select(0, &readable, NULL, NULL, &wait) > 0) {
        std::vector<char> buf(65536);
        int n = recv(s, buf.data(), (int)buf.size(), 0);
        // A failed recv, such as the reset Windows reports for a closed UDP port, leaves the reply
        // empty just like a time-out.
        if (n > 0) reply.assign(buf.data(), (size_t)n);
    }
    closesocket(s);
    WSACleanup();
    return reply;
}

// The log is fetched in pieces: the command carries the number of entries already held, and the
// reply opens with "count N". If N is 5 and three lines came, the next round asks from 3.
std::vector<AgentEntry> AgentLog(const std::string& address) {
    std::vector<AgentEntry> entries;
    for (;;) {
        std::istringstream in(
            AgentCommand("log " + address + " " + std::to_string(entries.size())));
        std::string line, word;
        size_t total = 0;
        // A time-out ends the fetch with what has been collected so far, so the list can be short.
        if (!std::getline(in, line) || sscanf(line.c_str(), "count %zu", &total) != 1)
            return entries;
        size_t before = entries.size();
        while (std::getline(in, line)) {
            std::istringstream l(line);
            AgentEntry e;
            int index, count;
            std::string names;
            l >> index >> e.t >> e.requestId >> e.pdu >> count >> names;
            std::istringstream n(names);
            while (std::getline(n, word, ','))
                e.names.push_back(word);
            entries.push_back(e);
        }
        // The second test ends the loop when a reply brings no new entry; without it a count that
        // is not reached would be asked for forever.
        if (entries.size() >= total || entries.size() == before) return entries;
    }
}

// The three vectors grow together, so one index describes one call. The probe's oid and address
// select the cached value that is stored with the status.
void ProbeCallback(void* userData, SnmpStatus status) {
    Probe* p = (Probe*)userData;
    MonValue v;
    MonValueInit(&v);
    SnmpGetCachedValue(&p->oid, p->address, &v);
    char buf[MON_VALUE_TEXT_ROOM];
    p->statuses.push_back(status);
    p->values.push_back(MonValueText(&v, buf, sizeof buf));
    p->times.push_back(GetTickCount());
    // The text has been copied into the values by now, so releasing the value cannot affect it.
    MonValueRelease(&v);
    if (status == 0 && p->resubscribeMs) {
        SnmpSubscribe(&p->oid, p->address, NULL, p->resubscribeMs, p, ProbeCallback);
        // Clearing the time makes this happen once per setting; a call with an error status keeps
        // it for the next answer.
        p->resubscribeMs = 0;
    }
}

size_t ProbeCalls(Probe& probe) {
    SnmpLockRegistry();
    size_t n = probe.statuses.size();
    SnmpUnlockRegistry();
    return n;
}

// The lock is taken for each check and let go in between, so that callbacks needing it can run
// while the test waits.
bool WaitUntil(bool (*done)(void*), void* arg, unsigned long timeoutMs) {
    return WaitUntilQuiet(
        [&] {
            SnmpLockRegistry();
            bool ok = done(arg);
            SnmpUnlockRegistry();
            return ok;
        },
        timeoutMs, "a state of the registry");
}

bool WaitCalls(Probe& probe, size_t calls, unsigned long timeoutMs) {
    struct Arg {
        Probe* p;
        size_t n;
    } arg = {&probe, calls};
    return WaitUntil([](void* a) { return ((Arg*)a)->p->statuses.size() >= ((Arg*)a)->n; }, &arg,
                     timeoutMs);
}
