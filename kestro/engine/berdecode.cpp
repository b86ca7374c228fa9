// BER decoding of received SNMPv1 GetResponse and Trap messages. Every length is checked in
// size_t against the octets that remain before anything is read behind it.
#include "kestro/engine/snmp.h"

#include <string.h>

// Decodes a message from the outside in: BerParseMessage reads version and community, BerParsePdu
// the header, BerParseVarbindList and BerParseVarbind the bindings. One SnmpPduInfo travels along
// and is shown to the callback at level 0 (community), 1 (header) and 2 (each binding). The
// readers return the octets they used, which the caller adds to its position, and 0 refuses the
// input. A trap ends after its header; its bindings are decoded by a later call of
// BerParseTrapVarbinds.
enum {
    TAG_INTEGER = 0x02,
    TAG_OCTETS = 0x04,
    TAG_NULL = 0x05,
    TAG_OID = 0x06,
    TAG_SEQ = 0x30,
    TAG_IPADDRESS = 0x40,
    TAG_COUNTER = 0x41,
    TAG_GAUGE = 0x42,
    TAG_TIMETICKS = 0x43,
    TAG_OPAQUE = 0x44,
};

// Returns the size of the length field itself and stores the length it states. Below 0x80 the
// octet is the length; otherwise its low seven bits count the octets that follow. For 82 01 2C, n
// is 2, value becomes 1 and then 300, and the result is 3.
size_t BerGetLength(const unsigned char* data, size_t remaining, size_t* length) {
    if (remaining < 1) return 0;
    if (data[0] < 0x80) {
        *length = data[0];
        return 1;
    }
    size_t n = data[0] & 0x7F;
    // Four octets are the most that fit value. The subtraction cannot wrap because remaining is at
    // least 1 here.
    if (n > 4 || n > remaining - 1) return 0;
    uint32_t value = 0;
    for (size_t i = 0; i < n; i++)
        value = (value << 8) | data[1 + i];
    *length = value;
    return 1 + n;
}

// Checks tag and length of the element at data; returns its whole size and the position and
// length of its contents, or 0.
static size_t GetHeader(const unsigned char* data, size_t remaining, unsigned char tag,
                        const unsigned char** contents, size_t* length) {
    if (remaining < 2 || data[0] != tag) return 0;
    size_t l = BerGetLength(data + 1, remaining - 1, length);
    // The stated length is compared with what is left instead of being added to a position, so a
    // huge length cannot wrap round. With 10 octets remaining and one length octet, 8 is accepted
    // and 9 refused.
    if (!l || *length > remaining - 1 - l) return 0;
    *contents = data + 1 + l;
    return 1 + l + *length;
}

// Each octet carries seven bits, and a set high bit says that another follows. For 86 48, v is
// first 6, then 6 * 128 + 72 = 840, and 2 is returned.
size_t BerGetSubId(const unsigned char* data, size_t remaining, uint32_t* value) {
    uint32_t v = 0;
    for (size_t i = 0; i < remaining; i++) {
        if (v > (UINT32_MAX >> 7)) return 0; // would not fit 32 bits
        v = (v << 7) | (data[i] & 0x7F);
        if (!(data[i] & 0x80)) {
            *value = v;
            return i + 1;
        }
    }
    // The octets ran out before one with a clear high bit, or there were none.
    return 0;
}

size_t BerGetNull(const unsigned char* data, size_t remaining) {
    // Only the two-octet form.
    return remaining >= 2 && data[0] == TAG_NULL && data[1] == 0 ? 2 : 0;
}

// INTEGER, Counter, Gauge and TimeTicks: up to 4 contents octets, a fifth leading zero allowed.
static size_t GetNumber(const unsigned char* data, size_t remaining, unsigned char tag,
                        int signFill, uint32_t* value) {
    const unsigned char* c;
    size_t length;
    size_t used = GetHeader(data, remaining, tag, &c, &length);
    // A fifth octet is needed for unsigned values from 2^31 up, such as 00 FF FF FF FF; the zero
    // is shifted out of v again.
    if (!used || length < 1 || length > 5 || (length == 5 && c[0] != 0)) return 0;
    // Starting from all ones extends the sign of a short negative number: the single octet FE
    // becomes FFFFFFFE, which is -2 as int32_t. Without signFill the same octet gives 254.
    uint32_t v = signFill && (c[0] & 0x80) ? UINT32_MAX : 0;
    for (size_t i = 0; i < length; i++)
        v = (v << 8) | c[i];
    *value = v;
    return used;
}

// Delivers the 32 bits unsigned; BerParsePdu casts them to a signed type to get negative numbers
// back.
size_t BerGetInteger(const unsigned char* data, size_t remaining, uint32_t* value) {
    return GetNumber(data, remaining, TAG_INTEGER, 1, value);
}

size_t BerGetCounter(const unsigned char* data, size_t remaining, uint32_t* value) {
    return GetNumber(data, remaining, TAG_COUNTER, 0, value);
}

size_t BerGetGauge(const unsigned char* data, size_t remaining, uint32_t* value) {
    return GetNumber(data, remaining, TAG_GAUGE, 0, value);
}

size_t BerGetTimeTicks(const unsigned char* data, size_t remaining, uint32_t* value) {
    return GetNumber(data, remaining, TAG_TIMETICKS, 0, value);
}

static size_t GetText(const unsigned char* data, size_t remaining, unsigned char tag,
                      MonValue* value) {
    const unsigned char* c;
    size_t length;
    size_t used = GetHeader(data, remaining, tag, &c, &length);
    // The contents have no closing zero, so the length goes along. A value that cannot be stored
    // is refused like a malformed one.
    if (!used || !MonValueSetTextN(value, (const char*)c, length)) return 0;
    return used;
}

size_t BerGetOctetString(const unsigned char* data, size_t remaining, MonValue* value) {
    return GetText(data, remaining, TAG_OCTETS, value);
}

size_t BerGetOpaque(const unsigned char* data, size_t remaining, MonValue* value) {
    return GetText(data, remaining, TAG_OPAQUE, value);
}

size_t BerGetOid(const unsigned char* data, size_t remaining, SnmpOid* oid) {
    const unsigned char* c;
    size_t length;
    size_t used = GetHeader(data, remaining, TAG_OID, &c, &length);
    // The bound protects the copy into octets and makes the cast to int below lossless.
    if (!used || length > SNMP_OID_MAX) return 0;
    // The octets are kept in encoded form; the sub-identifiers are not decoded here. Empty
    // contents give an identifier of length 0.
    memcpy(oid->octets, c, length);
    oid->length = (int)length;
    return used;
}

size_t BerGetIpAddress(const unsigned char* data, size_t remaining, uint32_t* address) {
    const unsigned char* c;
    size_t length;
    size_t used = GetHeader(data, remaining, TAG_IPADDRESS, &c, &length);
    if (!used || length != 4) return 0;
    memcpy(address, c, 4); // stays in network byte order
    return used;
}

// The value of a binding with the first reader whose tag matches.
static size_t GetValue(const unsigned char* data, size_t remaining, MonValue* value) {
    uint32_t number;
    size_t used;
    if (remaining < 1) return 0;
    switch (data[0]) {
    case TAG_NULL:
        used = BerGetNull(data, remaining);
        // A NULL binding has no value, so what info still held is released.
        if (used) MonValueRelease(value);
        return used;
    case TAG_INTEGER:
    case TAG_COUNTER:
    case TAG_GAUGE:
    case TAG_TIMETICKS:
        // The tag has already been matched, so it is passed on as the expected one; only INTEGER
        // is sign-extended.
        used = GetNumber(data, remaining, data[0], data[0] == TAG_INTEGER, &number);
        if (used) MonValueSetInt(value, number);
        return used;
    case TAG_OCTETS:
    case TAG_OPAQUE:
        return GetText(data, remaining, data[0], value);
    case TAG_OID: {
        SnmpOid oid;
        char text[SNMP_TEXT_MAX + 1];
        used = BerGetOid(data, remaining, &oid);
        // A value whose dotted text exceeds its room is refused, not cut short.
        if (!used || (oid.length && !OidToText(&oid, text, sizeof text))) return 0;
        // OidToText is not called for an empty identifier, so the text has to be set here.
        if (!oid.length) text[0] = 0;
        return MonValueSetText(value, text) ? used : 0;
    }
    case TAG_IPADDRESS:
        used = BerGetIpAddress(data, remaining, &number);
        if (used) MonValueSetIpAddr(value, number);
        return used;
    default:
        // An unknown type makes the binding fail, and with it the rest of the list, rather than
        // being skipped.
        return 0;
    }
}

static int BerParseVarbind(const unsigned char* data, size_t remaining, size_t* used,
                           SnmpPduInfo* info, BerDecodeCallback callback, void* context) {
    const unsigned char* c;
    size_t length;
    *used = GetHeader(data, remaining, TAG_SEQ, &c, &length);
    if (!*used) return 0;
    size_t name = BerGetOid(c, length, &info->name);
    if (!name) return 0;
    size_t value = GetValue(c + name, length - name, &info->value);
    // Name and value must fill the sequence exactly; octets left over refuse the binding.
    if (!value || name + value != length) {
        MonValueRelease(&info->value);
        return 0;
    }
    info->level = 2;
    callback(info, context);
    // The value lives only during the callback, which has to copy what it wants to keep. The
    // callback's result is not looked at for bindings.
    MonValueRelease(&info->value);
    return 1;
}

// Decodes the list at data, which must take up exactly remaining octets.
static size_t BerParseVarbindList(const unsigned char* data, size_t remaining, SnmpPduInfo* info,
                                  BerDecodeCallback callback, void* context) {
    const unsigned char* c;
    size_t length;
    size_t used = GetHeader(data, remaining, TAG_SEQ, &c, &length);
    if (!used) return 0;
    info->level = 2;
    // Counted from 1, like the error index of a response, so the two can be compared directly.
    info->index = 1;
    size_t at = 0;
    while (at < length) {
        size_t one;
        // Bindings before a bad one have already been reported, so a final 0 does not mean that
        // the callback saw nothing.
        if (!BerParseVarbind(c + at, length - at, &one, info, callback, context)) return 0;
        at += one;
        info->index++;
    }
    // The callers compare this size with the octets they passed. An empty list is valid and
    // reports no binding.
    return used;
}

// The PDU at data must take up exactly remaining octets.
static size_t BerParsePdu(const unsigned char* data, size_t remaining, SnmpPduInfo* info,
                          BerDecodeCallback callback, void* context) {
    // The top three bits must be 101, a constructed context-specific tag; the low five are the PDU
    // type. A2 therefore leads to case 2, the response, and A4 to case 4, the trap.
    if (remaining < 2 || (data[0] & 0xE0) != 0xA0) return 0;
    const unsigned char* c;
    size_t length;
    size_t used = GetHeader(data, remaining, data[0], &c, &length);
    if (!used || used != remaining) return 0;
    size_t at = 0, n;
    uint32_t number;
    switch (data[0] & 0x1F) {
    case 2:
        if (!(n = BerGetInteger(c + at, length - at, &number))) return 0;
        info->requestId = (int32_t)number;
        at += n;
        if (!(n = BerGetInteger(c + at, length - at, &number))) return 0;
        info->errorStatus = (int32_t)number;
        at += n;
        if (!(n = BerGetInteger(c + at, length - at, &number))) return 0;
        info->errorIndex = (int32_t)number;
        at += n;
        info->level = 1;
        info->pduType = 2;
        // The callback can decline the response here, before any binding is decoded.
        if (!callback(info, context)) return 0;
        n = BerParseVarbindList(c + at, length - at, info, callback, context);
        return n && at + n == length ? used : 0;
    case 4:
        if (!(n = BerGetOid(c + at, length - at, &info->enterprise))) return 0;
        at += n;
        if (!(n = BerGetIpAddress(c + at, length - at, &info->agentAddress))) return 0;
        at += n;
        if (!(n = BerGetInteger(c + at, length - at, &number))) return 0;
        info->genericTrap = (int)number;
        at += n;
        if (!(n = BerGetInteger(c + at, length - at, &number))) return 0;
        info->specificTrap = (int)number;
        at += n;
        if (!(n = BerGetTimeTicks(c + at, length - at, &info->timeStamp))) return 0;
        at += n;
        // Points into the caller's buffer, so the bindings must be decoded or copied while that
        // buffer is unchanged.
        info->varbinds = c + at;
        info->varbindsLength = length - at;
        info->level = 1;
        info->pduType = 4;
        callback(info, context);
        // BerParseMessage therefore returns 0 for a well-formed trap too; its caller can tell one
        // from a refused message only by the level 1 callback.
        return 0; // the bindings stay for BerParseTrapVarbinds
    default:
        return 0;
    }
}

size_t BerParseMessage(const unsigned char* data, size_t count, BerDecodeCallback callback,
                       void* context) {
    SnmpPduInfo info;
    memset(&info, 0, sizeof info);
    const unsigned char* c;
    size_t length;
    size_t used = GetHeader(data, count, TAG_SEQ, &c, &length);
    if (!used) return 0;
    uint32_t version;
    size_t at = BerGetInteger(c, length, &version);
    // The version number 0 stands for SNMPv1.
    if (!at || version != 0) return 0;
    const unsigned char* s;
    size_t slen;
    size_t n = GetHeader(c + at, length - at, TAG_OCTETS, &s, &slen);
    // Checked before the copy, so the closing zero lands at index SNMP_TEXT_MAX at most.
    if (!n || slen > SNMP_TEXT_MAX) return 0;
    memcpy(info.community, s, slen);
    info.community[slen] = 0;
    at += n;
    info.level = 0;
    // The callback sees the community before the PDU is touched and can stop the decoding by
    // returning 0.
    if (!callback(&info, context)) return 0;
    if (!BerParsePdu(c + at, length - at, &info, callback, context)) return 0;
    // The size of the message, which may be less than count; octets behind it are not examined.
    return used;
}

// Takes varbinds and varbindsLength as reported for a trap at level 1. It starts with an empty
// info, so community, enterprise and the other header fields are not filled in for these
// callbacks.
size_t BerParseTrapVarbinds(const unsigned char* data, size_t length, BerDecodeCallback callback,
                            void* context) {
    SnmpPduInfo info;
    memset(&info, 0, sizeof info);
    // The bindings are reported with the type of a response, so a callback handles them the same
    // way.
    info.pduType = 2;
    size_t used = BerParseVarbindList(data, length, &info, callback, context);
    return used == length ? used : 0;
}
