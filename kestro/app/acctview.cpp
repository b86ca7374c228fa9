// The accounting view: a device's connection accounting table in a list window, read with the
// table walk on the view kind's own socket, reset with one set, saved to and loaded from
// accounting files; the same window without a device shows a saved file.
//
// One job runs at a time for all accounting views. The job holds copies of what it needs of the
// device (address, community, identifiers), so a device deleted during a walk leaves the job
// nothing to use after it is freed; rows of a view that has gone are dropped.
#include "kestro/app/kestro.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

// Rows reach the list by two paths that meet in AcctAppendRow: AcctFileLoad adds those of a file
// directly, and OnRow posts those of a walk from the job thread to AcctWndProc. Each list item
// then owns a heap copy of its record, which sorting and saving work on instead of the shown
// texts. The window's user data holds the device, null for a file view, and decides whether
// refresh and reset apply. The job structures are shared by all views and guarded by g_busy.
// AcctViewInit has to run before a view is opened, since it opens the socket and registers the
// class.
#define ACC_LIST 5000
#define ACC_COLUMNS 7

// Opened by AcctViewInit and closed by AcctViewExit; 0 means there is no socket to close.
static UINT_PTR g_socket;
// 1 while a job owns g_walk, g_set and g_columns. AcctStartReset claims it by an atomic change
// from 0 to 1, and the shared view code gets its address through kAcctKind.
static volatile LONG g_busy;
static SnmpTableJob g_walk;
static SnmpSetJob g_set;
static SnmpTableColumn g_columns[8];
// The order is the one AcctRecordFromColumns reads: entry 0 is table column 2, the station, entry
// 1 is column 1, the user, and entry 7 is column 9, the connections. A change here needs the same
// change there.
static const int kWalkColumns[8] = {2, 1, 3, 4, 5, 6, 8, 9};
// Column widths in quarter dialog units, wide enough for the longest type and duration texts.
static const int kWidths[ACC_COLUMNS] = {80, 50, 95, 50, 45, 45, 110};
static int g_sortColumn;

static int ReadAgain(HWND window);
static const MonViewKind kAcctKind = {
    "KestroAccountingPlugin", // class
    "AccountingWindow",       // settings section
    ACC_LIST,
    ACC_COLUMNS,
    kWidths,
    IDS_ACC_COLUMN_FIRST,
    3, // right-aligned from the connections on
    LVS_EX_FULLROWSELECT,
    WM_MON_ACCROW,
    &g_busy,
    ReadAgain,
};

static HWND List(HWND window) {
    return GetDlgItem(window, ACC_LIST);
}

// ---------------------------------------------------------------------------------------------
// Rows

int AcctAppendRow(HWND list, const AcctRecord* r) {
    // The item gets its own copy, so the caller keeps ownership of r and may pass a local record,
    // as AcctFileLoad does.
    AcctRecord* copy = (AcctRecord*)malloc(sizeof *copy);
    if (!copy) return 0;
    *copy = *r;
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    // An index beyond the last item makes the list append; the real index comes back from the
    // insert and is used for the other cells.
    item.iItem = INT_MAX;
    item.pszText = (char*)AcctShownUser(r);
    item.lParam = (LPARAM)copy;
    // The same six-zero test puts such stations first when AcctCompare sorts by column 0, so rows
    // with the same image stay together in that order.
    item.iImage = strncmp(r->station, "000000", 6) == 0 ? 2 : 14;
    int index = (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
    // No item exists to free the copy later, so it is freed here.
    if (index < 0) {
        free(copy);
        return 0;
    }
    char text[160];
    MonSetViewCell(list, index, 1, r->remote);
    LoadStringA(MonInstance, AcctTypeString(r->type), text, sizeof text);
    MonSetViewCell(list, index, 2, text);
    snprintf(text, sizeof text, "%lu", (unsigned long)r->connections);
    MonSetViewCell(list, index, 3, text);
    AcctFormatKBytes(r->received, text, sizeof text);
    MonSetViewCell(list, index, 4, text);
    AcctFormatKBytes(r->transmitted, text, sizeof text);
    MonSetViewCell(list, index, 5, text);
    // FormatDuration takes no size and may write 128 bytes, which text has room for.
    FormatDuration(r->online, text);
    MonSetViewCell(list, index, 6, text);
    return 1;
}

static AcctRecord* RowOf(HWND list, int index) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    // The returned record still belongs to the item and is valid only until that item is deleted.
    if (!SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item)) return NULL;
    return (AcctRecord*)item.lParam;
}

// Copies the records in the order of the list, so a file saved after a sort holds the rows in the
// sorted order.
std::vector<AcctRecord> AcctListRows(HWND list) {
    std::vector<AcctRecord> rows;
    int count = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        AcctRecord* r = RowOf(list, i);
        if (r) rows.push_back(*r);
    }
    return rows;
}

// Items own their records: a deleted item frees its own (LVN_DELETEITEM).
static void ClearList(HWND list) {
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
}

static int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM column) {
    return AcctCompare((const AcctRecord*)a, (const AcctRecord*)b, (int)column);
}

void AcctSortList(HWND list, int column) {
    // LVM_SORTITEMS hands the items' lParam values to the callback, which is why CompareRows can
    // cast them to records; the column travels as the third argument.
    SendMessageA(list, LVM_SORTITEMS, (WPARAM)column, (LPARAM)CompareRows);
}

int AcctFileLoad(HWND list, const char* file) {
    std::vector<AcctRecord> rows;
    // The whole file is read before the list is touched, so a refused file adds no rows. Rows are
    // appended to what is there; emptying the list is up to the caller.
    if (!AcctReadFile(file, &rows)) return 0;
    // Redrawing is off during the inserts so that a long file does not repaint the list for each
    // row.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    for (const AcctRecord& r : rows)
        AcctAppendRow(list, &r);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    return 1;
}

int AcctFileSave(HWND list, const char* file) {
    return AcctWriteFile(file, AcctListRows(list));
}

// ---------------------------------------------------------------------------------------------
// Jobs

// On the job thread: the row is posted to the view, so that the walk asks for the next row
// while the list takes this one; the view frees it, also when it goes with rows still queued.
static void OnRow(void* argument, SnmpTableColumn* columns, int count) {
    HWND list = (HWND)argument;
    AcctRecord* r = (AcctRecord*)malloc(sizeof(AcctRecord));
    if (!r) return;
    // Ownership of the record passes to the window only when the post succeeds. In the other
    // cases, a row with too few columns, a list that has gone or a failed post, it is freed here.
    if (!AcctRecordFromColumns(columns, count, r) || !IsWindow(list) ||
        !PostMessageA(GetParent(list), WM_MON_ACCROW, 0, (LPARAM)r))
        free(r);
}

int AcctStartRead(HWND window, HWND list, MonDevice* device) {
    SnmpTableJob setup = {};
    setup.owner = window;
    setup.rowArgument = list;
    setup.socket = g_socket;
    setup.columns = g_columns;
    // AcctRecordFromColumns refuses fewer than eight columns, so a smaller count would make OnRow
    // drop every row.
    setup.columnCount = 8;
    setup.row = OnRow;
    return MonStartViewWalk(&kAcctKind, &g_walk, &setup, kWalkColumns, device, "accounting", 2);
}

static void OnResetEnd(void* owner, void*) {
    // The result is read before g_busy is released, because from then on another reset may clear
    // g_set. The release in turn comes before the post, so that the window can start its next read
    // as soon as it gets the message.
    int success = g_set.success;
    InterlockedExchange(&g_busy, 0);
    MonPostViewJobEnded((HWND)owner, &kAcctKind, 1, success);
}

static void SetThread(void* job) {
    SnmpSetThread(job);
}

int AcctStartReset(HWND window, MonDevice* device) {
    // Testing and claiming are one atomic step, so two callers cannot both see 0 and fill g_set.
    // The device is checked first, so a call without one claims nothing.
    if (!device || InterlockedCompareExchange(&g_busy, 1, 0) != 0) return 0;
    ZeroMemory(&g_set, sizeof g_set);
    g_set.owner = window;
    g_set.socket = g_socket;
    g_set.start = MonViewJobStarted;
    g_set.end = OnResetEnd;
    HANDLE thread = NULL;
    if (SnmpSetJobFor(&g_set, device, MonFindPlugin(device, "accounting"), 3))
        thread = xUtilStartThread(SetThread, &g_set);
    // Reached with a null thread when either the job setup or the thread start failed. OnResetEnd
    // will not run then, so the claim is given back here; otherwise all accounting views would
    // stay busy.
    if (!thread) {
        InterlockedExchange(&g_busy, 0);
        return 0;
    }
    // Closing the handle does not stop the thread; nothing here waits for it.
    CloseHandle(thread);
    return 1;
}

int AcctViewBusy(void) {
    // Exchanging 0 for 0 changes nothing and serves as an atomic read.
    return InterlockedCompareExchange(&g_busy, 0, 0) != 0;
}

// A device view's read of its table into the emptied list; a file view keeps its rows.
static int ReadAgain(HWND window) {
    if (!MonViewDevice(window)) return 0;
    ClearList(List(window));
    return AcctStartRead(window, List(window), MonViewDevice(window));
}

// ---------------------------------------------------------------------------------------------
// Files

static int FileDialog(HWND window, char* path, size_t size, int save) {
    char filter[256], title[128], dir[MAX_PATH];
    LoadStringA(MonInstance, IDS_ACC_FILTER, filter, sizeof filter);
    // The dialog wants its filter as strings separated by zero bytes with an empty one at the end.
    // A text of the form "A|*.x|" becomes "A", "*.x" and, with the terminator of the loaded
    // string, the closing empty string.
    for (char* p = filter; *p; p++)
        if (*p == '|') *p = 0;
    LoadStringA(MonInstance, save ? IDS_ACC_SAVE_TITLE : IDS_ACC_LOAD_TITLE, title, sizeof title);
    char fallback[MAX_PATH];
    AcctDefaultDirectory(fallback, sizeof fallback);
    GetPrivateProfileStringA("Options", "ACCPath", fallback, dir, sizeof dir, MonIniFile);
    // The dialog takes the initial content of this buffer as the proposed file name, so it must be
    // emptied first.
    path[0] = 0;
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = window;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = path;
    ofn.nMaxFile = (DWORD)size;
    ofn.lpstrInitialDir = dir;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = "acc";
    ofn.Flags = OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_PATHMUSTEXIST |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST | OFN_ENABLESIZING);
    BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!ok) return 0;
    // A file without the accounting header is refused before the caller empties its list, so the
    // present rows stay, and the remembered folder does not change.
    if (!save && !AcctIsAccountingFile(path)) return 0;
    char chosen[MAX_PATH];
    xUtilCopyText(chosen, sizeof chosen, path);
    char* slash = strrchr(chosen, '\\');
    // Only the folder is remembered: "C:\Data\may.acc" is stored as "C:\Data".
    if (slash) *slash = 0;
    WritePrivateProfileStringA("Options", "ACCPath", chosen, MonIniFile);
    return 1;
}

void AcctDefaultDirectory(char* out, size_t size) {
    const char* slash = strrchr(MonProgramPath, '\\');
    int dir = slash ? (int)(slash - MonProgramPath + 1) : 0;
    snprintf(out, size, "%.*sAccounting", dir, MonProgramPath);
}

static void SetFileTitle(HWND window, const char* file) {
    char format[128], title[400];
    LoadStringA(MonInstance, IDS_ACC_TITLE, format, sizeof format);
    const char* name = strrchr(file, '\\');
    snprintf(title, sizeof title, format, name ? name + 1 : file);
    SetWindowTextA(window, title);
}

// ---------------------------------------------------------------------------------------------
// Window

static int OnCreate(HWND window, CREATESTRUCTA* cs) {
    const AcctOpen* open = (const AcctOpen*)cs->lpCreateParams;
    // Stored before the first read, which needs the device. The AcctOpen itself lives on the
    // opener's stack and is not kept.
    SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)open->device);
    int columnsWidth = MonCreateViewList(window, &kAcctKind);
    if (!columnsWidth) return 0;
    if (open->device) {
        // A view opened while another one reads gets its first read when that read ends.
        MonViewRead(window, &kAcctKind);
    } else if (!AcctFileLoad(List(window), open->file)) {
        // Failing here makes WM_CREATE return -1, so no window is left behind for an unreadable
        // file.
        return 0;
    } else {
        SetFileTitle(window, open->file);
    }
    MonPlaceView(window, &kAcctKind, columnsWidth);
    return 1;
}

static void OnCommand(HWND window, UINT id) {
    MonDevice* device = MonViewDevice(window);
    // The menu is greyed only at the moment it opens, so a command can still arrive after a job
    // has started; closing is the one command let through.
    if (AcctViewBusy() && id != CMD_CLOSE) return;
    switch (id) {
    case CMD_REFRESH:
    case CMD_REFRESH_ALL:
        if (device) ReadAgain(window);
        break;
    case CMD_ACC_RESET:
        if (device) {
            char text[256], caption[128];
            LoadStringA(MonInstance, IDS_ACC_ASK_RESET, text, sizeof text);
            GetWindowTextA(window, caption, sizeof caption);
            if (xUtilMessageBox(window, text, caption, MB_YESNO, IDI_WARNING) == IDYES)
                AcctStartReset(window, device);
        }
        break;
    case CMD_ACC_SAVE: {
        char path[MAX_PATH];
        if (FileDialog(window, path, sizeof path, 1)) AcctFileSave(List(window), path);
        break;
    }
    case CMD_ACC_LOAD: {
        char path[MAX_PATH];
        if (!FileDialog(window, path, sizeof path, 0)) break;
        ClearList(List(window));
        // From here on the window is a file view: without a device, refresh and reset do nothing
        // and their menu items are grey.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        if (AcctFileLoad(List(window), path)) SetFileTitle(window, path);
        break;
    }
    case CMD_CLOSE:
        PostMessageA(window, WM_CLOSE, 0, 0);
        break;
    }
}

LRESULT CALLBACK AcctWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(window, (CREATESTRUCTA*)lParam) ? 0 : -1;
    case WM_MON_ACCROW:
        AcctAppendRow(List(window), (const AcctRecord*)lParam);
        // AcctAppendRow made its own copy, so the record posted by OnRow ends here whether or not
        // the insert worked.
        free((void*)lParam);
        return 0;
    case WM_MON_JOBSTATE:
        if (wParam != 1) break;
        // A reset that worked reads the emptied table; other views wait until that read ends.
        if (lParam && ReadAgain(window)) return 0;
        // Reached when the reset failed or no new read could be started; no read end will follow
        // then, so it is reported here.
        MonViewReadEnded(window, &kAcctKind);
        if (!lParam) {
            char text[256], caption[128];
            LoadStringA(MonInstance, IDS_ACC_NOT_RESET, text, sizeof text);
            GetWindowTextA(window, caption, sizeof caption);
            xUtilMessageBox(window, text, caption, MB_OK, IDI_ERROR);
        }
        return 0;
    case WM_NOTIFY: {
        NMLISTVIEW* notice = (NMLISTVIEW*)lParam;
        if (notice->hdr.idFrom == ACC_LIST && notice->hdr.code == LVN_COLUMNCLICK) {
            g_sortColumn = notice->iSubItem;
            AcctSortList(List(window), g_sortColumn);
            return 0;
        }
        // Other notices, LVN_DELETEITEM among them, go on to MonDefViewProc.
        break;
    }
    case WM_INITMENU: {
        HMENU menu = (HMENU)wParam;
        int busy = AcctViewBusy(), file = MonViewDevice(window) == NULL;
        // Reset and refresh need both a device and no running job; saving and loading below need
        // only the latter.
        UINT deviceState = MF_BYCOMMAND | (busy || file ? MF_GRAYED : MF_ENABLED);
        EnableMenuItem(menu, CMD_ACC_RESET, deviceState);
        EnableMenuItem(menu, CMD_REFRESH, deviceState);
        UINT fileState = MF_BYCOMMAND | (busy ? MF_GRAYED : MF_ENABLED);
        EnableMenuItem(menu, CMD_ACC_SAVE, fileState);
        EnableMenuItem(menu, CMD_ACC_LOAD, fileState);
        break;
    }
    case WM_COMMAND:
        OnCommand(window, LOWORD(wParam));
        break;
    }
    return MonDefViewProc(&kAcctKind, window, message, wParam, lParam);
}

int AcctViewInit(HINSTANCE instance) {
    g_socket = SnmpOpenSocket();
    MonRegisterViewClass(instance, &kAcctKind, AcctWndProc, IDM_ACCOUNTING, 2);
    char dir[MAX_PATH];
    AcctDefaultDirectory(dir, sizeof dir);
    CreateDirectoryA(dir, NULL);
    return 1;
}

void AcctViewExit(void) {
    if (g_socket) SnmpCloseSocket(g_socket);
    g_socket = 0;
}

HWND AcctViewOpen(HWND, MonDevice* device, const char* title) {
    char path[MAX_PATH] = "";
    // A file view asks for its file before a window exists, so a cancelled dialog or a refused
    // file opens nothing.
    if (!device && !FileDialog(NULL, path, sizeof path, 0)) return NULL;
    // Points into this stack frame, so it may be used only while the window is being created.
    AcctOpen open = {device, path};
    return MonOpenView(&kAcctKind, device, IDS_ACC_TITLE, title, &open);
}

int AcctViewCount(HWND) {
    return MonCountViews(&kAcctKind);
}

void AcctViewCloseAll(HWND) {
    MonCloseViews(&kAcctKind);
}

void AcctViewDeviceRemoved(HWND, MonDevice* device) {
    MonViewDeviceRemoved(&kAcctKind, device);
}
