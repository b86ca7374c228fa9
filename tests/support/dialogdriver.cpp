// Drives a modal dialog of the test thread from a thread timer that its modal loop dispatches.
// Dialogs already open when the driver is armed (a test's long-lived dialog, a property sheet
// under a message box) are never taken for the new one, and a watchdog ends what the test
// opened when the wait runs out.
#include "support/testsupport.h"

#include <string.h>

#include <algorithm>
#include <vector>

namespace {
struct Driver {
    std::function<void(HWND)> action;
    std::string what;
    std::string caption;
    std::vector<HWND> before; // top-level windows of the thread when armed
    HWND acted = NULL;
    DWORD start = 0, ms = 0;
    UINT_PTR timer = 0;
    int ran = 0;
};
Driver driver;

BOOL CALLBACK Collect(HWND window, LPARAM param) {
    ((std::vector<HWND>*)param)->push_back(window);
    return TRUE;
}

bool IsDialog(HWND window) {
    char cls[32];
    GetClassNameA(window, cls, sizeof cls);
    return strcmp(cls, "#32770") == 0;
}

bool IsNew(HWND window) {
    return std::find(driver.before.begin(), driver.before.end(), window) == driver.before.end();
}

HWND FindNewDialog() {
    for (HWND window : ThreadTopWindows()) {
        if (!IsDialog(window) || !IsWindowVisible(window) || !IsNew(window)) continue;
        if (!driver.caption.empty() &&
            WindowText(window).compare(0, driver.caption.size(), driver.caption) != 0)
            continue;
        return window;
    }
    return NULL;
}

void Stop() {
    if (driver.timer) KillTimer(NULL, driver.timer);
    driver.timer = 0;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!driver.ran) {
        if (HWND dialog = FindNewDialog()) {
            driver.ran = 1;
            driver.acted = dialog;
            // The action may itself open a modal loop that dispatches this timer.
            std::function<void(HWND)> action = driver.action;
            action(dialog);
            return;
        }
    } else if (!IsWindow(driver.acted)) {
        Stop(); // done: the dialog the action ran on has gone
        return;
    }
    if (GetTickCount() - driver.start < driver.ms) return;
    Stop();
    if (!driver.ran)
        ADD_FAILURE() << "no dialog for " << driver.what << " within " << driver.ms << " ms";
    else
        ADD_FAILURE() << "the dialog for " << driver.what << " was still open after " << driver.ms
                      << " ms";
    EndDialogsOpenedSinceArming();
}
} // namespace

std::vector<HWND> ThreadTopWindows() {
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), Collect, (LPARAM)&windows);
    return windows;
}

void EndDialogsOpenedSinceArming() {
    EndThreadDialogsExcept(driver.before);
}

void EndThreadDialogsExcept(const std::vector<HWND>& keep) {
    for (HWND window : ThreadTopWindows()) {
        if (!IsDialog(window) || std::find(keep.begin(), keep.end(), window) != keep.end())
            continue;
        // Property sheets end on their Cancel button, plain dialogs and message boxes on
        // EndDialog.
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        EndDialog(window, IDCANCEL);
    }
}

void ArmDialogDriver(std::function<void(HWND)> action, const char* what, DWORD ms,
                     const char* caption) {
    DisarmDialogDriver();
    driver.action = std::move(action);
    driver.what = what ? what : "a dialog";
    driver.caption = caption ? caption : "";
    driver.before = ThreadTopWindows();
    driver.acted = NULL;
    driver.ran = 0;
    driver.start = GetTickCount();
    driver.ms = TestMs(ms);
    driver.timer = SetTimer(NULL, 0, 20, Tick);
}

void DisarmDialogDriver() {
    Stop();
}

int DialogDriverRan() {
    return driver.ran;
}
