// The portable half of the shared utility library: bounded text helpers, IPv4 texts,
// multi-strings, lists, hash tables, trace and command lines. It needs no system header, so
// that the parsers built on it compile anywhere; xutil.h adds the Win32 half.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// ---------------------------------------------------------------------------------------------
// Bounded text helpers

// Copies at most size - 1 bytes of src and always terminates (size > 0); returns the length
// copied.
size_t xUtilCopyText(char* dst, size_t size, const char* src);
// Reads a number in prefix notation: white space, optional sign, "0x" hex, "0" octal, else
// decimal, up to the first non-digit; no digits gives 0.
long xUtilReadNumber(const char* text);

// Dotted IPv4 addresses in network byte order. Reading is strict: four decimal parts of 0-255,
// no short forms, no octal, nothing before or after; returns 1, or 0 for any other text
// (address untouched). Writing needs 16 bytes for every address; returns out.
int xUtilParseIPv4(const char* text, uint32_t* address);
char* xUtilFormatIPv4(uint32_t address, char* out, size_t size);

// ---------------------------------------------------------------------------------------------
// Multi-strings: NUL-terminated entries closed by one more NUL ("a\0bc\0\0").

int xUtilMultiStrCount(const char* list);
char* xUtilMultiStrNth(const char* list, int n);
char* xUtilMultiStrDup(const char* list);
char* xUtilMultiStrCopy(char* dest, const char* list);
size_t xUtilMultiStrSize(const char* list);
int xUtilMultiStrIndex(const char* list, const char* text);
int xUtilMultiStrIndexI(const char* list, const char* text);
const char* xUtilMultiStrFindAny(const char* text, const char* words, const char** end);
char* xUtilMultiStrAppend(char* list, const char* text);
char* xUtilMultiStrAppendN(char* list, const char* text, int n);
int xUtilMultiStrInsert(char* list, const char* list2, int n);
int xUtilMultiStrInsertOne(char* list, const char* text, int n);
int xUtilMultiStrDelete(char* list, int n);

// ---------------------------------------------------------------------------------------------
// Text helpers

char* xUtilTrim(char* text, const char* set);
char* xUtilReplaceAll(char* text, const char* search, const char* replacement);
int xUtilCompareNumbers(const char* a, const char* b, int radix);
int xUtilDigitValue(int c, int radix);

// ---------------------------------------------------------------------------------------------
// XUtilList: singly linked list of data pointers with an integer key per node.

typedef void (*XUtilFreeFn)(void* data);
// Returns 0 when the node's data matches the key.
typedef int (*XUtilCompareFn)(const void* data, const void* key);

struct XUtilListNode {
    intptr_t key; // INT_PTR: wide enough for the addresses that callers use as keys
    void* data;
    XUtilListNode* next;
};

struct XUtilList {
    int count;
    XUtilListNode* head;
    XUtilListNode* tail;
    XUtilFreeFn free;
    XUtilCompareFn compare;
};

XUtilList* xUtilListNew(void);
XUtilFreeFn xUtilListSetFreeFn(XUtilList* list, XUtilFreeFn fn);
void xUtilListSetCompareFn(XUtilList* list, XUtilCompareFn fn);
int xUtilListAppend(XUtilList* list, void* data, intptr_t key);
void* xUtilListFind(XUtilList* list, const void* key);
void* xUtilListFindKey(XUtilList* list, intptr_t key);
XUtilListNode* xUtilListNodeAt(XUtilList* list, int index);
void* xUtilListGetAt(XUtilList* list, int index);
int xUtilListCount(XUtilList* list);
void xUtilListClear(XUtilList* list);
void xUtilListFree(XUtilList* list);
int xUtilListComparePtr(const void* data, const void* key);

// ---------------------------------------------------------------------------------------------
// XUtilHash: string-keyed chained hash table with an odd prime bucket count of at least 5003.

typedef uint32_t (*XUtilHashFn)(const char* key);

struct XUtilHashNode {
    void* data;
    char* key; // the table's own copy
    XUtilHashNode* next;
};

struct XUtilHash {
    XUtilHashNode** buckets;
    uint32_t size;
    XUtilHashFn hash;
    XUtilFreeFn free;
};

struct XUtilHashPair {
    void* data;
    const char* key;
};

XUtilHash* xUtilHashNew(uint32_t expected);
XUtilHash* xUtilHashSetFreeFn(XUtilHash* table, XUtilFreeFn fn);
int xUtilHashAdd(XUtilHash* table, const char* key, void* data);
void* xUtilHashFind(XUtilHash* table, const char* key);
int xUtilHashSet(XUtilHash* table, const char* key, void* data);
void xUtilHashFree(XUtilHash** table);
XUtilHash* xUtilHashFromArray(const XUtilHashPair* pairs);
uint32_t xUtilHashString(const char* key);
int xUtilIsPrime(uint32_t m);
XUtilHashNode* xUtilHashChainTail(XUtilHashNode* chain);
void xUtilHashFreeChain(XUtilHash* table, XUtilHashNode* chain);

// ---------------------------------------------------------------------------------------------
// Trace

int xUtilTraceInit(const char* cmdLine);
void xUtilTraceOpenTarget(const char* name);
void xUtilTraceClose(void);
int xUtilTraceV(int level, const char* format, va_list args);
int xUtilTraceError(const char* format, ...);
int TraceMsg(const char* format, ...);

// ---------------------------------------------------------------------------------------------
// Command line

struct XUtilCmdArg {
    char* name;   // option name without "-", "/" and ":"; NULL for a plain argument
    char* values; // multi-string; NULL for an option without ":"
};

struct XUtilCmdLine {
    XUtilList* args; // of XUtilCmdArg, in command-line order
};

XUtilCmdLine* xUtilParseCmdLine(const char* text);
char* xUtilSplitCmdValues(const char* text, size_t length);
XUtilCmdArg* xUtilGetCmdOption(XUtilCmdLine* cmdLine, const char* name);
void xUtilFreeCmdLine(XUtilCmdLine* cmdLine);
void xUtilFreeCmdArg(void* arg);
int xUtilCmdArgCompare(const void* arg, const void* name);
// The next word of a command line after *cursor: blanks (space, tab) are skipped, the word runs
// to the next blank; with quotes, blanks between double quotes belong to the word (the quotes
// stay in it). Moves *cursor behind the word; 0 at the end of the line.
int xUtilNextCmdWord(const char** cursor, const char** word, size_t* length, int quotes);
// The name of a mutex that stands for one program file: the path lower-cased with every "\"
// as "_". 0 (and an empty name) when it does not fit the size: a cut name could stand for
// another file.
int xUtilMutexNameFromPath(const char* path, char* name, size_t size);
