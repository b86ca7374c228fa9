// The run's start-up state: the command-line options, the file names made from the program's
// own path, and the "add:" options turned into hand-over records.
#include "kestro/app/kestro.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// Keeps the program-wide start-up state and fills it from the command line and the program's path.
// OptionWords cuts the command line for both ParseMonitorOptions, which sets globals, and
// MonBuildAddRecords, which packs the add: options into one block of records of varying length.
// MonWalkAddRecords reads such a block back and hands its records to a callback, so builder and
// walker must keep the same layout: length, address, then the password with its NUL.
HINSTANCE MonInstance;
LANGID MonUiLanguage = 0x409;
unsigned short MonSnmpPort;
int MonLogToStdout;
char MonDscLanguage[256] = "English";
char MonProgramPath[MAX_PATH];
char MonIniFile[MAX_PATH];
char MonListFile[MAX_PATH];
char MonDscPattern[MAX_PATH];
char MonHelpFile[MAX_PATH];
HWND MonMainWindow;
HWND MonTrayWindow;
MonDevice* MonDevices;

// The option words of a command line (split at blanks), without their "/" or "-".
static std::vector<std::string> OptionWords(const char* cmdLine) {
    std::vector<std::string> words;
    const char* cursor = cmdLine ? cmdLine : "";
    const char* word;
    size_t length;
    while (xUtilNextCmdWord(&cursor, &word, &length, 0))
        if (*word == '/' || *word == '-') words.emplace_back(word + 1, length - 1);
    return words;
}

// Ignores case, so ADD: counts as add:. A word shorter than the prefix fails.
static int HasPrefix(const std::string& word, const char* prefix) {
    return _strnicmp(word.c_str(), prefix, strlen(prefix)) == 0;
}

void ParseMonitorOptions(const char* cmdLine) {
    static const struct {
        const char* word;
        LANGID language;
    } languages[] = {{"lang:eng", 1033}, {"lang:ger", 1031}, {"lang:fre", 1036},
                     {"lang:ita", 1040}, {"lang:dut", 1043}, {"lang:spa", 10}};
    for (const std::string& word : OptionWords(cmdLine)) {
        int named = 0;
        for (const auto& l : languages)
            if (_stricmp(word.c_str(), l.word) == 0) {
                MonUiLanguage = l.language;
                named = 1;
            }
        // The known names must be taken out here, or lang:ger would reach the lang: branch below
        // and be read as a number.
        if (named) continue;
        if (HasPrefix(word, "lang:"))
            MonUiLanguage = (LANGID)xUtilReadNumber(word.c_str() + 5);
        else if (HasPrefix(word, "port:"))
            MonSnmpPort = (unsigned short)xUtilReadNumber(word.c_str() + 5);
        else if (HasPrefix(word, "log2stdout"))
            MonLogToStdout = 1;
    }
}

// Returns 1 only when every name fits its buffer; the others are still written after one fails.
// MonInstance must be set before, or the help file gets the digit 0.
int MonSetFileNames(const char* programPath) {
    const char* slash = strrchr(programPath, '\\');
    int dirLength = slash ? (int)(slash - programPath + 1) : 0;
    const char* base = programPath + dirLength;
    // The search starts after the directory, so dots in folder names do not count, and it stops at
    // the first dot. C:\K\kestro.exe has dirLength 5 and baseLength 6, giving C:\K\kestro.ini, the
    // pattern C:\K\kest*.dsc and, with digit 0, C:\K\kestro0.hlp.
    const char* dot = strchr(base, '.');
    int baseLength = dot ? (int)(dot - base) : (int)strlen(base);
    char digit[16] = "0";
    if (MonInstance) LoadStringA(MonInstance, IDS_HELP_DIGIT, digit, sizeof digit);
    int ok =
        xUtilCopyText(MonProgramPath, sizeof MonProgramPath, programPath) == strlen(programPath);
    ok &= snprintf(MonIniFile, sizeof MonIniFile, "%.*s%.*s.ini", dirLength, programPath,
                   baseLength, base) < (int)sizeof MonIniFile;
    ok &= snprintf(MonListFile, sizeof MonListFile, "%.*s%.*s.lst", dirLength, programPath,
                   baseLength, base) < (int)sizeof MonListFile;
    ok &= snprintf(MonDscPattern, sizeof MonDscPattern, "%.*s%.*s*.dsc", dirLength, programPath,
                   baseLength < 4 ? baseLength : 4, base) < (int)sizeof MonDscPattern;
    ok &= snprintf(MonHelpFile, sizeof MonHelpFile, "%.*s%.*s%s.hlp", dirLength, programPath,
                   baseLength, base, digit) < (int)sizeof MonHelpFile;
    return ok;
}

// Address and password of one "add:" value: each part ends at a colon and is cut to its room.
// The password is plain text, as users and scripts type it; the configuration program hands
// devices over by WM_COPYDATA instead, which keeps passwords off command lines.
static void SplitAddValue(const char* value, char* address, char* password) {
    const char* colon = strchr(value, ':');
    size_t length = colon ? (size_t)(colon - value) : strlen(value);
    if (length > MON_ADD_TEXT_MAX) length = MON_ADD_TEXT_MAX;
    memcpy(address, value, length);
    address[length] = 0;
    password[0] = 0;
    if (!colon) return;
    const char* text = colon + 1;
    const char* end = strchr(text, ':');
    length = end ? (size_t)(end - text) : strlen(text);
    if (length > MON_ADD_TEXT_MAX) length = MON_ADD_TEXT_MAX;
    memcpy(password, text, length);
    password[length] = 0;
}

// The caller owns the malloc'd block and must free it. NULL comes back with size 0 when there is
// no add: option, and with a size above 0 when malloc fails.
unsigned char* MonBuildAddRecords(const char* cmdLine, size_t* size) {
    std::vector<unsigned char> block;
    for (const std::string& word : OptionWords(cmdLine)) {
        if (!HasPrefix(word, "add:")) continue;
        char address[MON_ADD_TEXT_MAX + 1], password[MON_ADD_TEXT_MAX + 1];
        SplitAddValue(word.c_str() + 4, address, password);
        // MON_ADD_RECORD_MIN already counts the header and the NUL, so only the password's
        // characters are added.
        uint32_t length = (uint32_t)(MON_ADD_RECORD_MIN + strlen(password));
        uint32_t ip = INADDR_NONE;
        xUtilParseIPv4(address, &ip);
        // An offset and not a pointer, because resize can move the block.
        size_t at = block.size();
        block.resize(at + length, 0);
        memcpy(&block[at], &length, 4);
        memcpy(&block[at + 4], &ip, 4);
        memcpy(&block[at + MON_ADD_RECORD_HEADER], password, strlen(password) + 1);
        SecureZeroMemory(password, sizeof password);
    }
    *size = block.size();
    if (block.empty()) return NULL;
    unsigned char* out = (unsigned char*)malloc(block.size());
    if (out) memcpy(out, block.data(), block.size());
    SecureZeroMemory(block.data(), block.size());
    return out;
}

// Returns how many records the callback accepted with a nonzero result. The walk ends at the first
// malformed record; those before it have been handed over already.
int MonWalkAddRecords(const void* records, size_t size, MonAddRecordFn callback, void* user) {
    const unsigned char* p = (const unsigned char*)records;
    int taken = 0;
    if (!p) return 0;
    while (size >= MON_ADD_RECORD_MIN) {
        uint32_t length, address;
        memcpy(&length, p, 4);
        memcpy(&address, p + 4, 4);
        // The lower bound keeps the walk moving, and the upper one keeps size from wrapping below
        // zero.
        if (length < MON_ADD_RECORD_MIN || length > size) break;
        // The password must end inside its record; a record without its NUL ends the walk.
        const char* password = (const char*)p + MON_ADD_RECORD_HEADER;
        if (!memchr(password, 0, length - MON_ADD_RECORD_HEADER)) break;
        char text[256];
        xUtilCopyText(text, sizeof text, password);
        if (callback(address, text, user)) taken++;
        // The text is wiped after each call, so a callback that needs the password later must copy
        // it.
        SecureZeroMemory(text, sizeof text);
        p += length;
        size -= length;
    }
    return taken;
}
