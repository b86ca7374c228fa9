// The main function of every test program: GoogleTest with a watchdog per test. A test that
// runs longer than its bound (a modal loop that nobody answers, a wait on a peer that never
// comes) gets its dialogs ended with a message naming it; if it still does not end, the
// program ends with a failure instead of hanging until the test entry's time runs out.
#include "support/testsupport.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

DWORD mainThread;
HANDLE testStarted;       // set at each test's start
volatile LONG testSerial; // which test is running (0 between tests)
volatile LONG fired;      // the watchdog ended a test
char currentTest[512];    // written by the main thread before testSerial changes

DWORD TestBoundMs() {
    const char* text = getenv("OLVARN_TEST_WATCHDOG_S");
    DWORD seconds = text ? (DWORD)atoi(text) : 0;
    return TestMs((seconds ? seconds : 90) * 1000);
}

BOOL CALLBACK EndDialogOf(HWND window, LPARAM) {
    char cls[32];
    GetClassNameA(window, cls, sizeof cls);
    if (strcmp(cls, "#32770") == 0) {
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        PostMessageA(window, WM_CLOSE, 0, 0);
    }
    return TRUE;
}

DWORD WINAPI Watchdog(LPVOID) {
    for (;;) {
        WaitForSingleObject(testStarted, INFINITE);
        LONG serial = InterlockedCompareExchange(&testSerial, 0, 0);
        DWORD bound = TestBoundMs();
        DWORD start = GetTickCount();
        while (InterlockedCompareExchange(&testSerial, 0, 0) == serial && serial) {
            DWORD elapsed = GetTickCount() - start;
            if (elapsed < bound) {
                Sleep(200);
                continue;
            }
            InterlockedExchange(&fired, 1);
            fprintf(stderr, "\nwatchdog: %s has run for %lu s: ending the dialogs of its thread\n",
                    currentTest, elapsed / 1000);
            fflush(stderr);
            EnumThreadWindows(mainThread, EndDialogOf, 0);
            for (int i = 0; i < 150 && InterlockedCompareExchange(&testSerial, 0, 0) == serial; i++)
                Sleep(100);
            if (InterlockedCompareExchange(&testSerial, 0, 0) == serial) {
                fprintf(stderr, "watchdog: %s did not end: the test program stops\n", currentTest);
                fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
            break;
        }
    }
}

struct WatchdogListener : ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        snprintf(currentTest, sizeof currentTest, "%s.%s", info.test_suite_name(), info.name());
        static LONG serial;
        InterlockedExchange(&testSerial, ++serial);
        SetEvent(testStarted);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { InterlockedExchange(&testSerial, 0); }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    mainThread = GetCurrentThreadId();
    testStarted = CreateEventA(NULL, FALSE, FALSE, NULL);
    HANDLE thread = CreateThread(NULL, 0, Watchdog, NULL, 0, NULL);
    if (thread) CloseHandle(thread);
    ::testing::UnitTest::GetInstance()->listeners().Append(new WatchdogListener);
    int result = RUN_ALL_TESTS();
    if (InterlockedCompareExchange(&fired, 0, 0)) {
        fprintf(stderr, "watchdog: a test was ended by the watchdog\n");
        result = 1;
    }
    return result;
}
