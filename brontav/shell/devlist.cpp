// The device list model: folders in the tree, each holding a chain of device records; the shown
// folder's records are the rows of the list. Also the operation chain, row texts and sorting.
#include <winsock2.h>

#include "brontav/shell/shell.h"
#include <stdlib.h>
#include <string.h>
#include <string>

// One main window per process; the worker reaches its list through this.
static HWND g_mainWindow;
// The folder whose records are the rows (its own chain is empty meanwhile).
static HTREEITEM g_shownFolder;

static HWND Tree(HWND mainWindow) {
    return GetDlgItem(mainWindow, IDC_TREE);
}
static HWND List(HWND mainWindow) {
    return GetDlgItem(mainWindow, IDC_LIST);
}

DeviceEntry* DevListNewRecord(void) {
    return (DeviceEntry*)calloc(1, sizeof(DeviceEntry));
}

void DevListFreeRecord(DeviceEntry* record) {
    if (!record) return;
    free(record->filePath);
    free(record->fileDescription);
    if (record->configStream) fclose(record->configStream);
    if (record->cfgDescription) CfgFreeDescription(record->cfgDescription);
    free(record);
}

static void FreeChain(DeviceEntry* chain) {
    while (chain) {
        DeviceEntry* next = chain->nextInFolder;
        DevListFreeRecord(chain);
        chain = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Tree helpers

HTREEITEM DevListRoot(HWND mainWindow) {
    return TreeView_GetRoot(Tree(mainWindow));
}

HTREEITEM DevListNextFolder(HWND tree, HTREEITEM folder) {
    HTREEITEM next = TreeView_GetChild(tree, folder);
    if (next) return next;
    for (HTREEITEM f = folder; f; f = TreeView_GetParent(tree, f)) {
        next = TreeView_GetNextSibling(tree, f);
        if (next) return next;
    }
    return NULL;
}

DeviceEntry* DevListFolderChain(HWND tree, HTREEITEM folder) {
    TVITEMA item = {};
    item.mask = TVIF_PARAM | TVIF_HANDLE;
    item.hItem = folder;
    if (!folder || !TreeView_GetItem(tree, &item)) return NULL;
    return (DeviceEntry*)item.lParam;
}

void DevListSetFolderChain(HWND tree, HTREEITEM folder, DeviceEntry* chain) {
    TVITEMA item = {};
    item.mask = TVIF_PARAM | TVIF_HANDLE;
    item.hItem = folder;
    item.lParam = (LPARAM)chain;
    TreeView_SetItem(tree, &item);
}

int DevListFolderName(HWND tree, HTREEITEM folder, char* name, int size) {
    TVITEMA item = {};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = folder;
    item.pszText = name;
    item.cchTextMax = size;
    name[0] = 0;
    return TreeView_GetItem(tree, &item) ? (int)strlen(name) : 0;
}

HTREEITEM DevListFolderOf(HWND mainWindow, DeviceEntry* record) {
    HWND tree = Tree(mainWindow);
    for (HTREEITEM f = TreeView_GetRoot(tree); f; f = DevListNextFolder(tree, f))
        for (DeviceEntry* d = DevListFolderChain(tree, f); d; d = d->nextInFolder)
            if (d == record) return f;
    return NULL;
}

int DevListRowOf(HWND list, DeviceEntry* record) {
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = (LPARAM)record;
    return (int)SendMessageA(list, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find);
}

DeviceEntry* DevListRecordAt(HWND list, int row) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (row < 0 || !SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item)) return NULL;
    return (DeviceEntry*)item.lParam;
}

HTREEITEM DevListInsertFolder(HWND tree, HTREEITEM parent, const char* name) {
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = TVI_SORT;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = (char*)name;
    insert.item.iImage = 11;
    insert.item.iSelectedImage = 12;
    return (HTREEITEM)SendMessageA(tree, TVM_INSERTITEMA, 0, (LPARAM)&insert);
}

// ---------------------------------------------------------------------------------------------
// Row texts

const char* DevListStatusText(int status) {
    int id = DevStatusTextId(status);
    const char* text = id ? ShellString(id) : "";
    return text[0] ? text : " ";
}

int DevListImageIndex(const DeviceEntry* record) {
    int status = (int)record->status;
    int state2 = (record->flags & DEVFLAG_CONFIG_10) != 0;
    switch (status) {
    case 102:
    case 103:
    case 104:
    case 105:
    case 106:
    case 107:
    case 109:
    case 110: {
        int base = (record->flags & DEVFLAG_EMPTY_CONFIG) ? 3
                   : (record->flags & DEVFLAG_QUASOLT)    ? 4
                                                          : 0;
        return state2 ? base + 5 : base;
    }
    case 111:
    case 112:
    case 113:
    case 115:
    case 116:
    case 117:
    case 118:
        return state2 ? 6 : 1;
    default:
        return state2 ? 7 : 2;
    }
}

static std::string AddressText(const DeviceEntry* record) {
    char text[128];
    switch (record->interfaceKind) {
    case DEVICE_IF_IP:
        return xUtilFormatIPv4(record->ipAddress, text, sizeof text);
    case DEVICE_IF_SERIAL:
        snprintf(text, sizeof text, ShellString(IDS_SERIAL_PORT), record->comPort);
        return text;
    case DEVICE_IF_DIALUP:
        snprintf(text, sizeof text, ShellString(IDS_DIALUP), record->phoneNumber);
        return text;
    }
    return " ";
}

static void SetCell(HWND list, int row, int column, const char* text) {
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = (char*)text;
    SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
}

void DevListSetRowText(HWND list, int row, DeviceEntry* record) {
    std::string address = AddressText(record);
    std::string name = record->name;
    DWORD view = (DWORD)GetWindowLongPtrA(list, GWL_STYLE) & LVS_TYPEMASK;
    if (view == LVS_ICON)
        name += "\r" + address;
    else if (view == LVS_SMALLICON || view == LVS_LIST)
        name += " (" + address + ")";
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = row;
    item.pszText = (char*)name.c_str();
    item.iImage = DevListImageIndex(record);
    SendMessageA(list, LVM_SETITEMA, 0, (LPARAM)&item);
    SetCell(list, row, 1, record->description);
    SetCell(list, row, 2, address.c_str());
    SetCell(list, row, 3, DevListStatusText((int)record->status));
}

static int InsertRow(HWND list, DeviceEntry* record) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM | LVIF_TEXT;
    item.iItem = ListView_GetItemCount(list);
    item.pszText = (char*)"";
    item.lParam = (LPARAM)record;
    int row = (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
    if (row >= 0) DevListSetRowText(list, row, record);
    return row;
}

static void ResetAllRows(HWND list) {
    int n = ListView_GetItemCount(list);
    for (int i = 0; i < n; i++)
        DevListSetRowText(list, i, DevListRecordAt(list, i));
}

// ---------------------------------------------------------------------------------------------
// Set-up

static HIMAGELIST LoadImages(int bitmap, int size) {
    HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 15, 4);
    HBITMAP b = (HBITMAP)LoadImageA(ShellInstance, MAKEINTRESOURCEA(bitmap), IMAGE_BITMAP, 0, 0,
                                    LR_CREATEDIBSECTION);
    if (images && b) ImageList_AddMasked(images, b, RGB(0, 128, 128));
    if (b) DeleteObject(b);
    return images;
}

int DevListInit(HWND mainWindow) {
    g_mainWindow = mainWindow;
    g_shownFolder = NULL;
    HWND tree = Tree(mainWindow), list = List(mainWindow);
    int small = GetSystemMetrics(SM_CXSMICON) > 16 ? 20 : 16;
    HIMAGELIST smallImages = LoadImages(small == 20 ? IDB_DEVICES20 : IDB_DEVICES16, small);
    HIMAGELIST largeImages = LoadImages(IDB_DEVICES32, 32);
    TreeView_SetImageList(tree, smallImages, TVSIL_NORMAL);
    ListView_SetImageList(list, smallImages, LVSIL_SMALL);
    ListView_SetImageList(list, largeImages, LVSIL_NORMAL);

    int unit = LOWORD(GetDialogBaseUnits());
    RECT r;
    GetWindowRect(tree, &r);
    SetWindowPos(tree, NULL, 0, 0, 20 * unit, r.bottom - r.top > 0 ? r.bottom - r.top : 100,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    static const UINT titles[] = {IDS_COL_NAME, IDS_COL_DESCRIPTION, IDS_COL_ADDRESS,
                                  IDS_COL_STATUS};
    for (int i = 0; i < 4; i++) {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = (char*)ShellString(titles[i]);
        column.cx = i == 0 ? 20 * unit : unit * 50 / 4;
        column.iSubItem = i;
        SendMessageA(list, LVM_INSERTCOLUMNA, (WPARAM)i, (LPARAM)&column);
    }
    char title[256];
    GetWindowTextA(mainWindow, title, sizeof title);
    HTREEITEM root = DevListInsertFolder(tree, NULL, title);
    DeviceChain* chain = (DeviceChain*)calloc(1, sizeof(DeviceChain));
    SetWindowLongPtrA(list, GWLP_USERDATA, (LONG_PTR)chain);
    TreeView_SelectItem(tree, root);
    if (!g_shownFolder) g_shownFolder = root;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Records

static void AppendToChain(HWND tree, HTREEITEM folder, DeviceEntry* records) {
    DeviceEntry* head = DevListFolderChain(tree, folder);
    if (!head) {
        DevListSetFolderChain(tree, folder, records);
        return;
    }
    DeviceEntry* last = head;
    while (last->nextInFolder)
        last = last->nextInFolder;
    last->nextInFolder = records;
}

int DevListAddDevice(HWND mainWindow, DeviceEntry* record, const char* path, int select) {
    HWND tree = Tree(mainWindow), list = List(mainWindow);
    HTREEITEM folder = path ? DevListFindFolder(mainWindow, path) : g_shownFolder;
    record->nextInFolder = NULL;
    if (folder && folder != g_shownFolder) {
        AppendToChain(tree, folder, record);
        return 1;
    }
    int row = InsertRow(list, record);
    if (row < 0) return 0;
    if (select) {
        ListView_EnsureVisible(list, row, FALSE);
        ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        SetFocus(list);
    } else if (ListView_GetNextItem(list, -1, LVNI_FOCUSED) < 0) {
        ListView_SetItemState(list, 0, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    return 1;
}

int DevListAddToFolder(HWND mainWindow, DeviceEntry* record, HTREEITEM folder, int select) {
    if (folder && folder != g_shownFolder) {
        record->nextInFolder = NULL;
        AppendToChain(Tree(mainWindow), folder, record);
        return 1;
    }
    return DevListAddDevice(mainWindow, record, NULL, select);
}

int DevListUpdateDevice(DeviceEntry* device) {
    if (!g_mainWindow) return 1;
    HWND list = List(g_mainWindow);
    int row = DevListRowOf(list, device);
    if (row < 0) return 1;
    DevListSetRowText(list, row, device);
    // The worker calls this from its own thread: the window redraws the status bar on its own.
    if (ListView_GetSelectedCount(list) == 1 &&
        (ListView_GetItemState(list, row, LVIS_SELECTED) & LVIS_SELECTED))
        PostMessageA(g_mainWindow, WMU_SHOWSTATUS, 0, 0);
    return 1;
}

DeviceChain* DevListGetChain(HWND window) {
    return (DeviceChain*)GetWindowLongPtrA(List(window), GWLP_USERDATA);
}

int DevListRemoveDevice(HWND mainWindow, DeviceEntry* record) {
    HWND tree = Tree(mainWindow), list = List(mainWindow);
    int row = DevListRowOf(list, record);
    if (row >= 0) {
        ListView_DeleteItem(list, row);
        return 1;
    }
    HTREEITEM folder = DevListFolderOf(mainWindow, record);
    if (!folder) return 1;
    DeviceEntry* head = DevListFolderChain(tree, folder);
    if (head == record) {
        DevListSetFolderChain(tree, folder, record->nextInFolder);
    } else {
        for (DeviceEntry* d = head; d; d = d->nextInFolder)
            if (d->nextInFolder == record) {
                d->nextInFolder = record->nextInFolder;
                break;
            }
    }
    record->nextInFolder = NULL;
    return 1;
}

int DevListCount(HWND mainWindow, int listOnly) {
    int n = ListView_GetItemCount(List(mainWindow));
    if (listOnly) return n;
    HWND tree = Tree(mainWindow);
    for (HTREEITEM f = TreeView_GetRoot(tree); f; f = DevListNextFolder(tree, f))
        for (DeviceEntry* d = DevListFolderChain(tree, f); d; d = d->nextInFolder)
            n++;
    return n;
}

// First record of the first non-empty chain from the folder on.
static DeviceEntry* FirstInChains(HWND tree, HTREEITEM from) {
    for (HTREEITEM f = from; f; f = DevListNextFolder(tree, f)) {
        DeviceEntry* d = DevListFolderChain(tree, f);
        if (d) return d;
    }
    return NULL;
}

DeviceEntry* DevListNext(HWND mainWindow, DeviceEntry* record, int listOnly) {
    HWND tree = Tree(mainWindow), list = List(mainWindow);
    int rows = ListView_GetItemCount(list);
    if (!record) {
        if (rows > 0) return DevListRecordAt(list, 0);
        return listOnly ? NULL : FirstInChains(tree, TreeView_GetRoot(tree));
    }
    int row = DevListRowOf(list, record);
    if (row >= 0) {
        if (row + 1 < rows) return DevListRecordAt(list, row + 1);
        return listOnly ? NULL : FirstInChains(tree, TreeView_GetRoot(tree));
    }
    if (listOnly) return NULL;
    if (record->nextInFolder) return record->nextInFolder;
    HTREEITEM folder = DevListFolderOf(mainWindow, record);
    return folder ? FirstInChains(tree, DevListNextFolder(tree, folder)) : NULL;
}

int DevListSelectedCount(HWND mainWindow) {
    return (int)ListView_GetSelectedCount(List(mainWindow));
}

DeviceEntry* DevListNextSelected(HWND mainWindow, DeviceEntry* record) {
    HWND list = List(mainWindow);
    int start = record ? DevListRowOf(list, record) : -1;
    if (record && start < 0) return NULL;
    return DevListRecordAt(list, ListView_GetNextItem(list, start, LVNI_SELECTED));
}

void DevListSelectAll(HWND mainWindow, int mode) {
    HWND list = List(mainWindow);
    int n = ListView_GetItemCount(list);
    for (int i = 0; i < n; i++) {
        UINT state = mode > 0 ? LVIS_SELECTED : 0;
        if (mode < 0) state = ListView_GetItemState(list, i, LVIS_SELECTED) ? 0 : LVIS_SELECTED;
        ListView_SetItemState(list, i, state, LVIS_SELECTED);
    }
}

int DevListBuildChain(HWND mainWindow, int kind, DeviceEntry* record) {
    DeviceChain* chain = DevListGetChain(mainWindow);
    if (!chain) return 0;
    HWND list = List(mainWindow);
    chain->count = 0;
    chain->pFirst = NULL;
    DeviceEntry** link = &chain->pFirst;
    auto add = [&](DeviceEntry* d) {
        *link = d;
        link = &d->nextInChain;
        d->nextInChain = NULL;
        chain->count++;
    };
    switch (kind) {
    case 0:
        for (int row = ListView_GetNextItem(list, -1, LVNI_SELECTED); row >= 0;
             row = ListView_GetNextItem(list, row, LVNI_SELECTED))
            add(DevListRecordAt(list, row));
        break;
    case 1:
        for (int row = 0; row < ListView_GetItemCount(list); row++)
            add(DevListRecordAt(list, row));
        break;
    case 2:
        for (DeviceEntry* d = DevListNext(mainWindow, NULL, 0); d;
             d = DevListNext(mainWindow, d, 0))
            add(d);
        break;
    case 3:
        if (record) add(record);
        break;
    }
    return chain->count;
}

// ---------------------------------------------------------------------------------------------
// Folders

void DevListSwitchFolder(HWND mainWindow, HTREEITEM oldFolder, HTREEITEM newFolder) {
    HWND tree = Tree(mainWindow), list = List(mainWindow);
    // Only the folder that holds the rows gets them back; a deleted one has none.
    if (oldFolder && oldFolder == g_shownFolder) {
        DeviceEntry* head = NULL;
        DeviceEntry** link = &head;
        int n = ListView_GetItemCount(list);
        for (int i = 0; i < n; i++) {
            DeviceEntry* d = DevListRecordAt(list, i);
            *link = d;
            link = &d->nextInFolder;
        }
        *link = NULL;
        DevListSetFolderChain(tree, oldFolder, head);
        ListView_DeleteAllItems(list);
    }
    g_shownFolder = newFolder;
    if (!newFolder) return;
    DeviceEntry* d = DevListFolderChain(tree, newFolder);
    DevListSetFolderChain(tree, newFolder, NULL);
    while (d) {
        DeviceEntry* next = d->nextInFolder;
        d->nextInFolder = NULL;
        InsertRow(list, d);
        d = next;
    }
    ListView_SetItemState(list, 0, LVIS_FOCUSED, LVIS_FOCUSED);
}

HTREEITEM DevListShownFolder(HWND) {
    return g_shownFolder;
}

int DevListFolderNameFree(HWND mainWindow, HTREEITEM folder, const char* name) {
    HWND tree = Tree(mainWindow);
    HTREEITEM parent = TreeView_GetParent(tree, folder);
    HTREEITEM child = parent ? TreeView_GetChild(tree, parent) : TreeView_GetRoot(tree);
    char text[260];
    for (; child; child = TreeView_GetNextSibling(tree, child)) {
        if (child == folder) continue;
        DevListFolderName(tree, child, text, sizeof text);
        if (_stricmp(text, name) == 0) return 0;
    }
    return 1;
}

void DevListFolderDeleted(HWND mainWindow, HTREEITEM folder) {
    HWND tree = Tree(mainWindow), list = List(mainWindow);
    if (folder == g_shownFolder) {
        int n = ListView_GetItemCount(list);
        for (int i = 0; i < n; i++)
            DevListFreeRecord(DevListRecordAt(list, i));
        ListView_DeleteAllItems(list);
        g_shownFolder = NULL;
        return;
    }
    FreeChain(DevListFolderChain(tree, folder));
    DevListSetFolderChain(tree, folder, NULL);
}

static int IsBelowOrSame(HWND tree, HTREEITEM item, HTREEITEM ancestor) {
    for (HTREEITEM i = item; i; i = TreeView_GetParent(tree, i))
        if (i == ancestor) return 1;
    return 0;
}

// Copies a folder with its chain and subfolders under the parent; returns the copy.
static HTREEITEM CopyFolder(HWND tree, HTREEITEM folder, HTREEITEM parent) {
    char text[260];
    TVITEMA item = {};
    item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM | TVIF_HANDLE;
    item.hItem = folder;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    item.stateMask = TVIS_EXPANDED;
    TreeView_GetItem(tree, &item);
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_SORT;
    insert.item = item;
    insert.item.mask &= ~TVIF_HANDLE;
    HTREEITEM copy = (HTREEITEM)SendMessageA(tree, TVM_INSERTITEMA, 0, (LPARAM)&insert);
    DevListSetFolderChain(tree, folder, NULL);
    for (HTREEITEM c = TreeView_GetChild(tree, folder); c; c = TreeView_GetNextSibling(tree, c))
        CopyFolder(tree, c, copy);
    if (item.state & TVIS_EXPANDED) TreeView_Expand(tree, copy, TVE_EXPAND);
    return copy;
}

int DevListMoveFolder(HWND mainWindow, HTREEITEM folder, HTREEITEM target) {
    HWND tree = Tree(mainWindow);
    if (!folder || !target || IsBelowOrSame(tree, target, folder)) return 0;
    if (g_shownFolder && IsBelowOrSame(tree, g_shownFolder, folder)) {
        HTREEITEM next = TreeView_GetNextSibling(tree, folder);
        TreeView_SelectItem(tree, next ? next : TreeView_GetParent(tree, folder));
    }
    HTREEITEM copy = CopyFolder(tree, folder, target);
    TreeView_DeleteItem(tree, folder);
    TreeView_Expand(tree, target, TVE_EXPAND);
    return copy != NULL;
}

void DevListMoveSelected(HWND mainWindow, HTREEITEM target) {
    HWND tree = Tree(mainWindow), list = List(mainWindow);
    if (!target || target == g_shownFolder) return;
    DeviceEntry* head = NULL;
    DeviceEntry** link = &head;
    int row;
    while ((row = ListView_GetNextItem(list, -1, LVNI_SELECTED)) >= 0) {
        DeviceEntry* d = DevListRecordAt(list, row);
        ListView_DeleteItem(list, row);
        *link = d;
        link = &d->nextInFolder;
        *link = NULL;
    }
    if (head) AppendToChain(tree, target, head);
}

HTREEITEM DevListFindFolder(HWND mainWindow, const char* path) {
    HWND tree = Tree(mainWindow);
    HTREEITEM folder = TreeView_GetRoot(tree);
    const char* p = path ? path : "";
    char name[260];
    while (*p && folder) {
        const char* end = strchr(p, '/');
        size_t length = end ? (size_t)(end - p) : strlen(p);
        std::string component(p, length);
        p += length + (end ? 1 : 0);
        if (component.empty()) continue;
        HTREEITEM found = NULL;
        for (HTREEITEM c = TreeView_GetChild(tree, folder); c && !found;
             c = TreeView_GetNextSibling(tree, c)) {
            DevListFolderName(tree, c, name, sizeof name);
            if (_stricmp(name, component.c_str()) == 0) found = c;
        }
        folder = found ? found : DevListInsertFolder(tree, folder, component.c_str());
    }
    return folder;
}

char* DevListFolderPath(HWND mainWindow, HTREEITEM folder) {
    HWND tree = Tree(mainWindow);
    HTREEITEM root = TreeView_GetRoot(tree);
    std::string path;
    char name[260];
    for (HTREEITEM f = folder; f && f != root; f = TreeView_GetParent(tree, f)) {
        DevListFolderName(tree, f, name, sizeof name);
        path = path.empty() ? std::string(name) : std::string(name) + "/" + path;
    }
    return _strdup(path.c_str());
}

void DevListSetRootMark(HWND mainWindow, int n, const char* path) {
    HWND tree = Tree(mainWindow);
    HTREEITEM folder = DevListFindFolder(mainWindow, path);
    char title[256], text[320];
    GetWindowTextA(mainWindow, title, sizeof title);
    if (n > 0) {
        char mark[64];
        snprintf(mark, sizeof mark, ShellString(IDS_NEW_MARK), n);
        snprintf(text, sizeof text, "%s %s", title, mark);
    } else {
        snprintf(text, sizeof text, "%s", title);
    }
    TVITEMA item = {};
    item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    item.hItem = folder;
    item.pszText = text;
    item.iImage = n > 0 ? 13 : 11;
    item.iSelectedImage = n > 0 ? 14 : 12;
    TreeView_SetItem(tree, &item);
}

int DevListRootMarkCount(HWND mainWindow, const char* path) {
    HWND tree = Tree(mainWindow);
    HTREEITEM folder = DevListFindFolder(mainWindow, path);
    char title[256], text[320];
    GetWindowTextA(mainWindow, title, sizeof title);
    DevListFolderName(tree, folder, text, sizeof text);
    size_t n = strlen(title);
    if (strncmp(text, title, n) != 0) return 0;
    for (const char* p = text + n; *p; p++)
        if (*p >= '0' && *p <= '9') return atoi(p);
    return 0;
}

void DevListSelectRange(HWND mainWindow, int mode, int first, int count) {
    HWND list = List(mainWindow);
    int rows = ListView_GetItemCount(list), last = -1;
    for (int i = first < 0 ? 0 : first; i < first + count && i < rows; i++) {
        ListView_SetItemState(list, i, mode > 0 ? LVIS_SELECTED : 0, LVIS_SELECTED);
        last = i;
    }
    if (mode && last >= 0) ListView_EnsureVisible(list, last, FALSE);
}

// ---------------------------------------------------------------------------------------------
// View and sorting

static const DWORD kViewStyles[4] = {LVS_ICON, LVS_REPORT, LVS_SMALLICON, LVS_LIST};

int DevListViewStyle(HWND mainWindow, int style) {
    HWND list = List(mainWindow);
    DWORD current = (DWORD)GetWindowLongPtrA(list, GWL_STYLE);
    int now = 1;
    for (int i = 0; i < 4; i++)
        if ((current & LVS_TYPEMASK) == kViewStyles[i]) now = i;
    if (style < 0 || style > 3) return now;
    if (style != now) {
        SetWindowLongPtrA(list, GWL_STYLE,
                          (LONG_PTR)((current & ~LVS_TYPEMASK) | kViewStyles[style]));
        ResetAllRows(list);
    }
    return style;
}

int DevListArrange(HWND mainWindow, int toggle, int snap) {
    HWND list = List(mainWindow);
    DWORD style = (DWORD)GetWindowLongPtrA(list, GWL_STYLE);
    if (toggle) {
        style ^= LVS_AUTOARRANGE;
        SetWindowLongPtrA(list, GWL_STYLE, (LONG_PTR)style);
        if (style & LVS_AUTOARRANGE) ListView_Arrange(list, LVA_DEFAULT);
    }
    if (snap) ListView_Arrange(list, LVA_SNAPTOGRID);
    return (style & LVS_AUTOARRANGE) != 0;
}

static int ComparePrefix(const char* a, const char* b) {
    return strncmp(a, b, strlen(a));
}

int CALLBACK DevListCompare(LPARAM pa, LPARAM pb, LPARAM column) {
    const DeviceEntry* a = (const DeviceEntry*)pa;
    const DeviceEntry* b = (const DeviceEntry*)pb;
    switch (column) {
    case 0:
        return ComparePrefix(a->name, b->name);
    case 1:
        return ComparePrefix(a->description, b->description);
    case 2:
        if (a->interfaceKind != b->interfaceKind) return a->interfaceKind - b->interfaceKind;
        if (a->interfaceKind == DEVICE_IF_IP) {
            uint32_t x = ntohl(a->ipAddress), y = ntohl(b->ipAddress);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        if (a->interfaceKind == DEVICE_IF_DIALUP)
            return ComparePrefix(a->phoneNumber, b->phoneNumber);
        return ComparePrefix(a->comPort, b->comPort);
    case 3:
        return (int)a->status - (int)b->status;
    }
    return 0;
}

void DevListSort(HWND mainWindow, int column) {
    ListView_SortItems(List(mainWindow), DevListCompare, (LPARAM)column);
}

DeviceEntry* DevListHitTest(HWND mainWindow, POINT point) {
    HWND list = List(mainWindow);
    LVHITTESTINFO hit = {};
    hit.pt = point;
    int row = ListView_HitTest(list, &hit);
    return (row >= 0 && (hit.flags & LVHT_ONITEM)) ? DevListRecordAt(list, row) : NULL;
}

void DevListFree(HWND mainWindow) {
    HWND tree = Tree(mainWindow), list = List(mainWindow);
    // The rows go back into the shown folder's chain first.
    DevListSwitchFolder(mainWindow, g_shownFolder, NULL);
    for (HTREEITEM f = TreeView_GetRoot(tree); f; f = DevListNextFolder(tree, f)) {
        FreeChain(DevListFolderChain(tree, f));
        DevListSetFolderChain(tree, f, NULL);
    }
    HIMAGELIST small = TreeView_SetImageList(tree, NULL, TVSIL_NORMAL);
    ListView_SetImageList(list, NULL, LVSIL_SMALL);
    HIMAGELIST large = ListView_SetImageList(list, NULL, LVSIL_NORMAL);
    if (small) ImageList_Destroy(small);
    if (large) ImageList_Destroy(large);
    free(DevListGetChain(mainWindow));
    SetWindowLongPtrA(list, GWLP_USERDATA, 0);
    if (g_mainWindow == mainWindow) g_mainWindow = NULL;
}
