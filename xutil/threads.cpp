// Thin wrappers for events, waits, threads, critical sections and the tick counter.
#include "xutil/xutil.h"

#include <process.h>
#include <stdlib.h>

// Passes Win32 synchronisation and thread calls through functions that turn their results into
// plain 0 or positive values where a wait is involved. A started thread receives its function and
// argument in a heap block that it frees itself. Event and thread handles belong to the caller,
// who releases them with xUtilCloseHandle.
HANDLE xUtilCreateEvent(BOOL initiallySignalled, BOOL manualReset) {
    return CreateEventA(NULL, manualReset, initiallySignalled, NULL);
}

BOOL xUtilSetEvent(HANDLE event) {
    return SetEvent(event);
}

BOOL xUtilCloseHandle(HANDLE handle) {
    return CloseHandle(handle);
}

// A timeout and a failed wait both give 0.
int xUtilWaitEvent(HANDLE handle, DWORD milliseconds) {
    return WaitForSingleObject(handle, milliseconds) == WAIT_OBJECT_0;
}

int xUtilWaitAny(DWORD milliseconds, int count, ...) {
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    if (count <= 0) return 0;
    if (count > MAXIMUM_WAIT_OBJECTS) count = MAXIMUM_WAIT_OBJECTS;
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; i++)
        handles[i] = va_arg(args, HANDLE);
    va_end(args);
    DWORD rc = WaitForMultipleObjects((DWORD)count, handles, FALSE, milliseconds);
    // Handle positions count from 1, leaving 0 for timeout or failure: when the second of three
    // handles is signalled, rc is WAIT_OBJECT_0 + 1 and the result is 2.
    if (rc >= WAIT_OBJECT_0 && rc < WAIT_OBJECT_0 + (DWORD)count)
        return (int)(rc - WAIT_OBJECT_0) + 1;
    return 0;
}

struct ThreadStart {
    XUtilThreadFn fn;
    void* arg;
};

static unsigned __stdcall ThreadMain(void* param) {
    // The block is copied and freed before the call, so nothing leaks if fn ends the thread
    // itself.
    ThreadStart start = *(ThreadStart*)param;
    free(param);
    start.fn(start.arg);
    return 0;
}

HANDLE xUtilStartThread(XUtilThreadFn fn, void* arg) {
    if (!fn) return NULL;
    ThreadStart* start = (ThreadStart*)malloc(sizeof(ThreadStart));
    if (!start) return NULL;
    start->fn = fn;
    start->arg = arg;
    // The run time's own thread start sets up its per-thread data.
    uintptr_t thread = _beginthreadex(NULL, 0, ThreadMain, start, 0, NULL);
    // No thread took the block over, so it is still owned here.
    if (!thread) {
        free(start);
        return NULL;
    }
    return (HANDLE)thread;
}

CRITICAL_SECTION* xUtilCritNew(void) {
    CRITICAL_SECTION* cs = (CRITICAL_SECTION*)malloc(sizeof(CRITICAL_SECTION));
    if (cs) InitializeCriticalSection(cs);
    return cs;
}

void xUtilCritEnter(CRITICAL_SECTION* cs) {
    EnterCriticalSection(cs);
}

void xUtilCritLeave(CRITICAL_SECTION* cs) {
    LeaveCriticalSection(cs);
}

void xUtilCritFree(CRITICAL_SECTION* cs) {
    if (!cs) return;
    DeleteCriticalSection(cs);
    free(cs);
}

DWORD xUtilGetTickCount(void) {
    return GetTickCount();
}

void xUtilYield(void) {
    Sleep(1);
}
