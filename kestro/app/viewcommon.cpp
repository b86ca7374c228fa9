// What the accounting and VPN views share, described by their MonViewKind: the list window with
// its columns, finding, counting and closing the views of a kind, their column widths, topmost
// state and placement under the device's address, one job at a time for all views of a kind
// (a view that wants a read meanwhile reads when the running one ends), and the messages every
// view handles alike (MonDefViewProc).
#include "kestro/app/kestro.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------------------------------------
// Finding views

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

static ViewFind FindViews(const MonViewKind* kind, ViewFindMode mode, MonDevice* device) {
    ViewFind f = {kind->cls, mode, device, NULL, 0};
    EnumWindows(FindView, (LPARAM)&f);
    return f;
}

HWND MonFindView(const MonViewKind* kind, MonDevice* device) {
    return FindViews(kind, FIND_DEVICE, device).found;
}

int MonCountViews(const MonViewKind* kind) {
    return FindViews(kind, FIND_COUNT, NULL).count;
}

void MonCloseViews(const MonViewKind* kind) {
    FindViews(kind, FIND_CLOSE, NULL);
}

MonDevice* MonViewDevice(HWND view) {
    return (MonDevice*)GetWindowLongPtrA(view, GWLP_USERDATA);
}

static HWND ListOf(HWND view, const MonViewKind* kind) {
    return GetDlgItem(view, kind->listId);
}

// ---------------------------------------------------------------------------------------------
// Settings under the device's address ("File" for a view of a file)

static void SettingsPrefix(HWND view, char* prefix, size_t size) {
    xUtilCopyText(prefix, size, "File");
    if (MonViewDevice(view)) xUtilFormatIPv4(MonViewDevice(view)->address, prefix, size);
}

static void SaveSettings(HWND view, const MonViewKind* kind) {
    char prefix[16], key[64], value[160] = "";
    SettingsPrefix(view, prefix, sizeof prefix);
    HWND list = ListOf(view, kind);
    int n = 0;
    for (int i = 0; i < kind->columns && n < (int)sizeof value; i++)
        n += snprintf(value + n, sizeof value - n, i ? ";%d" : "%d",
                      (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, i, 0));
    snprintf(key, sizeof key, "%s_ColSize", prefix);
    WritePrivateProfileStringA(kind->section, key, value, MonIniFile);
    snprintf(key, sizeof key, "%s_Options", prefix);
    WritePrivateProfileStringA(kind->section, key,
                               (GetWindowLongA(view, GWL_EXSTYLE) & WS_EX_TOPMOST) ? "1" : "0",
                               MonIniFile);
    snprintf(key, sizeof key, "%s_WindowPos", prefix);
    xUtilSaveWindowPos(view, MonIniFile, kind->section, key, 0);
}

static int RestoreSettings(HWND view, const MonViewKind* kind) {
    char prefix[16], key[64], value[160];
    SettingsPrefix(view, prefix, sizeof prefix);
    snprintf(key, sizeof key, "%s_ColSize", prefix);
    GetPrivateProfileStringA(kind->section, key, "", value, sizeof value, MonIniFile);
    char* p = value;
    for (int i = 0; i < kind->columns && *p; i++) {
        int width = atoi(p);
        if (width > 0) SendMessageA(ListOf(view, kind), LVM_SETCOLUMNWIDTH, i, width);
        p = strchr(p, ';');
        if (!p) break;
        p++;
    }
    snprintf(key, sizeof key, "%s_Options", prefix);
    if (GetPrivateProfileIntA(kind->section, key, 0, MonIniFile))
        SetWindowPos(view, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    snprintf(key, sizeof key, "%s_WindowPos", prefix);
    return xUtilRestoreWindowPos(view, MonIniFile, kind->section, key, 0x10);
}

void MonViewDeviceRemoved(const MonViewKind* kind, MonDevice* device) {
    HWND view = MonFindView(kind, device);
    if (view) DestroyWindow(view);
    char dotted[16], key[64];
    xUtilFormatIPv4(device->address, dotted, sizeof dotted);
    static const char* const kNames[] = {"ColSize", "Options", "WindowPos"};
    for (const char* name : kNames) {
        snprintf(key, sizeof key, "%s_%s", dotted, name);
        WritePrivateProfileStringA(kind->section, key, NULL, MonIniFile);
    }
}

// The stored placement, or without one the size the columns need: their widths and twice the
// edge as client width, half of that as client height; topmost when the main window is.
void MonPlaceView(HWND view, const MonViewKind* kind, int columnsWidth) {
    if (RestoreSettings(view, kind)) return;
    HWND main = FindWindowA(MON_MAIN_CLASS, NULL);
    if (main && (GetWindowLongA(main, GWL_EXSTYLE) & WS_EX_TOPMOST))
        SetWindowPos(view, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RECT r = {0, 0, columnsWidth + 2 * GetSystemMetrics(SM_CXEDGE), 0};
    r.bottom = r.right / 2;
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, TRUE, 0);
    SetWindowPos(view, NULL, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(view, SW_SHOW);
}

// The user's close of a view asks the main window; 0 when the view stays.
static int ViewMayClose(HWND view, WPARAM wParam) {
    if (wParam != 0) return 1;
    HWND main = FindWindowA(MON_MAIN_CLASS, NULL);
    LRESULT answer = main ? SendMessageA(main, WM_MON_QUERYCLOSE, (WPARAM)view, 0) : 1;
    if (answer == 2) SendMessageA(main, WM_CLOSE, 1, 0);
    return answer == 1;
}

// ---------------------------------------------------------------------------------------------
// The window and its list

void MonRegisterViewClass(HINSTANCE instance, const MonViewKind* kind, WNDPROC proc, int menu,
                          int iconImage) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = sizeof(LONG_PTR); // MON_VIEW_PENDING
    wc.hInstance = instance;
    wc.lpszMenuName = MAKEINTRESOURCEA(menu);
    wc.lpszClassName = kind->cls;
    HIMAGELIST images = ImageList_LoadImageA(instance, MAKEINTRESOURCEA(IDB_TREE), 16, 0,
                                             RGB(0, 128, 128), IMAGE_BITMAP, 0);
    if (images) {
        wc.hIcon = ImageList_GetIcon(images, iconImage, ILD_NORMAL);
        ImageList_Destroy(images);
    }
    RegisterClassA(&wc);
}

// A device's open view comes forward; otherwise a new view with the title made of the format
// string and the device's title, its create parameter the given one.
HWND MonOpenView(const MonViewKind* kind, MonDevice* device, int titleFormat, const char* title,
                 void* createParam) {
    HWND open = device ? MonFindView(kind, device) : NULL;
    if (open) {
        if (IsIconic(open)) ShowWindow(open, SW_RESTORE);
        SetForegroundWindow(open);
        return open;
    }
    char format[128], text[400];
    LoadStringA(MonInstance, titleFormat, format, sizeof format);
    snprintf(text, sizeof text, format, title ? title : "");
    return CreateWindowA(kind->cls, text, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, MonInstance, createParam);
}

// The view's list in report style with the tree images and the kind's columns; the columns'
// total width, 0 when the list could not be made.
int MonCreateViewList(HWND view, const MonViewKind* kind) {
    HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                                WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 0, 0,
                                view, (HMENU)(INT_PTR)kind->listId, MonInstance, NULL);
    if (!list) return 0;
    HIMAGELIST images = ImageList_LoadImageA(MonInstance, MAKEINTRESOURCEA(IDB_TREE), 16, 0,
                                             RGB(0, 128, 128), IMAGE_BITMAP, 0);
    SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)images);
    if (kind->listStyleEx)
        SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, kind->listStyleEx, kind->listStyleEx);
    int unit = LOWORD(GetDialogBaseUnits()), total = 0;
    for (int i = 0; i < kind->columns; i++) {
        char title[128];
        LoadStringA(MonInstance, kind->firstTitle + i, title, sizeof title);
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = i >= kind->rightFrom ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.cx = kind->widths[i] * unit / 4;
        column.pszText = title;
        SendMessageA(list, LVM_INSERTCOLUMNA, i, (LPARAM)&column);
        total += column.cx;
    }
    return total;
}

void MonSetViewCell(HWND list, int index, int column, const char* text) {
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = (char*)text;
    SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)index, (LPARAM)&item);
}

// The list goes with its rows (each item owns its record) and image list; rows still queued for
// the view are freed.
static void DestroyViewList(HWND view, const MonViewKind* kind) {
    HWND list = ListOf(view, kind);
    HIMAGELIST images = (HIMAGELIST)SendMessageA(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    if (images) ImageList_Destroy(images);
    MSG msg;
    while (PeekMessageA(&msg, view, kind->rowMessage, kind->rowMessage, PM_REMOVE))
        free((void*)msg.lParam);
}

void MonToggleTopmost(HWND window) {
    int topmost = (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    SetWindowPos(window, topmost ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void MonCheckTopmost(HMENU menu, HWND window) {
    int topmost = (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    CheckMenuItem(menu, CMD_TOPMOST, MF_BYCOMMAND | (topmost ? MF_CHECKED : MF_UNCHECKED));
}

// What every view does alike; a view's procedure hands it the messages it leaves.
LRESULT MonDefViewProc(const MonViewKind* kind, HWND view, UINT message, WPARAM wParam,
                       LPARAM lParam) {
    switch (message) {
    case WM_SIZE: {
        RECT r;
        GetClientRect(view, &r);
        MoveWindow(ListOf(view, kind), 0, 0, r.right, r.bottom, TRUE);
        return 0;
    }
    case WM_SETCURSOR:
        if ((HWND)wParam == ListOf(view, kind) && InterlockedCompareExchange(kind->busy, 0, 0)) {
            SetCursor(LoadCursorA(NULL, IDC_APPSTARTING));
            return TRUE;
        }
        break;
    case WM_MON_JOBSTATE:
        if (wParam == 0 && lParam == 1) MonViewReadEnded(view, kind);
        return 0;
    case WM_NOTIFY: {
        NMHDR* header = (NMHDR*)lParam;
        if (header->idFrom == (UINT_PTR)kind->listId && header->code == LVN_DELETEITEM)
            free((void*)((NMLISTVIEW*)lParam)->lParam);
        return 0;
    }
    case WM_INITMENU:
        MonCheckTopmost((HMENU)wParam, view);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == CMD_TOPMOST) MonToggleTopmost(view);
        return 0;
    case WM_CLOSE:
        if (!ViewMayClose(view, wParam)) return 0;
        SaveSettings(view, kind);
        DestroyWindow(view);
        return 0;
    case WM_DESTROY:
        DestroyViewList(view, kind);
        // The end of a read told to this view passes to the next view waiting.
        SetWindowLongPtrA(view, MON_VIEW_PENDING, 0);
        MonViewReadEnded(NULL, kind);
        return 0;
    }
    return DefWindowProcA(view, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Jobs: one at a time for all views of a kind (its busy mark). A view that wants a read while
// another one runs is marked in its window word and reads when the running read ends, so a view
// opened meanwhile fills itself without the user's Refresh.

MonPlugin* MonFindPlugin(MonDevice* device, const char* name) {
    for (MonPlugin* p = device ? device->plugins : NULL; p; p = p->next)
        if (p->name && _stricmp(p->name, name) == 0) return p;
    return NULL;
}

void MonViewJobStarted(void* owner, void*) {
    PostMessageA((HWND)owner, WM_MON_JOBSTATE, 0, 0);
}

// On the job thread, the end of a view's read (the end argument is the view's kind).
static void OnViewReadEnd(void* owner, void* kind) {
    const MonViewKind* k = (const MonViewKind*)kind;
    InterlockedExchange(k->busy, 0);
    MonPostViewJobEnded((HWND)owner, k, 0, 1);
}

int MonStartViewWalk(const MonViewKind* kind, SnmpTableJob* job, const SnmpTableJob* setup,
                     const int* columnNumbers, MonDevice* device, const char* plugin,
                     int variable) {
    if (!device || InterlockedCompareExchange(kind->busy, 1, 0) != 0) return 0;
    // The busy mark is ours: the job record and its columns are free to fill.
    *job = *setup;
    job->start = MonViewJobStarted;
    job->end = OnViewReadEnd;
    job->endArgument = (void*)kind;
    for (int i = 0; i < job->columnCount; i++)
        job->columns[i].column = columnNumbers[i];
    HANDLE thread = NULL;
    if (SnmpTableJobFor(job, device, MonFindPlugin(device, plugin), variable))
        thread = xUtilStartThread(SnmpTableWalkThread, job);
    if (!thread) {
        InterlockedExchange(kind->busy, 0);
        return 0;
    }
    CloseHandle(thread);
    return 1;
}

int MonViewRead(HWND view, const MonViewKind* kind) {
    if (InterlockedCompareExchange(kind->busy, 0, 0)) {
        SetWindowLongPtrA(view, MON_VIEW_PENDING, 1);
        return 0;
    }
    SetWindowLongPtrA(view, MON_VIEW_PENDING, 0);
    return kind->read(view);
}

// On the job thread: the view that started the job hears of its end (wParam, lParam as its
// kind's WM_MON_JOBSTATE says); when that view has gone, a view waiting for its turn hears that
// a read ended, so it still gets its turn.
void MonPostViewJobEnded(HWND owner, const MonViewKind* kind, WPARAM wParam, LPARAM lParam) {
    if (PostMessageA(owner, WM_MON_JOBSTATE, wParam, lParam)) return;
    HWND waiting = FindViews(kind, FIND_PENDING, NULL).found;
    if (waiting) PostMessageA(waiting, WM_MON_JOBSTATE, 0, 1);
}

// A job ended, or a view goes that may have been told: the first view waiting (the given one
// before the others) reads now. A view whose read does not start gives its turn to the next.
void MonViewReadEnded(HWND first, const MonViewKind* kind) {
    HWND next = first && GetWindowLongPtrA(first, MON_VIEW_PENDING) ? first : NULL;
    while (!InterlockedCompareExchange(kind->busy, 0, 0)) {
        if (!next) next = FindViews(kind, FIND_PENDING, NULL).found;
        if (!next) return;
        SetWindowLongPtrA(next, MON_VIEW_PENDING, 0);
        if (kind->read(next)) return;
        next = NULL;
    }
}
