// setup.exe's start-up settings: the command line, one installer per path, and the restart.
#include "setup/setupinternal.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "setup/res/setupres.h"

// Turns the command line into the global SetupState, detects a second start from the same path,
// and restarts Windows. ParseCommandLine walks the words once and stores mode, key, unattended
// list, restart mode and language; the wizard and its pages read these later, so parsing has to
// come before the main window is created. PreviousInstance leaves a named mutex open as long as
// the first process lives. RebootSystem comes at the end of a run whose restart mode is 2.
SetupSettings SetupState = {0, NULL, "", "", 1, 0x409, 0, 0, 0, 0, 0};
HINSTANCE SetupInstance;

struct LanguageName {
    const char* name;
    LANGID language;
};

// The ids carry the sublanguage from bit 10 up: 0x409 is 0x09 plus 1 << 10, and 0x816 takes
// sublanguage 2. Spanish, 0x0A, is the primary language alone.
static const LanguageName kLanguageNames[] = {
    {"eng", 0x409}, {"ger", 0x407}, {"fre", 0x40C}, {"ita", 0x410}, {"spa", 0x0A},
    {"dut", 0x413}, {"pol", 0x415}, {"fin", 0x40B}, {"dan", 0x406}, {"nor", 0x414},
    {"por", 0x816}, {"tur", 0x41F}, {"rus", 0x419}, {"cze", 0x405},
};

// Compares three letters and ignores case, so "German" and "ger" both give 0x407 while "ge" gives
// 0. ParseCommandLine takes 0 as unknown and keeps the language it has.
LANGID SetupLanguageFromName(const char* name) {
    if (!name) return 0;
    for (const LanguageName& entry : kLanguageNames)
        if (_strnicmp(name, entry.name, 3) == 0) return entry.language;
    return 0;
}

static int IsOption(const std::string& token, const char* option) {
    return _stricmp(token.c_str(), option) == 0;
}

// The value after an option that ends in ":", or NULL when the token is another one.
static const char* OptionValue(const std::string& token, const char* option) {
    // The result points into the token and lasts no longer than it. "/reboot:2" gives "2"; a bare
    // "/remove:" gives an empty string, not NULL, and so still counts as the option.
    size_t n = strlen(option);
    return token.size() >= n && _strnicmp(token.c_str(), option, n) == 0 ? token.c_str() + n : NULL;
}

// The one requested key; a key too long for the list is refused rather than cut to another.
static void SetRequestedKey(const char* key) {
    size_t n = strlen(key);
    if (n == 0) return;
    // The buffer is read as a list of strings, so two zero bytes must follow the key: its own end
    // and the end of the list.
    if (n + 2 > sizeof SetupState.requestedKeys) {
        xUtilTraceError("Setup.ParseCommandLine(); product key of %u characters ignored\n",
                        (unsigned)n);
        return;
    }
    memset(SetupState.requestedKeys, 0, sizeof SetupState.requestedKeys);
    memcpy(SetupState.requestedKeys, key, n);
}

// An overlong list keeps its whole names only: a name cut short could name another product.
static void SetUnattendedList(const char* list) {
    char* out = SetupState.unattendedList;
    size_t size = sizeof SetupState.unattendedList;
    if (strlen(list) < size) {
        xUtilCopyText(out, size, list);
    } else {
        xUtilCopyText(out, size, list);
        // If the cut falls right on a comma, the last name is whole and stays. With a size of 8,
        // "ABC,DEF,GH" keeps "ABC,DEF", but "AB,CDEFGHI" is first cut to "AB,CDEF" and then to
        // "AB".
        char* comma = list[size - 1] == ',' ? out + size - 1 : strrchr(out, ',');
        if (comma)
            *comma = 0;
        else
            out[0] = 0;
    }
    // The target page tests this pointer, not the text: after a plain /quiet the list is empty but
    // the run is still unattended.
    SetupState.unattended = out;
}

void ParseCommandLine(const char* cmdLine, int* mode) {
    const char* p = cmdLine;
    const char* start;
    size_t length;
    // Quotes are no part of the installer's options: words end at every blank.
    while (xUtilNextCmdWord(&p, &start, &length, 0)) {
        std::string token(start, length);
        const char* value;
        if (IsOption(token, "/quiet") || IsOption(token, "/silent")) {
            SetUnattendedList("");
        } else if ((value = OptionValue(token, "/quiet:")) != NULL ||
                   (value = OptionValue(token, "/silent:")) != NULL) {
            SetUnattendedList(value);
        }
        if ((value = OptionValue(token, "/reboot:")) != NULL) {
            // Text without digits gives 0. SetupWizard restarts at once for 2, asks for 1 and does
            // neither for other numbers.
            long number = strtol(value, NULL, 10);
            SetupState.restartMode =
                number > INT_MAX ? INT_MAX : (number < INT_MIN ? INT_MIN : (int)number);
        }
        // Later words win: "/install:A /remove:B" ends with mode 1 and key B. An option with an
        // empty value sets the mode and leaves an earlier key alone.
        if (IsOption(token, "/install") || OptionValue(token, "/install:")) SetupState.mode = 0;
        if ((value = OptionValue(token, "/install:")) != NULL) SetRequestedKey(value);
        if (IsOption(token, "/remove") || OptionValue(token, "/remove:")) SetupState.mode = 1;
        if ((value = OptionValue(token, "/remove:")) != NULL) SetRequestedKey(value);
        if ((value = OptionValue(token, "/lang:")) != NULL) {
            LANGID wanted = SetupLanguageFromName(value);
            if (wanted)
                SetupState.language =
                    xUtilChooseLanguage(SetupInstance, MAKEINTRESOURCEA(IDD_WELCOME), wanted);
        }
    }
    if (mode) *mode = SetupState.mode;
}

int PreviousInstance(void) {
    char path[MAX_PATH + 1] = "";
    DWORD n = GetModuleFileNameA(NULL, path, sizeof path);
    if (n == 0 || n >= sizeof path) return 0;
    // The name stands for the first 256 characters of the path.
    path[256] = 0;
    char name[260];
    if (!xUtilMutexNameFromPath(path, name, sizeof name)) return 0;
    // Owned for the life of the process.
    HANDLE mutex = CreateMutexA(NULL, TRUE, name);
    // GetLastError must be read directly after CreateMutexA, which can return a valid handle even
    // when the name exists already.
    if (!mutex || GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    CloseHandle(mutex);
    HWND window = FindWindowA("SETUP", NULL);
    if (window) {
        // The wizard is the hidden window's visible popup.
        HWND shown = GetLastActivePopup(window);
        if (!shown) shown = window;
        if (IsIconic(shown)) ShowWindow(shown, SW_RESTORE);
        SetForegroundWindow(shown);
    }
    return 1;
}

typedef BOOL(WINAPI* OpenProcessTokenFn)(HANDLE, DWORD, PHANDLE);
typedef BOOL(WINAPI* LookupPrivilegeValueFn)(LPCSTR, LPCSTR, PLUID);
typedef BOOL(WINAPI* AdjustTokenPrivilegesFn)(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD,
                                              PTOKEN_PRIVILEGES, PDWORD);

int RebootSystem(void) {
    if (!xUtilIsWindowsNT()) return ExitWindowsEx(EWX_REBOOT, 0);
    HMODULE advapi = GetModuleHandleA("advapi32");
    if (!advapi) advapi = xUtilLoadSystemLibrary("advapi32.dll");
    if (!advapi) return 0;
    OpenProcessTokenFn openToken =
        (OpenProcessTokenFn)(void*)GetProcAddress(advapi, "OpenProcessToken");
    LookupPrivilegeValueFn lookup =
        (LookupPrivilegeValueFn)(void*)GetProcAddress(advapi, "LookupPrivilegeValueA");
    AdjustTokenPrivilegesFn adjust =
        (AdjustTokenPrivilegesFn)(void*)GetProcAddress(advapi, "AdjustTokenPrivileges");
    if (!openToken || !lookup || !adjust) return 0;
    HANDLE token;
    if (!openToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return 0;
    TOKEN_PRIVILEGES privileges;
    memset(&privileges, 0, sizeof privileges);
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // NT refuses ExitWindowsEx unless the shutdown privilege is enabled. A failure of these two
    // calls is not reported here; it shows in the result of ExitWindowsEx below.
    if (lookup(NULL, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
        adjust(token, FALSE, &privileges, 0, NULL, NULL);
    CloseHandle(token);
    xUtilTraceError("Setup.RebootSystem(); restarting Windows\n");
    return ExitWindowsEx(EWX_REBOOT, 0);
}
