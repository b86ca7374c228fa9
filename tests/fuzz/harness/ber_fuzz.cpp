// SNMP messages: any received octets decode without a read past them; and a message encoded
// from the input's names and values decodes to exactly what was encoded.
#include "kestro/engine/snmp.h"
#include "fuzzsupport.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

struct Decoded {
    std::string community;
    int32_t requestId = 0;
    std::vector<std::string> names;
    std::vector<std::string> values; // kind and text or number
};

std::string Show(const MonValue& v) {
    char buf[32];
    switch (v.kind) {
    case MON_VALUE_INT:
        snprintf(buf, sizeof buf, "i%u", (unsigned)v.value.number);
        return buf;
    case MON_VALUE_TEXT:
        return std::string("t") + (v.value.text ? v.value.text : "");
    default:
        snprintf(buf, sizeof buf, "k%d", (int)v.kind);
        return buf;
    }
}

int Collect(SnmpPduInfo* info, void* context) {
    Decoded* d = (Decoded*)context;
    if (info->level == 0) d->community = info->community;
    if (info->level == 1) d->requestId = info->requestId;
    if (info->level == 2) {
        char text[SNMP_OID_TEXT_ROOM];
        OidToText(&info->name, text, sizeof text);
        d->names.push_back(text);
        d->values.push_back(Show(info->value));
    }
    return 1;
}

int Ignore(SnmpPduInfo* info, void*) {
    if (info->level == 1 && info->pduType == 4 && info->varbinds)
        BerParseTrapVarbinds(info->varbinds, info->varbindsLength, Ignore, NULL);
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input's octets on the heap, so that a read past them is seen.
    std::vector<unsigned char> message(data, data + size);
    BerParseMessage(message.data(), message.size(), Ignore, NULL);

    // The input as a recipe: community, request id, then names and values in pieces.
    std::string text = FuzzText(data, size);
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); i++)
        if (i == text.size() || text[i] == '\n') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    if (parts.size() < 2) return 0;
    std::string community = parts[0].substr(0, SNMP_TEXT_MAX);
    uint32_t requestId = (uint32_t)strtoul(parts[1].c_str(), NULL, 0);
    SnmpOid names[8];
    MonValue values[8];
    int count = 0;
    for (size_t i = 2; i + 1 < parts.size() && count < 8; i += 2) {
        if (!OidFromText(parts[i].c_str(), &names[count])) continue;
        MonValueInit(&values[count]);
        const std::string& v = parts[i + 1];
        if (!v.empty() && v[0] == '#')
            MonValueSetInt(&values[count], (uint32_t)strtoul(v.c_str() + 1, NULL, 0));
        else
            MonValueSetText(&values[count], v.c_str());
        count++;
    }
    unsigned char out[SNMP_MESSAGE_MAX];
    size_t length = BerBuildSetRequest(community.c_str(), requestId, names, values, count, out);
    FUZZ_CHECK(length <= SNMP_MESSAGE_MAX, "message of %zu octets", length);
    if (length) {
        // A GetResponse has the SetRequest's layout: only the PDU tag differs.
        // Behind the message's header, the version (3 octets) and the community.
        size_t skip = 0, at = 1;
        at += BerGetLength(out + at, length - at, &skip);
        at += 3 + 1;
        size_t n = BerGetLength(out + at, length - at, &skip);
        at += n + skip;
        FUZZ_CHECK(n && at < length && out[at] == SNMP_PDU_SET, "no PDU tag at %zu", at);
        std::vector<unsigned char> answer(out, out + length);
        answer[at] = SNMP_PDU_RESPONSE;
        Decoded d;
        FUZZ_CHECK(BerParseMessage(answer.data(), answer.size(), Collect, &d) == length,
                   "encoded message does not decode");
        FUZZ_CHECK(d.community == community, "community");
        FUZZ_CHECK((uint32_t)d.requestId == requestId, "request id");
        FUZZ_CHECK(d.names.size() == (size_t)count, "%zu bindings of %d", d.names.size(), count);
        for (int i = 0; i < count; i++) {
            char name[SNMP_OID_TEXT_ROOM];
            OidToText(&names[i], name, sizeof name);
            FUZZ_CHECK(d.names[(size_t)i] == name, "name %d", i);
            FUZZ_CHECK(d.values[(size_t)i] == Show(values[i]), "value %d: %s for %s", i,
                       d.values[(size_t)i].c_str(), Show(values[i]).c_str());
        }
    }
    for (int i = 0; i < count; i++)
        MonValueRelease(&values[i]);
    return 0;
}
