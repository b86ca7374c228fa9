// The about box's data: module versions with their link time, and the process-wide list of
// open boxes (one per owner window).
#include "xutil/uiinternal.h"
#include "xutil/res/xutilres.h"

#include <stdlib.h>
#include <string.h>

// Stores a string id in the first bytes of a text slot, which must hold at least an int. The box
// reads it as an id only if the slot's id flag is set in the info. memcpy is used because a char
// array need not be aligned for an int.
void xUtilAboutSetId(char* slot, int id) {
    memcpy(slot, &id, sizeof id);
}

// Reads the stamp from the file's PE header through a read-only mapping. Returns 0 if the file
// cannot be opened or mapped, which includes an empty file, or is not a PE image.
DWORD xUtilGetLinkTimeStamp(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD stamp = 0;
    DWORD sizeHigh = 0;
    DWORD sizeLow = GetFileSize(file, &sizeHigh);
    HANDLE mapping = CreateFileMappingA(file, NULL, PAGE_READONLY, 0, 0, NULL);
    const BYTE* view = mapping ? (const BYTE*)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : NULL;
    if (view && sizeLow != INVALID_FILE_SIZE) {
        // A size beyond 32 bits is capped, which is enough because the header offset is itself a
        // 32-bit value.
        size_t size = sizeHigh ? (size_t)0xFFFFFFFF : (size_t)sizeLow;
        if (size >= 64 && view[0] == 'M' && view[1] == 'Z') {
            DWORD header;
            // Offset 60 of the DOS header holds the position of the PE signature. Comparing that
            // with the size first keeps the subtraction from wrapping: in a 300-byte file 52
            // passes with exactly 248 bytes left, 53 does not. The stamp follows the 4-byte
            // signature and two 2-byte fields, hence + 8.
            memcpy(&header, view + 60, 4);
            // The signature and the file header's 248 bytes must all be inside the file.
            if ((size_t)header <= size && size - header >= 248 &&
                memcmp(view + header, "PE\0\0", 4) == 0)
                memcpy(&stamp, view + header + 8, 4);
        }
    }
    if (view) UnmapViewOfFile(view);
    if (mapping) CloseHandle(mapping);
    CloseHandle(file);
    return stamp;
}

// Seconds since 1970 (UTC) as a local SYSTEMTIME.
static int LinkTimeToSystemTime(DWORD stamp, SYSTEMTIME* time) {
    ULARGE_INTEGER value;
    // FILETIME counts 100 ns units from 1601, and the added constant is the distance to 1970. A
    // stamp of 86400 gives 116445600000000000, which is 2 January 1970 UTC.
    value.QuadPart = (ULONGLONG)stamp * 10000000ULL + 116444736000000000ULL;
    FILETIME utc, local;
    utc.dwLowDateTime = value.LowPart;
    utc.dwHighDateTime = value.HighPart;
    return FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, time);
}

// Returns 1 only if both the product version and the link time were read. On 0 the structure may
// still be partly filled, for example with the link time alone, so callers clear it beforehand.
int xUtilGetModuleVersion(HMODULE module, XUtilModuleVersion* version) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    // A length equal to the buffer size means the path was cut off.
    if (!length || length >= sizeof path) return 0;
    int haveVersion = 0;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size) {
        void* info = malloc(size);
        VS_FIXEDFILEINFO* fixed = NULL;
        UINT fixedSize = 0;
        if (info && GetFileVersionInfoA(path, 0, size, info) &&
            VerQueryValueA(info, "\\", (void**)&fixed, &fixedSize) && fixed &&
            fixedSize >= sizeof *fixed) {
            version->major = HIWORD(fixed->dwProductVersionMS);
            version->minor = LOWORD(fixed->dwProductVersionMS);
            version->build = HIWORD(fixed->dwProductVersionLS);
            haveVersion = 1;
        }
        free(info);
    }
    DWORD stamp = xUtilGetLinkTimeStamp(path);
    if (!stamp || !LinkTimeToSystemTime(stamp, &version->linkTime)) return 0;
    return haveVersion;
}

struct OpenAboutBox {
    HWND owner;
    HWND box;
};

// Allocated while at least one box is open, otherwise NULL with a count of 0. There is no lock
// around it.
static OpenAboutBox* g_openBoxes;
static int g_openBoxCount;

int xUtilAboutRegisterBox(HWND owner, HWND box) {
    // realloc goes to a separate pointer so that a failure leaves the present list intact.
    OpenAboutBox* grown =
        (OpenAboutBox*)realloc(g_openBoxes, (size_t)(g_openBoxCount + 1) * sizeof *grown);
    if (!grown) return 0;
    g_openBoxes = grown;
    g_openBoxes[g_openBoxCount].owner = owner;
    g_openBoxes[g_openBoxCount].box = box;
    g_openBoxCount++;
    return 1;
}

HWND xUtilAboutFindBox(HWND owner) {
    for (int i = 0; i < g_openBoxCount; i++)
        if (g_openBoxes[i].owner == owner) return g_openBoxes[i].box;
    return NULL;
}

void xUtilAboutUnregisterBox(HWND box) {
    for (int i = 0; i < g_openBoxCount; i++) {
        if (g_openBoxes[i].box != box) continue;
        // The last entry fills the gap, so the order is not kept. Lookups go by owner and do not
        // need it.
        g_openBoxes[i] = g_openBoxes[--g_openBoxCount];
        if (!g_openBoxCount) {
            free(g_openBoxes);
            g_openBoxes = NULL;
        }
        return;
    }
}

// Returns 0 after bringing forward the box the owner already has, or 1 once a new box has been
// closed. The call is modal, so info may live on the caller's stack.
int xUtilShowAboutBox(XUtilAboutInfo* info) {
    HWND open = xUtilAboutFindBox(info->owner);
    if (open) {
        SetForegroundWindow(open);
        SetActiveWindow(open);
        return 0;
    }
    HINSTANCE module = info->module ? info->module : GetModuleHandleA(NULL);
    DialogBoxParamA(module, MAKEINTRESOURCEA(XUTIL_IDD_ABOUT), info->owner, xUtilAboutBoxProc,
                    (LPARAM)info);
    return 1;
}
