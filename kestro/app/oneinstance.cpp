// One running instance per program file, and the hand-over of devices to it: a second start
// shows the running instance, sends it the devices of its "add:" options and ends.
#include "kestro/app/kestro.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

HWND CheckMonitorInstance(const char* programPath) {
    char name[MAX_PATH];
    if (!xUtilMutexNameFromPath(programPath, name, sizeof name)) return NULL;
    // Held for the life of the process: the handle is never closed by the first instance.
    HANDLE mutex = CreateMutexA(NULL, TRUE, name);
    if (!mutex || GetLastError() != ERROR_ALREADY_EXISTS) return NULL;
    CloseHandle(mutex);
    for (;;) {
        HWND window = FindWindowA(MON_MAIN_CLASS, NULL);
        if (window) {
            PostMessageA(window, WM_COMMAND, CMD_SHOW, 0);
            return window;
        }
        // The first instance may end without ever making its window (no TCP/IP, say): once
        // its mutex is gone this start carries on as the first one.
        HANDLE other = OpenMutexA(SYNCHRONIZE, FALSE, name);
        if (!other) {
            mutex = CreateMutexA(NULL, TRUE, name);
            if (mutex && GetLastError() != ERROR_ALREADY_EXISTS) return NULL;
            if (mutex) CloseHandle(mutex);
        } else {
            CloseHandle(other);
        }
        Sleep(100);
    }
}

void ForwardAddOptions(HWND window, const char* cmdLine) {
    size_t size = 0;
    unsigned char* block = MonBuildAddRecords(cmdLine, &size);
    if (!block) return;
    COPYDATASTRUCT data = {MON_COPYDATA_ADD, (DWORD)size, block};
    SendMessageA(window, WM_COPYDATA, 0, (LPARAM)&data);
    SecureZeroMemory(block, size);
    free(block);
}

struct AddContext {
    HWND mainWindow;
    HWND tree;
};

static int AddOneDevice(uint32_t address, const char* password, void* user) {
    AddContext* context = (AddContext*)user;
    if (MonFindDevice(address)) return 0;
    char typeName[256] = "";
    if (DetectDeviceDialog(context->mainWindow, address, password, typeName, 0) != 1) return 0;
    MonDevice* device = ObjTreCreateDevice(typeName);
    if (!device) return 0;
    xUtilCopyText(device->password, sizeof device->password, password);
    device->address = address;
    device->ownerWindow = context->mainWindow;
    device->noAnswer = 1;
    device->details = (int)GetWindowLongPtrA(context->mainWindow, MWW_DETAILS);
    MonAppendDevice(device);
    RefreshDevice(context->tree, device);
    return 1;
}

int AddDevicesFromCopyData(HWND mainWindow, HWND tree, const void* records, size_t size) {
    AddContext context = {mainWindow, tree};
    MonWalkAddRecords(records, size, AddOneDevice, &context);
    return 1;
}
