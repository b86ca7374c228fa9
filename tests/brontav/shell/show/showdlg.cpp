// Shows one device dialog of brontav.exe for tools/screenshot.sh (not a test):
// shell_show <lang> general|information|find|time|password|progress|search
#include <winsock2.h>

#include "brontav/shell/shell.h"
#include "brontav/dialogs/cfgdlg.h"

#include <prsht.h>
#include <string.h>

// Turns the open property sheet to its Information page.
static void CALLBACK ToInformation(HWND, UINT, UINT_PTR id, DWORD) {
    // NULL until a window of this thread is active; the timer then simply ticks again. Once the
    // sheet is there, the timer is killed first, so the page is turned once and the sheet is then
    // left alone.
    HWND sheet = GetActiveWindow();
    if (!sheet) return;
    KillTimer(NULL, id);
    PropSheet_SetCurSel(sheet, NULL, 1);
}

// Turns the open property sheet to the page in showPage.
static int showPage;
// Works like ToInformation, but reads the zero-based page from showPage, since a timer procedure
// has no parameter of its own to carry it.
static void CALLBACK ToPage(HWND, UINT, UINT_PTR id, DWORD) {
    HWND sheet = GetActiveWindow();
    if (!sheet) return;
    KillTimer(NULL, id);
    PropSheet_SetCurSel(sheet, NULL, showPage);
}

// The progress dialog over a firmware upload that grows by 50,000 bytes every tick, so that
// the rate appears once ten samples hold data.
static DeviceEntry* s_uploading;
static void CALLBACK GrowUpload(HWND, UINT, UINT_PTR, DWORD) {
    LONG count = DevAtomicGet(&s_uploading->progressCount) + 50000;
    // Past the total the count drops back to half, so the bar never completes: 1,000,000 + 50,000
    // exceeds 1,000,000 and becomes 500,000. At 200 ms a tick this is 250,000 bytes a second.
    DevAtomicSet(&s_uploading->progressCount, count > 1000000 ? 500000 : count);
}

// Sets the worker's globals by hand to stand for a running job: a search if one is given, in which
// case d is not used, otherwise a firmware upload to d.
static void ShowProgress(DeviceEntry* d, SearchRequest* search) {
    if (search) {
        WorkerCurrentSearch = search;
    } else {
        // Must be set before the timer starts, because GrowUpload dereferences it on each tick.
        s_uploading = d;
        d->status = DEV_STATUS_UPLOADING;
        d->progressPhase = PROGRESS_FIRMWARE;
        d->progressTotal = 1000000;
        d->progressCount = 0;
        d->rateValid = 1;
        WorkerCurrentDevice = d;
        SetTimer(NULL, 0, 200, GrowUpload);
    }
    // Set after the search or device is in place and before the dialog is created, so the dialog
    // starts with a complete job.
    DevAtomicSet(&WorkerBusy, 1);
    HWND dialog = CreateDialogIndirectParamA(ShellInstance, ShellDialogTemplate(IDD_PROGRESS), NULL,
                                             ProgressDlgProc, 0);
    MSG msg;
    // The dialog is modeless and needs this loop. Timer messages that belong to no window pass
    // IsDialogMessage and reach GrowUpload through DispatchMessage. The loop ends on WM_QUIT or an
    // error.
    while (dialog && GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (IsDialogMessageA(dialog, &msg)) continue;
        DispatchMessageA(&msg);
    }
}

// Prepares a sample device and a sample configuration file, then compares the second word with
// each dialog name in turn. An unknown word opens nothing, and the result is 0 either way.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int) {
    InitCommonControls();
    ShellInstance = instance;
    char lang[64] = "", which[64] = "";
    // The width 63 leaves room for the terminating zero in each 64-byte buffer; a missing word
    // stays empty.
    sscanf(cmdLine, "%63s %63s", lang, which);
    char option[80];
    snprintf(option, sizeof option, "-lang:%s", lang);
    // The language is parsed before ShellSetFileNames runs below, because the help file name and
    // description language follow it.
    ParseSettingsOptions(option);
    SetThreadLocale(MAKELCID(ShellUiLanguage, SORT_DEFAULT));
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, sizeof path);
    ShellSetFileNames(path);
    DeviceEntry* d = DevListNewRecord();
    strcpy(d->name, "Head office");
    strcpy(d->description, "Main router, server room");
    d->ipAddress = inet_addr("192.168.10.1");
    d->tftpTimeout = 10;
    d->checkAtStart = 1;
    strcpy(d->password, "secret");
    d->status = DEV_STATUS_OK;
    strcpy(d->deviceType, "R-200");
    strcpy(d->firmwareVersion, "3.40");
    strcpy(d->firmwareDate, "12.03.2004");
    strcpy(d->serialNumber, "0123456");
    strcpy(d->macAddress, "00a057112233");
    strcpy(d->hwRelease, "B");
    d->flags = DEVFLAG_MULTI_IMAGE | DEVFLAG_QUASOLT | DEVFLAG_HAS_CLOCK;
    d->firmwareStatus.imageCount = 2;
    d->firmwareStatus.testImage = 1;
    // The versions lie one after another, each ended by a zero, matching imageCount = 2. The zero
    // is written \000 because \0 followed by the digit 3 would read as one octal escape. The 11
    // bytes are 4 + 1 + 4 + 1 and the literal's own terminator.
    memcpy(d->firmwareStatus.imageVersions, "3.40\0003.32\0", 11);
    // Same layout for the dates: 10 + 1 + 10 + 1 characters and the closing zero make 23.
    memcpy(d->firmwareStatus.imageDates, "12.03.2004\00001.10.2003\0", 23);
    DeviceChain chain = {1, d};
    if (strcmp(which, "new") == 0) DevicePropertiesSheet(NULL, NULL);
    if (strcmp(which, "general") == 0) DevicePropertiesSheet(NULL, d);
    if (strcmp(which, "information") == 0) {
        // Started before the sheet, whose modal loop holds this thread until it closes but still
        // dispatches the timer.
        SetTimer(NULL, 0, 300, ToInformation);
        DevicePropertiesSheet(NULL, d);
    }
    if (strcmp(which, "find") == 0) {
        SearchRequest* r = SearchRequestNew();
        ShellDialogBox(NULL, IDD_FIND, FindDevicesDlgProc, (LPARAM)r);
    }
    if (strcmp(which, "time") == 0)
        ShellDialogBox(NULL, IDD_DATETIME, DeviceTimeDlgProc, (LPARAM)&chain);
    if (strcmp(which, "progress") == 0) ShowProgress(d, NULL);
    if (strcmp(which, "search") == 0) {
        SearchRequest* r = SearchRequestNew();
        // No search runs, so the phase and the number of devices found are filled in here for the
        // dialog to show.
        r->phase = SEARCH_PHASE_LAN;
        r->foundCount = 3;
        ShowProgress(d, r);
    }
    if (strcmp(which, "password") == 0)
        ShellDialogBox(NULL, IDD_PASSWORD, PasswordDlgProc, (LPARAM)d);
    // The options sheet on each of its pages, and the remote network dialog.
    const char* optionPages[3] = {"options-general", "options-search", "options-tools"};
    for (int i = 0; i < 3; i++)
        if (strcmp(which, optionPages[i]) == 0) {
            // Two sample networks, each as address;mask;, stored before the sheet opens. The file
            // is the one named after this program's own path, and the entry stays there
            // afterwards.
            WritePrivateProfileStringA("Options", "SearchStartupWANList",
                                       "10.0.0.0;255.0.0.0;192.168.5.0;255.255.255.0;",
                                       ShellIniFile);
            // The position in optionPages is also the page index, so the order of the names must
            // match the order of the sheet's pages; "options-tools" gives 2.
            showPage = i;
            SetTimer(NULL, 0, 300, ToPage);
            OptionsSheet(NULL);
        }
    // The configuration-file dialogs, the setup wizard and the merge question.
    char filePath[MAX_PATH] = "", description[260] = "";
    DeviceEntry file = {};
    strcpy(file.name, "Head office");
    strcpy(file.deviceType, "OLVARN R-200 DSL");
    strcpy(file.firmwareVersion, "3.42.0010");
    // The record only points to these two buffers, which live in WinMain and so outlast every
    // dialog that uses them.
    file.filePath = filePath;
    file.fileDescription = description;
    // Comes after ShellSetFileNames, which sets the pattern by which description files are found,
    // and before the configuration dialogs and wizard.
    DscIndexStart();
    if (strcmp(which, "newcfg") == 0) NewConfigFile(NULL, NULL);
    if (strcmp(which, "opencfg") == 0)
        OpenConfigFileDlg(NULL, ShellString(IDS_EDIT_CFGFILE_TITLE), &file);
    if (strcmp(which, "savecfg") == 0)
        SaveConfigFileDlg(NULL, ShellString(IDS_SAVE_CFGFILE_TITLE), &file);
    if (strcmp(which, "openfw") == 0)
        OpenFirmwareFileDlg(NULL, ShellString(IDS_SELECT_FW_ONE), &file, 1);
    if (strcmp(which, "merge") == 0)
        DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_MERGE_TABLES), NULL, MergeTablesDlgProc, 0);
    if (strncmp(which, "wizard", 6) == 0) {
        // wizard-start: the list; wizard-default: DEFAULT's first page; wizard-last: its last.
        g_wizNativeStyle = ShellWizardStyle != 0;
        // Looked up by the device type and firmware version set above, so changing those samples
        // changes which description the wizard works on.
        file.cfgDescription = CfgReadDescription(file.deviceType, file.firmwareVersion,
                                                 DscGetLanguage(), 0xFFFFFFFFu, 0, 0);
        // "wizard-start" keeps the flags at zero; "wizard-default" and "wizard-last" both mark the
        // configuration as empty.
        if (strcmp(which, "wizard-start") != 0) file.flags = DEVFLAG_EMPTY_CONFIG;
        if (strcmp(which, "wizard-last") == 0) {
            showPage = -1;
            // A lambda without captures converts to a plain timer procedure, so it finds the sheet
            // through GetActiveWindow instead of a local variable.
            SetTimer(NULL, 0, 500, [](HWND, UINT, UINT_PTR id, DWORD) {
                HWND sheet = GetActiveWindow();
                if (!sheet) return;
                KillTimer(NULL, id);
                PropSheet_PressButton(sheet, PSBTN_NEXT);
            });
        }
        WizPropertySheet(NULL, &file);
    }
    if (strcmp(which, "remote") == 0) {
        // Address first, then mask, both in network byte order; the dialog receives a pointer to
        // the pair.
        uint32_t pair[2] = {inet_addr("192.168.5.0"), inet_addr("255.255.255.0")};
        ShellDialogBox(NULL, IDD_REMOTE_NETWORK, RemoteNetworkDlgProc, (LPARAM)pair);
    }
    return 0;
}
