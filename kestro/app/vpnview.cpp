// The VPN connections view: a device's VPN table in a list window, read with the table walk on
// the view kind's own socket. One read runs at a time for all VPN views; a refresh asked for
// while it runs reads the table again when it ends.
#include "kestro/app/kestro.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Shows a device's VPN table in a list and fills it row by row. VpnStartRead starts a walk that
// calls OnRow on the job thread; OnRow builds a VpnRecord and posts it to the window, whose
// procedure passes it to AppendRow, so rows are inserted on the window's own thread. The socket,
// the walk job and its columns are shared by the VPN views, so VpnViewInit has to open the socket
// before a view reads. kVpnKind hands the layout, the busy flag and ReadAgain to the common view
// code.
#define VPN_LIST 6000
#define VPN_COLUMNS 8

// One table row on the heap. OnRow allocates it, and after AppendRow the list item's lParam points
// to it, which is how CompareRows gets at the fields.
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
// Read through InterlockedCompareExchange with 0 and 0, which returns the value without changing
// it. It guards g_walk and g_columns, which exist once and can serve one walk at a time.
static volatile LONG g_busy;
static SnmpTableJob g_walk;
static SnmpTableColumn g_columns[12];
// Table column 10 is left out, so OnRow's index runs one behind the column up to index 8 (column
// 9) and two behind from index 9 (column 11).
static const int kWalkColumns[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13};
// Widths in quarter dialog units; the algorithm columns are wide enough for "3DES (168 bit)".
static const int kWidths[VPN_COLUMNS] = {60, 65, 70, 50, 60, 65, 70, 80};

// Declared ahead because kVpnKind needs its address while VpnStartRead, which it calls, needs
// kVpnKind.
static int ReadAgain(HWND window);
static const MonViewKind kVpnKind = {
    "KestroVpnPlugin",      // class
    "VpnConnectionsWindow", // settings section
    VPN_LIST,
    VPN_COLUMNS,
    kWidths,
    IDS_VPN_COLUMN_FIRST,
    VPN_COLUMNS, // no right-aligned column
    0,
    WM_MON_VPNROW,
    &g_busy,
    ReadAgain,
};

static HWND List(HWND window) {
    return GetDlgItem(window, VPN_LIST);
}

// States 4 to 8 map to consecutive string resources, so state 6 gives IDS_VPN_STATE_FIRST + 2. The
// result 0 means no text, and AppendRow then leaves the cell empty.
static int StateString(int state) {
    return state >= 4 && state <= 8 ? IDS_VPN_STATE_FIRST + state - 4 : 0;
}

// Takes over the record: it stays with the list item, or is freed here when the insertion fails.
static void AppendRow(HWND list, VpnRecord* r) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    // An index beyond the end makes the list append the row.
    item.iItem = INT_MAX;
    item.pszText = r->name;
    item.lParam = (LPARAM)r;
    // State 7 has its own pair of images, and the flag picks within the pair: state 7 with flag 0
    // gives 28, state 5 with flag 1 gives 25.
    item.iImage = r->state == 7 ? (r->flag ? 27 : 28) : (r->flag ? 25 : 26);
    int index = (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
    if (index < 0) {
        free(r);
        return;
    }
    char text[160] = "", format[64];
    if (StateString(r->state)) LoadStringA(MonInstance, StateString(r->state), text, sizeof text);
    MonSetViewCell(list, index, 1, text);
    LoadStringA(MonInstance, IDS_VPN_SECONDS, format, sizeof format);
    snprintf(text, sizeof text, format, r->shortHold);
    MonSetViewCell(list, index, 2, text);
    MonSetViewCell(list, index, 3, r->connection);
    MonSetViewCell(list, index, 4, r->gateway);
    LoadStringA(MonInstance, IDS_VPN_BITS, format, sizeof format);
    snprintf(text, sizeof text, format, r->encryption, r->encryptionBits);
    MonSetViewCell(list, index, 5, text);
    // The hmac goes to column 6 and the hash to column 7, the reverse of their order in the record
    // and in the walk.
    snprintf(text, sizeof text, format, r->hmac, r->hmacBits);
    MonSetViewCell(list, index, 6, text);
    snprintf(text, sizeof text, format, r->hash, r->hashBits);
    MonSetViewCell(list, index, 7, text);
}

// LVM_SORTITEMS passes the lParam of two items, which are record pointers, and the column number
// from WM_NOTIFY. Numbers are compared with two tests instead of a subtraction, which could
// overflow. Column 5 compares the algorithm's name without its bit count.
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
    // Indexes up to 11 are read below, so a shorter row is dropped.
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
    // Once the post succeeds the record belongs to the window. If the window is gone or its queue
    // refuses the message, nobody else has the pointer, so it is freed here.
    if (!IsWindow(window) || !PostMessageA(window, WM_MON_VPNROW, 0, (LPARAM)r)) free(r);
}

// The window is passed both as owner and as row argument; OnRow casts the latter back to know
// where to post.
int VpnStartRead(HWND window) {
    SnmpTableJob setup = {};
    setup.owner = window;
    setup.rowArgument = window;
    setup.socket = g_socket;
    setup.columns = g_columns;
    setup.columnCount = 12;
    setup.row = OnRow;
    return MonStartViewWalk(&kVpnKind, &g_walk, &setup, kWalkColumns, MonViewDevice(window), "vpn",
                            1);
}

static int ReadAgain(HWND window) {
    // The walk delivers the whole table again, so the old rows have to go first or they would
    // appear twice.
    SendMessageA(List(window), LVM_DELETEALLITEMS, 0, 0);
    return VpnStartRead(window);
}

static int OnCreate(HWND window, CREATESTRUCTA* cs) {
    SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)cs->lpCreateParams);
    int columnsWidth = MonCreateViewList(window, &kVpnKind);
    if (!columnsWidth) return 0;
    // A view opened while another one reads gets its first read when that read ends.
    MonViewRead(window, &kVpnKind);
    MonPlaceView(window, &kVpnKind, columnsWidth);
    return 1;
}

LRESULT CALLBACK VpnWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // The result -1 makes Windows destroy the window and the creation fail.
        return OnCreate(window, (CREATESTRUCTA*)lParam) ? 0 : -1;
    case WM_MON_VPNROW:
        AppendRow(List(window), (VpnRecord*)lParam);
        return 0;
    case WM_NOTIFY: {
        NMLISTVIEW* notice = (NMLISTVIEW*)lParam;
        if (notice->hdr.idFrom == VPN_LIST && notice->hdr.code == LVN_COLUMNCLICK) {
            // CompareRows orders columns 0 to 5; a click on column 6 or 7 is consumed without
            // sorting.
            if (notice->iSubItem < 6)
                SendMessageA(List(window), LVM_SORTITEMS, notice->iSubItem, (LPARAM)CompareRows);
            return 0;
        }
        break;
    }
    case WM_INITMENU:
        EnableMenuItem((HMENU)wParam, CMD_VPN_REFRESH,
                       MF_BYCOMMAND | (InterlockedCompareExchange(&g_busy, 0, 0) ? MF_GRAYED : 0));
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case CMD_VPN_REFRESH:
        case CMD_REFRESH_ALL:
            // The menu command is dropped while a read runs, whereas VpnViewRefresh passes its
            // request on to MonViewRead even then.
            if (!InterlockedCompareExchange(&g_busy, 0, 0)) MonViewRead(window, &kVpnKind);
            return 0;
        case CMD_VPN_CLOSE:
            PostMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    }
    return MonDefViewProc(&kVpnKind, window, message, wParam, lParam);
}

int VpnViewInit(HINSTANCE instance) {
    g_socket = SnmpOpenSocket();
    MonRegisterViewClass(instance, &kVpnKind, VpnWndProc, IDM_VPN, 29);
    return 1;
}

void VpnViewExit(void) {
    if (g_socket) SnmpCloseSocket(g_socket);
    // Cleared so that a second call does not close the same socket again.
    g_socket = 0;
}

HWND VpnViewOpen(HWND, MonDevice* device, const char* title) {
    if (!device) return NULL;
    return MonOpenView(&kVpnKind, device, IDS_VPN_TITLE, title, device);
}

// A refresh asked for while a read runs reads when that read ends.
int VpnViewRefresh(HWND, MonDevice* device) {
    HWND open = MonFindView(&kVpnKind, device);
    if (open) MonViewRead(open, &kVpnKind);
    // Tells whether the device has an open view, not whether a read has started.
    return open != NULL;
}

int VpnViewCount(HWND) {
    return MonCountViews(&kVpnKind);
}

void VpnViewCloseAll(HWND) {
    MonCloseViews(&kVpnKind);
}

void VpnViewDeviceRemoved(HWND, MonDevice* device) {
    MonViewDeviceRemoved(&kVpnKind, device);
}
