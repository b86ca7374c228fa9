// Device job worker: one thread that runs every device job over the window's chain, redraws
// the rows as statuses change and posts each job's result back to the window.
#include <winsock2.h>

#include "brontav/device/device.h"
#include "brontav/device/internal.h"

#include <stdlib.h>
#include <string.h>

// Jobs arrive as thread messages with the window in wParam, and WorkerMain runs them one at a time
// over that window's chain. Each handler returns a state number and may name the record it stopped
// at; a state other than 0 is posted back under the job's own message number. The window's thread
// and the worker share the busy flag, the current record or search and the cancel flags, which is
// why these go through interlocked calls. StartDeviceWorker must run before jobs are posted, and
// DeviceWorkerThread turning NULL is the sign that the worker has finished.
HANDLE DeviceWorkerThread;
DWORD DeviceWorkerThreadId;
volatile LONG WorkerBusy;
DeviceEntry* volatile WorkerCurrentDevice;
SearchRequest* volatile WorkerCurrentSearch;

static volatile LONG g_workerLocale;

// WorkerMain reads the locale once as it starts, so a value set later has no effect on a running
// worker.
void DevSetWorkerLocale(LCID locale) {
    DevAtomicSet(&g_workerLocale, (LONG)locale);
}

static DeviceEntry* CurrentDevice(void) {
    // Comparing with NULL and storing NULL changes nothing, which makes this an atomic read of the
    // pointer.
    return (DeviceEntry*)InterlockedCompareExchangePointer((PVOID volatile*)&WorkerCurrentDevice,
                                                           NULL, NULL);
}

static SearchRequest* CurrentSearch(void) {
    return (SearchRequest*)InterlockedCompareExchangePointer((PVOID volatile*)&WorkerCurrentSearch,
                                                             NULL, NULL);
}

static void SetCurrentDevice(DeviceEntry* d) {
    InterlockedExchangePointer((PVOID volatile*)&WorkerCurrentDevice, d);
}

// Set by CancelDeviceJob while a job runs, cleared when the next job starts.
static volatile LONG g_jobCancelled;

LONG DevJobCancelPending(void) {
    // The cancel flag stays set after a cancelled job has ended, so it counts only while the
    // worker is busy.
    return DevAtomicGet(&WorkerBusy) && DevAtomicGet(&g_jobCancelled);
}

static void SetCurrentSearch(SearchRequest* r) {
    InterlockedExchangePointer((PVOID volatile*)&WorkerCurrentSearch, r);
}

// Sets the status, makes the record the current one and redraws its row.
static void Mark(DeviceEntry* d, int status) {
    DevAtomicSet(&d->status, status);
    SetCurrentDevice(d);
    DevListUpdateDevice(d);
}

static int Status(DeviceEntry* d) {
    return (int)DevAtomicGet(&d->status);
}

// The records of a chain, at most count of them.
struct ChainWalk {
    DeviceEntry* d;
    int left;
};

static ChainWalk Walk(DeviceChain* chain) {
    // A null chain gives an empty walk, so the jobs that use Walk need no check of their own for
    // it.
    ChainWalk w = {chain ? chain->pFirst : NULL, chain ? chain->count : 0};
    return w;
}

static DeviceEntry* Next(ChainWalk* w) {
    if (!w->d || w->left <= 0) return NULL;
    DeviceEntry* d = w->d;
    w->d = d->nextInChain;
    w->left--;
    return d;
}

// A job that stopped at a later record starts there when repeated: the record becomes the
// first of the chain and the records already done leave it.
static void RestartAt(DeviceChain* chain, DeviceEntry* stop, int done) {
    // done is the number of records before stop. If five records stop at the third, done is 2 and
    // the chain becomes three records long, starting there.
    if (!chain || !stop || stop == chain->pFirst) return;
    chain->pFirst = stop;
    chain->count -= done;
}

static void CheckRecords(DeviceChain* chain, int onlyStartup) {
    ChainWalk w = Walk(chain);
    while (DeviceEntry* d = Next(&w)) {
        if (onlyStartup && !d->checkAtStart) continue;
        // Mark comes before the check so that CancelDeviceJob finds this record and can set its
        // flag while DevCheck runs.
        Mark(d, DEV_STATUS_CHECKING);
        DevCheck(d);
        DevListUpdateDevice(d);
        if (DevAtomicGet(&d->cancelRequested)) break;
    }
}

static int RunSearch(SearchRequest* r) {
    SetCurrentSearch(r);
    // The state is 1 even when nothing was found, so the window always gets a reply and reads the
    // outcome from resultCount.
    r->resultCount = SearchDevices(r);
    return 1;
}

static int JobCheck(DeviceChain* chain, LPARAM param, DeviceEntry** stop) {
    // The low 16 bits are the state to post, and bit 0x10000 skips records that are already OK. So
    // 0x10002 checks only the others and posts 2. With state 0 nothing is posted and a failed
    // check does not end the walk; only DEV_STATUS_NONE does.
    int state = (int)(param & 0xFFFF);
    ChainWalk w = Walk(chain);
    while (DeviceEntry* d = Next(&w)) {
        if ((param & 0x10000) && Status(d) == DEV_STATUS_OK) continue;
        Mark(d, DEV_STATUS_CHECKING);
        DevCheck(d);
        DevListUpdateDevice(d);
        if (Status(d) == DEV_STATUS_NONE || (state && Status(d) != DEV_STATUS_OK)) {
            *stop = d;
            break;
        }
    }
    return state;
}

static int JobUpload(DeviceChain* chain, DeviceEntry** stop) {
    DeviceEntry* first = chain ? chain->pFirst : NULL;
    // State 1 means there is no usable file. Later states are 2 for a failure before any progress,
    // 3 for one after it, 4 for a device that did not come back and 5 for success.
    if (!first || !first->filePath) return 1;
    int32_t mode = first->jobParam;
    int minutes = 0;
    int kind = ReadQvxHeader(first->filePath, NULL, NULL, NULL, NULL, NULL, &minutes);
    FILE* file = fopen(first->filePath, "rb");
    if (!file) return 1;
    int state = 0, done = 0;
    ChainWalk w = Walk(chain);
    while (DeviceEntry* d = Next(&w)) {
        Mark(d, DEV_STATUS_UPLOADING);
        // Without this reset, a count left from an earlier upload would turn state 2 into state 3.
        DevAtomicSet(&d->progressCount, 0);
        if (DevUploadFirmware(d, file, mode)) {
            // A header time of 2 minutes adds 120 seconds to the wait. Without a time, a
            // QVX_UPDATE file adds 30 and other kinds add nothing.
            int extra = minutes ? minutes * 60 : (kind == QVX_UPDATE ? 30 : 0);
            Mark(d, extra ? DEV_STATUS_UPDATING : DEV_STATUS_RESTARTING);
            state = DevWaitReachable(d, 1, extra) ? 5 : 4;
        } else {
            state = DevAtomicGet(&d->progressCount) ? 3 : 2;
        }
        DevListUpdateDevice(d);
        if (state != 5) {
            *stop = d;
            break;
        }
        done++;
    }
    fclose(file);
    // Path and mode are read from the chain's first record, so they move to the record that will
    // be first on a repeat. The old one gives up its path so that two records do not hold the same
    // pointer.
    if (*stop && *stop != first) {
        (*stop)->filePath = first->filePath;
        (*stop)->jobParam = first->jobParam;
        first->filePath = NULL;
        first->jobParam = 0;
        RestartAt(chain, *stop, done);
    }
    return state;
}

static int JobActivate(DeviceChain* chain, DeviceEntry** stop) {
    DeviceEntry* first = chain ? chain->pFirst : NULL;
    if (!first) return 0;
    int state;
    Mark(first, DEV_STATUS_ACTIVATING);
    // Only the first record is handled. State 1 means the command failed, 2 that the device did
    // not return, 3 that it did.
    if (DevActivateImage(first, first->jobParam)) {
        Mark(first, DEV_STATUS_RESTARTING);
        state = DevWaitReachable(first, 1, 0) ? 3 : 2;
    } else {
        state = 1;
    }
    DevListUpdateDevice(first);
    if (state != 3) *stop = first;
    return state;
}

static int JobSetTime(DeviceChain* chain, DeviceEntry** stop) {
    DeviceEntry* first = chain ? chain->pFirst : NULL;
    if (!first) return 0;
    char clock[sizeof first->cSysTime];
    xUtilCopyText(clock, sizeof clock, first->cSysTime);
    int state = 0, done = 0;
    ChainWalk w = Walk(chain);
    while (DeviceEntry* d = Next(&w)) {
        Mark(d, DEV_STATUS_SETTING_CLOCK);
        // The wait is skipped when setting the clock fails, and state 2 needs both to succeed.
        state = DevSetTime(d, clock) && DevWaitReachable(d, 0, 0) ? 2 : 1;
        DevListUpdateDevice(d);
        if (state != 2) {
            *stop = d;
            break;
        }
        done++;
    }
    if (*stop && *stop != first) {
        // A repeat takes the clock text from the new first record, so it has to carry the same
        // text.
        xUtilCopyText((*stop)->cSysTime, sizeof(*stop)->cSysTime, clock);
        RestartAt(chain, *stop, done);
    }
    return state;
}

static void JobRelease(DeviceChain* chain) {
    ChainWalk w = Walk(chain);
    while (DeviceEntry* d = Next(&w)) {
        if (d->cfgDescription) CfgFreeDescription(d->cfgDescription);
        // A cleared pointer lets ReadJob load the record again, since it skips records that hold a
        // tree.
        d->cfgDescription = NULL;
        if (d->configStream) fclose(d->configStream);
        d->configStream = NULL;
        d->wizDescription = NULL;
    }
}

// Runs one job; returns the result state (0 = nothing to post).
static int RunJob(UINT job, LPARAM param, DeviceChain* chain, DeviceEntry** stop) {
    switch (job) {
    case WMU_STARTUPCHECK:
        CheckRecords(chain, 1);
        return param ? RunSearch((SearchRequest*)param) : 0;
    case WMU_SEARCH:
        return param ? RunSearch((SearchRequest*)param) : 0;
    case WMU_CHECK:
        return JobCheck(chain, param, stop);
    case WMU_CHECKALL:
        CheckRecords(chain, 0);
        return 0;
    case WMU_READCONFIG:
    case WMU_READWIZARD:
    case WMU_READPRINT:
    case WMU_WRITECONFIG:
    case WMU_SAVETOFILE:
    case WMU_RESTOREFILE:
        return DevRunConfigJob(job, chain, stop);
    case WMU_RELEASECONFIG:
        JobRelease(chain);
        return 0;
    case WMU_UPLOADFIRMWARE:
        return JobUpload(chain, stop);
    case WMU_ACTIVATEIMAGE:
        return JobActivate(chain, stop);
    case WMU_SETTIME:
        return JobSetTime(chain, stop);
    }
    return 0;
}

static DWORD WINAPI WorkerMain(LPVOID) {
    LCID locale = (LCID)DevAtomicGet(&g_workerLocale);
    // The high bit of GetVersion is clear on NT-based Windows, and the locale is set only there.
    if (locale && (GetVersion() & 0x80000000u) == 0) SetThreadLocale(locale);
    MSG msg;
    GetMessageA(&msg, NULL, 0, 0); // the start-up message that made the queue
    // GetMessageA returns 0 for WM_QUIT and -1 on an error, and both end the loop.
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.message < WMU_STARTUPCHECK || msg.message > WMU_SETTIME) continue;
        HWND window = (HWND)msg.wParam;
        DeviceChain* chain = DevListGetChain(window);
        DeviceEntry* stop = NULL;
        // The flag is cleared before WorkerBusy is set. In the other order, a cancel arriving
        // between the two lines would be wiped out.
        DevAtomicSet(&g_jobCancelled, 0);
        DevAtomicSet(&WorkerBusy, 1);
        SendMessageA(window, WMU_BUSY, 0, 0);
        int state = RunJob(msg.message, msg.lParam, chain, &stop);
        DevAtomicSet(&WorkerBusy, 0);
        SendMessageA(window, WMU_BUSY, 0, 0);
        SetCurrentDevice(NULL);
        SetCurrentSearch(NULL);
        // Posting lets the worker go on without waiting for the window. stop is NULL when no
        // record ended the job.
        if (state) PostMessageA(window, msg.message, (WPARAM)state, (LPARAM)stop);
    }
    HWND notify = (HWND)msg.wParam;
    DialupHangUp(1); // no connection outlives the worker
    // Storing NULL releases a waiting StopDeviceWorker, so it comes after the hang-up.
    HANDLE self = (HANDLE)InterlockedExchangePointer((PVOID volatile*)&DeviceWorkerThread, NULL);
    if (self) CloseHandle(self);
    if (notify) PostMessageA(notify, WMU_WORKERDONE, 0, 0);
    return 0;
}

int StartDeviceWorker(void) {
    DWORD id = 0;
    // The thread starts suspended so that its handle is stored before WorkerMain can run and clear
    // it.
    HANDLE thread = CreateThread(NULL, 0, WorkerMain, NULL, CREATE_SUSPENDED, &id);
    if (!thread) return 0;
    InterlockedExchangePointer((PVOID volatile*)&DeviceWorkerThread, thread);
    DeviceWorkerThreadId = id;
    ResumeThread(thread);
    // Jobs posted before the thread has a queue would be lost.
    while (!PostThreadMessageA(id, WM_USER, 0, 0))
        Sleep(0);
    return 1;
}

static HANDLE WorkerHandle(void) {
    return (HANDLE)InterlockedCompareExchangePointer((PVOID volatile*)&DeviceWorkerThread, NULL,
                                                     NULL);
}

int StopDeviceWorker(HWND window) {
    if (!WorkerHandle()) return 1;
    PostThreadMessageA(DeviceWorkerThreadId, WM_QUIT, (WPARAM)window, 0);
    // With a window the call returns 0 at once and WMU_WORKERDONE follows later. Without one it
    // waits for the worker to end and returns 1.
    if (window) return 0;
    // The worker may be sending a row redraw or WMU_BUSY to a window of this thread: take
    // those in while waiting, or neither thread would move.
    MSG msg;
    while (WorkerHandle()) {
        // PeekMessageA delivers messages sent from other threads even with PM_NOREMOVE, while
        // posted ones stay in the queue.
        PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
        Sleep(1);
    }
    return 1;
}

int CancelDeviceJob(void) {
    if (!DevAtomicGet(&WorkerBusy)) return 1;
    DeviceEntry* d = CurrentDevice();
    SearchRequest* r = CurrentSearch();
    // A cancel that is already pending returns 0; a new request, or an idle worker, returns 1.
    if ((d && DevAtomicGet(&d->cancelRequested)) || (r && DevAtomicGet(&r->cancelRequested)) ||
        DevAtomicGet(&g_jobCancelled))
        return 0;
    // The job's own flag catches a record that the worker has not taken up yet.
    DevAtomicSet(&g_jobCancelled, 1);
    if (d) DevAtomicSet(&d->cancelRequested, 1);
    if (r) DevAtomicSet(&r->cancelRequested, 1);
    return 1;
}
