// Multi-strings: NUL-terminated entries packed in one buffer, closed by one more NUL.
// One buffer holds a whole list, so every lookup walks it from the start.
#include "xutil/xutil.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Offset of the closing NUL: the bytes before it are the entries with their NULs.
static size_t multiStrEnd(const char* list) {
    const char* p = list;
    while (*p)
        p += strlen(p) + 1;
    return (size_t)(p - list);
}

// Start of entry n, or of the closing NUL when the list has fewer entries.
static char* multiStrSeek(char* list, int n) {
    char* p = list;
    while (*p && n-- > 0)
        p += strlen(p) + 1;
    return p;
}

int xUtilMultiStrCount(const char* list) {
    if (!list) return 0;
    int count = 0;
    for (const char* p = list; *p; p += strlen(p) + 1)
        count++;
    return count;
}

char* xUtilMultiStrNth(const char* list, int n) {
    if (!list || n < 0) return NULL;
    char* p = multiStrSeek((char*)list, n);
    return *p ? p : NULL;
}

char* xUtilMultiStrDup(const char* list) {
    if (!list) list = "";
    size_t size = multiStrEnd(list) + 1;
    char* copy = (char*)malloc(size);
    if (copy) memcpy(copy, list, size);
    return copy;
}

char* xUtilMultiStrCopy(char* dest, const char* list) {
    if (!list) list = "";
    memcpy(dest, list, multiStrEnd(list) + 1);
    return dest;
}

size_t xUtilMultiStrSize(const char* list) {
    size_t end = multiStrEnd(list);
    // An empty list lives in a buffer of two NULs.
    return end ? end + 1 : 2;
}

static int multiStrIndexBy(const char* list, const char* text,
                           int (*compare)(const char*, const char*)) {
    if (!list || !text) return -1;
    int i = 0;
    for (const char* p = list; *p; p += strlen(p) + 1, i++)
        if (compare(p, text) == 0) return i;
    return -1;
}

int xUtilMultiStrIndex(const char* list, const char* text) {
    return multiStrIndexBy(list, text, strcmp);
}

int xUtilMultiStrIndexI(const char* list, const char* text) {
    return multiStrIndexBy(list, text, _stricmp);
}

const char* xUtilMultiStrFindAny(const char* text, const char* words, const char** end) {
    if (!text || !words) return NULL;
    // Later entries win, so callers put longer alternatives last.
    for (int i = xUtilMultiStrCount(words) - 1; i >= 0; i--) {
        const char* word = xUtilMultiStrNth(words, i);
        const char* hit = strstr(text, word);
        if (hit) {
            if (end) *end = hit + strlen(word);
            return hit;
        }
    }
    return NULL;
}

char* xUtilMultiStrAppendN(char* list, const char* text, int n) {
    size_t len = (text && n > 0) ? strnlen(text, (size_t)n) : 0;
    char* p = list + multiStrEnd(list);
    memcpy(p, text, len);
    p[len] = 0;
    p[len + 1] = 0;
    return list;
}

char* xUtilMultiStrAppend(char* list, const char* text) {
    return xUtilMultiStrAppendN(list, text, text ? (int)strlen(text) : 0);
}

// Opens a gap of len bytes before entry n and fills it with the entries at src. The source may
// lie in the list itself; the part of it behind the gap has moved up by len when it is copied.
static void multiStrInsertBytes(char* list, const char* src, size_t len, int n) {
    if (len == 0) return;
    char* at = n < 0 ? list + multiStrEnd(list) : multiStrSeek(list, n);
    char* end = at + multiStrEnd(at);
    uintptr_t s = (uintptr_t)src, a = (uintptr_t)at, e = (uintptr_t)end;
    memmove(at + len, at, (size_t)(end - at) + 1);
    if (s + len <= a || s > e) {
        memcpy(at, src, len);
        return;
    }
    size_t before = s < a ? (size_t)(a - s) : 0;
    memcpy(at, src, before);
    memcpy(at + before, src + before + len, len - before);
}

int xUtilMultiStrInsert(char* list, const char* list2, int n) {
    if (list2) multiStrInsertBytes(list, list2, multiStrEnd(list2), n);
    return 1;
}

int xUtilMultiStrInsertOne(char* list, const char* text, int n) {
    // An empty entry would end the list there, so an empty text inserts nothing.
    if (text && *text) multiStrInsertBytes(list, text, strlen(text) + 1, n);
    return 1;
}

int xUtilMultiStrDelete(char* list, int n) {
    char* p = xUtilMultiStrNth(list, n);
    if (!p) return 0;
    char* next = p + strlen(p) + 1;
    memmove(p, next, multiStrEnd(next) + 1);
    return 1;
}
