// The VPN connections view: a device's VPN table in a list window, read with the table walk on
// the view kind's own socket. One read runs at a time for all VPN views; a refresh asked for
// while it runs reads the table again when it ends.
#include "kestro/app/kestro.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define VPN_CLASS "KestroVpnPlugin"
#define VPN_SECTION "VpnConnectionsWindow"
#define VPN_LIST 6000
#define VPN_COLUMNS 8

struct VpnRecord {
    char name[64];
    char connection[25];
    char gateway[25];
    char encryption[66];
    int encryptionBits;
    char hash[64];
    int hashBits;
    char hmac[64];
    int hmacBits;
    int state;
    int flag;
    int shortHold;
};

static UINT_PTR g_socket;
static volatile LONG g_busy;
static SnmpTableJob g_walk;
static SnmpTableColumn g_columns[12];
static const int kWalkColumns[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13};
// Widths in quarter dialog units; the algorithm columns are wide enough for "3DES (168 bit)".
static const int kWidths[VPN_COLUMNS] = {60, 65, 70, 50, 60, 65, 70, 80};

static HWND List(HWND window) {
    return GetDlgItem(window, VPN_LIST);
}

static MonDevice* DeviceOf(HWND window) {
    return (MonDevice*)GetWindowLongPtrA(window, GWLP_USERDATA);
}

int HasVpnPlugin(MonDevice* device) {
    return MonFindPlugin(device, "vpn") != NULL;
}

static int StateString(int state) {
    return state >= 4 && state <= 8 ? IDS_VPN_STATE_FIRST + state - 4 : 0;
}

static void SetCell(HWND list, int index, int column, const char* text) {
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = (char*)text;
    SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)index, (LPARAM)&item);
}

static void AppendRow(HWND list, VpnRecord* r) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = INT_MAX;
    item.pszText = r->name;
    item.lParam = (LPARAM)r;
    item.iImage = r->state == 7 ? (r->flag ? 27 : 28) : (r->flag ? 25 : 26);
    int index = (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
    if (index < 0) {
        free(r);
        return;
    }
    char text[160] = "", format[64];
    if (StateString(r->state)) LoadStringA(MonInstance, StateString(r->state), text, sizeof text);
    SetCell(list, index, 1, text);
    LoadStringA(MonInstance, IDS_VPN_SECONDS, format, sizeof format);
    snprintf(text, sizeof text, format, r->shortHold);
    SetCell(list, index, 2, text);
    SetCell(list, index, 3, r->connection);
    SetCell(list, index, 4, r->gateway);
    LoadStringA(MonInstance, IDS_VPN_BITS, format, sizeof format);
    snprintf(text, sizeof text, format, r->encryption, r->encryptionBits);
    SetCell(list, index, 5, text);
    snprintf(text, sizeof text, format, r->hmac, r->hmacBits);
    SetCell(list, index, 6, text);
    snprintf(text, sizeof text, format, r->hash, r->hashBits);
    SetCell(list, index, 7, text);
}

static int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM column) {
    const VpnRecord* x = (const VpnRecord*)a;
    const VpnRecord* y = (const VpnRecord*)b;
    switch (column) {
    case 0:
        return strcmp(x->name, y->name);
    case 1:
        return (x->state > y->state) - (x->state < y->state);
    case 2:
        return (x->shortHold > y->shortHold) - (x->shortHold < y->shortHold);
    case 3:
        return strcmp(x->connection, y->connection);
    case 4:
        return strcmp(x->gateway, y->gateway);
    case 5:
        return strcmp(x->encryption, y->encryption);
    }
    return 0;
}

// On the job thread: the row is posted to the view, which takes it over.
static void OnRow(void* argument, SnmpTableColumn* c, int count) {
    HWND window = (HWND)argument;
    if (count < 12) return;
    VpnRecord* r = (VpnRecord*)calloc(1, sizeof(VpnRecord));
    if (!r) return;
    xUtilCopyText(r->name, sizeof r->name, c[0].text);
    xUtilCopyText(r->connection, sizeof r->connection, c[1].text);
    xUtilCopyText(r->gateway, sizeof r->gateway, c[2].text);
    xUtilCopyText(r->encryption, sizeof r->encryption, c[3].text);
    r->encryptionBits = atoi(c[4].text);
    xUtilCopyText(r->hash, sizeof r->hash, c[5].text);
    r->hashBits = atoi(c[6].text);
    xUtilCopyText(r->hmac, sizeof r->hmac, c[7].text);
    r->hmacBits = atoi(c[8].text);
    r->state = atoi(c[9].text);
    r->flag = atoi(c[10].text);
    r->shortHold = (int)xUtilReadNumber(c[11].text);
    if (!IsWindow(window) || !PostMessageA(window, WM_MON_VPNROW, 0, (LPARAM)r)) free(r);
}

static void OnStart(void* owner, void*) {
    PostMessageA((HWND)owner, WM_MON_JOBSTATE, 0, 0);
}

static void OnEnd(void* owner, void*) {
    InterlockedExchange(&g_busy, 0);
    MonPostViewJobEnded((HWND)owner, VPN_CLASS, 0, 1);
}

int VpnStartRead(HWND window) {
    SnmpTableJob setup = {};
    setup.owner = window;
    setup.rowArgument = window;
    setup.socket = g_socket;
    setup.columns = g_columns;
    setup.columnCount = 12;
    setup.start = OnStart;
    setup.end = OnEnd;
    setup.row = OnRow;
    return MonStartViewWalk(&g_busy, &g_walk, &setup, kWalkColumns, DeviceOf(window), "vpn", 1);
}

static int ReadAgain(HWND window) {
    SendMessageA(List(window), LVM_DELETEALLITEMS, 0, 0);
    return VpnStartRead(window);
}

// A refresh asked for while a read runs reads when that read ends.
static void Refresh(HWND window) {
    MonViewRead(window, &g_busy, ReadAgain);
}

static void SaveSettings(HWND window) {
    char prefix[16];
    xUtilFormatIPv4(DeviceOf(window)->address, prefix, sizeof prefix);
    MonSaveViewSettings(window, List(window), VPN_SECTION, prefix, VPN_COLUMNS);
}

static int OnCreate(HWND window, CREATESTRUCTA* cs) {
    SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)cs->lpCreateParams);
    HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                                WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 0, 0,
                                window, (HMENU)(INT_PTR)VPN_LIST, MonInstance, NULL);
    if (!list) return 0;
    HIMAGELIST images = ImageList_LoadImageA(MonInstance, MAKEINTRESOURCEA(IDB_TREE), 16, 0,
                                             RGB(0, 128, 128), IMAGE_BITMAP, 0);
    SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)images);
    int unit = LOWORD(GetDialogBaseUnits()), total = 0;
    for (int i = 0; i < VPN_COLUMNS; i++) {
        char title[128];
        LoadStringA(MonInstance, IDS_VPN_COLUMN_FIRST + i, title, sizeof title);
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = kWidths[i] * unit / 4;
        column.pszText = title;
        SendMessageA(list, LVM_INSERTCOLUMNA, i, (LPARAM)&column);
        total += column.cx;
    }
    // A view opened while another one reads gets its first read when that read ends.
    MonViewRead(window, &g_busy, VpnStartRead);
    char prefix[16];
    xUtilFormatIPv4(DeviceOf(window)->address, prefix, sizeof prefix);
    if (!MonRestoreViewSettings(window, list, VPN_SECTION, prefix, VPN_COLUMNS))
        MonDefaultViewSize(window, total);
    return 1;
}

LRESULT CALLBACK VpnWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(window, (CREATESTRUCTA*)lParam) ? 0 : -1;
    case WM_SIZE: {
        RECT r;
        GetClientRect(window, &r);
        MoveWindow(List(window), 0, 0, r.right, r.bottom, TRUE);
        return 0;
    }
    case WM_MON_VPNROW:
        AppendRow(List(window), (VpnRecord*)lParam);
        return 0;
    case WM_MON_JOBSTATE:
        if (lParam == 1) MonViewReadEnded(window, VPN_CLASS, &g_busy, ReadAgain);
        return 0;
    case WM_SETCURSOR:
        if ((HWND)wParam == List(window) && InterlockedCompareExchange(&g_busy, 0, 0)) {
            SetCursor(LoadCursorA(NULL, IDC_APPSTARTING));
            return TRUE;
        }
        break;
    case WM_NOTIFY: {
        NMHDR* header = (NMHDR*)lParam;
        if (header->idFrom != VPN_LIST) break;
        if (header->code == LVN_COLUMNCLICK && ((NMLISTVIEW*)lParam)->iSubItem < 6)
            SendMessageA(List(window), LVM_SORTITEMS, ((NMLISTVIEW*)lParam)->iSubItem,
                         (LPARAM)CompareRows);
        else if (header->code == LVN_DELETEITEM)
            free((void*)((NMLISTVIEW*)lParam)->lParam);
        return 0;
    }
    case WM_INITMENU: {
        HMENU menu = (HMENU)wParam;
        EnableMenuItem(menu, CMD_VPN_REFRESH,
                       MF_BYCOMMAND | (InterlockedCompareExchange(&g_busy, 0, 0) ? MF_GRAYED : 0));
        int topmost = (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        CheckMenuItem(menu, CMD_TOPMOST, MF_BYCOMMAND | (topmost ? MF_CHECKED : MF_UNCHECKED));
        return 0;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case CMD_VPN_REFRESH:
        case CMD_REFRESH_ALL:
            if (!InterlockedCompareExchange(&g_busy, 0, 0)) Refresh(window);
            break;
        case CMD_VPN_CLOSE:
            PostMessageA(window, WM_CLOSE, 0, 0);
            break;
        case CMD_TOPMOST:
            MonToggleTopmost(window);
            break;
        }
        return 0;
    case WM_CLOSE:
        if (!MonViewMayClose(window, wParam)) return 0;
        SaveSettings(window);
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        MonDestroyViewList(window, List(window), WM_MON_VPNROW);
        // The end of a read told to this view passes to the next view waiting.
        SetWindowLongPtrA(window, MON_VIEW_PENDING, 0);
        MonViewReadEnded(NULL, VPN_CLASS, &g_busy, ReadAgain);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int VpnViewInit(HINSTANCE instance) {
    g_socket = SnmpOpenSocket();
    MonRegisterViewClass(instance, VPN_CLASS, VpnWndProc, IDM_VPN, 29, sizeof(LONG_PTR));
    return 1;
}

void VpnViewExit(void) {
    if (g_socket) SnmpCloseSocket(g_socket);
    g_socket = 0;
}

HWND VpnViewOpen(HWND, MonDevice* device, const char* title) {
    if (!device) return NULL;
    HWND open = MonFindView(VPN_CLASS, device);
    if (open) {
        if (IsIconic(open)) ShowWindow(open, SW_RESTORE);
        SetForegroundWindow(open);
        return open;
    }
    char format[128], text[400];
    LoadStringA(MonInstance, IDS_VPN_TITLE, format, sizeof format);
    snprintf(text, sizeof text, format, title ? title : "");
    return CreateWindowA(VPN_CLASS, text, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, MonInstance, device);
}

int VpnViewRefresh(HWND, MonDevice* device) {
    HWND open = MonFindView(VPN_CLASS, device);
    if (open) Refresh(open);
    return open != NULL;
}

int VpnViewCount(HWND) {
    return MonCountViews(VPN_CLASS);
}

void VpnViewCloseAll(HWND) {
    MonCloseViews(VPN_CLASS);
}

void VpnViewDeviceRemoved(HWND, MonDevice* device) {
    MonViewDeviceRemoved(VPN_CLASS, VPN_SECTION, device);
}
