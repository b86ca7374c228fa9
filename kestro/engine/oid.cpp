// Object identifiers: dotted text in and out, copies, comparison and index arcs.
#include "kestro/engine/snmp.h"

#include <stdio.h>
#include <string.h>

// Appends one sub-identifier; 0 when the identifier has no room for it.
static int AppendSubId(SnmpOid* oid, uint32_t value) {
    size_t used = BerPutSubId(oid->octets + oid->length, SNMP_OID_MAX - (size_t)oid->length, value);
    if (!used) return 0;
    oid->length += (int)used;
    return 1;
}

// Reads decimal digits at *p; 0 when the number exceeds the largest encodable sub-identifier.
static int ReadArc(const char** p, uint32_t* value) {
    uint32_t n = 0;
    while (**p >= '0' && **p <= '9') {
        // The limit is checked after each digit, so n is at most 268435455 here and n * 10 + 9
        // still fits 32 bits. With no digit at all the value is 0 and the read succeeds.
        n = n * 10 + (uint32_t)(**p - '0');
        if (n > SNMP_SUBID_MAX) return 0;
        (*p)++;
    }
    *value = n;
    return 1;
}

int OidFromText(const char* text, SnmpOid* oid) {
    oid->length = 0;
    if (!text || !*text) return 0;
    const char* p = text;
    uint32_t first, second = 0;
    // 40 * first must not wrap: first may reach 6710886, which gives 268435440 and leaves second
    // at most 15.
    if (!ReadArc(&p, &first) || first > SNMP_SUBID_MAX / 40) goto fail;
    if (*p == '.') {
        p++;
        if (!ReadArc(&p, &second) || second > SNMP_SUBID_MAX - 40 * first) goto fail;
        // The first two arcs share one sub-identifier, so "1.3" is stored as 43.
        if (!AppendSubId(oid, 40 * first + second)) goto fail;
    } else {
        // One arc only: the text ends here.
        if (!AppendSubId(oid, 40 * first)) goto fail;
        return oid->length;
    }
    while (*p == '.') {
        p++;
        const char* end = p;
        while (*end && *end != '.')
            end++;
        const char* q = p;
        while (q < end && *q >= '0' && *q <= '9')
            q++;
        // An empty arc also counts as all digits and reads as 0: "1.3..5" gives 43, 0, 5.
        if (q == end) {
            uint32_t value;
            if (!ReadArc(&p, &value) || !AppendSubId(oid, value)) goto fail;
        } else {
            // A word arc stands for its characters' codes.
            for (; p < end; p++)
                if (!AppendSubId(oid, (unsigned char)*p)) goto fail;
        }
        p = end;
    }
    return oid->length;
fail:
    // Drops the arcs already appended, so a failed parse never leaves a partial identifier.
    oid->length = 0;
    return 0;
}

int OidToText(const SnmpOid* oid, char* text, size_t size) {
    if (!size) return 0;
    text[0] = 0;
    size_t at = 0, pos = 0, length = (size_t)oid->length;
    // A negative length became a huge size_t above, so this test rejects it too.
    if (length > SNMP_OID_MAX) return 0;
    while (pos < length) {
        uint32_t v;
        size_t used = BerGetSubId(oid->octets + pos, length - pos, &v);
        if (!used) return 0;
        int n;
        if (pos == 0) {
            // Undoes 40 * first + second: 43 gives 1.3, and 120 gives 2.40 because first stops at
            // 2.
            uint32_t x = v < 40 ? 0 : v < 80 ? 1 : 2;
            n = snprintf(text + at, size - at, "%lu.%lu", (unsigned long)x,
                         (unsigned long)(v - 40 * x));
        } else {
            n = snprintf(text + at, size - at, ".%lu", (unsigned long)v);
        }
        // snprintf returns the length it needed, so a result equal to the room left means the last
        // digit was cut.
        if (n < 0 || (size_t)n >= size - at) {
            text[at] = 0; // keep only whole arcs
            return 0;
        }
        at += (size_t)n;
        pos += used;
    }
    return (int)at;
}

int OidAppendIndex(SnmpOid* oid, const MonValue* value) {
    if (value->kind == MON_VALUE_INT) AppendSubId(oid, value->value.number);
    return oid->length;
}

int OidCopy(SnmpOid* dst, const SnmpOid* src) {
    // Clamped so that the memcpy stays inside both octet arrays.
    int length = src->length < 0 ? 0 : src->length > SNMP_OID_MAX ? SNMP_OID_MAX : src->length;
    dst->length = length;
    memcpy(dst->octets, src->octets, (size_t)length);
    return length;
}

int OidEqual(const SnmpOid* a, const SnmpOid* b) {
    return a->length == b->length && memcmp(a->octets, b->octets, (size_t)a->length) == 0;
}

int OidStartsWith(const SnmpOid* oid, const SnmpOid* prefix) {
    // Comparing octets matches whole arcs, since the last octet of a sub-identifier has its high
    // bit clear. An empty prefix matches every identifier.
    return oid->length >= prefix->length &&
           memcmp(oid->octets, prefix->octets, (size_t)prefix->length) == 0;
}
