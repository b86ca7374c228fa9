// Helpers shared by the SNMP tests: hex texts and a recorder of decoded levels.
#pragma once

#include <string>
#include <vector>

#include "kestro/engine/snmp.h"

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
