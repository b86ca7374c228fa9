// The shared utility library: containers and text helpers, system services, stored passwords.
// Every program links the part it uses. Functions use the cdecl convention and reach program
// code only through the function pointers a caller passes in.
#pragma once

#include <windows.h>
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
    INT_PTR key;  // wide enough for the addresses that callers use as keys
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
int xUtilListAppend(XUtilList* list, void* data, INT_PTR key);
void* xUtilListFind(XUtilList* list, const void* key);
void* xUtilListFindKey(XUtilList* list, INT_PTR key);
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
    char* key;  // the table's own copy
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
    char* name;    // option name without "-", "/" and ":"; NULL for a plain argument
    char* values;  // multi-string; NULL for an option without ":"
};

struct XUtilCmdLine {
    XUtilList* args;  // of XUtilCmdArg, in command-line order
};

XUtilCmdLine* xUtilParseCmdLine(const char* text);
char* xUtilSplitCmdValues(const char* text, size_t length);
XUtilCmdArg* xUtilGetCmdOption(XUtilCmdLine* cmdLine, const char* name);
void xUtilFreeCmdLine(XUtilCmdLine* cmdLine);
void xUtilFreeCmdArg(void* arg);
int xUtilCmdArgCompare(const void* arg, const void* name);

// ---------------------------------------------------------------------------------------------
// Files

FILE* xUtilCreateTempStream(const char* prefix, int binary);
const char* xUtilFindFile(const char* pattern, int flags);
typedef void (*XUtilWalkFn)(const char* path, void* user);
int xUtilWalkFiles(const char* pattern, XUtilWalkFn callback, void* user);
HANDLE xUtilFindFirstSubdir(const char* pattern, WIN32_FIND_DATAA* data);
int xUtilFindNextSubdir(HANDLE search, WIN32_FIND_DATAA* data);
BOOL xUtilDeleteFileAtReboot(const char* path);
BOOL xUtilDeleteAtRebootNT(const char* path);

// ---------------------------------------------------------------------------------------------
// Registry and system

int xUtilRegisterRunOnce(HWND window);
const char* xUtilEnumSerialPorts(void);
int xUtilGetComctl32Version(DWORD* major, DWORD* minor);
int xUtilShellOpen(const char* file, const char* parameters, int hidden);
void xUtilFree(void* p);

// ---------------------------------------------------------------------------------------------
// Events, waits and threads

HANDLE xUtilCreateEvent(BOOL initiallySignalled, BOOL manualReset);
BOOL xUtilSetEvent(HANDLE event);
BOOL xUtilCloseHandle(HANDLE handle);
int xUtilWaitEvent(HANDLE handle, DWORD milliseconds);
int xUtilWaitAny(DWORD milliseconds, int count, ...);
typedef void (*XUtilThreadFn)(void* arg);
HANDLE xUtilStartThread(XUtilThreadFn fn, void* arg);
CRITICAL_SECTION* xUtilCritNew(void);
void xUtilCritEnter(CRITICAL_SECTION* cs);
void xUtilCritLeave(CRITICAL_SECTION* cs);
void xUtilCritFree(CRITICAL_SECTION* cs);
DWORD xUtilGetTickCount(void);
void xUtilYield(void);

// ---------------------------------------------------------------------------------------------
// Stored password text: two hex digits per byte, xor a cyclic text key.

// The key is a setting; programs may set it (from their INI file). Default "Tagfalterwiesel".
void xUtilSetPasswordKey(const char* key);
const char* xUtilGetPasswordKey(void);
const char* xUtilEncodePassword(const char* password);
const char* xUtilDecodePassword(const char* stored);

// ---------------------------------------------------------------------------------------------
// Date and time texts and edit controls
//
// Patterns: "h" hour, "m" minute, "s" second, "M" month, "D" day, "Y" year; a run of one
// letter is one field as wide as the run ("hhmmssDDMMYYYY", "D.M.Y"). Other characters are
// literals; a blank matches any run of blanks.

// Fields followed directly by another field take exactly their width in digits, others all
// digits up to the next non-digit. Every output may be NULL. Returns 1 or 0.
int xUtilParseDateTime(const char* text, const char* pattern, int* hour, int* minute,
                       int* second, int* month, int* day, int* year);
// Writes each field zero-padded to its run length; returns the length written.
int xUtilFormatDateTime(char* buffer, size_t size, const char* pattern, int hour, int minute,
                        int second, int month, int day, int year);
// "D.M.Y" when the text has ".", else "M/D/Y" with "/", else "DDMMYYYY"; two-digit years of
// the first two forms get the current century.
int xUtilParseDate(const char* text, int* month, int* day, int* year);
// The date in the user's short date format (static buffer; empty when unreadable). With no
// pattern the text is read by xUtilParseDate.
const char* xUtilFormatDateLocale(const char* text, const char* pattern);
// First differing of year, month, day: first minus second; 0 when equal.
int xUtilCompareDates(const char* first, const char* second, const char* pattern);
// Divisible by 4 and not by 100 unless by 400; year 0 is not leap.
int xUtilIsLeapYear(int year);
int xUtilDaysInMonth(int month, int year);
int xUtilCurrentYear(void);

// The controls are built on a placeholder window of a dialog (a static or custom control),
// which then stands for the whole control. Child ids: 1-3 the numeric fields (date: month,
// day, year; time: hour, minute, second), 4 the AM/PM list and 5 its up-down (12-hour
// locales), 10 and 11 the separators. Return 1, or 0.
int xUtilCreateDateEdit(HWND placeholder, int mayBeEmpty, int yearMayBeEmpty);
int xUtilCreateTimeEdit(HWND placeholder, int withSeconds);
// A 0 leaves its field empty. Fields set this way carry no modified mark.
void xUtilSetDate(HWND control, int month, int day, int year);
// Validates as on leaving the control, reads (an empty field reads 0) and returns whether the
// user modified any field.
int xUtilGetDate(HWND control, int* month, int* day, int* year);
void xUtilSetTime(HWND control, int hour, int minute, int second);
int xUtilGetTime(HWND control, int* hour, int* minute, int* second);
// Adds the seconds to the shown time (and a day overflow to the date control, which may be
// NULL) while the user has modified no field; returns 1, or 0 when nothing was changed.
int xUtilAdvanceClock(HWND timeControl, HWND dateControl, int seconds);
