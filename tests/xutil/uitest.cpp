// Window helpers of the xutil tests.
#include "uitest.h"

#include <vector>

// Supplies the tests with real windows and reads control positions, giving an all-zero rectangle
// when the dialog has no such item. The windows share one procedure, which notes each WM_HELP that
// carries data in the global testWindowHelp and leaves the rest to DefWindowProcA.
RECT ClientRectOf(HWND dialog, int item) {
    RECT r = {0, 0, 0, 0};
    HWND control = GetDlgItem(dialog, item);
    if (!control) return r;
    GetWindowRect(control, &r);
    // A RECT is handed over as its two corner points, hence the count of 2.
    MapWindowPoints(NULL, dialog, (POINT*)&r, 2);
    return r;
}

TestWindowHelp testWindowHelp;

static LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HELP && lParam) {
        testWindowHelp.count++;
        testWindowHelp.context = ((const HELPINFO*)lParam)->dwContextId;
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateTestWindow(const char* title, int x, int y, int width, int height, DWORD style) {
    static ATOM atom;
    // Registers the class once; a failed registration leaves atom at 0, so the next call tries
    // again.
    if (!atom) {
        WNDCLASSA wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = TestWindowProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.hCursor = LoadCursor(NULL, IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = "XUtilTestWindow";
        atom = RegisterClassA(&wc);
    }
    HWND window = CreateWindowExA(0, "XUtilTestWindow", title, WS_OVERLAPPEDWINDOW | style, x, y,
                                  width, height, NULL, NULL, GetModuleHandleA(NULL), NULL);
    ShowWindow(window, SW_SHOWNORMAL);
    return window;
}
