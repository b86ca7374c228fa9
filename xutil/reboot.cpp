// Deleting files at the next restart: the system's move-on-restart on Windows NT, the [Rename]
// section of wininit.ini on Windows 9x.
#include "xutil/xutilinternal.h"

#include <string.h>

enum { RENAME_SECTION_SIZE = 1024 };

int xUtilAddRenameLine(const char* iniPath, const char* line) {
    char section[RENAME_SECTION_SIZE];
    DWORD used = GetPrivateProfileSectionA("Rename", section, sizeof section, iniPath);
    size_t lineLength = strlen(line);
    if (lineLength == 0) return 0;
    // A section that was cut to the buffer fails this too, so no line of it is lost.
    if (used + lineLength + 2 > sizeof section) return 0;
    memcpy(section + used, line, lineLength + 1);
    section[used + lineLength + 1] = 0;
    return WritePrivateProfileSectionA("Rename", section, iniPath) ? 1 : 0;
}

BOOL xUtilDeleteFileAtReboot(const char* path) {
    if (xUtilIsWindowsNT()) return MoveFileExA(path, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
    char shortPath[MAX_PATH];
    DWORD n = GetShortPathNameA(path, shortPath, sizeof shortPath);
    if (n == 0 || n >= sizeof shortPath) return FALSE;
    char ini[MAX_PATH];
    char line[MAX_PATH + 8];
    n = GetWindowsDirectoryA(ini, sizeof ini);
    if (n == 0 || n >= sizeof ini) return FALSE;
    snprintf(ini + n, sizeof ini - n, "%swininit.ini", ini[n - 1] == '\\' ? "" : "\\");
    snprintf(line, sizeof line, "NUL=%s", shortPath);
    return xUtilAddRenameLine(ini, line);
}

BOOL xUtilDeleteAtRebootNT(const char* path) {
    if (!xUtilIsWindowsNT()) return FALSE;
    return MoveFileExA(path, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
}
