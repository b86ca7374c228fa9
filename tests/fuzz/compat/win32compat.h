// The few Win32 types, constants and calls that the portable parsers use, for building them
// natively (Linux, clang, sanitizers). Only what those files need is here; the calls that
// reach the system are plain stand-ins declared here and defined in ../support/standins.cpp.
#pragma once

#include <arpa/inet.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

// Integers as wide as a pointer, so that a handle or an address put into one survives a 64-bit
// build; an int or a DWORD would cut it to 32 bits.
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// Built on the fixed-width type because unsigned long has 64 bits on 64-bit Linux but 32 on
// Windows. Overflow must wrap alike in both: 0xFFFFFFFF + 1 gives 0.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef DWORD LCID;
typedef WORD LANGID;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* HANDLE;
// Handles point to structs that are left undefined here, so code can pass and compare them but not
// look inside. Each struct tag makes its own type, so an HFONT given for an HWND does not compile.
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HFONT__* HFONT;
typedef struct HDC__* HDC;
typedef struct HBITMAP__* HBITMAP;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
#define CALLBACK
#define WINAPI
// CALLBACK expands to nothing here, so a function declared with it has an ordinary signature and
// fits this pointer type.
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagRECT {
    LONG left, top, right, bottom;
} RECT;
// The day of the week stands between month and day, which matters to an initializer that lists the
// fields by position.
typedef struct _SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} SYSTEMTIME;
// Incomplete types: pointers to them compile, while a variable, a sizeof or a field access does
// not.
typedef struct _RTL_CRITICAL_SECTION CRITICAL_SECTION;
typedef struct _WIN32_FIND_DATAA WIN32_FIND_DATAA;
typedef struct tagDRAWITEMSTRUCT DRAWITEMSTRUCT;
typedef struct tagMEASUREITEMSTRUCT MEASUREITEMSTRUCT;
// Declared by the programs' headers (commctrl.h, commdlg.h), never used by the portable files.
typedef struct _TREEITEM* HTREEITEM;
typedef struct HMENU__* HMENU;
typedef struct _TBBUTTON TBBUTTON;
typedef struct tagNMTREEVIEWA NMTREEVIEWA;
typedef struct tagNMLISTVIEW NMLISTVIEW;
typedef struct tagMSG MSG;
typedef struct tagPOINT {
    LONG x, y;
} POINT;
typedef struct DLGTEMPLATE DLGTEMPLATE;
typedef UINT_PTR (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

// Counts the terminating NUL, so a buffer of this size holds a path of at most 259 characters.
#define MAX_PATH 260
#define TRUE 1
#define FALSE 0
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define DATE_SHORTDATE 0x1
#define LOCALE_SDECIMAL 0x0E
#define LOCALE_STHOUSAND 0x0F
#define LOCALE_SGROUPING 0x10
#define LOCALE_IDIGITS 0x11
#define LOCALE_ILZERO 0x12
#define LOCALE_INEGNUMBER 0x1010
#define LOCALE_SSHORTDATE 0x1F
#define LOCALE_STIMEFORMAT 0x1003
#define LOCALE_ITIME 0x23
#define LOCALE_S1159 0x28
#define LOCALE_S2359 0x29
#define TIME_NOSECONDS 0x2
#define LOCALE_ICOUNTRY 0x5
#define LOCALE_SLANGUAGE 0x2
#define LCID_SUPPORTED 0x2
// All 32 bits are set, so a test for any single attribute bit succeeds on it. Compare with this
// value before testing bits.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define MOVEFILE_REPLACE_EXISTING 0x1
#define MOVEFILE_WRITE_THROUGH 0x8

// The copy comes from malloc: the caller owns it and releases it with free.
inline char* _strdup(const char* text) {
    return strdup(text);
}
inline int _stricmp(const char* a, const char* b) {
    return strcasecmp(a, b);
}
inline int _strnicmp(const char* a, const char* b, size_t n) {
    return strncasecmp(a, b, n);
}

// The volatile pointer keeps the compiler from dropping the writes as dead stores when the buffer
// is not read again. With n at 0 nothing is written.
inline void SecureZeroMemory(void* p, size_t n) {
    volatile char* c = (volatile char*)p;
    while (n--)
        *c++ = 0;
}

// One thread runs a harness, so the interlocked calls need no atomics.
inline LONG InterlockedExchange(volatile LONG* target, LONG value) {
    LONG old = *target;
    *target = value;
    return old;
}
// The new value comes before the comparand. With the target at 0, a call with (1, 0) stores 1 and
// returns 0; the same call again returns 1 and stores nothing. A result equal to the comparand
// means that the exchange took place.
inline LONG InterlockedCompareExchange(volatile LONG* target, LONG value, LONG comparand) {
    LONG old = *target;
    if (old == comparand) *target = value;
    return old;
}

// Stand-ins: INI reads and writes on one text in memory (FuzzSetIniText), locale texts the C
// locale's forms, files through the C library.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size,
                               LPCSTR file);
// The result is unsigned, so -1 can only come back as 4294967295 until the caller converts it to
// int.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int def, LPCSTR file);
int GetLocaleInfoA(LCID locale, DWORD type, LPSTR out, int size);
void GetLocalTime(SYSTEMTIME* time);
int GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR out,
                   int size);
int GetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR out,
                   int size);
struct _numberfmtA;
int GetNumberFormatA(LCID locale, DWORD flags, LPCSTR value, const struct _numberfmtA* format,
                     LPSTR out, int size);
HMODULE GetModuleHandleA(LPCSTR name);
typedef BOOL (*LOCALE_ENUMPROCA)(LPSTR);
BOOL EnumSystemLocalesA(LOCALE_ENUMPROCA proc, DWORD flags);
DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR out, LPSTR* part);
// The names come back to back, each with its own NUL, and an empty name ends the list, so the
// buffer needs room for that extra NUL.
DWORD GetPrivateProfileSectionNamesA(LPSTR out, DWORD size, LPCSTR file);
int LoadStringA(HINSTANCE module, UINT id, LPSTR out, int size);
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR out, DWORD size, LPCSTR file);
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
DWORD GetFileAttributesA(LPCSTR path);
BOOL DeleteFileA(LPCSTR path);
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
