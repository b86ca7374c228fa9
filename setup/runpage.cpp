// What the install and remove pages share: each starts the engine on a worker thread of its own
// and follows the stages, progress and result that the worker posts.
#include "setup/setupinternal.h"

#include <commctrl.h>
#include <string.h>

#include "setup/res/setupres.h"

// The page's busy mark (window user data) while its worker runs.
static int IsBusy(HWND page) {
    return GetWindowLongPtrA(page, GWLP_USERDATA) != 0;
}

static void SetBusy(HWND page, int busy) {
    SetWindowLongPtrA(page, GWLP_USERDATA, busy);
}

static void TakeUiLocale(SetupWizardData* data) {
    // The locale belongs to the calling thread, so each worker has to set its own before the
    // engine runs.
    if (xUtilIsWindowsNT()) SetThreadLocale(MAKELCID(data->language, SORT_DEFAULT));
}

// Runs on the worker thread. The outcome goes back as a posted message, so the page handles it on
// its own thread and the worker doesn't wait for it.
DWORD WINAPI InstallThread(LPVOID pageWindow) {
    HWND page = (HWND)pageWindow;
    SetupWizardData* data = WizPageData(page);
    TakeUiLocale(data);
    *data->busy = 1;
    int ok = InstallProducts(data->inf, &data->sections, data->requestedKeys, page, data->busy,
                             data->restart, data->targetDir, data->sectionList);
    // The error code is read at once, before another call can replace it.
    DWORD error = ok ? 0 : GetLastError();
    *data->busy = 0;
    PostMessageA(page, WMU_SETUPDONE, (WPARAM)ok, (LPARAM)error);
    return 0;
}

// Follows the same course as InstallThread and ends with the same message, so the page needs one
// handler for both.
DWORD WINAPI RemoveThread(LPVOID pageWindow) {
    HWND page = (HWND)pageWindow;
    SetupWizardData* data = WizPageData(page);
    TakeUiLocale(data);
    *data->busy = 1;
    // The engine takes the earlier installation's folder as DIRID 32768.
    int ok = RemoveProducts(data->inf, &data->sections, data->requestedKeys, page, data->busy,
                            data->restart, NULL, data->sectionList);
    DWORD error = ok ? 0 : GetLastError();
    *data->busy = 0;
    PostMessageA(page, WMU_SETUPDONE, (WPARAM)ok, (LPARAM)error);
    return 0;
}

// Only stage 3 depends on the direction. A stage not listed gives 0, which clears the status text
// and hides the progress bar.
static UINT StageText(WPARAM stage, int remove) {
    switch ((int)stage) {
    case 2:
        return IDS_STOPPING_SERVICES;
    case 3:
        return remove ? IDS_DELETING_FILES : IDS_COPYING_FILES;
    case 4:
        return IDS_UPDATING_REGISTRY;
    case 5:
        return IDS_UPDATING_SHORTCUTS;
    case 6:
        return IDS_STARTING_SERVICES;
    }
    return 0;
}

static void StartWorker(HWND page, LPTHREAD_START_ROUTINE worker) {
    SetupWizardData* data = WizPageData(page);
    WizSetButtons(page, 0);
    WizEnableCancel(page, FALSE);
    WizShowItem(page, IDC_PROGRESS, TRUE);
    // The page is marked busy before the thread exists, so a further Next can't start a second
    // worker and Cancel is refused from here on.
    SetBusy(page, 1);
    *data->busy = 1;
    DWORD id;
    HANDLE thread = CreateThread(NULL, 0, worker, page, 0, &id);
    if (thread) {
        // Closing the handle doesn't end the thread; its end is learnt from WMU_SETUPDONE.
        CloseHandle(thread);
    } else {
        DWORD error = GetLastError();
        *data->busy = 0;
        // A thread that can't start reports like a failed run, so the error box and the return of
        // the buttons are handled in one place.
        PostMessageA(page, WMU_SETUPDONE, 0, (LPARAM)error);
    }
}

// The messages both pages share; remove picks its status text and failure string.
INT_PTR WizRunPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, int remove) {
    SetupWizardData* data = WizPageData(page);
    if (!data) return FALSE;
    int statusId = remove ? IDC_REMOVESTATUS : IDC_TEXT;
    switch (message) {
    case WMU_SETUPSTAGE: {
        UINT id = StageText(wParam, remove);
        std::string text = id ? WizString(id) : std::string();
        SetDlgItemTextA(page, statusId, text.c_str());
        WizShowItem(page, IDC_PROGRESS, !text.empty());
        return TRUE;
    }
    case WMU_SETUPPROGRESS: {
        HWND bar = GetDlgItem(page, IDC_PROGRESS);
        // Zero opens a new range from 0 to lParam and rewinds the bar, so lParam 40 gives a range
        // of 0 to 40. Other values move the bar on by its step increment.
        if (wParam == 0) {
            SendMessageA(bar, PBM_SETRANGE32, 0, lParam);
            SendMessageA(bar, PBM_SETPOS, 0, 0);
        } else {
            SendMessageA(bar, PBM_STEPIT, 0, 0);
        }
        return TRUE;
    }
    case WMU_SETUPDONE:
        // Cleared before the result is handled, so that after a failure Next can start a new run
        // and Cancel works again.
        SetBusy(page, 0);
        if (wParam) {
            // Posted, so the sheet changes pages only after this message has been dealt with.
            PostMessageA(GetParent(page), PSM_SETCURSEL,
                         (WPARAM)(remove ? *data->removeCompleteIndex : *data->finishIndex), 0);
        } else {
            std::string text = WizString(remove ? IDS_REMOVE_FAILED : IDS_INSTALL_FAILED);
            ShowErrorBox(GetParent(page), text.c_str(), (DWORD)lParam, data->language);
            SetDlgItemTextA(page, statusId, "");
            SendDlgItemMessageA(page, IDC_PROGRESS, PBM_SETPOS, 0, 0);
            WizShowItem(page, IDC_PROGRESS, FALSE);
            WizSetButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
            WizEnableCancel(page, TRUE);
        }
        return TRUE;
    case WM_NOTIFY: {
        NMHDR* header = (NMHDR*)lParam;
        if (header->code == PSN_WIZNEXT) {
            if (!IsBusy(page)) StartWorker(page, remove ? RemoveThread : InstallThread);
            return WizAnswer(page, -1); // the page stays while the worker runs
        }
        // TRUE refuses the cancel, which keeps the page and its data in place while the worker
        // uses them.
        if (header->code == PSN_QUERYCANCEL) return WizAnswer(page, IsBusy(page) ? TRUE : FALSE);
        break;
    }
    }
    return FALSE;
}

// Looks at the first of the requested keys only. Without a name for it, the install section's
// Uninstall line supplies the title and the image stays 0. On a result of 0 text isn't written, so
// the caller must set it beforehand.
int GetRemoveTitle(HINF inf, const char* keys, char* text, size_t size, int* image,
                   const char* productsSection, const char* installSection) {
    const char* key = keys && *keys ? keys : NULL;
    if (image) *image = 0;
    std::string name, imageText;
    if (key && SetupInfKeyField(inf, productsSection, key, 1, name) && !name.empty()) {
        SetupInfKeyField(inf, productsSection, key, 5, imageText);
        if (image) *image = (int)xUtilReadNumber(imageText.c_str());
        SetupCopyOut(text, size, name);
        return 1;
    }
    std::string baseKey;
    if (!SetupInfKeyField(inf, installSection, "Uninstall", 1, baseKey) || baseKey.empty())
        return 0;
    // The Uninstall line describes the base key alone, so another key gets no title from it. With
    // no key at all it applies.
    if (key && _stricmp(key, baseKey.c_str()) != 0) return 0;
    SetupInfKeyField(inf, installSection, "Uninstall", 2, name);
    SetupCopyOut(text, size, name.empty() ? baseKey : name);
    return 1;
}
