// Program state, command-line tokens and options, file names and the per-file mutexes.
#include "brontav/shell/shell.h"
#include "brontav/dialogs/cfgdlg.h"

#include <shlobj.h>
#include <ctype.h>
#include <string.h>
#include <string>

HINSTANCE ShellInstance;
LANGID ShellUiLanguage = 0x409;
int ShellWizardStyle;
int ShellDialupAvailable;
int ShellWinsockAvailable;
char ShellModulePath[MAX_PATH];
char ShellProgramDir[MAX_PATH];
char ShellIniFile[MAX_PATH];
char ShellOldListFile[MAX_PATH];
char ShellDscPattern[MAX_PATH];
char ShellWizPattern[MAX_PATH];
char ShellHelpFile[MAX_PATH];
char ShellDscLanguage[256];

static int IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int ShellNextToken(const char** cursor, char* token, size_t size) {
    const char* p = *cursor;
    if (!p) return 0;
    while (IsBlank(*p))
        p++;
    if (!*p) {
        *cursor = p;
        return 0;
    }
    std::string text;
    int quoted = 0;
    for (; *p && (quoted || !IsBlank(*p)); p++) {
        if (*p == '"') quoted = !quoted;
        text += *p;
    }
    *cursor = p;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    xUtilCopyText(token, size, text.c_str());
    return 1;
}

char* ShellStripQuotes(char* text) {
    size_t n = strlen(text);
    if (n >= 2 && text[0] == '"' && text[n - 1] == '"') {
        memmove(text, text + 1, n - 2);
        text[n - 2] = 0;
    }
    return text;
}

int ShellSplitPrintTo(const char* value, char parts[4][MAX_PATH]) {
    std::string part[4];
    int n = 0, quoted = 0;
    for (const char* p = value; *p; p++) {
        if (*p == '"') quoted = !quoted;
        if (*p == ',' && !quoted && n < 3) {
            n++;
            continue;
        }
        part[n] += *p;
    }
    for (int i = 0; i < 4; i++) {
        xUtilCopyText(parts[i], MAX_PATH, part[i].c_str());
        ShellStripQuotes(parts[i]);
    }
    return n + 1;
}

// The next option of the command line (the token behind its '-' or '/'); words that are no
// option are passed over. NULL when no option is left.
static const char* NextOption(const char** cursor, char* token, size_t size) {
    while (ShellNextToken(cursor, token, size))
        if (token[0] == '-' || token[0] == '/') return token + 1;
    return NULL;
}

// Value behind a case-blind prefix, or NULL.
static const char* PrefixValue(const char* option, const char* prefix) {
    size_t n = strlen(prefix);
    return _strnicmp(option, prefix, n) == 0 ? option + n : NULL;
}

// 1 when prefix notation finds a digit in the text.
static int HasNumber(const char* text) {
    while (IsBlank(*text))
        text++;
    if (*text == '+' || *text == '-') text++;
    return isdigit((unsigned char)*text) != 0;
}

int ParseSettingsOptions(const char* cmdLine) {
    static const struct {
        const char* word;
        LANGID language;
    } languages[] = {{"eng", 1033}, {"ger", 1031}, {"fre", 1036},
                     {"ita", 1040}, {"dut", 1043}, {"spa", 10}};
    const char* cursor = cmdLine;
    char token[1024];
    const char* option;
    while ((option = NextOption(&cursor, token, sizeof token)) != NULL) {
        const char* value;
        // The serial access and the configuration text own these settings.
        if (_stricmp(option, "nortscts") == 0) {
            ComSetNoRtsCts(1);
        } else if (_stricmp(option, "nocrypt") == 0) {
            CfgSetNoCrypt(1);
        } else if ((value = PrefixValue(option, "wizstyle:")) != NULL) {
            ShellWizardStyle = atoi(value);
        } else if ((value = PrefixValue(option, "lang:")) != NULL) {
            LANGID wanted = 0;
            int known = 0;
            for (const auto& l : languages)
                if (_stricmp(value, l.word) == 0) wanted = l.language, known = 1;
            // An unknown word keeps the language chosen so far.
            if (!known && !HasNumber(value)) continue;
            if (!known) wanted = (LANGID)(xUtilReadNumber(value) & 0xFFFF);
            ShellUiLanguage = wanted;
            if (ShellInstance)
                ShellUiLanguage =
                    xUtilChooseLanguage(ShellInstance, MAKEINTRESOURCEA(IDD_GENERAL), wanted);
        }
    }
    return 1;
}

int ShellSetFileNames(const char* modulePath) {
    xUtilCopyText(ShellModulePath, sizeof ShellModulePath, modulePath);
    const char* slash = strrchr(modulePath, '\\');
    const char* name = slash ? slash + 1 : modulePath;
    int dirLength = (int)(name - modulePath);
    const char* dot = strchr(name, '.');
    int baseLength = dot ? (int)(dot - name) : (int)strlen(name);
    int shortLength = baseLength < 4 ? baseLength : 4;
    snprintf(ShellProgramDir, sizeof ShellProgramDir, "%.*s", dirLength, modulePath);
    snprintf(ShellIniFile, sizeof ShellIniFile, "%.*s%.*s.ini", dirLength, modulePath, baseLength,
             name);
    snprintf(ShellOldListFile, sizeof ShellOldListFile, "%.*s%.*s.lst", dirLength, modulePath,
             baseLength, name);
    snprintf(ShellDscPattern, sizeof ShellDscPattern, "%.*s%.*s*.dsc", dirLength, modulePath,
             shortLength, name);
    snprintf(ShellWizPattern, sizeof ShellWizPattern, "%.*s%.*s*.wiz", dirLength, modulePath,
             shortLength, name);
    snprintf(ShellHelpFile, sizeof ShellHelpFile, "%.*s%.*s%s.hlp", dirLength, modulePath,
             baseLength, name, ShellString(IDS_HELP_DIGIT));
    CfgSetIniPath(ShellIniFile);
    CfgSetHelpFile(ShellHelpFile); // the configuration dialogs' F1 and "?" help
    DscSetFilePatterns(ShellDscPattern, ShellWizPattern);
    char language[256];
    GetPrivateProfileStringA("Override", "DscLanguage", ShellString(IDS_DSC_LANGUAGE), language,
                             sizeof language, ShellIniFile);
    xUtilCopyText(ShellDscLanguage, sizeof ShellDscLanguage, language);
    DscSetLanguage(ShellDscLanguage);
    return baseLength > 0;
}

// 32-bit FNV-1a.
static uint32_t HashText(const char* text) {
    uint32_t h = 2166136261u;
    for (; *text; text++)
        h = (h ^ (unsigned char)*text) * 16777619u;
    return h;
}

void ShellMutexName(const char* path, const char* suffix, char* name, size_t size) {
    std::string text = std::string(path) + (suffix ? suffix : "");
    if (text.size() > 1023) text.resize(1023);
    for (char& c : text)
        c = c == '\\' ? '_' : (char)tolower((unsigned char)c);
    // Mutex names end at MAX_PATH characters; a longer name keeps its start and a hash of
    // the rest, so two long paths that differ only at their ends stay apart.
    const size_t limit = MAX_PATH - 1;
    if (text.size() > limit) {
        char hash[16];
        snprintf(hash, sizeof hash, "#%08x", (unsigned)HashText(text.c_str() + limit - 9));
        text = text.substr(0, limit - 9) + hash;
    }
    xUtilCopyText(name, size, text.c_str());
}

// The file's full path with long names, so that any spelling of one file gives one mutex.
static std::string FullLongPath(const char* path) {
    char full[1024], longPath[1024];
    DWORD n = GetFullPathNameA(path, sizeof full, full, NULL);
    if (n == 0 || n >= sizeof full) return path;
    n = GetLongPathNameA(full, longPath, sizeof longPath);
    if (n == 0 || n >= sizeof longPath) return full;
    return longPath;
}

int CheckSingleInstance(const char* path, const char* suffix) {
    char name[MAX_PATH];
    ShellMutexName(FullLongPath(path).c_str(), suffix, name, sizeof name);
    // Held until the process ends.
    HANDLE mutex = CreateMutexA(NULL, TRUE, name);
    if (!mutex || GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    if (suffix) return 1;
    HWND other = FindWindowA(SHELL_MAIN_CLASS, NULL);
    if (other) {
        if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
        SetForegroundWindow(other);
    }
    return 1;
}

HWND CreateDummyOwnerWindow(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_PROGRAM));
    wc.lpszClassName = SHELL_DUMMY_CLASS;
    RegisterClassA(&wc); // already registered or failed: CreateWindow tells
    return CreateWindowA(SHELL_DUMMY_CLASS, "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, instance, NULL);
}

// "autoupdate:" takes a firmware update description (".ini" in any case) or a comma-separated
// list of firmware file patterns.
static int AutoUpdate(HWND owner, const char* value) {
    char arg[1024];
    xUtilCopyText(arg, sizeof arg, value);
    ShellStripQuotes(arg);
    size_t n = strlen(arg);
    if (n >= 4 && _stricmp(arg + n - 4, ".ini") == 0) return AutoUpdateFromIni(owner, arg);
    return AutoUpdateFromFiles(owner, arg);
}

// "shellnew:": the empty file is made only when none exists, and removed again only when this
// run made it and the new-file dialog was cancelled; an existing file is never touched.
static void ShellNewFile(HWND owner, const char* file) {
    HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    int created = h != INVALID_HANDLE_VALUE;
    if (created) {
        CloseHandle(h);
        SHChangeNotify(SHCNE_CREATE, SHCNF_PATHA | SHCNF_FLUSH, file, NULL);
    }
    if (!NewConfigFile(owner, file) && created) {
        DeleteFileA(file);
        SHChangeNotify(SHCNE_DELETE, SHCNF_PATHA | SHCNF_FLUSH, file, NULL);
    }
}

int RunCommandLineActions(const char* cmdLine) {
    HWND dummy = CreateDummyOwnerWindow(ShellInstance);
    HWND owner = dummy;
    int result = 0;
    const char* cursor = cmdLine;
    char token[1024];
    const char* option;
    while ((option = NextOption(&cursor, token, sizeof token)) != NULL) {
        const char* value;
        char file[MAX_PATH];
        if (_stricmp(option, "close") == 0) {
            result = 1;
        } else if ((value = PrefixValue(option, "owner:")) != NULL) {
            // Only a window that exists may own the dialogs that follow.
            HWND named = (HWND)(INT_PTR)xUtilReadNumber(value);
            if (named && IsWindow(named)) owner = named;
        } else if ((value = PrefixValue(option, "edit:")) != NULL) {
            xUtilCopyText(file, sizeof file, value);
            ShellStripQuotes(file);
            if (!CheckSingleInstance(file, "edit")) EditConfigFile(owner, file);
        } else if ((value = PrefixValue(option, "printto:")) != NULL) {
            char parts[4][MAX_PATH];
            ShellSplitPrintTo(value, parts);
            if (!CheckSingleInstance(parts[0], "print"))
                PrintConfigFile(owner, parts[0], parts[1], parts[2], parts[3]);
        } else if ((value = PrefixValue(option, "print:")) != NULL) {
            xUtilCopyText(file, sizeof file, value);
            ShellStripQuotes(file);
            if (!CheckSingleInstance(file, "print")) PrintConfigFile(owner, file, NULL, NULL, NULL);
        } else if ((value = PrefixValue(option, "shellnew:")) != NULL) {
            xUtilCopyText(file, sizeof file, value);
            ShellStripQuotes(file);
            ShellNewFile(owner, file);
        } else if ((value = PrefixValue(option, "autoupdate:")) != NULL) {
            if (!CheckSingleInstance(value, "autoupdate")) AutoUpdate(owner, value);
        }
    }
    if (dummy) DestroyWindow(dummy);
    return result;
}

int MainWndDialogKey(HWND mainWindow, MSG* msg) {
    if (msg->message != WM_KEYDOWN || msg->wParam != VK_TAB) return 0;
    return IsDialogMessageA(mainWindow, msg) ? 1 : 0;
}

HMODULE ShellLoadProgramLibrary(const char* name) {
    // A name from a data file may not lead out of the program's folder.
    return xUtilLoadLibraryFrom(ShellProgramDir, name);
}
