// MonValue conversions and ownership.
#include "kestro/engine/value.h"

#include "xutil/xutil.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Stores one tagged value, where kind tells which union member is live and a text is the only
// thing owned on the heap. Each setter releases the old content first, which reads kind and may
// free a pointer, so a new MonValue must pass through MonValueInit before anything else touches
// it. The setters that duplicate text end in MonValueTakeText, and the readers convert on demand
// without changing the value.
void MonValueInit(MonValue* v) {
    v->kind = MON_VALUE_NONE;
    v->value.text = NULL;
}

void MonValueRelease(MonValue* v) {
    if (v->kind == MON_VALUE_TEXT) free(v->value.text);
    MonValueInit(v);
}

void MonValueSetInt(MonValue* v, uint32_t number) {
    MonValueRelease(v);
    v->kind = MON_VALUE_INT;
    v->value.number = number;
}

void MonValueSetIpAddr(MonValue* v, uint32_t addressNetworkOrder) {
    MonValueRelease(v);
    v->kind = MON_VALUE_IPADDR;
    v->value.number = addressNetworkOrder;
}

int MonValueSetTextN(MonValue* v, const char* text, size_t length) {
    if (!text)
        length = 0;
    else
        length = strnlen(text, length);
    // The copy is made before the old text is released, so text may point into the text that v
    // already owns.
    char* copy = (char*)malloc(length + 1);
    if (!copy) {
        MonValueRelease(v);
        return 0;
    }
    if (length) memcpy(copy, text, length);
    copy[length] = 0;
    MonValueTakeText(v, copy);
    return 1;
}

int MonValueSetText(MonValue* v, const char* text) {
    return MonValueSetTextN(v, text, text ? strlen(text) : 0);
}

void MonValueTakeText(MonValue* v, char* text) {
    MonValueRelease(v);
    v->kind = MON_VALUE_TEXT;
    v->value.text = text;
}

int MonValueCopy(MonValue* dst, const MonValue* src) {
    if (dst == src) return 1;
    if (src->kind == MON_VALUE_TEXT) return MonValueSetText(dst, src->value.text);
    MonValueRelease(dst);
    dst->kind = src->kind;
    // An address is copied as the same 32 bits and so stays in network byte order.
    dst->value.number = src->kind == MON_VALUE_NONE ? 0 : src->value.number;
    if (src->kind == MON_VALUE_NONE) dst->value.text = NULL;
    return 1;
}

uint32_t MonValueReadNumber(const char* text, int* complete) {
    if (complete) *complete = 0;
    if (!text || !*text) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        p++;
    int negative = 0;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* digits = p;
    int radix = 10;
    // A hex digit must follow the prefix. "0x1F" gives 31, but "0xg" falls through to octal, reads
    // the single 0 and stops at the x, so it is not complete.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        xUtilDigitValue((unsigned char)p[2], 16) >= 0) {
        radix = 16;
        p += 2;
    } else if (p[0] == '0') {
        radix = 8;
    }
    uint32_t n = 0;
    int d;
    while ((d = xUtilDigitValue((unsigned char)*p, radix)) >= 0) {
        n = n * (uint32_t)radix + (uint32_t)d;
        p++;
    }
    // A lone sign leaves p at digits and is not complete, nor is "12 " with its trailing blank.
    if (complete) *complete = p != digits && *p == 0;
    // Negation wraps: "-1" gives 4294967295.
    return negative ? 0u - n : n;
}

uint32_t MonValueInt(const MonValue* v) {
    switch (v->kind) {
    case MON_VALUE_INT:
        return v->value.number;
    case MON_VALUE_IPADDR: {
        const unsigned char* b = (const unsigned char*)&v->value.number;
        return ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
    }
    case MON_VALUE_TEXT:
        return MonValueReadNumber(v->value.text, NULL);
    default:
        return 0;
    }
}

// The result may point into v or into buf, so it lasts only until either of them changes or goes.
const char* MonValueText(const MonValue* v, char* buf, size_t size) {
    switch (v->kind) {
    case MON_VALUE_INT:
        snprintf(buf, size, "%lu", (unsigned long)v->value.number);
        return buf;
    case MON_VALUE_IPADDR:
        return xUtilFormatIPv4(v->value.number, buf, size);
    case MON_VALUE_TEXT:
        return v->value.text ? v->value.text : "";
    default:
        return "";
    }
}

char* MonValueTextDup(const MonValue* v) {
    char buf[MON_VALUE_TEXT_ROOM];
    const char* text = MonValueText(v, buf, sizeof buf);
    size_t n = strlen(text);
    char* copy = (char*)malloc(n + 1);
    if (copy) memcpy(copy, text, n + 1);
    return copy;
}
