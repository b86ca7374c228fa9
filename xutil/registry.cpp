// Registry and system services: the RunOnce entry, the serial port list, the common-controls
// version, opening a document, releasing library memory and telling NT from 9x.
#include "xutil/xutilinternal.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <stdlib.h>
#include <string.h>

#include <string>

// The two lines are told apart by the top bit of the system version.
int xUtilIsWindowsNT(void) {
    return (GetVersion() & 0x80000000u) == 0;
}

int xUtilRegisterRunOnce(HWND window) {
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(NULL, path, sizeof path);
    if (n == 0 || n >= sizeof path) return 0;
    char name[MAX_PATH];
    if (window)
        GetWindowTextA(window, name, sizeof name);
    else
        xUtilCopyText(name, sizeof name, path + xUtilDirPartLength(path));
    // Quoted, so that a path with spaces starts this program and not a prefix of its path.
    std::string command = std::string("\"") + path + "\"";
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                        0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL) != ERROR_SUCCESS)
        return 0;
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)command.c_str(), (DWORD)command.size() + 1);
    RegCloseKey(key);
    return 1;
}

// The port list, rebuilt by each call: entries with their NULs; c_str() adds the closing NUL.
static std::string g_serialPorts;

static void AddPort(const char* name) {
    if (!*name || xUtilMultiStrIndexI(g_serialPorts.c_str(), name) >= 0) return;
    g_serialPorts.append(name);
    g_serialPorts.push_back(0);
}

// Reads a string value into buf (size bytes), always terminated; 0 when it is missing, not a
// string or too long.
static int ReadString(HKEY key, const char* name, char* buf, DWORD size) {
    DWORD type, length = size - 1;
    if (RegQueryValueExA(key, name, NULL, &type, (BYTE*)buf, &length) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return 0;
    buf[length] = 0;
    return 1;
}

static void EnumPortsNT(HKEY map) {
    char name[16384], data[256];
    for (DWORD i = 0;; i++) {
        DWORD nameLength = sizeof name, dataLength = sizeof data - 1, type;
        LONG rc = RegEnumValueA(map, i, name, &nameLength, NULL, &type, (BYTE*)data, &dataLength);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) break;
        if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
        data[dataLength] = 0;
        AddPort(data);
    }
}

// Windows 9x: an instance key holds PortName and Driver; the driver's class key must hold
// PortSubClass as one binary byte 1 or 2.
static void AddPort9x(HKEY instance) {
    char port[256], driver[256];
    if (!ReadString(instance, "PortName", port, sizeof port) ||
        !ReadString(instance, "Driver", driver, sizeof driver))
        return;
    std::string classPath = std::string("System\\CurrentControlSet\\Services\\Class\\") + driver;
    HKEY classKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, classPath.c_str(), 0, KEY_READ, &classKey) !=
        ERROR_SUCCESS)
        return;
    BYTE subClass = 0;
    DWORD type, length = 1;
    if (RegQueryValueExA(classKey, "PortSubClass", NULL, &type, &subClass, &length) ==
            ERROR_SUCCESS &&
        type == REG_BINARY && length == 1 && (subClass == 1 || subClass == 2))
        AddPort(port);
    RegCloseKey(classKey);
}

// Walks the bus, device and instance levels below Enum.
static void EnumPorts9x(HKEY key, int depth) {
    if (depth == 3) {
        AddPort9x(key);
        return;
    }
    char name[MAX_PATH];
    for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; i++) {
        HKEY sub;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        EnumPorts9x(sub, depth + 1);
        RegCloseKey(sub);
    }
}

const char* xUtilEnumSerialPorts(void) {
    g_serialPorts.clear();
    int nt = xUtilIsWindowsNT();
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, nt ? "Hardware\\DeviceMap\\SerialComm" : "Enum", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return NULL;
    if (nt)
        EnumPortsNT(key);
    else
        EnumPorts9x(key, 0);
    RegCloseKey(key);
    // An empty list needs its two NULs.
    if (g_serialPorts.empty()) g_serialPorts.push_back(0);
    return g_serialPorts.c_str();
}

int xUtilGetComctl32Version(DWORD* major, DWORD* minor) {
    HMODULE library = LoadLibraryA("comctl32.dll");
    if (!library) return 0;
    DLLVERSIONINFO info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    DLLGETVERSIONPROC getVersion =
        (DLLGETVERSIONPROC)(void*)GetProcAddress(library, "DllGetVersion");
    if (!getVersion || FAILED(getVersion(&info))) {
        info.dwMajorVersion = 4;
        info.dwMinorVersion = 0;
    }
    FreeLibrary(library);
    if (major) *major = info.dwMajorVersion;
    if (minor) *minor = info.dwMinorVersion;
    return 1;
}

int xUtilShellOpen(const char* file, const char* parameters, int hidden) {
    HINSTANCE result =
        ShellExecuteA(NULL, NULL, file, parameters, NULL, hidden ? SW_HIDE : SW_SHOWDEFAULT);
    return (INT_PTR)result > 32;
}

void xUtilFree(void* p) {
    free(p);
}
