// Find: the devices of the local network that answer the broadcast search and whose device
// text names a known device type are listed in dialog 4005 while the search runs, then handed
// to the same path as devices from another start, which identifies and adds those not yet
// monitored.
#include "kestro/app/kestro.h"

#include <stdlib.h>
#include <string.h>

#include "kestro/engine/sysinfosearch.h"

// Searches the network on a second thread while a modal dialog counts the hits, then packs the
// addresses into records for AddDevicesFromCopyData. FindDevicesThread copies each hit and posts
// it; TakeFound, on the dialog's thread, filters the hits into the results list and frees the
// copies. The FindContext is on the stack of FindDevicesDialog and is shared by both threads, so
// WM_DESTROY cancels the search and waits for the thread before the dialog returns.
#define MON_FIND_MS 3000

struct FindEntry {
    char address[64];
    char typeName[64];
};

struct FindContext {
    HWND dialog;
    XUtilList* results;
    volatile int cancel;
};

// On the search thread: the texts are the search's buffers, so the dialog gets copies.
void OnSysinfoFound(void* dialog, const char* address, const char* device) {
    if (!address || !address[0]) return;
    char* a = _strdup(address);
    char* d = _strdup(device ? device : "");
    // A successful post hands both copies to the dialog, to be freed by TakeFound or in
    // WM_DESTROY. If a copy or the post fails, they are freed here; free accepts the null one.
    if (!a || !d || !PostMessageA((HWND)dialog, WM_MON_FOUND, (WPARAM)a, (LPARAM)d)) {
        free(a);
        free(d);
    }
}

static void OnFound(void* arg, const char* address, const char* device) {
    OnSysinfoFound(((FindContext*)arg)->dialog, address, device);
}

void FindDevicesThread(void* arg) {
    FindContext* c = (FindContext*)arg;
    SysinfoSearch(c, INADDR_NONE, MON_FIND_MS, &c->cancel, OnFound);
    // Posted behind the hits this thread has already queued, so they are taken before the dialog
    // closes. The thread posts instead of sending, because a send would wait for a dialog thread
    // that may itself be waiting for this one in WM_DESTROY.
    if (!c->cancel) PostMessageA(c->dialog, WM_COMMAND, IDOK, 0);
}

static void ShowCount(HWND dialog, int count) {
    char format[128], text[160];
    LoadStringA(MonInstance, IDS_FOUND_COUNT, format, sizeof format);
    snprintf(text, sizeof text, format, count);
    SetDlgItemTextA(dialog, IDC_FIND_COUNT, text);
}

static void TakeFound(FindContext* c, char* address, char* device) {
    uint32_t ip;
    char typeName[256];
    // The address is the list key, so a device that answers twice is listed once. Parsing comes
    // first because it supplies that key.
    if (xUtilParseIPv4(address, &ip) && !xUtilListFindKey(c->results, (INT_PTR)ip) &&
        ObjTreDeviceTypeById(device, typeName)) {
        FindEntry* e = (FindEntry*)calloc(1, sizeof(FindEntry));
        if (e) {
            xUtilCopyText(e->address, sizeof e->address, address);
            xUtilCopyText(e->typeName, sizeof e->typeName, typeName);
            if (!xUtilListAppend(c->results, e, (INT_PTR)ip)) free(e);
        }
        ShowCount(c->dialog, xUtilListCount(c->results));
    }
    free(address);
    free(device);
}

static INT_PTR CALLBACK FindDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    FindContext* c = (FindContext*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        c = (FindContext*)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)c);
        // Both fields are set before the thread starts, since it reads them from its first moment.
        c->dialog = dialog;
        c->cancel = 0;
        ShowCount(dialog, 0);
        xUtilCenterWindow(dialog, GetParent(dialog));
        HANDLE thread = xUtilStartThread(FindDevicesThread, c);
        if (!thread) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        SetPropA(dialog, "KestroFindThread", thread);
        return TRUE;
    }
    case WM_MON_FOUND:
        TakeFound(c, (char*)wParam, (char*)lParam);
        return TRUE;
    case WM_COMMAND:
        // Reached at the end of the search or by the user's own OK, which keeps what has been
        // found so far; WM_DESTROY then stops the search.
        if (LOWORD(wParam) == IDOK) EndDialog(dialog, 1);
        if (LOWORD(wParam) == IDCANCEL) {
            c->cancel = 1;
            EndDialog(dialog, 0);
        }
        return TRUE;
    case WM_DESTROY: {
        // The search must be over before its context goes; answers still queued are freed.
        HANDLE thread = RemovePropA(dialog, "KestroFindThread");
        if (c) c->cancel = 1;
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        MSG msg;
        // Drained only after the thread has ended, when it can queue no further copies.
        while (PeekMessageA(&msg, dialog, WM_MON_FOUND, WM_MON_FOUND, PM_REMOVE)) {
            free((void*)msg.wParam);
            free((void*)msg.lParam);
        }
        return FALSE;
    }
    }
    return FALSE;
}

// Comparing with 1 also turns the -1 of a dialog that could not be created into 0.
int FindDevicesDialog(HWND owner, XUtilList* results) {
    FindContext c = {NULL, results, 0};
    return DialogBoxParamA(MonInstance, MAKEINTRESOURCEA(IDD_FIND), owner, FindDlgProc,
                           (LPARAM)&c) == 1;
}

int FindDevicesCommand(HWND mainWindow, HWND tree) {
    XUtilList* results = xUtilListNew();
    if (!results) return 0;
    xUtilListSetFreeFn(results, free);
    int done = FindDevicesDialog(mainWindow, results);
    if (done) {
        int count = xUtilListCount(results);
        // One zeroed record per device, with its length at offset 0 and the address at 4; record 2
        // starts at 2 * MON_ADD_RECORD_MIN. An empty result still gets a block, but is handed on
        // with size 0.
        unsigned char* block = (unsigned char*)calloc(count ? count : 1, MON_ADD_RECORD_MIN);
        if (block) {
            for (int i = 0; i < count; i++) {
                XUtilListNode* node = xUtilListNodeAt(results, i);
                uint32_t length = MON_ADD_RECORD_MIN, address = (uint32_t)node->key;
                memcpy(block + i * MON_ADD_RECORD_MIN, &length, 4);
                memcpy(block + i * MON_ADD_RECORD_MIN + 4, &address, 4);
            }
            AddDevicesFromCopyData(mainWindow, tree, block, (size_t)count * MON_ADD_RECORD_MIN);
            free(block);
        }
    }
    xUtilListFree(results);
    return done;
}
