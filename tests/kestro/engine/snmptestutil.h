// Helpers shared by the SNMP tests: hex texts and a recorder of decoded levels.
#pragma once

#include <string>
#include <vector>

#include "kestro/engine/snmp.h"
#include "support/testsupport.h"

// "30 26 02" -> bytes; blanks ignored.
std::vector<unsigned char> HexBytes(const char* hex);
std::string BytesHex(const unsigned char* data, size_t length);
SnmpOid Oid(const char* text);
std::string OidText(const SnmpOid& oid);

struct DecodedLevel {
    int level;
    int pduType;
    int index;
    int32_t requestId, errorStatus, errorIndex;
    std::string community;
    std::string name;
    int kind;
    std::string value; // text view
};

struct DecodeRecord {
    std::vector<DecodedLevel> levels;
    int stopAtLevel = -1; // return 0 at this level
    const unsigned char* trapVarbinds = nullptr;
    size_t trapVarbindsLength = 0;
};

// A BerDecodeCallback that appends every level to a DecodeRecord.
int RecordDecoded(SnmpPduInfo* info, void* context);

// ---------------------------------------------------------------------------------------------
// Peers: the project's agent and net-snmp's snmpd, started by peers.sh around the test run.

// The agent's scripted addresses are 127.0.0.(first + n); NULL environment: no peers.
bool AgentAvailable();
uint32_t AgentAddress(int n);
std::string AgentAddressText(int n);
// Sends one control command and returns the reply ("" on time-out).
std::string AgentCommand(const std::string& command);

struct AgentEntry {
    double t; // seconds, agent's clock
    uint32_t requestId;
    int pdu; // 0 get, 1 getnext, 3 set
    std::vector<std::string> names;
};
std::vector<AgentEntry> AgentLog(const std::string& address);

// A subscriber or set completion that records every call; read it under the registry lock.
struct Probe {
    SnmpOid oid;
    uint32_t address = 0;
    std::vector<int> statuses;
    std::vector<std::string> values;  // the node's cached value at each call
    std::vector<unsigned long> times; // tick count at each call
    int resubscribeMs = 0;            // subscribe again from the callback after an answer
};
void ProbeCallback(void* userData, SnmpStatus status);
// Calls of a probe, read under the registry lock.
size_t ProbeCalls(Probe& probe);
// Waits until done() holds (checked under the registry lock) or the time runs out.
bool WaitUntil(bool (*done)(void*), void* arg, unsigned long timeoutMs);
bool WaitCalls(Probe& probe, size_t calls, unsigned long timeoutMs);
