// Commands of the main window that need no device job result (folders, views, device records
// and their dialogs), the start-up check and search, search results and the closing protocol.
#include "brontav/shell/shell.h"
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>
#include <string>

// Carries out the main window's menu commands and handles the messages that the device worker
// sends back. A command that needs the worker first builds a chain of devices, then posts a job;
// the job's result returns later as a message of the same number to MainWndWorkerMessage. A search
// request is parked in the window's MWW_SEARCH slot between the two and is freed when its result
// has been merged. Closing runs in two steps told apart by the wParam of WM_CLOSE: 0 asks the user
// and stops the worker, nonzero saves, frees and destroys.
static int Ask(HWND window, const char* text) {
    return xUtilMessageBox(window, text, ShellProductName(), MB_YESNO, MAKEINTRESOURCEA(IDI_ASK)) ==
           IDYES;
}

// The folder a folder command works on: the one under a context menu, else the selected one.
static HTREEITEM CommandFolder(HWND tree) {
    HTREEITEM item = TreeView_GetDropHilight(tree);
    return item ? item : TreeView_GetSelection(tree);
}

static void NewFolder(HWND window) {
    HWND tree = GetDlgItem(window, IDC_TREE);
    HTREEITEM parent = CommandFolder(tree);
    if (!parent) parent = TreeView_GetRoot(tree);
    std::string base = ShellString(IDS_NEW_FOLDER), name = base;
    char other[260];
    // Looks for a name that no sibling has, ignoring case, and scans the siblings again for each
    // candidate. With N and N (2) present, it tries N, then N (2), and settles on N (3).
    for (int n = 2;; n++) {
        int taken = 0;
        for (HTREEITEM c = TreeView_GetChild(tree, parent); c && !taken;
             c = TreeView_GetNextSibling(tree, c)) {
            DevListFolderName(tree, c, other, sizeof other);
            taken = _stricmp(other, name.c_str()) == 0;
        }
        if (!taken) break;
        name = base + " (" + std::to_string(n) + ")";
    }
    HTREEITEM folder = DevListInsertFolder(tree, parent, name.c_str());
    // The parent is opened and the tree focused before the edit starts, because a tree view edits
    // a label only while it has the focus.
    TreeView_Expand(tree, parent, TVE_EXPAND);
    SetFocus(tree);
    TreeView_EditLabel(tree, folder);
}

static void DeleteFolder(HWND window) {
    HWND tree = GetDlgItem(window, IDC_TREE);
    HTREEITEM folder = CommandFolder(tree);
    // The root folder cannot be deleted, and nothing is deleted while a job runs.
    if (ShellWorkerBusy() || !folder || folder == TreeView_GetRoot(tree)) return;
    char name[260], text[512];
    DevListFolderName(tree, folder, name, sizeof name);
    snprintf(text, sizeof text, ShellString(IDS_ASK_DELETE_FOLDER), name);
    if (Ask(window, text)) TreeView_DeleteItem(tree, folder);
}

static void DeleteDevices(HWND window) {
    int count = DevListSelectedCount(window);
    if (ShellWorkerBusy() || count == 0) return;
    // A nonzero setting skips the question; one device is asked about by name, several by their
    // number.
    if (!GetPrivateProfileIntA("Options", "DontAskForDeviceDelete", 0, ShellIniFile)) {
        char text[512];
        DeviceEntry* first = DevListNextSelected(window, NULL);
        if (count == 1)
            snprintf(text, sizeof text, ShellString(IDS_ASK_DELETE_ONE), first->name);
        else
            snprintf(text, sizeof text, ShellString(IDS_ASK_DELETE_MANY), count);
        if (!Ask(window, text)) return;
    }
    DeviceEntry* d = DevListNextSelected(window, NULL);
    while (d) {
        // The next device is fetched first because d may be freed below and could no longer serve
        // as the place to continue from.
        DeviceEntry* next = DevListNextSelected(window, d);
        // A record whose configuration is open stays.
        if (!d->cfgDescription) {
            // The record leaves the list before its memory goes, so that the list never shows a
            // freed record.
            DevListRemoveDevice(window, d);
            DevListFreeRecord(d);
        }
        d = next;
    }
}

static void NewDevice(HWND window) {
    if (ShellWorkerBusy()) return;
    // NULL makes the sheet work on a new record; a NULL result means there is nothing to add.
    DeviceEntry* record = DevicePropertiesSheet(window, NULL);
    if (!record) return;
    // The old selection is cleared so that the new device does not join devices selected earlier.
    DevListSelectAll(window, 0);
    DevListAddDevice(window, record, NULL, 1);
    DevListBuildChain(window, 3, record);
    // Dial-up devices are not checked automatically, here or after a change of properties.
    if (record->interfaceKind != DEVICE_IF_DIALUP) ShellPostJob(window, WMU_CHECK, 0);
}

static void Properties(HWND window) {
    if (ShellWorkerBusy() || DevListSelectedCount(window) != 1) return;
    DeviceEntry* record = DevListNextSelected(window, NULL);
    // The sheet returns the record it was given when the changes are accepted; any other result
    // leaves the list row and the device's status alone.
    if (DevicePropertiesSheet(window, record) != record) return;
    DevListUpdateDevice(record);
    if (record->interfaceKind != DEVICE_IF_DIALUP) {
        DevListBuildChain(window, 3, record);
        ShellPostJob(window, WMU_CHECK, 0);
    }
}

static void FindDevices(HWND window) {
    if (ShellWorkerBusy()) return;
    SearchRequest* request = SearchRequestNew();
    if (!request) return;
    if (ShellDialogBox(window, IDD_FIND, FindDevicesDlgProc, (LPARAM)request) == 1) {
        // The request goes into the slot before the job is posted because SearchResult takes it
        // from there, not from the message. Once the post succeeds this function must not free it.
        // If the post fails, the slot is emptied and the request is freed below, as it is when the
        // dialog is cancelled.
        SetWindowLongPtrA(window, MWW_SEARCH, (LONG_PTR)request);
        if (ShellPostJob(window, WMU_SEARCH, (LPARAM)request)) return;
        SetWindowLongPtrA(window, MWW_SEARCH, 0);
    }
    free(request);
}

static void ToggleChild(HWND window, int id) {
    HWND child = GetDlgItem(window, id);
    int show = !IsWindowVisible(child);
    ShowWindow(child, show ? SW_SHOW : SW_HIDE);
    // The splitter belongs to the tree and is shown or hidden with it. Focus moves to the list
    // when the tree goes, since a hidden window would otherwise keep the keyboard.
    if (id == IDC_TREE) {
        ShowWindow(GetDlgItem(window, IDC_SPLITTER), show ? SW_SHOW : SW_HIDE);
        if (!show) SetFocus(GetDlgItem(window, IDC_LIST));
    }
    LayoutMainWindow(window);
}

// The telnet client: a bare name is taken from the system folder only (never from the current
// folder or the search path); a full path set in the settings is the user's own choice.
static int TelnetClientPath(char* path, size_t size) {
    char client[256];
    GetPrivateProfileStringA("Options", "TelnetClient", "telnet.exe", client, sizeof client,
                             ShellIniFile);
    if (!strpbrk(client, "\\/:")) return ShellSystemProgram(client, path, size);
    // Two forms count as full paths: a drive with a slash, as in C:\x.exe, and a network path
    // starting with two backslashes. C:x.exe and \x.exe depend on the current folder or drive and
    // are refused, as is any path containing two dots in a row.
    int absolute = (client[0] && client[1] == ':' && (client[2] == '\\' || client[2] == '/')) ||
                   (client[0] == '\\' && client[1] == '\\');
    if (!absolute || strstr(client, "..") || GetFileAttributesA(client) == INVALID_FILE_ATTRIBUTES)
        return 0;
    // A result of size or more means the path did not fit, and a cut path must not be started.
    return xUtilCopyText(path, size, client) < size;
}

static void OpenBrowsers(HWND window, int telnet) {
    char client[MAX_PATH] = "";
    // The client is looked up once for all selected devices. A failed lookup is reported only if
    // an IP device is among them, because the flag is set inside the loop.
    int haveClient = telnet ? TelnetClientPath(client, sizeof client) : 0;
    int failed = 0;
    for (DeviceEntry* d = DevListNextSelected(window, NULL); d;
         d = DevListNextSelected(window, d)) {
        if (d->interfaceKind != DEVICE_IF_IP) continue;
        char address[16], text[64];
        xUtilFormatIPv4(d->ipAddress, address, sizeof address);
        if (telnet) {
            // The address is one quoted argument.
            snprintf(text, sizeof text, "\"%s\"", address);
            if (!haveClient ||
                (INT_PTR)ShellExecuteA(window, NULL, client, text, NULL, SW_SHOWNORMAL) <= 32)
                failed = 1;
        } else {
            snprintf(text, sizeof text, "http://%s/", address);
            ShellExecuteA(window, NULL, text, NULL, NULL, SW_SHOWNORMAL);
        }
    }
    // One message covers the whole selection, however many devices failed.
    if (failed)
        xUtilMessageBox(window, ShellString(IDS_NO_EXTERNAL), ShellProductName(), MB_OK, IDI_ERROR);
}

static void About(HWND window) {
    static XUtilAboutInfo info;
    // The structure is static, so what an earlier call left in it has to be cleared.
    memset(&info, 0, sizeof info);
    info.flags = 0x1F0;
    info.module = ShellInstance;
    info.owner = window;
    snprintf(info.title, sizeof info.title, ShellString(IDS_ABOUT_TITLE), ShellProductName());
    info.bitmap = IDB_ABOUT;
    xUtilCopyText(info.line1, sizeof info.line1, ShellProductName());
    xUtilCopyText(info.line2, sizeof info.line2, ShellString(IDS_MAKER_WEB));
    XUtilModuleVersion version = {};
    xUtilGetModuleVersion(ShellInstance, &version);
    // Copied as raw bytes, so the version field must be at least as large as XUtilModuleVersion
    // and share its layout.
    memcpy(info.version, &version, sizeof version);
    WORD years[2] = {2001, 0};
    memcpy(info.years, years, sizeof years);
    xUtilAboutSetId(info.line3, IDS_MAKER);
    xUtilAboutSetId(info.line4, IDS_MAKER_WEB);
    xUtilAboutSetId(info.link, IDS_MAKER_LINK);
    xUtilShowAboutBox(&info);
}

// Returns 0 only for ids outside the command range. An id inside it counts as handled even when
// the command did nothing, for instance because a job was running. Ids without a case of their own
// go to ShellJobCommand.
int MainWndCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    if (id < CMD_NEW_FOLDER || id > CMD_HELP_TOPICS) return 0;
    HWND tree = GetDlgItem(window, IDC_TREE), list = GetDlgItem(window, IDC_LIST);
    switch (id) {
    case CMD_NEW_FOLDER:
        NewFolder(window);
        break;
    case CMD_RENAME_FOLDER: {
        HTREEITEM folder = CommandFolder(tree);
        if (folder) {
            SetFocus(tree);
            TreeView_EditLabel(tree, folder);
        }
        break;
    }
    case CMD_DELETE_FOLDER:
        DeleteFolder(window);
        break;
    case CMD_NEW_DEVICE:
        NewDevice(window);
        break;
    case CMD_FIND:
        FindDevices(window);
        break;
    case CMD_CHECK:
        // The chain is built from the selection, and an empty one posts no job.
        if (!ShellWorkerBusy() && DevListBuildChain(window, 0, NULL) > 0)
            ShellPostJob(window, WMU_CHECK, 0);
        break;
    case CMD_CHECK_ALL:
        if (!ShellWorkerBusy()) {
            DevListBuildChain(window, 1, NULL);
            ShellPostJob(window, WMU_CHECKALL, 0);
        }
        break;
    case CMD_DELETE_DEVICE:
        DeleteDevices(window);
        break;
    case CMD_PROPERTIES:
        Properties(window);
        break;
    case CMD_EXIT:
        // wParam 0 takes the asking route of WM_CLOSE, the same as the window's close button.
        SendMessageA(window, WM_CLOSE, 0, 0);
        break;
    case CMD_SELECT_ALL:
        SetFocus(list);
        DevListSelectAll(window, 1);
        break;
    case CMD_INVERT_SELECTION:
        // The last argument is 1 to select all, 0 to clear and -1 to invert.
        DevListSelectAll(window, -1);
        break;
    case CMD_VIEW_TOOLBAR:
        ToggleChild(window, IDC_TOOLBAR);
        break;
    case CMD_VIEW_STATUSBAR:
        ToggleChild(window, IDC_STATUS);
        break;
    case CMD_VIEW_TREE:
        ToggleChild(window, IDC_TREE);
        break;
    case CMD_VIEW_ICONS:
        // The numbers are the list view's own style values, icon 0, report 1, small icon 2 and
        // list 3, which is why they do not follow the order of the menu.
        DevListViewStyle(window, 0);
        break;
    case CMD_VIEW_SMALLICONS:
        DevListViewStyle(window, 2);
        break;
    case CMD_VIEW_LIST:
        DevListViewStyle(window, 3);
        break;
    case CMD_VIEW_DETAILS:
        DevListViewStyle(window, 1);
        break;
    case CMD_SORT_NAME:
    case CMD_SORT_DESCRIPTION:
    case CMD_SORT_ADDRESS:
    case CMD_SORT_STATUS:
        // The sort key is the distance from CMD_SORT_NAME, 0 for the name. The four ids must
        // therefore stay consecutive and in the order that DevListSort numbers its keys.
        DevListSort(window, (int)(id - CMD_SORT_NAME));
        break;
    case CMD_AUTO_ARRANGE:
        DevListArrange(window, 1, 0);
        break;
    case CMD_LINE_UP:
        DevListArrange(window, 0, 1);
        break;
    case CMD_WEB_BROWSER:
        OpenBrowsers(window, 0);
        break;
    case CMD_TELNET:
        OpenBrowsers(window, 1);
        break;
    case CMD_ABOUT:
        About(window);
        break;
    case CMD_OPTIONS:
        OptionsSheet(window);
        break;
    case CMD_NEW_CFGFILE:
        NewConfigFile(window, NULL);
        break;
    case CMD_EDIT_CFGFILE:
        EditConfigFile(window, NULL);
        break;
    case CMD_PRINT_CFGFILE:
        PrintConfigFile(window, NULL, NULL, NULL, NULL);
        break;
    case CMD_HELP_TOPICS:
        if (!ShellHelp(window, HELP_FINDER, 0) &&
            GetFileAttributesA(ShellHelpFile) != INVALID_FILE_ATTRIBUTES)
            xUtilMessageBox(window, ShellString(IDS_NO_HELP), ShellProductName(), MB_OK, IDI_ERROR);
        break;
    default:
        ShellJobCommand(window, wParam, lParam);
        break;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Worker messages and closing

static void StartupCheck(HWND window) {
    // The request stays NULL when the start-up search is switched off or memory runs out. The job
    // is posted all the same, with no request to search by, and SearchResult then returns at once.
    SearchRequest* request = NULL;
    if (GetPrivateProfileIntA("Options", "SearchAtStartup", 1, ShellIniFile)) {
        request = SearchRequestNew();
        if (request) request->searchFlags = SEARCH_STARTUP;
    }
    SetWindowLongPtrA(window, MWW_SEARCH, (LONG_PTR)request);
    DevListBuildChain(window, 2, NULL);
    // As in FindDevices, the request still belongs to this function if the post fails. Freeing
    // NULL does nothing, so the case without a request needs no test.
    if (!ShellPostAnnouncedJob(window, WMU_STARTUPCHECK, (LPARAM)request)) {
        SetWindowLongPtrA(window, MWW_SEARCH, 0);
        free(request);
    }
}

// Takes the first count records, so the merge has to leave the duplicates at the front of the
// results for this list to be right.
static void ShowDuplicates(HWND window, const DeviceEntry* records, int count) {
    FILE* details = xUtilCreateTempStream("QVF", 1);
    if (!details) return;
    for (int i = 0; i < count; i++) {
        char address[16];
        UINT id = (records[i].flags & DEVFLAG_EMPTY_CONFIG) ? IDS_DUP_PSEUDO : IDS_DUP;
        xUtilFormatIPv4(records[i].ipAddress, address, sizeof address);
        // Both texts serve as the format here, so each must take the address, the MAC address and
        // the serial number, in this order.
        fprintf(details, ShellString(id), address, records[i].macAddress,
                records[i].serialNumber);
    }
    // The message box reads the stream from its current position, which after writing is the end.
    rewind(details);
    xUtilMessageBoxDetails(window, ShellString(1925), ShellProductName(), MB_OK, IDI_WARNING,
                           details);
    fclose(details);
}

static void SearchResult(HWND window, UINT job) {
    SearchRequest* request = (SearchRequest*)GetWindowLongPtrA(window, MWW_SEARCH);
    // No request means no search was made with this job, so there is nothing to merge or report.
    if (!request) return;
    int duplicates = 0, startup = job == WMU_STARTUPCHECK;
    DeviceEntry* candidate = NULL;
    int added = DevListMergeSearch(window, request->results, request->resultCount, &duplicates,
                                   &candidate, startup);
    // New devices found at start-up are marked at the root folder. MWW_NEWROOT is set only if the
    // root is the folder on show.
    if (startup && added > 0) {
        DevListSetRootMark(window, added, "");
        HWND tree = GetDlgItem(window, IDC_TREE);
        if (DevListShownFolder(window) == TreeView_GetRoot(tree))
            SetWindowLongPtrA(window, MWW_NEWROOT, (LONG_PTR)TreeView_GetRoot(tree));
    }
    // The results are merged even while the program is closing, but no box is opened and no job
    // posted then. Otherwise one follow-up is chosen: duplicates come first, then the wizard for
    // the candidate, then the notice that nothing new was found. With 2 duplicates and a
    // candidate, only the duplicates are shown. The notice is kept for a search the user started,
    // so a start-up without new devices stays silent.
    if (!ShellClosing) {
        if (duplicates > 0)
            ShowDuplicates(window, request->results, duplicates);
        else if (candidate &&
                 GetPrivateProfileIntA("Options", "SearchLaunchWizard", 1, ShellIniFile) &&
                 DevListBuildChain(window, 3, candidate))
            ShellPostJob(window, WMU_READWIZARD, 0);
        else if (!added && job == WMU_SEARCH)
            xUtilMessageBox(window, ShellString(IDS_NO_NEW_DEVICES), ShellProductName(), MB_OK,
                            IDI_WARNING);
    }
    // The slot is emptied together with the release, so a later result message cannot find a freed
    // request.
    SetWindowLongPtrA(window, MWW_SEARCH, 0);
    free(request);
}

// The exit question comes first: a "No" leaves a running job alone. While a cancellation of
// ours is still pending the close is ignored, so the program never ends with a job half done.
static void Close(HWND window) {
    if (ShellCancelPending()) return;
    char text[256];
    snprintf(text, sizeof text, ShellString(IDS_ASK_EXIT), ShellProductName());
    if (xUtilMessageBoxOnce(window, text, ShellProductName(), ShellString(IDS_DONT_ASK_AGAIN),
                            MB_YESNO, MAKEINTRESOURCEA(IDI_ASK), ShellIniFile, "Options",
                            "DontAskForExit") != IDYES)
        return;
    ShellCancelJob();
    // Set before the worker is told to stop, because WMU_WORKERDONE closes the window only if it
    // finds this flag.
    ShellClosing = 1;
    // Without a worker there is nothing to wait for.
    if (StopDeviceWorker(window)) SendMessageA(window, WM_CLOSE, 1, 0);
}

// Busy: the toolbar follows, and a job that lasts longer than a second gets the progress
// dialog; idle: the dialog goes.
static void BusyChanged(HWND window) {
    // One announcement as a job begins, one as it ends.
    if (!DevAtomicGet(&WorkerBusy)) ShellJobEnded(window);
    UpdateToolbarState(window, GetDlgItem(window, IDC_TREE), GetDlgItem(window, IDC_LIST),
                       GetDlgItem(window, IDC_TOOLBAR));
    if (DevAtomicGet(&WorkerBusy)) {
        SetTimer(window, SHELL_PROGRESS_TIMER, 1000, NULL);
    } else {
        ShellJobIdle();
        KillTimer(window, SHELL_PROGRESS_TIMER);
        // The handle is taken out of the slot before the window is destroyed, so ShowProgress can
        // create a new dialog for the next job and no dead handle stays behind.
        HWND progress = (HWND)GetWindowLongPtrA(window, MWW_PROGRESS);
        SetWindowLongPtrA(window, MWW_PROGRESS, 0);
        if (progress) DestroyWindow(progress);
    }
    // The pointer over the list shows at once whether the program works in the background.
    POINT p;
    // Moving the pointer to where it already is makes Windows send WM_SETCURSOR, which then picks
    // the pointer for the new state.
    if (GetCursorPos(&p)) SetCursorPos(p.x, p.y);
}

static void ShowProgress(HWND window) {
    // A window timer repeats until it is killed, and the dialog is wanted once per job.
    KillTimer(window, SHELL_PROGRESS_TIMER);
    // The job may have ended by the time the timer message is handled, or the dialog may already
    // be there.
    if (GetWindowLongPtrA(window, MWW_PROGRESS) || !DevAtomicGet(&WorkerBusy)) return;
    HWND progress = CreateDialogIndirectParamA(ShellInstance, ShellDialogTemplate(IDD_PROGRESS),
                                               window, ProgressDlgProc, 0);
    SetWindowLongPtrA(window, MWW_PROGRESS, (LONG_PTR)progress);
}

// Returns nonzero for a handled message, whose answer is then in *result; 0 leaves the message to
// the caller. Job results pass on whatever ShellJobResult returns.
int MainWndWorkerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
    case WMU_STARTUP:
        StartupCheck(window);
        return 1;
    case WMU_SHOWSTATUS:
        ShowSelectionStatus(window, 0);
        return 1;
    case WMU_BUSY:
        BusyChanged(window);
        return 1;
    case WM_TIMER:
        if (wParam == SHELL_PROGRESS_TIMER) {
            ShowProgress(window);
            return 1;
        }
        if (wParam == SHELL_MONITOR_TIMER) {
            MonitorTimer(window);
            return 1;
        }
        return 0;
    case WM_SETCURSOR:
        // Only the client area of the list gets the background-work pointer; elsewhere the usual
        // one applies. TRUE tells Windows that the pointer is already set.
        if (DevAtomicGet(&WorkerBusy) && (HWND)wParam == GetDlgItem(window, IDC_LIST) &&
            LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursor(NULL, IDC_APPSTARTING));
            *result = TRUE;
            return 1;
        }
        return 0;
    case WMU_STARTUPCHECK:
    case WMU_SEARCH:
        // The message number goes along because SearchResult treats a start-up check and a search
        // by the user differently.
        SearchResult(window, message);
        return 1;
    case WMU_CHECK:
    case WMU_READCONFIG:
    case WMU_READWIZARD:
    case WMU_READPRINT:
    case WMU_WRITECONFIG:
    case WMU_SAVETOFILE:
    case WMU_RESTOREFILE:
    case WMU_UPLOADFIRMWARE:
    case WMU_ACTIVATEIMAGE:
    case WMU_SETTIME:
        return ShellJobResult(window, message, wParam, lParam);
    case WMU_WORKERDONE:
        // The number is also DM_REPOSITION, which the dialog manager may send: only the end
        // of the worker that the closing protocol asked for closes the window.
        if (ShellClosing) SendMessageA(window, WM_CLOSE, 1, 0);
        return 1;
    case WM_CLOSE:
        // 0 comes from the user or the system and starts the closing protocol. This code sends 1
        // itself once the worker is out of the way, and that closes without a question.
        if (wParam == 0) {
            Close(window);
            return 1;
        }
        // The order matters: settings are read from windows that must still exist, and the device
        // list must be written before its records are freed.
        SaveWindowSettings(window);
        DevListSave(window);
        DevListFree(window);
        DestroyWindow(window);
        return 1;
    case WM_QUERYENDSESSION:
        if (ShellCancelJob()) return 0;
        if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
        ShowWindow(window, SW_SHOW);
        *result = FALSE;
        return 1;
    case WM_ENDSESSION:
        // StopDeviceWorker(NULL) keeps taking in sent messages while it waits, so the worker's
        // row redraws (sent to the list) cannot block either thread.
        if (wParam) {
            // A nonzero wParam means the session really ends, and the process may be terminated
            // once this message returns. Everything therefore happens within it: the worker is
            // waited for, and the close with wParam 1 saves and frees without asking. With wParam
            // 0 the session goes on and nothing is done.
            ShellClosing = 1;
            StopDeviceWorker(NULL);
            xUtilRegisterRunOnce(window);
            SendMessageA(window, WM_CLOSE, 1, 0);
        }
        return 1;
    }
    return 0;
}
