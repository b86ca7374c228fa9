// Stored password text: each password byte as two lower-case hex digits of (byte xor key byte),
// the key applied cyclically. The form contains only "0"-"9" and "a"-"f", so it fits any INI
// value or list field; files written by either program are read back by both.
#include "xutil/xutil.h"

#include <string.h>

// The key is a setting rather than a constant so that a site can choose its own; files written
// with the default stay as before.
static const char kDefaultPasswordKey[] = "Tagfalterwiesel";
static char g_passwordKey[256] = "Tagfalterwiesel";

// Both results live in 256-byte buffers of their own thread, valid until that thread calls the
// same function again: the worker and the user-interface thread encode and decode at the same
// time. At most 127 password bytes encode (254 digits) and at most 255 bytes decode; longer
// input is cut there.
enum { kPasswordBufferSize = 256, kMaxPasswordBytes = (kPasswordBufferSize - 1) / 2 };

void xUtilSetPasswordKey(const char* key) {
    xUtilCopyText(g_passwordKey, sizeof g_passwordKey, key && *key ? key : kDefaultPasswordKey);
}

const char* xUtilGetPasswordKey(void) {
    return g_passwordKey;
}

const char* xUtilEncodePassword(const char* password) {
    static thread_local char result[kPasswordBufferSize];
    static const char hex[] = "0123456789abcdef";
    const unsigned char* key = (const unsigned char*)g_passwordKey;
    size_t keyLen = strlen(g_passwordKey);
    size_t i = 0;
    for (; password && password[i] && i < kMaxPasswordBytes; i++) {
        unsigned v = (unsigned char)password[i] ^ key[i % keyLen];
        result[2 * i] = hex[v >> 4];
        result[2 * i + 1] = hex[v & 15];
    }
    result[2 * i] = 0;
    return result;
}

static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char* xUtilDecodePassword(const char* stored) {
    static thread_local char result[kPasswordBufferSize];
    const unsigned char* key = (const unsigned char*)g_passwordKey;
    size_t keyLen = strlen(g_passwordKey);
    size_t i = 0;
    // A leftover single digit (odd length) is ignored.
    for (; stored && stored[2 * i] && stored[2 * i + 1] && i < sizeof result - 1; i++) {
        // A pair reads like a number that stops at its first non-hex digit.
        int hi = hexDigit(stored[2 * i]), lo = hexDigit(stored[2 * i + 1]);
        unsigned v = hi < 0 ? 0 : (lo < 0 ? (unsigned)hi : (unsigned)(hi * 16 + lo));
        result[i] = (char)(v ^ key[i % keyLen]);
        // A pair that decodes to NUL ends the text there.
        if (!result[i]) break;
    }
    result[i] = 0;
    return result;
}
