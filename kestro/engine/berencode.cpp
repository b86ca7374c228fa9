// BER encoding of SNMPv1 GetRequest, GetNextRequest and SetRequest messages. Each constructed
// level is assembled in a fixed scratch area on the stack and copied once behind its header;
// every writer is told its room, so an oversized request fails instead of overrunning.
#include "kestro/engine/snmp.h"

#include <stdio.h>
#include <string.h>

// PutElement writes one of these as the first octet of an element. The PDU tags come in as a
// parameter instead, because they differ per request.
enum { TAG_INTEGER = 0x02, TAG_OCTETS = 0x04, TAG_NULL = 0x05, TAG_OID = 0x06, TAG_SEQ = 0x30 };

// Returns the octets written, or 0 when the length does not fit, which works as a failure mark
// because a length takes at least one octet. Lengths up to 126 take one octet; longer ones get a
// count octet and then big-endian octets, so 127 becomes 81 7F and 300 becomes 82 01 2C.
// BerOidElementSize repeats the 127 threshold and must change with it.
size_t BerPutLength(unsigned char* out, size_t room, size_t length) {
    if (length < 127) {
        if (room < 1) return 0;
        out[0] = (unsigned char)length;
        return 1;
    }
    size_t n = 1;
    while (n < 4 && (length >> (8 * n)) != 0)
        n++;
    // Four octets carry 32 bits; a longer length on a 64-bit build is refused rather than
    // truncated.
    if (n == 4 && sizeof(size_t) > 4 && (uint64_t)length >> 32) return 0;
    if (room < n + 1) return 0;
    out[0] = (unsigned char)(0x80 + n);
    for (size_t i = 0; i < n; i++)
        out[1 + i] = (unsigned char)(length >> (8 * (n - 1 - i)));
    return n + 1;
}

// Base 128, highest group first, with the top bit set on all octets but the last: 200 is 1 * 128 +
// 72 and becomes 81 48. Zero still takes one octet, and 32 bits need at most five.
size_t BerPutSubIdAny(unsigned char* out, size_t room, uint32_t value) {
    size_t n = 1;
    while (n < 5 && (value >> (7 * n)) != 0)
        n++;
    if (room < n) return 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char group = (unsigned char)((value >> (7 * (n - 1 - i))) & 0x7F);
        out[i] = i + 1 < n ? (unsigned char)(group | 0x80) : group;
    }
    return n;
}

size_t BerPutSubId(unsigned char* out, size_t room, uint32_t value) {
    return value > SNMP_SUBID_MAX ? 0 : BerPutSubIdAny(out, room, value);
}

// Tag, length and contents.
static size_t PutElement(unsigned char* out, size_t room, unsigned char tag,
                         const unsigned char* contents, size_t length) {
    // Must come before room - 1 is computed, which would wrap around for a room of 0.
    if (room < 1) return 0;
    out[0] = tag;
    size_t l = BerPutLength(out + 1, room - 1, length);
    // Subtracting from the room instead of adding to the length keeps the test free of overflow.
    // On failure the tag and length may already be in the buffer, so callers must go by the
    // returned 0.
    if (!l || length > room - 1 - l) return 0;
    if (length) memcpy(out + 1 + l, contents, length);
    return 1 + l + length;
}

// The value is written as two's complement in the fewest octets: 127 gives 02 01 7F, 128 needs a
// leading zero and gives 02 02 00 80, and 0xFFFFFFFF gives 02 01 FF, which reads as -1.
size_t BerPutInteger(unsigned char* out, size_t room, uint32_t value) {
    unsigned char octets[4] = {(unsigned char)(value >> 24), (unsigned char)(value >> 16),
                               (unsigned char)(value >> 8), (unsigned char)value};
    size_t first = 0;
    // Drop a leading octet while its nine top bits are all zeros or all ones.
    while (first < 3 && ((octets[first] == 0 && !(octets[first + 1] & 0x80)) ||
                         (octets[first] == 0xFF && (octets[first + 1] & 0x80))))
        first++;
    return PutElement(out, room, TAG_INTEGER, octets + first, 4 - first);
}

size_t BerPutOctetString(unsigned char* out, size_t room, const char* text) {
    // Scanning stops at the room, so a longer text yields a length equal to it, and PutElement
    // then refuses that because the header needs space too. A NULL text becomes an empty string.
    size_t length = text ? strnlen(text, room) : 0;
    return PutElement(out, room, TAG_OCTETS, (const unsigned char*)text, length);
}

size_t BerPutOid(unsigned char* out, size_t room, const SnmpOid* oid) {
    // A negative length would turn into a huge size_t in the cast below.
    if (oid->length < 0 || oid->length > SNMP_OID_MAX) return 0;
    return PutElement(out, room, TAG_OID, oid->octets, (size_t)oid->length);
}

size_t BerPutNull(unsigned char* out, size_t room) {
    return PutElement(out, room, TAG_NULL, NULL, 0);
}

// Computes what BerPutOid would write, without writing it: 126 content octets make 128, while 127
// make 130 because the length field grows to two octets.
size_t BerOidElementSize(const SnmpOid* oid) {
    size_t length = oid->length < 0 ? 0 : (size_t)oid->length;
    return 1 + (length < 127 ? 1 : length < 256 ? 2 : 3) + length;
}

// One binding: name and value (NULL for a read).
static size_t BerBuildVarbind(unsigned char* out, size_t room, const SnmpOid* name,
                              const MonValue* value) {
    // The contents are built apart from the output because the header in front of them depends on
    // their final size.
    unsigned char scratch[SNMP_VARBIND_MAX];
    size_t at = BerPutOid(scratch, sizeof scratch, name);
    if (!at) return 0;
    size_t used;
    if (!value) {
        used = BerPutNull(scratch + at, sizeof scratch - at);
    } else if (value->kind == MON_VALUE_INT) {
        used = BerPutInteger(scratch + at, sizeof scratch - at, value->value.number);
    } else if (value->kind == MON_VALUE_TEXT) {
        // A text longer than the binding's room fails here rather than being cut short.
        used = BerPutOctetString(scratch + at, sizeof scratch - at, value->value.text);
    } else {
        // An address is sent as the text MonValueText makes of it; a value of another remaining
        // kind is sent as an empty string.
        char dotted[MON_VALUE_TEXT_ROOM];
        used = BerPutOctetString(
            scratch + at, sizeof scratch - at,
            value->kind == MON_VALUE_IPADDR ? MonValueText(value, dotted, sizeof dotted) : "");
    }
    if (!used) return 0;
    return PutElement(out, room, TAG_SEQ, scratch, at + used);
}

static size_t BerBuildVarbindList(unsigned char* out, size_t room, const SnmpOid* names,
                                  const MonValue* values, int count) {
    unsigned char scratch[SNMP_MESSAGE_MAX];
    size_t at = 0;
    for (int i = 0; i < count; i++) {
        // A NULL array is passed on as NULL for the binding, which makes BerBuildVarbind write a
        // null value.
        size_t used = BerBuildVarbind(scratch + at, sizeof scratch - at, &names[i],
                                      values ? &values[i] : NULL);
        // One binding that fails gives up the whole list, so no request goes out with fewer names
        // than asked for.
        if (!used) return 0;
        at += used;
    }
    return PutElement(out, room, TAG_SEQ, scratch, at);
}

static size_t BerBuildPdu(unsigned char* out, size_t room, unsigned char tag, uint32_t requestId,
                          const SnmpOid* names, const MonValue* values, int count) {
    unsigned char scratch[SNMP_MESSAGE_MAX];
    // The request id is followed by error status and error index, both zero in a request. Together
    // they need at most 6 + 3 + 3 = 12 octets, so their results are added unchecked; this relies
    // on SNMP_MESSAGE_MAX being larger.
    size_t at = BerPutInteger(scratch, sizeof scratch, requestId);
    at += BerPutInteger(scratch + at, sizeof scratch - at, 0);
    at += BerPutInteger(scratch + at, sizeof scratch - at, 0);
    size_t used = BerBuildVarbindList(scratch + at, sizeof scratch - at, names, values, count);
    if (!used) return 0;
    return PutElement(out, room, tag, scratch, at + used);
}

static size_t BuildMessage(const char* community, unsigned char tag, uint32_t requestId,
                           const SnmpOid* names, const MonValue* values, int count,
                           unsigned char* out) {
    if (count < 0 || (count > 0 && !names)) return 0;
    if (!community) community = "";
    // Looking one character past the limit is enough to tell a community that is too long, without
    // scanning the rest of it.
    if (strnlen(community, SNMP_TEXT_MAX + 1) > SNMP_TEXT_MAX) return 0;
    unsigned char scratch[SNMP_MESSAGE_MAX];
    // Version 0 stands for SNMPv1.
    size_t at = BerPutInteger(scratch, sizeof scratch, 0);
    at += BerPutOctetString(scratch + at, sizeof scratch - at, community);
    size_t used =
        BerBuildPdu(scratch + at, sizeof scratch - at, tag, requestId, names, values, count);
    if (!used) return 0;
    // No room is passed in for the output, so the caller's buffer must hold SNMP_MESSAGE_MAX
    // octets.
    return PutElement(out, SNMP_MESSAGE_MAX, TAG_SEQ, scratch, at + used);
}

size_t BerBuildGetRequest(const char* community, uint32_t requestId, const SnmpOid* names,
                          int count, unsigned char* out) {
    return BuildMessage(community, SNMP_PDU_GET, requestId, names, NULL, count, out);
}

size_t BerBuildGetNextRequest(const char* community, uint32_t requestId, const SnmpOid* names,
                              int count, unsigned char* out) {
    return BuildMessage(community, SNMP_PDU_GETNEXT, requestId, names, NULL, count, out);
}

size_t BerBuildSetRequest(const char* community, uint32_t requestId, const SnmpOid* names,
                          const MonValue* values, int count, unsigned char* out) {
    // Without this test a set request lacking its values would be encoded with null values, like a
    // read.
    if (!values && count > 0) return 0;
    return BuildMessage(community, SNMP_PDU_SET, requestId, names, values, count, out);
}
