// Small text helpers: bounded copy, prefix-notation numbers, trim, replace, number compare.
#include "xutil/xutil.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

size_t xUtilCopyText(char* dst, size_t size, const char* src) {
    if (!dst || size == 0) return 0;
    size_t n = src ? strnlen(src, size - 1) : 0;
    memcpy(dst, src, n);
    dst[n] = 0;
    return n;
}

long xUtilReadNumber(const char* text) {
    return text ? strtol(text, NULL, 0) : 0;
}
