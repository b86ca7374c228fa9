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

// ---------------------------------------------------------------------------------------------
// What the accounting and VPN views share: finding, counting and closing the views of a class,
// and their column widths, topmost state and placement under the device's address.

enum ViewFindMode { FIND_DEVICE, FIND_COUNT, FIND_CLOSE, FIND_PENDING };

struct ViewFind {
    const char* cls;
    ViewFindMode mode;
    MonDevice* device; // FIND_DEVICE: the view's device
    HWND found;
    int count;
};

static BOOL CALLBACK FindView(HWND window, LPARAM param) {
    ViewFind* f = (ViewFind*)param;
    char cls[64];
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    GetClassNameA(window, cls, sizeof cls);
    if (pid != GetCurrentProcessId() || strcmp(cls, f->cls) != 0) return TRUE;
    switch (f->mode) {
    case FIND_DEVICE:
        if ((MonDevice*)GetWindowLongPtrA(window, GWLP_USERDATA) != f->device) return TRUE;
        break;
    case FIND_COUNT:
        f->count++;
        return TRUE;
    case FIND_CLOSE:
        SendMessageA(window, WM_CLOSE, 1, 0);
        return TRUE;
    case FIND_PENDING:
        if (!GetWindowLongPtrA(window, MON_VIEW_PENDING)) return TRUE;
        break;
    }
    f->found = window;
    return FALSE;
}

static ViewFind FindViews(const char* cls, ViewFindMode mode, MonDevice* device) {
    ViewFind f = {cls, mode, device, NULL, 0};
    EnumWindows(FindView, (LPARAM)&f);
    return f;
}

HWND MonFindView(const char* cls, MonDevice* device) {
    return FindViews(cls, FIND_DEVICE, device).found;
}

int MonCountViews(const char* cls) {
    return FindViews(cls, FIND_COUNT, NULL).count;
}

void MonCloseViews(const char* cls) {
    FindViews(cls, FIND_CLOSE, NULL);
}

void MonViewDeviceRemoved(const char* cls, const char* section, MonDevice* device) {
    HWND view = MonFindView(cls, device);
    if (view) DestroyWindow(view);
    char dotted[16], key[64];
    xUtilFormatIPv4(device->address, dotted, sizeof dotted);
    static const char* names[] = {"ColSize", "Options", "WindowPos"};
    for (const char* name : names) {
        snprintf(key, sizeof key, "%s_%s", dotted, name);
        WritePrivateProfileStringA(section, key, NULL, MonIniFile);
    }
}

void MonSaveViewSettings(HWND window, HWND list, const char* section, const char* prefix,
                         int columns) {
    char key[64], value[160] = "";
    int n = 0;
    for (int i = 0; i < columns && n < (int)sizeof value; i++)
        n += snprintf(value + n, sizeof value - n, i ? ";%d" : "%d",
                      (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, i, 0));
    snprintf(key, sizeof key, "%s_ColSize", prefix);
    WritePrivateProfileStringA(section, key, value, MonIniFile);
    snprintf(key, sizeof key, "%s_Options", prefix);
    WritePrivateProfileStringA(section, key,
                               (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) ? "1" : "0",
                               MonIniFile);
    snprintf(key, sizeof key, "%s_WindowPos", prefix);
    xUtilSaveWindowPos(window, MonIniFile, section, key, 0);
}

int MonRestoreViewSettings(HWND window, HWND list, const char* section, const char* prefix,
                           int columns) {
    char key[64], value[160];
    snprintf(key, sizeof key, "%s_ColSize", prefix);
    GetPrivateProfileStringA(section, key, "", value, sizeof value, MonIniFile);
    char* p = value;
    for (int i = 0; i < columns && *p; i++) {
        int width = atoi(p);
        if (width > 0) SendMessageA(list, LVM_SETCOLUMNWIDTH, i, width);
        p = strchr(p, ';');
        if (!p) break;
        p++;
    }
    snprintf(key, sizeof key, "%s_Options", prefix);
    if (GetPrivateProfileIntA(section, key, 0, MonIniFile))
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    snprintf(key, sizeof key, "%s_WindowPos", prefix);
    return xUtilRestoreWindowPos(window, MonIniFile, section, key, 0x10);
}

// The size a view takes without a stored placement: the columns' widths and twice the edge as
// client width, half of that as client height; topmost when the main window is.
void MonDefaultViewSize(HWND window, int columnsWidth) {
    HWND main = FindWindowA(MON_MAIN_CLASS, NULL);
    if (main && (GetWindowLongA(main, GWL_EXSTYLE) & WS_EX_TOPMOST))
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RECT r = {0, 0, columnsWidth + 2 * GetSystemMetrics(SM_CXEDGE), 0};
    r.bottom = r.right / 2;
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, TRUE, 0);
    SetWindowPos(window, NULL, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(window, SW_SHOW);
}

// The user's close of a view asks the main window; 0 when the view stays.
int MonViewMayClose(HWND window, WPARAM wParam) {
    if (wParam != 0) return 1;
    HWND main = FindWindowA(MON_MAIN_CLASS, NULL);
    LRESULT answer = main ? SendMessageA(main, WM_MON_QUERYCLOSE, (WPARAM)window, 0) : 1;
    if (answer == 2) SendMessageA(main, WM_CLOSE, 1, 0);
    return answer == 1;
}

MonPlugin* MonFindPlugin(MonDevice* device, const char* name) {
    for (MonPlugin* p = device ? device->plugins : NULL; p; p = p->next)
        if (p->name && _stricmp(p->name, name) == 0) return p;
    return NULL;
}

static void ViewWalkThread(void* job) {
    SnmpTableWalkThread(job);
}

int MonStartViewWalk(volatile LONG* busy, SnmpTableJob* job, const SnmpTableJob* setup,
                     const int* columnNumbers, MonDevice* device, const char* plugin,
                     int variable) {
    if (!device || InterlockedCompareExchange(busy, 1, 0) != 0) return 0;
    // The busy mark is ours: the job record and its columns are free to fill.
    *job = *setup;
    for (int i = 0; i < job->columnCount; i++)
        job->columns[i].column = columnNumbers[i];
    HANDLE thread = NULL;
    if (SnmpTableJobFor(job, device, MonFindPlugin(device, plugin), variable))
        thread = xUtilStartThread(ViewWalkThread, job);
    if (!thread) {
        InterlockedExchange(busy, 0);
        return 0;
    }
    CloseHandle(thread);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// One read at a time for all views of a kind (their busy mark): a view that wants a read while
// another one runs is marked in its window word and reads when the running read ends, so a
// view opened meanwhile fills itself without the user's Refresh.

int MonViewRead(HWND view, volatile LONG* busy, MonViewReadFn read) {
    if (InterlockedCompareExchange(busy, 0, 0)) {
        SetWindowLongPtrA(view, MON_VIEW_PENDING, 1);
        return 0;
    }
    SetWindowLongPtrA(view, MON_VIEW_PENDING, 0);
    return read(view);
}

// On the job thread: the view that started the job hears of its end (wParam, lParam as its
// kind's WM_MON_JOBSTATE says); when that view has gone, a view waiting for its turn hears that
// a read ended, so it still gets its turn.
void MonPostViewJobEnded(HWND owner, const char* cls, WPARAM wParam, LPARAM lParam) {
    if (PostMessageA(owner, WM_MON_JOBSTATE, wParam, lParam)) return;
    HWND waiting = FindViews(cls, FIND_PENDING, NULL).found;
    if (waiting) PostMessageA(waiting, WM_MON_JOBSTATE, 0, 1);
}

// A read ended, or a view goes that may have been told: the first view waiting (the given one
// before the others) reads now. A view whose read does not start gives its turn to the next.
void MonViewReadEnded(HWND first, const char* cls, volatile LONG* busy, MonViewReadFn read) {
    HWND next = first && GetWindowLongPtrA(first, MON_VIEW_PENDING) ? first : NULL;
    while (!InterlockedCompareExchange(busy, 0, 0)) {
        if (!next) next = FindViews(cls, FIND_PENDING, NULL).found;
        if (!next) return;
        SetWindowLongPtrA(next, MON_VIEW_PENDING, 0);
        if (read(next)) return;
        next = NULL;
    }
}

void MonRegisterViewClass(HINSTANCE instance, const char* cls, WNDPROC proc, int menu,
                          int iconImage, int extra) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.hInstance = instance;
    wc.lpszMenuName = MAKEINTRESOURCEA(menu);
    wc.lpszClassName = cls;
    HIMAGELIST images = ImageList_LoadImageA(instance, MAKEINTRESOURCEA(IDB_TREE), 16, 0,
                                             RGB(0, 128, 128), IMAGE_BITMAP, 0);
    if (images) {
        wc.hIcon = ImageList_GetIcon(images, iconImage, ILD_NORMAL);
        ImageList_Destroy(images);
    }
    RegisterClassA(&wc);
}

// The view's list goes with its rows and image list; rows still queued for it are freed.
void MonDestroyViewList(HWND window, HWND list, UINT rowMessage) {
    HIMAGELIST images = (HIMAGELIST)SendMessageA(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    if (images) ImageList_Destroy(images);
    MSG msg;
    while (PeekMessageA(&msg, window, rowMessage, rowMessage, PM_REMOVE))
        free((void*)msg.lParam);
}

void MonToggleTopmost(HWND window) {
    int topmost = (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    SetWindowPos(window, topmost ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
