// The built-in view commands of the descriptions' "execplugin" function: "accounting" opens
// a device's accounting view, "vpn" opens its VPN view (no command or "OpenView") or reads the
// open one again ("RefreshView"). Views are windows of the user interface thread, so a command
// from another thread (a state change on the SNMP network thread) is handed over to it.
#include "kestro/app/kestro.h"

#include <stdlib.h>
#include <string.h>

struct MonViewRequest {
    MonDevice* device;
    char view[64];
    char command[64];
};

int HasAccountingPlugin(MonDevice* device) {
    return MonFindPlugin(device, "accounting") != NULL;
}

int HasVpnPlugin(MonDevice* device) {
    return MonFindPlugin(device, "vpn") != NULL;
}

static int DeviceListed(MonDevice* device) {
    for (MonDevice* d = MonDevices; d; d = d->next)
        if (d == device) return 1;
    return 0;
}

static void RunView(HWND mainWindow, MonDevice* device, const char* view, const char* command) {
    if (!DeviceListed(device)) return;
    char title[256] = "";
    if (device->items) ObjTreItemGetText(device->items, ObjTreItemEvalState(device->items), title);
    if (_stricmp(view, "accounting") == 0 && HasAccountingPlugin(device)) {
        AcctViewOpen(mainWindow, device, title);
    } else if (_stricmp(view, "vpn") == 0 && HasVpnPlugin(device)) {
        if (!command[0] || _stricmp(command, "OpenView") == 0)
            VpnViewOpen(mainWindow, device, title);
        else if (_stricmp(command, "RefreshView") == 0)
            VpnViewRefresh(mainWindow, device);
    }
}

void MonRunViewRequest(HWND mainWindow, LPARAM request) {
    MonViewRequest* r = (MonViewRequest*)request;
    if (!r) return;
    RunView(mainWindow, r->device, r->view, r->command);
    free(r);
}

int ExecBuiltinPlugin(MonDevice* device, const char* view, const char* command) {
    HWND main = FindWindowA(MON_MAIN_CLASS, NULL);
    if (!main || !device || !view) return 0;
    DWORD owner = GetWindowThreadProcessId(main, NULL);
    if (owner == GetCurrentThreadId()) {
        RunView(main, device, view, command ? command : "");
        return 0;
    }
    MonViewRequest* r = (MonViewRequest*)calloc(1, sizeof *r);
    if (!r) return 0;
    r->device = device;
    xUtilCopyText(r->view, sizeof r->view, view);
    xUtilCopyText(r->command, sizeof r->command, command ? command : "");
    if (!PostMessageA(main, WM_MON_OPENVIEW, 0, (LPARAM)r)) free(r);
    return 0;
}
