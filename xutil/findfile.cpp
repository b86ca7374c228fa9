// File searches: the one-at-a-time find-file iterator, the recursive walk and subdirectory
// searches. Paths are bounded by MAX_PATH; a name that does not fit is skipped, never cut.
#include "xutil/xutilinternal.h"

#include <string.h>

#include <vector>

static HANDLE g_findSearch = INVALID_HANDLE_VALUE;
static char g_findPath[MAX_PATH];
static size_t g_findNamePos;
static WIN32_FIND_DATAA g_findData;

size_t xUtilDirPartLength(const char* path) {
    size_t length = 0;
    for (size_t i = 0; path[i]; i++)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':') length = i + 1;
    return length;
}

static void CloseFind(void) {
    if (g_findSearch != INVALID_HANDLE_VALUE) FindClose(g_findSearch);
    g_findSearch = INVALID_HANDLE_VALUE;
}

// Places name behind the first dirLength characters of path (MAX_PATH bytes); 0 when it does not
// fit.
static int PutName(char* path, size_t dirLength, const char* name) {
    size_t nameLength = strlen(name);
    if (dirLength + nameLength >= MAX_PATH) return 0;
    memcpy(path + dirLength, name, nameLength + 1);
    return 1;
}

const char* xUtilFindFile(const char* pattern, int flags) {
    int found;
    if (pattern) {
        CloseFind();
        g_findNamePos = xUtilDirPartLength(pattern);
        if (g_findNamePos >= MAX_PATH) return NULL;
        memcpy(g_findPath, pattern, g_findNamePos);
        g_findPath[g_findNamePos] = 0;
        g_findSearch = FindFirstFileA(pattern, &g_findData);
        found = g_findSearch != INVALID_HANDLE_VALUE;
    } else {
        found = g_findSearch != INVALID_HANDLE_VALUE && FindNextFileA(g_findSearch, &g_findData);
    }
    for (; found; found = FindNextFileA(g_findSearch, &g_findData)) {
        const char* name = g_findData.cFileName;
        if ((flags & 2) && g_findData.cAlternateFileName[0]) name = g_findData.cAlternateFileName;
        if (!PutName(g_findPath, g_findNamePos, name)) continue;
        if (flags & 4) CloseFind();
        return (flags & 1) ? g_findPath + g_findNamePos : g_findPath;
    }
    CloseFind();
    return NULL;
}

static int IsSubdir(const WIN32_FIND_DATAA* data) {
    const char* n = data->cFileName;
    return (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)));
}

HANDLE xUtilFindFirstSubdir(const char* pattern, WIN32_FIND_DATAA* data) {
    HANDLE search = FindFirstFileA(pattern, data);
    if (search == INVALID_HANDLE_VALUE) return search;
    if (IsSubdir(data) || xUtilFindNextSubdir(search, data)) return search;
    FindClose(search);
    return INVALID_HANDLE_VALUE;
}

int xUtilFindNextSubdir(HANDLE search, WIN32_FIND_DATAA* data) {
    while (FindNextFileA(search, data))
        if (IsSubdir(data)) return 1;
    return 0;
}

// Reports the files of the directory in path[0, dirLength) that match filePart.
static int WalkOneDir(char* path, size_t dirLength, const char* filePart, XUtilWalkFn callback,
                      void* user) {
    if (!PutName(path, dirLength, filePart)) return 0;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(path, &data);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!PutName(path, dirLength, data.cFileName)) continue;
        count++;
        if (callback) callback(path, user);
    } while (FindNextFileA(search, &data));
    FindClose(search);
    return count;
}

// Makes the found subdirectory the current directory (name and "\" behind the parent); 0 when
// the longer path would not fit.
static int EnterSubdir(char* path, size_t parentLength, const WIN32_FIND_DATAA* data,
                       size_t* dirLength) {
    size_t nameLength = strlen(data->cFileName);
    // Room for the name, its "\" and at least one character of a pattern or file name.
    if (parentLength + nameLength + 2 >= MAX_PATH) return 0;
    memcpy(path + parentLength, data->cFileName, nameLength);
    path[parentLength + nameLength] = '\\';
    *dirLength = parentLength + nameLength + 1;
    path[*dirLength] = 0;
    return 1;
}

struct WalkLevel {
    HANDLE search;       // the parent's subdirectory search
    size_t parentLength; // length of the parent's directory in the path
};

int xUtilWalkFiles(const char* pattern, XUtilWalkFn callback, void* user) {
    if (!pattern) return 0;
    char path[MAX_PATH];
    size_t dirLength = xUtilDirPartLength(pattern);
    const char* filePart = pattern + dirLength;
    if (dirLength + strlen(filePart) >= MAX_PATH) return 0;
    memcpy(path, pattern, dirLength);
    path[dirLength] = 0;

    std::vector<WalkLevel> stack;
    int count = 0;
    for (;;) {
        count += WalkOneDir(path, dirLength, filePart, callback, user);
        WIN32_FIND_DATAA data;
        HANDLE search = INVALID_HANDLE_VALUE;
        if (PutName(path, dirLength, "*")) search = xUtilFindFirstSubdir(path, &data);
        size_t parentLength = dirLength;
        int entered = 0;
        if (search != INVALID_HANDLE_VALUE) {
            do {
                entered = EnterSubdir(path, parentLength, &data, &dirLength);
            } while (!entered && xUtilFindNextSubdir(search, &data));
            if (entered)
                stack.push_back({search, parentLength});
            else
                FindClose(search);
        }
        // Back up to the innermost search that still has a subdirectory to visit.
        while (!entered && !stack.empty()) {
            WalkLevel& level = stack.back();
            while (!entered && xUtilFindNextSubdir(level.search, &data))
                entered = EnterSubdir(path, level.parentLength, &data, &dirLength);
            if (!entered) {
                FindClose(level.search);
                stack.pop_back();
            }
        }
        if (!entered) break;
    }
    return count;
}
