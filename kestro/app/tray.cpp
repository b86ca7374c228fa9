// The tray icon: one image for the state of all devices, balloon tips for the descriptions'
// "infotip" function, and the hidden window that receives the icon's notifications.
#include "kestro/app/kestro.h"

#include <stdlib.h>
#include <string.h>

// Keeps one shell icon in step with the worst state among the devices. The icon's record, image
// list, state and shown flag live in the main window's extra bytes; uID in the record is 0 while
// the icon is not in the shell and MON_TRAY_ID while it is. CreateTrayIcon only prepares the
// record, and UpdateTrayIcon adds, changes or removes the icon. Updates, balloons and deletion
// take the same lock. Clicks reach the hidden tray window, which passes them on to the main
// window.
#define MON_NID_OLD_SIZE 88
#define MON_NID_V5_SIZE 488
#define MON_TRAY_ID 1
#define MON_TRANSPARENT RGB(0, 128, 128)

// The icon record is changed from the network thread by balloons and from the window's
// thread by updates.
static CRITICAL_SECTION g_trayLock;
// 0: the lock is not made yet, 1: a thread is making it, 2: ready. No call at start-up is needed,
// as the first LockTray makes it and others wait for 2.
static LONG g_trayLockReady;

static void LockTray(void) {
    if (InterlockedCompareExchange(&g_trayLockReady, 1, 0) == 0) {
        InitializeCriticalSection(&g_trayLock);
        InterlockedExchange(&g_trayLockReady, 2);
    }
    while (InterlockedCompareExchange(&g_trayLockReady, 2, 2) != 2)
        Sleep(0);
    EnterCriticalSection(&g_trayLock);
}

static void UnlockTray(void) {
    LeaveCriticalSection(&g_trayLock);
}

typedef HRESULT(CALLBACK* DllGetVersionFn)(DLLVERSIONINFO*);

// Major version in the high word, minor in the low: 4.72 gives 0x40048 and 5.0 gives 0x50000. A
// library that cannot be loaded or has no DllGetVersion gives 0, which compares as older than
// either.
DWORD GetShellVersion(const char* library) {
    HMODULE module = xUtilLoadSystemLibrary(library);
    if (!module) return 0;
    DWORD version = 0;
    DllGetVersionFn get = (DllGetVersionFn)(void*)GetProcAddress(module, "DllGetVersion");
    DLLVERSIONINFO info = {};
    info.cbSize = sizeof info;
    if (get && SUCCEEDED(get(&info))) version = (info.dwMajorVersion << 16) | info.dwMinorVersion;
    FreeLibrary(module);
    return version;
}

// The result is also the image index in the tray strip. One fault outweighs all connections: a
// device with responding 0 and connectCount 3 gives 2, the same device responding and without
// errors gives 1, and an empty list gives 0.
int MonTrayState(const MonDevice* first) {
    int faults = 0, connects = 0;
    for (const MonDevice* d = first; d; d = d->next) {
        faults += d->noAnswer + d->errorCount + (d->responding ? 0 : 1);
        connects += d->connectCount;
    }
    return faults > 0 ? 2 : connects > 0 ? 1 : 0;
}

static NOTIFYICONDATAA* TrayRecord(HWND mainWindow) {
    return (NOTIFYICONDATAA*)GetWindowLongPtrA(mainWindow, MWW_TRAY_ICON);
}

// MonTrayWindow must be set first, as its handle is copied into the record.
int CreateTrayIcon(HWND mainWindow) {
    int big = GetSystemMetrics(SM_CXSMICON) > 16;
    HIMAGELIST images =
        ImageList_LoadImageA(MonInstance, MAKEINTRESOURCEA(big ? IDB_TRAY20 : IDB_TRAY16),
                             big ? 20 : 16, 0, MON_TRANSPARENT, IMAGE_BITMAP, 0);
    SetWindowLongPtrA(mainWindow, MWW_TRAY_IMAGES, (LONG_PTR)images);
    NOTIFYICONDATAA* nid = (NOTIFYICONDATAA*)calloc(
        1, MON_NID_V5_SIZE > sizeof(NOTIFYICONDATAA) ? MON_NID_V5_SIZE : sizeof(NOTIFYICONDATAA));
    if (!nid) return 0;
    // The shell-5 layout when the shell has it (balloons), else the old 88-byte record.
    nid->cbSize = GetShellVersion("shell32.dll") >= 0x50000 ? NOTIFYICONDATAA_V2_SIZE
                                                            : NOTIFYICONDATAA_V1_SIZE;
    nid->hWnd = MonTrayWindow;
    nid->uID = 0;
    nid->uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid->uCallbackMessage = WM_MON_TRAYNOTIFY;
    LoadStringA(MonInstance, IDS_PROGRAM, nid->szTip, 64);
    SetWindowLongPtrA(mainWindow, MWW_TRAY_ICON, (LONG_PTR)nid);
    SetWindowLongPtrA(mainWindow, MWW_TRAY_STATE, 0);
    return 1;
}

int UpdateTrayIcon(HWND mainWindow) {
    NOTIFYICONDATAA* nid = TrayRecord(mainWindow);
    if (!nid) return 0;
    LockTray();
    if (!GetWindowLongPtrA(mainWindow, MWW_TRAY_SHOWN)) {
        SetWindowLongPtrA(mainWindow, MWW_TRAY_STATE, 0);
        if (nid->hIcon) DestroyIcon(nid->hIcon);
        nid->hIcon = NULL;
        if (nid->uID == MON_TRAY_ID) {
            Shell_NotifyIconA(NIM_DELETE, nid);
            nid->uID = 0;
        }
        UnlockTray();
        return 1;
    }
    int state = MonTrayState(MonDevices);
    // The stored state starts at 0, so a missing icon has to be tested too, or a first state of 0
    // would get no image.
    if (state != (int)GetWindowLongPtrA(mainWindow, MWW_TRAY_STATE) || !nid->hIcon) {
        if (nid->hIcon) DestroyIcon(nid->hIcon);
        nid->hIcon = ImageList_GetIcon((HIMAGELIST)GetWindowLongPtrA(mainWindow, MWW_TRAY_IMAGES),
                                       state, ILD_NORMAL);
        SetWindowLongPtrA(mainWindow, MWW_TRAY_STATE, state);
    }
    if (nid->uID == 0) {
        nid->uID = MON_TRAY_ID;
        Shell_NotifyIconA(NIM_ADD, nid);
    } else {
        Shell_NotifyIconA(NIM_MODIFY, nid);
    }
    UnlockTray();
    return 1;
}

void DeleteTrayIcon(HWND mainWindow) {
    NOTIFYICONDATAA* nid = TrayRecord(mainWindow);
    if (!nid) return;
    LockTray();
    if (nid->uID == MON_TRAY_ID) Shell_NotifyIconA(NIM_DELETE, nid);
    nid->uID = 0;
    if (nid->hIcon) DestroyIcon(nid->hIcon);
    nid->hIcon = NULL;
    // Cleared under the lock, because ShowTrayBalloon fetches the record inside it and must find
    // NULL and not the memory freed below.
    SetWindowLongPtrA(mainWindow, MWW_TRAY_ICON, 0);
    UnlockTray();
    free(nid);
    HIMAGELIST images = (HIMAGELIST)GetWindowLongPtrA(mainWindow, MWW_TRAY_IMAGES);
    if (images) ImageList_Destroy(images);
    SetWindowLongPtrA(mainWindow, MWW_TRAY_IMAGES, 0);
}

int ShowTrayBalloon(MonDevice*, int kind, const char* text) {
    if (!MonMainWindow) return 0;
    LockTray();
    NOTIFYICONDATAA* nid = TrayRecord(MonMainWindow);
    // A balloon needs an icon that is in the shell and a record with the newer layout; the old one
    // has no balloon fields.
    if (!nid || nid->uID != MON_TRAY_ID || nid->cbSize == MON_NID_OLD_SIZE) {
        UnlockTray();
        return 0;
    }
    // An empty balloon first takes down one that is showing.
    nid->uFlags |= NIF_INFO;
    nid->szInfo[0] = 0;
    Shell_NotifyIconA(NIM_MODIFY, nid);
    nid->uTimeout = 0;
    xUtilCopyText(nid->szInfo, sizeof nid->szInfo, text ? text : "");
    xUtilCopyText(nid->szInfoTitle, sizeof nid->szInfoTitle, nid->szTip);
    nid->dwInfoFlags = kind == 2 ? NIIF_WARNING : kind == 3 ? NIIF_ERROR : NIIF_INFO;
    Shell_NotifyIconA(NIM_MODIFY, nid);
    // Left set, the flag would make the next UpdateTrayIcon send the balloon again.
    nid->uFlags &= ~NIF_INFO;
    UnlockTray();
    return 1;
}

LRESULT CALLBACK TrayWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CONTEXTMENU:
        return SendMessageA(MonMainWindow, WM_CONTEXTMENU, (WPARAM)window, lParam);
    case WM_MON_TRAYNOTIFY:
        if (wParam != MON_TRAY_ID) return 1;
        if (lParam == WM_LBUTTONDBLCLK) {
            SetForegroundWindow(window);
            PostMessageA(MonMainWindow, WM_COMMAND, CMD_SHOW, 0);
        } else if (lParam == WM_RBUTTONUP) {
            // The window must be in the foreground, or a menu opened from the icon can stay when
            // the user clicks elsewhere.
            SetForegroundWindow(window);
            // DefWindowProcA turns this into WM_CONTEXTMENU, which the case above forwards to the
            // main window.
            PostMessageA(window, WM_RBUTTONUP, 0, 0);
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateTrayWindow(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TrayWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = MON_TRAY_CLASS;
    // A class registered by an earlier call is reused and does not count as a failure.
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return NULL;
    return CreateWindowA(MON_TRAY_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, NULL, NULL, instance,
                         NULL);
}
