// Drives modal dialogs of the tests from a thread timer that their message loop dispatches.
#include "uitest.h"

#include <vector>

DialogDriver& CurrentDriver() {
    static DialogDriver driver;
    return driver;
}

static BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
    char cls[32];
    GetClassNameA(window, cls, sizeof cls);
    if (strcmp(cls, "#32770") == 0 && IsWindowVisible(window) && window != CurrentDriver().skip) {
        *(HWND*)param = window;
        return FALSE;
    }
    return TRUE;
}

static void CALLBACK DriverTick(HWND, UINT, UINT_PTR, DWORD) {
    DialogDriver& driver = CurrentDriver();
    if (driver.ran) return;
    HWND dialog = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, (LPARAM)&dialog);
    if (!dialog) return;
    driver.ran = 1;
    KillTimer(NULL, driver.timer);
    driver.timer = 0;
    driver.action(dialog);
}

void ArmDialogDriver(std::function<void(HWND)> action, HWND skip) {
    DisarmDialogDriver();
    DialogDriver& driver = CurrentDriver();
    driver.action = action;
    driver.skip = skip;
    driver.ran = 0;
    driver.timer = SetTimer(NULL, 0, 20, DriverTick);
}

void DisarmDialogDriver() {
    DialogDriver& driver = CurrentDriver();
    if (driver.timer) KillTimer(NULL, driver.timer);
    driver.timer = 0;
}

std::string WindowText(HWND window) {
    char text[4096];
    text[0] = 0;
    GetWindowTextA(window, text, sizeof text);
    return text;
}

RECT ClientRectOf(HWND dialog, int item) {
    RECT r = {0, 0, 0, 0};
    HWND control = GetDlgItem(dialog, item);
    if (!control) return r;
    GetWindowRect(control, &r);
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
