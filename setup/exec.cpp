// Programs that setup.inf runs during the install or remove run ("Exec" and its sections).
#include "setup/setupinternal.h"

#include <objbase.h>
#include <shellapi.h>
#include <string.h>
#include <stdlib.h>
#include <vector>

// Runs the programs that the Exec line of an INF section asks for. RunExecEntries walks the fields
// of that line: an entry with a leading @ is started directly, any other names a section whose
// lines RunExecSection filters by phase. Both ways end in RunProgram, which puts the page's window
// handle into the parameters, starts the program through the shell and waits for it unless told
// not to. A program that fails to start does not stop the ones after it.
void ReplaceHwndPlaceholders(char* text, size_t size, HWND window) {
    static const char placeholder[] = "%hwnd%";
    const size_t placeholderLength = sizeof placeholder - 1;
    char handle[16];
    // Window handles have only 32 significant bits, also on 64-bit Windows, so the cast keeps the
    // handle and the text has 10 characters.
    int handleLength = snprintf(handle, sizeof handle, "0x%08x", (unsigned)(UINT_PTR)window);
    for (char* p = strchr(text, '%'); p; p = strchr(p, '%')) {
        if (_strnicmp(p, placeholder, placeholderLength) != 0) break;
        size_t length = strlen(text);
        if (length - placeholderLength + handleLength >= size) break;
        // The tail moves together with its ending NUL, and the ranges overlap, hence memmove.
        memmove(p + handleLength, p + placeholderLength, strlen(p + placeholderLength) + 1);
        memcpy(p, handle, handleLength);
        p += handleLength;
    }
}

int RunProgram(const char* program, const char* parameters, const char* folder, int flags,
               HWND page) {
    if (!program || !*program) return 0;
    size_t length = parameters ? strlen(parameters) : 0;
    // Each 6-character placeholder grows to 10 characters.
    std::vector<char> text(length + (length / 6 + 1) * 4 + 1);
    xUtilCopyText(text.data(), text.size(), parameters ? parameters : "");
    ReplaceHwndPlaceholders(text.data(), text.size(), page);

    HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOA info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.hwnd = GetDesktopWindow();
    info.lpFile = program;
    info.lpParameters = text.data();
    info.lpDirectory = folder && *folder ? folder : NULL;
    info.nShow = SW_SHOWNORMAL;
    BOOL started = ShellExecuteExA(&info);
    // Only a successful CoInitializeEx may be balanced. It fails when the thread already has
    // another COM mode, and the start is tried all the same.
    if (SUCCEEDED(com)) CoUninitialize();
    if (!started) return 0;
    // The shell can succeed without a new process, for example by handing a document to a running
    // program. Then there is nothing to wait for and nothing is deleted.
    if (info.hProcess) {
        if (!(flags & 1)) {
            WaitForSingleObject(info.hProcess, INFINITE);
            // Deleting has to follow the wait, as Windows keeps the file of a running program
            // locked.
            if (flags & 2) DeleteFileA(program);
        }
        CloseHandle(info.hProcess);
    }
    return 1;
}

// "0x10" gives 16, while "010" stays decimal and gives 10. Empty text gives 0.
static long ReadFlagNumber(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        p++;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return strtol(p + 2, NULL, 16);
    return strtol(p, NULL, 10);
}

static void RunExecSection(HINF inf, const char* execSection, int phase, HWND page) {
    INFCONTEXT line;
    if (!SetupFindFirstLineA(inf, execSection, NULL, &line)) return;
    do {
        std::string phaseText, program, parameters, folder, flags;
        SetupInfField(&line, 1, phaseText);
        if (ReadFlagNumber(phaseText) != phase) continue;
        SetupInfField(&line, 2, program);
        SetupInfField(&line, 3, parameters);
        SetupInfField(&line, 4, folder);
        SetupInfField(&line, 5, flags);
        char current[MAX_PATH];
        DWORD n = GetCurrentDirectoryA(sizeof current, current);
        RunProgram(program.c_str(), parameters.c_str(), folder.c_str(), (int)ReadFlagNumber(flags),
                   page);
        // Starting a program must not shift the current directory for the next line. It is put
        // back only if it was read whole: n is 0 on failure and the needed size when the buffer is
        // too small.
        if (n > 0 && n < sizeof current) SetCurrentDirectoryA(current);
    } while (SetupFindNextLine(&line, &line));
}

int RunExecEntries(HINF inf, const char* section, int phase, HWND page) {
    INFCONTEXT line;
    if (!SetupFindFirstLineA(inf, section, "Exec", &line)) return 1;
    for (int field = 1;; field++) {
        std::string entry;
        if (!SetupInfField(&line, field, entry) || entry.empty()) break;
        if (entry[0] == '@')
            RunProgram(entry.c_str() + 1, "", NULL, 0, page);
        else
            RunExecSection(inf, entry.c_str(), phase, page);
    }
    return 1;
}
