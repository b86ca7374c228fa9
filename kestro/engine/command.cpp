// Programs of the execute and exechidden actions. The line is split at its first blank outside
// double quotes (the command-line form of the templates quotes every value), and the program
// starts as the explicit application of a new process, so no shell reads the line.
#include "kestro/engine/objtreint.h"

#include <string.h>

#include <string>

static int IsBlank(char c) {
    return c == ' ' || c == '\t';
}

int ObjTreSplitCommandLine(const char* line, char* program, size_t programSize,
                           const char** parameters) {
    program[0] = 0;
    const char* p = line ? line : "";
    while (IsBlank(*p))
        p++;
    // The program's word by the rules programs split their command lines with: 2n backslashes
    // before a quote are n and the quote groups, 2n+1 are n and a literal quote.
    std::string word;
    bool quoted = false;
    while (*p && (quoted || !IsBlank(*p))) {
        size_t backslashes = 0;
        while (p[backslashes] == '\\')
            backslashes++;
        if (p[backslashes] == '"') {
            word.append(backslashes / 2, '\\');
            if (backslashes % 2)
                word += '"';
            else
                quoted = !quoted;
            p += backslashes + 1;
        } else if (backslashes) {
            word.append(backslashes, '\\');
            p += backslashes;
        } else {
            word += *p++;
        }
    }
    while (IsBlank(*p))
        p++;
    if (parameters) *parameters = p;
    if (word.empty() || word.size() >= programSize) return 0;
    xUtilCopyText(program, programSize, word.c_str());
    return 1;
}

static bool HasExtension(const char* path, const char* extension) {
    const char* dot = strrchr(path, '.');
    const char* slash = strrchr(path, '\\');
    return dot && (!slash || dot > slash) && _stricmp(dot, extension) == 0;
}

// cmd.exe expands "%" even inside quotes and takes an escaped quote as the end of one.
static bool SafeForBatch(const char* parameters) {
    for (const char* p = parameters; *p; p++) {
        if (*p == '%') return false;
        if (*p == '"' && p > parameters && p[-1] == '\\') return false;
    }
    return true;
}

static int CreateProgram(const char* application, const char* parameters, int hidden) {
    std::string commandLine = std::string("\"") + application + "\"";
    if (*parameters) commandLine += std::string(" ") + parameters;
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = (WORD)(hidden ? SW_HIDE : SW_SHOWNORMAL);
    PROCESS_INFORMATION process;
    if (!CreateProcessA(application, &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup,
                        &process))
        return 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 1;
}

int ObjTreRunCommandLine(const char* line, int hidden) {
    char program[MAX_PATH];
    const char* parameters = "";
    if (!ObjTreSplitCommandLine(line, program, sizeof program, &parameters)) return 0;
    char path[MAX_PATH];
    DWORD found = SearchPathA(NULL, program, ".exe", sizeof path, path, NULL);
    if (found > 0 && found < sizeof path) {
        if (HasExtension(path, ".exe") || HasExtension(path, ".com"))
            return CreateProgram(path, parameters, hidden);
        if ((HasExtension(path, ".bat") || HasExtension(path, ".cmd")) && !SafeForBatch(parameters))
            return 0;
    }
    // Documents, addresses and programs known only to the shell.
    return xUtilShellOpen(program, *parameters ? parameters : NULL, hidden);
}
