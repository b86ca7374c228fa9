// Small text helpers: bounded copy, prefix-notation numbers, trim, replace, number compare.
#include "xutil/xutil.h"

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

size_t xUtilCopyText(char* dst, size_t size, const char* src) {
    if (!dst || size == 0) return 0;
    size_t n = src ? strnlen(src, size - 1) : 0;
    if (n) memcpy(dst, src, n);
    dst[n] = 0;
    return n;
}

long xUtilReadNumber(const char* text) {
    // Read as an unsigned 32-bit word so that masks with bit 31 set ("0xFFFFFFFF") keep every
    // bit; "-1" wraps to the same word.
    return text ? (long)(uint32_t)strtoul(text, NULL, 0) : 0;
}

char* xUtilTrim(char* text, const char* set) {
    if (!text || !set || !*set) return text;
    // strchr would find the terminator itself, so NUL is never a set member.
    size_t start = 0;
    while (text[start] && strchr(set, text[start]))
        start++;
    if (start) memmove(text, text + start, strlen(text + start) + 1);
    size_t len = strlen(text);
    while (len > 0 && strchr(set, text[len - 1]))
        text[--len] = 0;
    return text;
}

char* xUtilReplaceAll(char* text, const char* search, const char* replacement) {
    // An empty search text would match at every position without ever advancing.
    if (!text || !search || !*search) return text;
    if (!replacement) replacement = "";
    size_t searchLen = strlen(search), replaceLen = strlen(replacement);
    for (char* hit = strstr(text, search); hit; hit = strstr(hit, search)) {
        char* rest = hit + searchLen;
        if (replaceLen != searchLen) memmove(hit + replaceLen, rest, strlen(rest) + 1);
        memcpy(hit, replacement, replaceLen);
        // Continue behind the replacement so that one containing the search text ends.
        hit += replaceLen;
    }
    return text;
}

int xUtilDigitValue(int c, int radix) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (c <= 0 || c > UCHAR_MAX) return -1;
    const char* p = strchr(digits, tolower(c));
    if (!p) return -1;
    int value = (int)(p - digits);
    return value < radix ? value : -1;
}

// Skips white space and the sign; leaves *text at the first significant digit and returns the
// number of significant digits.
static size_t numberDigits(const char** text, int* sign, int radix) {
    const char* p = *text ? *text : "";
    while (isspace((unsigned char)*p))
        p++;
    *sign = 1;
    if (*p == '+' || *p == '-') *sign = *p++ == '-' ? -1 : 1;
    while (*p == '0')
        p++;
    *text = p;
    size_t n = 0;
    while (xUtilDigitValue((unsigned char)p[n], radix) >= 0)
        n++;
    return n;
}

// Compares numbers of any length digit by digit, so long hex values need no big integers.
int xUtilCompareNumbers(const char* a, const char* b, int radix) {
    int signA, signB;
    size_t digitsA = numberDigits(&a, &signA, radix);
    size_t digitsB = numberDigits(&b, &signB, radix);
    if (digitsA == 0 && digitsB == 0) return 0;
    if (signA != signB) return signA;
    if (digitsA != digitsB) return digitsA > digitsB ? signA : -signA;
    for (size_t i = 0; i < digitsA; i++) {
        int d = xUtilDigitValue((unsigned char)a[i], radix) -
                xUtilDigitValue((unsigned char)b[i], radix);
        if (d) return d * signA;
    }
    return 0;
}
