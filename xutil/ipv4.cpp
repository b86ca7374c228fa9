// Dotted IPv4 address text: strict reading and writing, shared by every program.
#include "xutil/xutil.h"

#include <string.h>

int xUtilParseIPv4(const char* text, uint32_t* address) {
    if (!text) return 0;
    unsigned char bytes[4];
    const char* p = text;
    for (int part = 0; part < 4; part++) {
        if (part > 0) {
            if (*p != '.') return 0;
            p++;
        }
        // Decimal only: leading zeros do not switch to octal as inet_addr would.
        unsigned value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (unsigned)(*p - '0');
            if (++digits > 3 || value > 255) return 0;
            p++;
        }
        if (digits == 0) return 0;
        bytes[part] = (unsigned char)value;
    }
    if (*p) return 0;
    if (address) memcpy(address, bytes, 4); // network byte order: first part first in memory
    return 1;
}

char* xUtilFormatIPv4(uint32_t address, char* out, size_t size) {
    if (!out || size == 0) return out;
    unsigned char b[4];
    memcpy(b, &address, 4);
    snprintf(out, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return out;
}
