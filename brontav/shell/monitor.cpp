// Monitor Device: starts the monitoring program kestro.exe for the selected IP devices. The
// devices, with their passwords, travel in the monitor's own hand-over record by WM_COPYDATA,
// never on its command line (which every process of the user can read): to the running
// instance of the same program file, or to the new one once its main window exists.
#include <winsock2.h>

#include "brontav/shell/shell.h"

#include <psapi.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

static const char kMonitorClass[] = "KestroWindowClass";
static const ULONG_PTR kMonitorCopyDataAdd = 1;
static const size_t kMonitorRecordHeader = 8;
static const WPARAM kMonitorShowCommand = 3020;
static const int kMonitorWaitTicks = 150; // 200 ms each: 30 s for the new instance's window

// The hand-over waiting for a started instance (one at a time).
static struct {
    HANDLE process;
    DWORD processId;
    unsigned char* block;
    size_t size;
    int ticks;
} g_pending;

int ShellSystemProgram(const char* name, char* path, size_t size) {
    char folder[MAX_PATH];
    UINT length = GetSystemDirectoryA(folder, sizeof folder);
    if (!name || !*name || strpbrk(name, "\\/:") || length == 0 || length >= sizeof folder)
        return 0;
    int written = snprintf(path, size, "%s\\%s", folder, name);
    if (written < 0 || (size_t)written >= size) return 0;
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

unsigned char* MonitorBuildRecords(HWND window, size_t* size) {
    std::vector<unsigned char> block;
    for (DeviceEntry* d = DevListNextSelected(window, NULL); d;
         d = DevListNextSelected(window, d)) {
        if (d->interfaceKind != DEVICE_IF_IP) continue;
        size_t password = strnlen(d->password, sizeof d->password - 1);
        // Length 12 + password: the header, the password with its NUL, padding to four bytes.
        uint32_t length = (uint32_t)(12 + password);
        size_t at = block.size();
        block.resize(at + length, 0);
        memcpy(&block[at], &length, 4);
        memcpy(&block[at + 4], &d->ipAddress, 4);
        memcpy(&block[at + kMonitorRecordHeader], d->password, password);
    }
    *size = block.size();
    if (block.empty()) return NULL;
    unsigned char* out = (unsigned char*)malloc(block.size());
    if (out) memcpy(out, block.data(), block.size());
    SecureZeroMemory(block.data(), block.size());
    return out;
}

static void FreeBlock(unsigned char* block, size_t size) {
    if (block) SecureZeroMemory(block, size);
    free(block);
}

static int MonitorPath(char* path, size_t size) {
    int written = snprintf(path, size, "%s%s", ShellProgramDir, ShellString(IDS_MONITOR_FILE));
    return written > 0 && (size_t)written < size;
}

// The main window of the monitor that runs from our program file (a window of that class
// from another program file is not handed our passwords).
static HWND FindMonitor(const char* path, DWORD processId) {
    for (HWND w = FindWindowExA(NULL, NULL, kMonitorClass, NULL); w;
         w = FindWindowExA(NULL, w, kMonitorClass, NULL)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (processId) {
            if (owner == processId) return w;
            continue;
        }
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, owner);
        if (!process) continue;
        char image[MAX_PATH] = "";
        DWORD length = GetModuleFileNameExA(process, NULL, image, sizeof image);
        CloseHandle(process);
        if (length && _stricmp(image, path) == 0) return w;
    }
    return NULL;
}

static void HandOver(HWND monitor, const unsigned char* block, size_t size) {
    if (block && size) {
        COPYDATASTRUCT data = {kMonitorCopyDataAdd, (DWORD)size, (void*)block};
        DWORD_PTR answer = 0;
        // The monitor identifies each device before it answers; it may take a while.
        SendMessageTimeoutA(monitor, WM_COPYDATA, 0, (LPARAM)&data, SMTO_NORMAL, 60000, &answer);
    }
    PostMessageA(monitor, WM_COMMAND, kMonitorShowCommand, 0);
}

static void EndPending(HWND window) {
    KillTimer(window, SHELL_MONITOR_TIMER);
    if (g_pending.process) CloseHandle(g_pending.process);
    FreeBlock(g_pending.block, g_pending.size);
    memset(&g_pending, 0, sizeof g_pending);
}

static void MonitorFailed(HWND window) {
    char topic[MAX_PATH + 16];
    snprintf(topic, sizeof topic, "%s>Default", ShellHelpFile);
    if (GetFileAttributesA(ShellHelpFile) != INVALID_FILE_ATTRIBUTES)
        WinHelpA(window, topic, HELP_CONTEXT, 2);
    else
        ShellMessage(window, ShellString(IDS_NO_EXTERNAL), MB_OK, IDI_ERROR);
}

int StartMonitor(HWND window) {
    char path[MAX_PATH];
    if (!MonitorPath(path, sizeof path)) return 0;
    size_t size = 0;
    unsigned char* block = MonitorBuildRecords(window, &size);
    HWND running = FindMonitor(path, 0);
    if (running) {
        HandOver(running, block, size);
        FreeBlock(block, size);
        return 1;
    }
    if (g_pending.process) EndPending(window); // a start that never showed its window
    std::string command = std::string("\"") + path + "\"";
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(path, line.data(), NULL, NULL, FALSE, 0, NULL, ShellProgramDir, &startup,
                        &info)) {
        FreeBlock(block, size);
        MonitorFailed(window);
        return 0;
    }
    CloseHandle(info.hThread);
    g_pending.process = info.hProcess;
    g_pending.processId = info.dwProcessId;
    g_pending.block = block;
    g_pending.size = size;
    g_pending.ticks = 0;
    SetTimer(window, SHELL_MONITOR_TIMER, 200, NULL);
    return 1;
}

void MonitorTimer(HWND window) {
    if (!g_pending.process) {
        KillTimer(window, SHELL_MONITOR_TIMER);
        return;
    }
    HWND monitor = FindMonitor(NULL, g_pending.processId);
    if (monitor) {
        KillTimer(window, SHELL_MONITOR_TIMER);
        HandOver(monitor, g_pending.block, g_pending.size);
        EndPending(window);
        return;
    }
    // The new process ended (it found another instance) or never shows its window.
    if (WaitForSingleObject(g_pending.process, 0) == WAIT_OBJECT_0 ||
        ++g_pending.ticks >= kMonitorWaitTicks) {
        char path[MAX_PATH];
        HWND other = MonitorPath(path, sizeof path) ? FindMonitor(path, 0) : NULL;
        if (other) HandOver(other, g_pending.block, g_pending.size);
        EndPending(window);
    }
}
