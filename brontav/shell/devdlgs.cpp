// The Find Devices, Date/Time and password dialogs, and what the device dialogs share:
// canonical addresses and pop-up help.
#include <winsock2.h>

#include "brontav/shell/shell.h"
#include <stdlib.h>
#include <string.h>
#include <string>

// Runs three modal dialogs and brings typed addresses to one canonical form. Address text goes
// through ShellCanonicalAddress both when a field loses the focus and when Find Devices is
// confirmed. The dialogs receive their argument as lParam in WM_INITDIALOG and keep it in
// DWLP_USER, Date/Time inside an allocated state. On IDOK they write the result into the caller's
// object and then call EndDialog; Cancel leaves that object as it was. Help messages of the three
// go to ShellDialogHelp with a table of control and topic pairs.
uint32_t ShellCanonicalAddress(const char* text, uint16_t* port, char* out, size_t size) {
    // text must not be null, because a std::string is built straight from it; an empty string is
    // accepted.
    std::string value = text;
    size_t colon = value.find(':');
    uint16_t p = 0;
    if (colon != std::string::npos) {
        p = (uint16_t)strtoul(value.c_str() + colon + 1, NULL, 10);
        value.resize(colon);
    }
    // inet_addr reads the short forms (10.1.2 is 10.1.0.2) and gives 255.255.255.255 for
    // what it cannot read.
    in_addr a;
    a.s_addr = inet_addr(value.c_str());
    // inet_ntoa returns a buffer that a later Winsock call on this thread may overwrite, so its
    // text is copied out at once.
    if (p)
        snprintf(out, size, "%s:%hu", inet_ntoa(a), p);
    else
        snprintf(out, size, "%s", inet_ntoa(a));
    if (port) *port = p;
    return a.s_addr;
}

// Returns TRUE when the message was a help request, so a dialog procedure can return the result
// directly. helpIds holds pairs of control id and topic id and must end with a pair of zeros,
// because no length is passed.
int ShellDialogHelp(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const DWORD* helpIds) {
    if (message == WM_HELP) {
        HELPINFO* info = (HELPINFO*)lParam;
        // For a menu item hItemHandle is a menu, not a window, so no help is opened, yet the
        // message still counts as handled.
        if (info->iContextType == HELPINFO_WINDOW)
            ShellHelp((HWND)info->hItemHandle, HELP_WM_HELP, (ULONG_PTR)helpIds);
        return TRUE;
    }
    if (message == WM_CONTEXTMENU) {
        // In WM_CONTEXTMENU wParam is the window that was clicked, which is the control the help
        // is looked up for.
        ShellHelp((HWND)wParam, HELP_CONTEXTMENU, (ULONG_PTR)helpIds);
        return TRUE;
    }
    (void)dialog;
    return FALSE;
}

static const char ADDRESS_CHARS[] = "1234567890.";

// Typed characters go to the combo box's inner Edit child, not to the combo window, so the filter
// is put there. A combo without such a child is left alone.
void ShellFilterAddressCombo(HWND dialog, int id) {
    HWND edit = FindWindowExA(GetDlgItem(dialog, id), NULL, "Edit", NULL);
    if (edit) xUtilSetCharFilter(edit, ADDRESS_CHARS);
}

// Rewrites the field in canonical form, keeping a port if there is one. An empty field stays empty
// instead of turning into an address.
void ShellCanonicalAddressField(HWND dialog, int id) {
    char text[128], canonical[64];
    GetDlgItemTextA(dialog, id, text, sizeof text);
    if (!text[0]) return;
    ShellCanonicalAddress(text, NULL, canonical, sizeof canonical);
    // Text that is already canonical is not set again, which spares the field a needless change
    // notification.
    if (strcmp(text, canonical) != 0) SetDlgItemTextA(dialog, id, canonical);
}

// ---------------------------------------------------------------------------------------------
// Find Devices

static const DWORD findHelp[] = {IDC_FIND_SERIAL,
                                 1030,
                                 IDC_FIND_LAN,
                                 1031,
                                 IDC_FIND_REMOTE,
                                 1032,
                                 IDC_FIND_ADDRESS,
                                 1033,
                                 IDC_FIND_NETMASK,
                                 1034,
                                 0,
                                 0};

// Brings the controls in line with the three check boxes. It runs once at start and again on a
// click, and it works from the current box states alone, so repeated calls do no harm.
static void FindUpdate(HWND dialog) {
    int remote = IsDlgButtonChecked(dialog, IDC_FIND_REMOTE) == BST_CHECKED;
    static const int remoteControls[] = {IDC_FIND_ADDRESS, IDC_FIND_NETMASK, IDC_LABEL_3105,
                                         IDC_LABEL_3106};
    for (int id : remoteControls)
        EnableWindow(GetDlgItem(dialog, id), remote);
    // The histories are read the first time the remote controls are used.
    if (remote && !GetPropA(dialog, "Filled")) {
        SetPropA(dialog, "Filled", (HANDLE)1);
        xUtilLoadComboHistory(GetDlgItem(dialog, IDC_FIND_ADDRESS), ShellIniFile, "Options",
                              "SearchAddressMRU", 1);
        xUtilLoadComboHistory(GetDlgItem(dialog, IDC_FIND_NETMASK), ShellIniFile, "Options",
                              "SearchNetmaskMRU", 1);
    }
    // OK is available only while at least one kind of search is chosen.
    int any = IsDlgButtonChecked(dialog, IDC_FIND_SERIAL) == BST_CHECKED ||
              IsDlgButtonChecked(dialog, IDC_FIND_LAN) == BST_CHECKED || remote;
    EnableWindow(GetDlgItem(dialog, IDOK), any);
}

INT_PTR CALLBACK FindDevicesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        xUtilCenterWindow(dialog, GetParent(dialog));
        char text[64];
        // The default "0;1;0" means serial off, LAN on, remote off.
        GetPrivateProfileStringA("Options", "SearchFlags", "0;1;0", text, sizeof text,
                                 ShellIniFile);
        int flags[3] = {0, 0, 0};
        // sscanf leaves the values it cannot read at 0, so a stored "1;1" checks serial and LAN
        // and leaves remote off.
        sscanf(text, "%d;%d;%d", &flags[0], &flags[1], &flags[2]);
        static const int boxes[3] = {IDC_FIND_SERIAL, IDC_FIND_LAN, IDC_FIND_REMOTE};
        for (int i = 0; i < 3; i++)
            CheckDlgButton(dialog, boxes[i], flags[i] ? BST_CHECKED : BST_UNCHECKED);
        ShellFilterAddressCombo(dialog, IDC_FIND_ADDRESS);
        ShellFilterAddressCombo(dialog, IDC_FIND_NETMASK);
        // CheckDlgButton sends no click notification, so the dependent controls have to be updated
        // here by hand.
        FindUpdate(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_FIND_SERIAL:
        case IDC_FIND_LAN:
        case IDC_FIND_REMOTE:
            FindUpdate(dialog);
            return TRUE;
        case IDC_FIND_ADDRESS:
        case IDC_FIND_NETMASK:
            if (HIWORD(wParam) == CBN_KILLFOCUS) ShellCanonicalAddressField(dialog, LOWORD(wParam));
            return TRUE;
        case IDOK: {
            SearchRequest* request = (SearchRequest*)GetWindowLongPtrA(dialog, DWLP_USER);
            int serial = IsDlgButtonChecked(dialog, IDC_FIND_SERIAL) == BST_CHECKED;
            int lan = IsDlgButtonChecked(dialog, IDC_FIND_LAN) == BST_CHECKED;
            int remote = IsDlgButtonChecked(dialog, IDC_FIND_REMOTE) == BST_CHECKED;
            // The flags are added to whatever the caller already set in searchFlags; bits for
            // unchecked boxes are not cleared.
            if (serial) request->searchFlags |= SEARCH_SERIAL;
            if (lan) request->searchFlags |= SEARCH_LAN;
            if (remote) {
                char text[128], canonical[64];
                request->searchFlags |= SEARCH_WAN;
                GetDlgItemTextA(dialog, IDC_FIND_ADDRESS, text, sizeof text);
                // Enter can confirm the dialog while the field still has the focus, before
                // CBN_KILLFOCUS has tidied it, so the text is parsed again here. The canonical
                // text itself is not needed, just the returned number.
                request->remoteAddress = ShellCanonicalAddress(text, NULL, canonical, 64);
                GetDlgItemTextA(dialog, IDC_FIND_NETMASK, text, sizeof text);
                request->remoteNetmask = ShellCanonicalAddress(text, NULL, canonical, 64);
            }
            char flags[32];
            snprintf(flags, sizeof flags, "%d;%d;%d", serial, lan, remote);
            WritePrivateProfileStringA("Options", "SearchFlags", flags, ShellIniFile);
            // If the remote controls were not used in this session the lists were not loaded, and
            // the stored histories are left alone.
            if (GetPropA(dialog, "Filled")) {
                xUtilSaveComboHistory(GetDlgItem(dialog, IDC_FIND_ADDRESS), ShellIniFile, "Options",
                                      "SearchAddressMRU");
                xUtilSaveComboHistory(GetDlgItem(dialog, IDC_FIND_NETMASK), ShellIniFile, "Options",
                                      "SearchNetmaskMRU");
            }
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return ShellDialogHelp(dialog, message, wParam, lParam, findHelp);
    case WM_DESTROY:
        // Windows requires a window's properties to be removed before the window is gone.
        RemovePropA(dialog, "Filled");
        break;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Date/Time

static const DWORD timeHelp[] = {IDC_DT_DATE, 1040, IDC_DT_TIME, 1041, IDC_DT_SYSTEM, 1042, 0, 0};

struct TimeState {
    // Borrowed from the caller: WM_DESTROY frees this struct but not the chain.
    DeviceChain* chain;
    // Tick count in milliseconds when the dialog opened, the moment from which the device's
    // reported time is advanced.
    DWORD opened;
};

enum { TIMER_CLOCK = 1 };

// Fills the fields and starts the clock, or disables the fields when the system time is to be
// used. The device's own time is preferred; the PC's local time stands in when there is no device,
// its clock is not marked valid or its text cannot be parsed.
static void ShowTimes(HWND dialog, TimeState* state) {
    HWND date = GetDlgItem(dialog, IDC_DT_DATE), time = GetDlgItem(dialog, IDC_DT_TIME);
    int own = IsDlgButtonChecked(dialog, IDC_DT_SYSTEM) == BST_CHECKED;
    EnableWindow(date, !own);
    EnableWindow(time, !own);
    // Stopped first, so that no tick alters the fields while the system time is chosen.
    KillTimer(dialog, TIMER_CLOCK);
    if (own) return;
    DeviceEntry* first = state->chain ? state->chain->pFirst : NULL;
    int h, mi, s, mo, d, y;
    // The text runs hour, minute, second, day, month, year: 14:05:09 on 3 February 2024 is
    // "14050903022024". The output arguments take the month before the day.
    if (first && (first->flags & DEVFLAG_CLOCK_VALID) &&
        xUtilParseDateTime(first->cSysTime, "hhmmssDDMMYYYY", &h, &mi, &s, &mo, &d, &y)) {
        xUtilSetDate(date, mo, d, y);
        xUtilSetTime(time, h, mi, s);
        // If the dialog opened 1000 ms before the tick counter wrapped and now reads 2000, the
        // subtraction still gives 3000 ms, so 3 seconds are added.
        DWORD elapsed = (GetTickCount() - state->opened) / 1000; // unsigned wrap counts
        if (elapsed) xUtilAdvanceClock(time, date, (int)elapsed);
    } else {
        SYSTEMTIME now;
        GetLocalTime(&now);
        xUtilSetDate(date, now.wMonth, now.wDay, now.wYear);
        xUtilSetTime(time, now.wHour, now.wMinute, now.wSecond);
    }
    SetTimer(dialog, TIMER_CLOCK, 1000, NULL);
}

INT_PTR CALLBACK DeviceTimeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    TimeState* state = (TimeState*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        state = (TimeState*)calloc(1, sizeof(TimeState));
        if (!state) return FALSE;
        state->chain = (DeviceChain*)lParam;
        state->opened = GetTickCount();
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)state);
        xUtilCenterWindow(dialog, GetParent(dialog));
        char format[128], title[192];
        // With several devices the title pattern is the text of a label and takes the count;
        // otherwise it is the dialog's own caption and takes the device name.
        if (state->chain && state->chain->count > 1) {
            GetDlgItemTextA(dialog, IDC_LABEL_3105, format, sizeof format);
            snprintf(title, sizeof title, format, state->chain->count);
        } else {
            GetWindowTextA(dialog, format, sizeof format);
            snprintf(title, sizeof title, format,
                     state->chain && state->chain->pFirst ? state->chain->pFirst->name : "");
        }
        SetWindowTextA(dialog, title);
        xUtilCreateDateEdit(GetDlgItem(dialog, IDC_DT_DATE), 0, 0);
        xUtilCreateTimeEdit(GetDlgItem(dialog, IDC_DT_TIME), 1);
        ShowTimes(dialog, state);
        return TRUE;
    }
    case WM_TIMER:
        if (wParam == TIMER_CLOCK &&
            !xUtilAdvanceClock(GetDlgItem(dialog, IDC_DT_TIME), GetDlgItem(dialog, IDC_DT_DATE), 1))
            KillTimer(dialog, TIMER_CLOCK); // the user edited a field: the time stays
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DT_SYSTEM:
            if (state) ShowTimes(dialog, state);
            return TRUE;
        case IDOK: {
            DeviceEntry* first = state && state->chain ? state->chain->pFirst : NULL;
            int h = 0, mi = 0, s = 0, mo = 0, d = 0, y = 0;
            // The system time is read at the moment of confirming, not when the box was checked.
            if (IsDlgButtonChecked(dialog, IDC_DT_SYSTEM) == BST_CHECKED) {
                SYSTEMTIME now;
                GetLocalTime(&now);
                h = now.wHour, mi = now.wMinute, s = now.wSecond;
                d = now.wDay, mo = now.wMonth, y = now.wYear;
            } else {
                xUtilGetDate(GetDlgItem(dialog, IDC_DT_DATE), &mo, &d, &y);
                xUtilGetTime(GetDlgItem(dialog, IDC_DT_TIME), &h, &mi, &s);
            }
            // Only the first entry of the chain receives the time here. The digits are written in
            // the order that ShowTimes parses.
            if (first)
                snprintf(first->cSysTime, sizeof first->cSysTime, "%02d%02d%02d%02d%02d%04d", h, mi,
                         s, d, mo, y);
            // The dialog's result is the chain pointer, while Cancel gives 0.
            EndDialog(dialog, (INT_PTR)(state ? state->chain : NULL));
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return ShellDialogHelp(dialog, message, wParam, lParam, timeHelp);
    case WM_DESTROY:
        KillTimer(dialog, TIMER_CLOCK);
        free(state);
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        break;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Password

static const DWORD passwordHelp[] = {IDC_PW_EDIT, 1050, IDC_PW_SAVE, 1051, 0, 0};

// Edits the password of the DeviceEntry passed as lParam. OK changes the record in place and
// returns its pointer as the result; Cancel returns 0 and leaves the record untouched.
INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        DeviceEntry* record = (DeviceEntry*)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        xUtilCenterWindow(dialog, GetParent(dialog));
        char format[128], title[192], password[64];
        GetWindowTextA(dialog, format, sizeof format);
        snprintf(title, sizeof title, format, record->name);
        SetWindowTextA(dialog, title);
        // 63 characters and the terminating zero fill the 64-byte buffers used here.
        SendDlgItemMessageA(dialog, IDC_PW_EDIT, EM_LIMITTEXT, 63, 0);
        ShellOemToAnsi(record->password, password, sizeof password);
        SetDlgItemTextA(dialog, IDC_PW_EDIT, password);
        // Unlike a plain memset, this wipe of the stack copy cannot be optimized away.
        SecureZeroMemory(password, sizeof password);
        if (record->interfaceKind == DEVICE_IF_DIALUP)
            CheckDlgButton(dialog, IDC_PW_SAVE, BST_CHECKED);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            DeviceEntry* record = (DeviceEntry*)GetWindowLongPtrA(dialog, DWLP_USER);
            char password[64];
            GetDlgItemTextA(dialog, IDC_PW_EDIT, password, sizeof password);
            // The record holds the password in the OEM code page and the edit control uses ANSI,
            // so it is converted in both directions.
            ShellAnsiToOem(password, record->password, sizeof record->password);
            SecureZeroMemory(password, sizeof password);
            // The flag is the reverse of the box: a checked Save box gives 0.
            record->passwordUnsaved = IsDlgButtonChecked(dialog, IDC_PW_SAVE) != BST_CHECKED;
            EndDialog(dialog, (INT_PTR)record);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return ShellDialogHelp(dialog, message, wParam, lParam, passwordHelp);
    }
    return FALSE;
}
