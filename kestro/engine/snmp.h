// SNMPv1 for the monitoring engine: object identifiers and their dotted text, the BER message
// codec (requests out, GetResponse and Trap in), and the polling client with its network
// thread, batches, resends, queued sets and traps.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kestro/engine/value.h"

// ---------------------------------------------------------------------------------------------
// Object identifiers

#define SNMP_OID_MAX 256          // contents octets of one identifier
#define SNMP_MESSAGE_MAX 1024     // room of one encoded message
#define SNMP_VARBIND_MAX 260      // room of one binding's contents (name and value)
#define SNMP_TEXT_MAX 255         // community and decoded identifier texts
#define SNMP_SUBID_MAX 268435455u // largest sub-identifier that text turns into (4 octets)
// Room for the longest dotted text of any identifier (256 one-octet arcs of "127.").
#define SNMP_OID_TEXT_ROOM 1040

// An identifier as the BER contents octets of an OBJECT IDENTIFIER; the first sub-identifier
// carries the first two arcs as 40 x first + second. Copied by value.
struct SnmpOid {
    int length; // octets used, 0 to SNMP_OID_MAX
    unsigned char octets[SNMP_OID_MAX];
};

// Parses dotted text ("1.3.6.1.2.1.1.5.0"; an arc with non-digits gives one sub-identifier per
// character). Returns the length in octets; text that does not fit (an arc above
// SNMP_SUBID_MAX, more than SNMP_OID_MAX octets) or is empty gives 0 and an empty identifier.
int OidFromText(const char* text, SnmpOid* oid);
// Writes the dotted form into text (size bytes, always terminated). Returns the text's length,
// or 0 when a sub-identifier runs past the octets or the text does not fit (text incomplete).
int OidToText(const SnmpOid* oid, char* text, size_t size);
// Appends an int value as one more sub-identifier; other kinds (and an identifier that would
// overflow) leave it unchanged. Returns the new length.
int OidAppendIndex(SnmpOid* oid, const MonValue* value);
int OidCopy(SnmpOid* dst, const SnmpOid* src);
int OidEqual(const SnmpOid* a, const SnmpOid* b);
// 1 when oid begins with prefix (length at least the prefix's, equal first octets).
int OidStartsWith(const SnmpOid* oid, const SnmpOid* prefix);

// ---------------------------------------------------------------------------------------------
// Encoding. Each builder writes one message to out (room for SNMP_MESSAGE_MAX octets) and
// returns its length, or 0 when the message would not fit its limits (nothing to send then).

enum SnmpPduTag {
    SNMP_PDU_GET = 0xA0,
    SNMP_PDU_GETNEXT = 0xA1,
    SNMP_PDU_RESPONSE = 0xA2,
    SNMP_PDU_SET = 0xA3,
    SNMP_PDU_TRAP = 0xA4,
};

size_t BerBuildGetRequest(const char* community, uint32_t requestId, const SnmpOid* names,
                          int count, unsigned char* out);
size_t BerBuildGetNextRequest(const char* community, uint32_t requestId, const SnmpOid* names,
                              int count, unsigned char* out);
// Binding i pairs names[i] with values[i]: int as INTEGER, ipaddr as the OCTET STRING of its
// dotted text, text as OCTET STRING, none as an empty OCTET STRING.
size_t BerBuildSetRequest(const char* community, uint32_t requestId, const SnmpOid* names,
                          const MonValue* values, int count, unsigned char* out);

// Element writers: each writes at out (room octets) and returns the octets written, 0 when the
// element does not fit.
size_t BerPutLength(unsigned char* out, size_t room, size_t length);
size_t BerPutSubId(unsigned char* out, size_t room, uint32_t value);
// Any 32-bit sub-identifier (up to 5 octets), for identifiers that arrived in a message.
size_t BerPutSubIdAny(unsigned char* out, size_t room, uint32_t value);
size_t BerPutInteger(unsigned char* out, size_t room, uint32_t value);
size_t BerPutOctetString(unsigned char* out, size_t room, const char* text);
size_t BerPutOid(unsigned char* out, size_t room, const SnmpOid* oid);
size_t BerPutNull(unsigned char* out, size_t room);
// The encoded size of a binding's name element (tag, length octets, contents).
size_t BerOidElementSize(const SnmpOid* oid);

// ---------------------------------------------------------------------------------------------
// Decoding

// Filled by the decoder for each level of a received message; zeroed when a message begins.
struct SnmpPduInfo {
    int level;                         // 0 message, 1 PDU, 2 variable binding
    char community[SNMP_TEXT_MAX + 1]; // level 0 and later
    int pduType;                       // 2 GetResponse, 4 Trap (level 1 and later)
    int32_t requestId;                 // GetResponse
    int32_t errorStatus;
    int32_t errorIndex;
    SnmpOid enterprise;    // Trap
    uint32_t agentAddress; // network byte order, the 4 octets as they came
    int genericTrap;
    int specificTrap;
    uint32_t timeStamp;
    const unsigned char* varbinds; // the Trap's undecoded binding list
    size_t varbindsLength;
    int index; // binding, 1 for the first
    SnmpOid name;
    MonValue value; // owned by the decoder, released after the callback
};

// At levels 0 and 1 a result of 0 stops the message; at level 2 the result is ignored.
typedef int (*BerDecodeCallback)(SnmpPduInfo* info, void* context);

// Decodes one message; returns its length when everything up to its end was decoded, else 0
// (always 0 for a Trap, whose bindings stay undecoded for BerParseTrapVarbinds).
size_t BerParseMessage(const unsigned char* data, size_t count, BerDecodeCallback callback,
                       void* context);
// Decodes a Trap's binding list (position and length from the level-1 record); returns the
// list's length when it covers exactly length octets, else 0.
size_t BerParseTrapVarbinds(const unsigned char* data, size_t length, BerDecodeCallback callback,
                            void* context);

// Element readers: each takes the position and the octets remaining and returns the octets the
// element takes (tag, length octets, contents), 0 when the tag is not its own, the length is
// malformed or the element does not fit.
size_t BerGetLength(const unsigned char* data, size_t remaining, size_t* length);
size_t BerGetSubId(const unsigned char* data, size_t remaining, uint32_t* value);
size_t BerGetNull(const unsigned char* data, size_t remaining);
size_t BerGetInteger(const unsigned char* data, size_t remaining, uint32_t* value);
size_t BerGetOctetString(const unsigned char* data, size_t remaining, MonValue* value);
size_t BerGetOid(const unsigned char* data, size_t remaining, SnmpOid* oid);
size_t BerGetIpAddress(const unsigned char* data, size_t remaining, uint32_t* address);
size_t BerGetCounter(const unsigned char* data, size_t remaining, uint32_t* value);
size_t BerGetGauge(const unsigned char* data, size_t remaining, uint32_t* value);
size_t BerGetTimeTicks(const unsigned char* data, size_t remaining, uint32_t* value);
size_t BerGetOpaque(const unsigned char* data, size_t remaining, MonValue* value);

// ---------------------------------------------------------------------------------------------
// Polling client

// status: 0 answer, above 0 the answer's SNMP error status (2 noSuchName, 3 badValue,
// 4 readOnly, 5 genErr), -1 no answer after the last resend.
typedef int SnmpStatus;
typedef void (*SnmpCallback)(void* userData, SnmpStatus status);

enum SnmpRequestKind { SNMP_REQUEST_GET = 0, SNMP_REQUEST_GETNEXT = 1, SNMP_REQUEST_SET = 2 };

#define SNMP_MAX_SUBSCRIBERS 256
#define SNMP_BATCH_NAMES 32
#define SNMP_BATCH_WEIGHT 1024
#define SNMP_MAX_SENDS 4
#define SNMP_TICK_MS 100
#define SNMP_PORT 161

// A small record, so that the tick's walk over every node stays in cache. The subscriber slots
// (callbacks and user data, up to SNMP_MAX_SUBSCRIBERS) live in one block of their own that
// grows with the subscribers.
struct SnmpNode {
    uint32_t subId;
    int countdown; // ticks until a read is armed; 0 idle
    SnmpNode* nextSibling;
    SnmpNode* firstChild;
    int subscriberCount;
    int slotCount;  // room of the slot block
    MonValue value; // last value received; none until the first answer, after a failed series
    SnmpCallback* callbacks; // slotCount slots, or NULL before the first subscriber
    void** userData;         // slotCount slots, in the same block
};

struct SnmpRequest {
    int kind; // SnmpRequestKind
    SnmpOid name;
    MonValue value; // sets only
    int done;
    int weight; // encoded size of the binding once batched; -1 after tooBig: travels alone
    SnmpCallback callback;
    void* userData;
    SnmpRequest* next;
};

struct SnmpDevice {
    uint32_t address; // network byte order
    char readCommunity[SNMP_TEXT_MAX + 1];
    char writeCommunity[SNMP_TEXT_MAX + 1];
    uint32_t requestId;    // low 24 bits sequence, top byte the kind of the last message
    int ticks;             // ticks of the current sending series
    int sends;             // messages sent in the current series
    int responseClass;     // 0, 1 or 2
    SnmpRequest* requests; // oldest first
    SnmpNode* tree;        // first child of the identifier tree's root
    SnmpDevice* next;
};

int SnmpStart(int localPort);
int SnmpStop(void);
int SnmpSubscribe(const SnmpOid* oid, uint32_t address, const char* community, int intervalMs,
                  void* userData, SnmpCallback callback);
int SnmpUnsubscribe(const SnmpOid* oid, uint32_t address, void* userData);
int SnmpQueueSet(const SnmpOid* oid, uint32_t address, const char* community, const MonValue* value,
                 void* userData, SnmpCallback callback, int publicWhenEmpty);
int SnmpCancelSets(uint32_t address);
int SnmpGetCachedValue(const SnmpOid* oid, uint32_t address, MonValue* out);
void SnmpFreeAll(void);
// A separate UDP socket on any local port for synchronous exchanges; 0 on failure.
uintptr_t SnmpOpenSocket(void); // a SOCKET (UINT_PTR)
void SnmpCloseSocket(uintptr_t socket);
void SnmpLockRegistry(void);
void SnmpUnlockRegistry(void);

// Registry access for diagnostics and tests; call with the registry lock held.
SnmpDevice* SnmpFindDevice(uint32_t address);
SnmpNode* SnmpFindNode(SnmpDevice* device, const SnmpOid* oid, int create);
// The response class of an answer that came after ticks ticks: 0 below 10, 1 below 25, else 2.
int SnmpResponseClass(int ticks);
// 1 when the network thread's next tick is due: more than a tick since last, in unsigned
// arithmetic so that the millisecond count's wrap changes nothing.
int SnmpTickDue(uint32_t now, uint32_t last);

// ---------------------------------------------------------------------------------------------
// Synchronous table walk and set on a view's own socket, run on a thread of the view's

struct MonDevice;
struct MonPlugin;

#define SNMP_WALK_TEXT 256

struct SnmpTableColumn {
    int column;                // column number appended to the entry identifier
    char text[SNMP_WALK_TEXT]; // the text view of the row's value, filled by the walk
};

typedef void (*SnmpJobCallback)(void* owner, void* argument);
typedef void (*SnmpRowCallback)(void* argument, SnmpTableColumn* columns, int count);

struct SnmpTableJob {
    void* owner;
    void* rowArgument;
    uintptr_t socket; // the job's own SOCKET
    uint32_t address; // the device's, network order
    char community[SNMP_TEXT_MAX + 1];
    SnmpOid entry; // the table's entry identifier (the plugin's chosen variable)
    SnmpTableColumn* columns;
    int columnCount;
    SnmpJobCallback start, end;
    void* startArgument;
    void* endArgument;
    SnmpRowCallback row;
    int rows; // rows delivered, counted by the walk
};

struct SnmpSetJob {
    void* owner;
    uintptr_t socket; // the job's own SOCKET
    int success; // set by the routine
    uint32_t address;
    char community[SNMP_TEXT_MAX + 1];
    SnmpOid name; // the identifier set to an empty text
    SnmpJobCallback start, end;
    void* startArgument;
    void* endArgument;
};

// Fills the device part of a job from a device and its plugin's variable: the address, the
// password (or "public" for the walk when it is empty) and the variable's identifier; 0 when
// the plugin has no such variable.
int SnmpTableJobFor(SnmpTableJob* job, const MonDevice* device, const MonPlugin* plugin,
                    int variable);
int SnmpSetJobFor(SnmpSetJob* job, const MonDevice* device, const MonPlugin* plugin, int variable);
// Thread routines. The walk ends at the end of the table (an error status, a missing binding, a
// name outside its column), after 10 sends without an accepted answer, or when an answer's
// names do not increase (a looping agent). Only answers from the device's address and port 161
// with the request's id count.
void SnmpTableWalkThread(void* job);
// Sends one SetRequest of an empty text; success only for a GetResponse from the device with the
// request's id and error status 0. Returns the end callback's result (here: the success flag).
int SnmpSetThread(void* job);
