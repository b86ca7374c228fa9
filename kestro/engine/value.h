// MonValue: the one value type of the monitoring engine. SNMP values, template results, map
// entries, option values and expression results all travel as MonValue.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum MonValueKind {
    MON_VALUE_NONE = 0,
    MON_VALUE_INT = 1,
    MON_VALUE_IPADDR = 2,
    MON_VALUE_TEXT = 3
};

struct MonValue {
    int kind; // MonValueKind
    union {
        uint32_t number; // int: unsigned 32-bit; ipaddr: IPv4 address in network byte order
        char* text;      // text: owned, NUL-ended, no length limit of its own
    } value;
};

// Room for the text view of an int or ipaddr ("4294967295", "255.255.255.255").
#define MON_VALUE_TEXT_ROOM 16

// A value of kind none (no text owned).
void MonValueInit(MonValue* v);
// Setting frees the text the value owned before.
void MonValueSetInt(MonValue* v, uint32_t number);
void MonValueSetIpAddr(MonValue* v, uint32_t addressNetworkOrder);
// Duplicates text (NULL counts as the empty text); 0 when out of memory (value left none).
int MonValueSetText(MonValue* v, const char* text);
// Same with an explicit length (text need not be NUL-ended; embedded NULs end the text).
int MonValueSetTextN(MonValue* v, const char* text, size_t length);
// Takes ownership of a malloc'ed text.
void MonValueTakeText(MonValue* v, char* text);
// Duplicates src's text into dst (dst's old text freed; dst may equal src); 0 when out of memory.
int MonValueCopy(MonValue* dst, const MonValue* src);
// Frees the owned text and leaves kind none.
void MonValueRelease(MonValue* v);

// Integer view: int as is; ipaddr in host byte order; text read as unsigned in prefix notation
// (decimal, "0x" hex, leading "0" octal, stops at the first non-digit, no digits gives 0);
// none gives 0.
uint32_t MonValueInt(const MonValue* v);
// Reads text as an unsigned 32-bit number in prefix notation (leading blanks and a sign allowed,
// wrapping modulo 2^32); *complete (optional) is set to 1
// when the whole text (non-empty) was read.
uint32_t MonValueReadNumber(const char* text, int* complete);
// Text view: text gives its own text; int its decimal digits; ipaddr its dotted form (both in
// buf, of at least MON_VALUE_TEXT_ROOM bytes); none the empty text. Never NULL.
const char* MonValueText(const MonValue* v, char* buf, size_t size);
// A malloc'ed copy of the text view (the caller frees it); NULL when out of memory.
char* MonValueTextDup(const MonValue* v);
