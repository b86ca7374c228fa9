// Accounting view benchmark: a walk of a 10,000-row accounting table from the project's agent,
// once alone (rows turned into records and dropped) and once filling an accounting list view
// as the view does (rows posted from the walk's thread), then sorted by two columns. Prints both
// times and their ratio; run by tools/acctbench/run.sh, which starts the agent.
#include "kestro/app/kestro.h"

#include <stdio.h>
#include <stdlib.h>

static HWND g_list;
static int g_rows;

static void DropRow(void*, SnmpTableColumn* columns, int count) {
    AcctRecord r;
    if (AcctRecordFromColumns(columns, count, &r)) g_rows++;
}

// As the view's row callback: each row posted to the list's window.
static void FillRow(void*, SnmpTableColumn* columns, int count) {
    AcctRecord* r = (AcctRecord*)malloc(sizeof(AcctRecord));
    if (r && AcctRecordFromColumns(columns, count, r) &&
        PostMessageA(GetParent(g_list), WM_MON_ACCROW, 0, (LPARAM)r))
        g_rows++;
    else
        free(r);
}

static LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MON_ACCROW) {
        AcctAppendRow(g_list, (const AcctRecord*)lParam);
        free((void*)lParam);
        return 0;
    }
    if (message == WM_NOTIFY && ((NMHDR*)lParam)->code == LVN_DELETEITEM)
        free((void*)((NMLISTVIEW*)lParam)->lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

struct Walk {
    SnmpTableJob job;
    SnmpTableColumn columns[8];
    volatile LONG done;
};

static void WalkThread(void* arg) {
    Walk* w = (Walk*)arg;
    SnmpTableWalkThread(&w->job);
    InterlockedExchange(&w->done, 1);
}

// Runs one walk on its own thread while this thread handles the rows sent to the list.
static double TimeWalk(uint32_t address, SnmpRowCallback row, UINT_PTR socket) {
    static const int numbers[8] = {2, 1, 3, 4, 5, 6, 8, 9};
    Walk w = {};
    for (int i = 0; i < 8; i++)
        w.columns[i].column = numbers[i];
    w.job.socket = socket;
    w.job.address = address;
    xUtilCopyText(w.job.community, sizeof w.job.community, "public");
    OidFromText("1.3.6.1.4.1.47110.3.1.1", &w.job.entry);
    w.job.columns = w.columns;
    w.job.columnCount = 8;
    w.job.row = row;
    g_rows = 0;
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    HANDLE thread = xUtilStartThread(WalkThread, &w);
    while (!w.done) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        MsgWaitForMultipleObjects(1, &thread, FALSE, 5, QS_ALLINPUT);
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    MSG msg; // the rows still queued when the walk ended
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    QueryPerformanceCounter(&b);
    return (double)(b.QuadPart - a.QuadPart) * 1000.0 / (double)f.QuadPart;
}

int main(int argc, char** argv) {
    MonInstance = GetModuleHandleA(NULL);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    uint32_t address;
    if (argc < 2 || !xUtilParseIPv4(argv[1], &address)) {
        fprintf(stderr, "usage: acctbench AGENT_ADDRESS\n");
        return 2;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = MonInstance;
    wc.lpszClassName = "AcctBenchHost";
    RegisterClassA(&wc);
    HWND host = CreateWindowA("AcctBenchHost", "", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, NULL, NULL,
                              MonInstance, NULL);
    g_list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 800, 600, host,
                             (HMENU)5000, MonInstance, NULL);
    for (int i = 0; i < 7; i++) {
        LVCOLUMNA column = {};
        column.mask = LVCF_WIDTH;
        column.cx = 80;
        SendMessageA(g_list, LVM_INSERTCOLUMNA, i, (LPARAM)&column);
    }
    UINT_PTR socket = SnmpOpenSocket();
    double alone = TimeWalk(address, DropRow, socket);
    int aloneRows = g_rows;
    double filled = TimeWalk(address, FillRow, socket);
    int filledRows = g_rows;
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    AcctSortList(g_list, 4);
    AcctSortList(g_list, 0);
    QueryPerformanceCounter(&b);
    double sorted = (double)(b.QuadPart - a.QuadPart) * 1000.0 / (double)f.QuadPart;
    printf("walk alone:              %6d rows %9.1f ms\n", aloneRows, alone);
    printf("walk filling the list:   %6d rows %9.1f ms (%.2f x the walk)\n", filledRows, filled,
           filled / alone);
    printf("sort by two columns:     %6d rows %9.1f ms\n",
           (int)SendMessageA(g_list, LVM_GETITEMCOUNT, 0, 0), sorted);
    printf("fill and sort against the walk alone: %.2f x\n", (filled + sorted) / alone);
    SnmpCloseSocket(socket);
    DestroyWindow(host);
    return aloneRows == filledRows && aloneRows > 0 ? 0 : 1;
}
