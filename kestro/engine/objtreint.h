// Helpers shared by the object-tree sources; not part of the engine's interface.
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "kestro/engine/objtre.h"

// Multi-strings are built in a std::string (entries with their NULs) and then finished into a
// heap block with the closing NUL.
void ObjTreMsAppend(std::string& list, const char* text, size_t length);
inline void ObjTreMsAppend(std::string& list, const char* text) {
    ObjTreMsAppend(list, text, strlen(text));
}
// Appends every entry of a multi-string (NULL: none).
void ObjTreMsAppendAll(std::string& list, const char* entries);
char* ObjTreMsFinish(const std::string& list);

// The blank-separated words of a text (NULL: none).
std::vector<std::string> ObjTreSplitWords(const char* text);

// Heap copy; NULL stays NULL.
char* ObjTreDup(const char* text);
inline int ObjTreEqualI(const char* a, const char* b) {
    return a && b && _stricmp(a, b) == 0;
}
inline int ObjTreIsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r' || c == '\n';
}

// The keyword id of a word (case-sensitive); 0 when it is none.
int ObjTreKeywordId(const char* word);

// The instance side of binding a set action: resolves an identifier text against the
// device type's roots into a variable; an unresolved one stays empty.
void ObjTreResolveVar(const char* oidText, ObjTreDeviceDecl* deviceDecl, MonQueryVar* var);

// Duration and date-time texts of the formats, through the application's hooks.
int ObjTreFormatDuration(uint32_t seconds, char* buffer);     // buffer of 128
int ObjTreFormatDateTime(uint32_t seconds1900, char* buffer); // buffer of 256

// Holds the SNMP registry lock (recursive) for a scope: the lock that serialises item states,
// handler entries and subscriptions on both threads.
struct ObjTreRegistryLock {
    ObjTreRegistryLock() { SnmpLockRegistry(); }
    ~ObjTreRegistryLock() { SnmpUnlockRegistry(); }
    ObjTreRegistryLock(const ObjTreRegistryLock&) = delete;
    ObjTreRegistryLock& operator=(const ObjTreRegistryLock&) = delete;
};

// Copies the text view of a value into a buffer of size bytes, cut to fit; returns its length.
size_t ObjTreValueText(const MonValue* value, char* text, size_t size);

// Appends a value to call arguments, taking over its text (released when memory runs out).
void ObjTreAppendArg(ObjTreArgs* args, MonValue* v);
