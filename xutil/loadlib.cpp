// Loading libraries only from a folder the program chose (its own folder, the system folder),
// by full path, so that a library of the same name elsewhere on the search path (the current
// folder, a download folder) is never taken instead.
#include "xutil/xutil.h"

#include <string.h>

#include <string>

int xUtilIsBareFileName(const char* name) {
    if (!name || !*name || strlen(name) >= MAX_PATH) return 0;
    return strpbrk(name, "\\/:") == NULL && strstr(name, "..") == NULL;
}

HMODULE xUtilLoadLibraryFrom(const char* folder, const char* name) {
    if (!folder || !*folder || !xUtilIsBareFileName(name)) return NULL;
    std::string path = folder;
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    path += name;
    if (path.size() >= MAX_PATH) return NULL;
    // No "insert a disk" box for a library that is not there.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryExA(path.c_str(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(oldMode);
    return library;
}

HMODULE xUtilLoadProgramLibrary(const char* name) {
    char folder[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, folder, sizeof folder);
    if (!n || n >= sizeof folder) return NULL;
    char* slash = strrchr(folder, '\\');
    if (!slash) return NULL;
    slash[1] = 0;
    return xUtilLoadLibraryFrom(folder, name);
}

HMODULE xUtilLoadSystemLibrary(const char* name) {
    char folder[MAX_PATH];
    UINT n = GetSystemDirectoryA(folder, sizeof folder);
    if (!n || n >= sizeof folder) return NULL;
    return xUtilLoadLibraryFrom(folder, name);
}
