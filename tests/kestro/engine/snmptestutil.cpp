#include "snmptestutil.h"

#include <stdio.h>
#include <stdlib.h>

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
    return info->level == r->stopAtLevel ? 0 : 1;
}
