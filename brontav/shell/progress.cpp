// The progress dialog of a device job that runs longer than a second, and the rate meter
// behind its bytes-per-second figures. The dialog only reads what the worker publishes; its
// one write is the cancellation request.
#include <winsock2.h>

#include "brontav/shell/shell.h"

#include <stdlib.h>
#include <string.h>

// A 200 ms timer drives the dialog: every tick looks up the worker's current search or device and
// turns its phase, status and counters into text lines, a bar position and an animation. For a
// device the tick also feeds the byte count to a rate meter, which the dialog keeps in its user
// data from creation to destruction. Cancel hands the request to the shell, and the ticks then
// keep the button greyed for as long as a cancellation is pending.
static const UINT_PTR kProgressTimer = 1201;
static const UINT kProgressTickMs = 200;
// Ten samples span nine intervals, about 1.8 seconds when the count grows on every tick, and
// longer when it does not.
static const int kRateSamples = 10; // ticks the transfer rate is averaged over

// ---------------------------------------------------------------------------------------------
// Rate meter: the newest sample first. Ticks are compared by unsigned difference (they wrap
// after 49 days) and bytes are 64-bit, so neither a long run nor a large transfer overflows.

RateMeter* RateMeterNew(int n) {
    // A rate needs two different samples, a newest and an oldest.
    if (n < 2) n = 2;
    // Meter and samples share one zeroed block, so a single free releases both. When the
    // allocation fails the caller gets NULL, which RateMeterAddAt and RateMeterRate accept.
    RateMeter* meter =
        (RateMeter*)calloc(1, sizeof(RateMeter) + (size_t)(n - 1) * sizeof(RateSample));
    if (meter) meter->count = n;
    return meter;
}

int RateMeterAdd(RateMeter* meter, uint64_t bytes) {
    return RateMeterAddAt(meter, bytes, GetTickCount());
}

// Takes the tick from the caller, so the meter can be run without the clock. Returns 0 when there
// is no meter or it was just emptied, otherwise 1.
int RateMeterAddAt(RateMeter* meter, uint64_t bytes, uint32_t tick) {
    if (!meter) return 0;
    if (meter->filled > 0 && bytes < meter->samples[0].bytes) {
        // A new transfer began (the next device of a chain): start over.
        meter->filled = 0;
        memset(meter->samples, 0, (size_t)meter->count * sizeof(RateSample));
        return 0;
    }
    // An unchanged count adds no sample, so during a stall the last rate stays. The next growth is
    // stored with its later tick, which brings the stall into the average.
    if (meter->filled > 0 && bytes == meter->samples[0].bytes) return 1;
    // The ranges overlap, which memmove allows and memcpy does not. The oldest sample drops off
    // the end.
    memmove(&meter->samples[1], &meter->samples[0],
            (size_t)(meter->count - 1) * sizeof(RateSample));
    meter->samples[0].tick = tick;
    meter->samples[0].bytes = bytes;
    if (meter->filled < meter->count) meter->filled++;
    return 1;
}

uint64_t RateMeterRate(const RateMeter* meter) {
    // 0 also stands for "not known yet": until all samples are filled UpdateDevice picks the texts
    // without a rate.
    if (!meter || meter->filled < meter->count) return 0;
    const RateSample& newest = meter->samples[0];
    const RateSample& oldest = meter->samples[meter->count - 1];
    // Correct across the wrap too: a newest tick of 100 and an oldest of 4294967196 differ by 200.
    uint32_t ms = newest.tick - oldest.tick;
    if (ms == 0 || newest.bytes < oldest.bytes) return 0;
    // Multiplying first keeps the precision: 180000 bytes in 1800 ms give 100000 per second.
    return (newest.bytes - oldest.bytes) * 1000u / ms;
}

uint32_t ProgressPercent(uint32_t count, uint32_t total) {
    if (total == 0) return 0;
    // The product needs 64 bits: a count of 50000000 already gives 5000000000, more than 32 bits
    // hold.
    uint64_t percent = (uint64_t)count * 100u / total;
    return percent > 100 ? 100 : (uint32_t)percent;
}

// ---------------------------------------------------------------------------------------------
// Dialog

static void SetLine(HWND dialog, int id, const char* text) {
    char old[512];
    GetDlgItemTextA(dialog, id, old, sizeof old);
    // Setting a text repaints the control even when nothing changed, which would flicker at five
    // ticks a second.
    if (strcmp(old, text) != 0) SetDlgItemTextA(dialog, id, text);
}

static void ShowLine(HWND dialog, int id, int show) {
    HWND control = GetDlgItem(dialog, id);
    // Both sides are reduced to 0 or 1 first, since either may be any nonzero value for yes.
    if ((IsWindowVisible(control) != 0) != (show != 0))
        ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

static void PlayAnimation(HWND dialog, int avi) {
    HWND animation = GetDlgItem(dialog, IDC_PROGRESS_ANIMATION);
    // The control's user data holds the id of the clip now playing. Without this test every tick
    // would start the clip again from its first frame.
    if (GetWindowLongPtrA(animation, GWLP_USERDATA) == avi) return;
    Animate_Stop(animation);
    Animate_Close(animation);
    // wParam names the module whose resources hold the clip; the Animate_Open macro would pass
    // none.
    SendMessageA(animation, ACM_OPENA, (WPARAM)ShellInstance, (LPARAM)MAKEINTRESOURCEA(avi));
    Animate_Play(animation, 0, -1, -1);
    SetWindowLongPtrA(animation, GWLP_USERDATA, avi);
}

// The device line's text id and animation for a record's status.
static void StatusLine(const DeviceEntry* d, char* text, size_t size, int* avi) {
    struct {
        int status, text, avi;
    } static const lines[] = {
        {DEV_STATUS_CHECKING, 2149, IDR_AVI_SEARCH},
        {DEV_STATUS_READING, 2150, IDR_AVI_CONFIG},
        {DEV_STATUS_WRITING, 2151, IDR_AVI_CONFIG},
        {DEV_STATUS_UPLOADING, 2152, IDR_AVI_FIRMWARE},
        {DEV_STATUS_UPDATING, 2153, IDR_AVI_FIRMWARE},
        {DEV_STATUS_ACTIVATING, 2154, IDR_AVI_FIRMWARE},
        {DEV_STATUS_SETTING_CLOCK, 2156, IDR_AVI_CLOCK},
        {DEV_STATUS_RESTARTING, 2157, IDR_AVI_SEARCH},
    };
    *avi = IDR_AVI_SEARCH;
    // A status missing from the table leaves the text empty and the search animation playing.
    text[0] = 0;
    // Comes before the status table: a dial-up device without a connection is shown as dialing,
    // whatever its status says.
    if (d->interfaceKind == DEVICE_IF_DIALUP && !d->rasConnection) {
        snprintf(text, size, ShellString(IDS_PROGRESS_DIALING), d->phoneNumber);
        *avi = IDR_AVI_DIAL;
        return;
    }
    // Read once, so that all rows are compared with the same value while the worker may change it.
    LONG status = DevAtomicGet((volatile LONG*)&d->status);
    for (const auto& line : lines) {
        if (line.status != status) continue;
        xUtilCopyText(text, size, ShellString(line.text));
        *avi = line.avi;
        return;
    }
}

static int UpdateSearch(HWND dialog, SearchRequest* r) {
    // Both start empty, so a phase without its own branch clears what an earlier tick showed.
    char first[256] = "", second[256] = "", count[256];
    LONG phase = DevAtomicGet(&r->phase);
    if (phase == SEARCH_PHASE_SERIAL) {
        xUtilCopyText(first, sizeof first, ShellString(IDS_PROGRESS_SERIAL));
        xUtilCopyText(second, sizeof second, r->currentComPort);
    } else if (phase == SEARCH_PHASE_LAN) {
        xUtilCopyText(first, sizeof first, ShellString(IDS_PROGRESS_LAN));
    } else if (phase == SEARCH_PHASE_WAN) {
        xUtilCopyText(first, sizeof first, ShellString(IDS_PROGRESS_WAN));
        xUtilFormatIPv4(r->remoteAddress & r->remoteNetmask, second, sizeof second);
    }
    snprintf(count, sizeof count, ShellString(IDS_PROGRESS_FOUND),
             (int)DevAtomicGet(&r->foundCount));
    SetLine(dialog, IDC_PROGRESS_LINE1, first);
    SetLine(dialog, IDC_PROGRESS_LINE2, second);
    SetLine(dialog, IDC_PROGRESS_COUNT, count);
    ShowLine(dialog, IDC_PROGRESS_COUNT, 1);
    ShowLine(dialog, IDC_PROGRESS_PERCENT, 0);
    ShowLine(dialog, IDC_PROGRESS_BAR, 0);
    PlayAnimation(dialog, IDR_AVI_SEARCH);
    return DevAtomicGet(&r->cancelRequested) != 0;
}

static int UpdateDevice(HWND dialog, DeviceEntry* d, RateMeter* meter) {
    uint32_t count = (uint32_t)DevAtomicGet(&d->progressCount);
    uint32_t total = (uint32_t)DevAtomicGet(&d->progressTotal);
    // Count and total are two separate reads and may not belong together; the limit of 100 in
    // ProgressPercent keeps the bar within its range.
    uint32_t percent = ProgressPercent(count, total);
    // While rateValid is 0 the meter is fed 0, which is less than any earlier count and empties
    // it, so an old rate does not linger.
    RateMeterAdd(meter, DevAtomicGet(&d->rateValid) ? count : 0);
    uint64_t rate = RateMeterRate(meter);
    // The format takes an int, so a larger rate is shown as the largest int.
    int rateShown = rate > 0x7FFFFFFF ? 0x7FFFFFFF : (int)rate;
    char second[256];
    int avi;
    StatusLine(d, second, sizeof second, &avi);
    SetLine(dialog, IDC_PROGRESS_LINE1, d->name);
    SetLine(dialog, IDC_PROGRESS_LINE2, second);
    char text[256] = "";
    LONG phase = DevAtomicGet(&d->progressPhase);
    if (phase == PROGRESS_LINES) {
        // The resource string is the format, so its placeholders must agree in number and type
        // with the arguments here; the same holds for the other progress texts.
        snprintf(text, sizeof text, ShellString(IDS_PROGRESS_LINE), (int)count);
    } else if (phase == PROGRESS_BYTES) {
        if (rate)
            snprintf(text, sizeof text, ShellString(IDS_PROGRESS_BYTES_RATE), (int)count,
                     rateShown);
        else
            snprintf(text, sizeof text, ShellString(IDS_PROGRESS_BYTES), (int)count);
    } else if (phase == PROGRESS_FIRMWARE) {
        if (rate)
            snprintf(text, sizeof text, ShellString(IDS_PROGRESS_PERCENT_RATE), (int)percent,
                     rateShown);
        else
            snprintf(text, sizeof text, ShellString(IDS_PROGRESS_PERCENT), (int)percent);
        SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETPOS, percent, 0);
    }
    int counted = phase == PROGRESS_LINES || phase == PROGRESS_BYTES;
    // Only the control that will be visible gets the text. In a phase other than the three above
    // the text is empty and both lines and the bar are hidden.
    SetLine(dialog, counted ? IDC_PROGRESS_COUNT : IDC_PROGRESS_PERCENT, text);
    ShowLine(dialog, IDC_PROGRESS_COUNT, counted);
    ShowLine(dialog, IDC_PROGRESS_PERCENT, phase == PROGRESS_FIRMWARE);
    ShowLine(dialog, IDC_PROGRESS_BAR, phase == PROGRESS_FIRMWARE);
    PlayAnimation(dialog, avi);
    return DevAtomicGet(&d->cancelRequested) != 0;
}

static void UpdateProgress(HWND dialog) {
    RateMeter* meter = (RateMeter*)GetWindowLongPtrA(dialog, GWLP_USERDATA);
    // Copied once, so that the test and the use below see the same pointer even if the global
    // changes in between. A search goes before a device.
    SearchRequest* search = WorkerCurrentSearch;
    DeviceEntry* device = WorkerCurrentDevice;
    int pending = ShellCancelPending();
    if (search)
        pending |= UpdateSearch(dialog, search);
    else if (device)
        pending |= UpdateDevice(dialog, device, meter);
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    if (pending) {
        if (IsWindowEnabled(cancel)) {
            // The default role is taken away before the button is disabled, so that Enter does not
            // aim at a button that cannot act. The enabled test keeps this from running again on
            // every tick.
            SendMessageA(dialog, DM_SETDEFID, 0, 0);
            SendMessageA(cancel, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            EnableWindow(cancel, FALSE);
        }
    } else {
        if (!IsWindowEnabled(cancel)) EnableWindow(cancel, TRUE);
        // Focus moves only while this dialog is the active window, so a tick does not pull it out
        // of another one.
        if (GetActiveWindow() == dialog && GetFocus() != cancel) {
            SendMessageA(dialog, DM_SETDEFID, IDCANCEL, 0);
            SetFocus(cancel);
        }
    }
}

INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        SetTimer(dialog, kProgressTimer, kProgressTickMs, NULL);
        xUtilCenterWindow(dialog, GetParent(dialog));
        SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        ShowLine(dialog, IDC_PROGRESS_PERCENT, 0);
        ShowLine(dialog, IDC_PROGRESS_COUNT, 0);
        ShowLine(dialog, IDC_PROGRESS_BAR, 0);
        // From here the dialog owns the meter, and WM_DESTROY frees it.
        SetWindowLongPtrA(dialog, GWLP_USERDATA, (LONG_PTR)RateMeterNew(kRateSamples));
        ShowWindow(dialog, SW_SHOW);
        return TRUE;
    case WM_TIMER:
        if (wParam == kProgressTimer) UpdateProgress(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            ShellCancelJob();
            // Greyed at once rather than at the next tick, so that a second click cannot repeat
            // the request.
            EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // The timer goes first, as its ticks use the meter freed below. The cleared user data
        // makes a later lookup find NULL instead of freed memory.
        KillTimer(dialog, kProgressTimer);
        Animate_Close(GetDlgItem(dialog, IDC_PROGRESS_ANIMATION));
        free((void*)GetWindowLongPtrA(dialog, GWLP_USERDATA));
        SetWindowLongPtrA(dialog, GWLP_USERDATA, 0);
        return TRUE;
    }
    return FALSE;
}
