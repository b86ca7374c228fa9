// The General page of the device property sheet: how the device is reached, its password and
// description. A new device's record is made when the page is confirmed.
#include "brontav/shell/shell.h"

#include <prsht.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Shows and edits one device's connection settings. WM_INITDIALOG allocates this state and
// GeneralInit fills the controls from the record; clicks on the kind buttons go to ShowKind, which
// swaps the visible control groups, and PSN_APPLY goes to GeneralApply, which checks the input and
// writes it back. The record is reached through *sheet->record, which is null for a new device
// until the first successful apply. The state lives in DWLP_USER until WM_DESTROY frees it.
struct GeneralState {
    // Borrowed from the property sheet; the page does not free it.
    DevPropsSheet* sheet;
    int rememberedCheck; // 3131 while the dial-up kind hides it
    // The kind now displayed, or -1 until the first ShowKind.
    int kind;
};

static const DWORD kGeneralHelp[] = {IDC_KIND_IP,
                                     1001,
                                     IDC_KIND_SERIAL,
                                     1002,
                                     IDC_KIND_DIALUP,
                                     1003,
                                     IDC_ADDRESS,
                                     1004,
                                     IDC_TIMEOUT,
                                     1005,
                                     IDC_COMPORT,
                                     1006,
                                     IDC_PHONE,
                                     1007,
                                     IDC_HANGUP,
                                     1008,
                                     IDC_DIALUP_CONFIG,
                                     1009,
                                     IDC_CHECK_AT_START,
                                     1010,
                                     IDC_PASSWORD,
                                     1011,
                                     IDC_DESCRIPTION,
                                     1012,
                                     0,
                                     0};

// The id list ends at the first 0, so a list without that end mark would be read past its end.
static void Show(HWND dialog, const int* ids, int show) {
    for (; *ids; ids++)
        ShowWindow(GetDlgItem(dialog, *ids), show ? SW_SHOW : SW_HIDE);
}

static const int kIpControls[] = {IDC_ADDRESS_LABEL,
                                  IDC_ADDRESS,
                                  IDC_TIMEOUT_LABEL,
                                  IDC_TIMEOUT,
                                  IDC_TIMEOUT_UPDOWN,
                                  IDC_TIMEOUT_UNIT,
                                  0};
static const int kComControls[] = {IDC_COM_LABEL, IDC_COMPORT, 0};
static const int kDialControls[] = {
    IDC_PHONE_LABEL, IDC_PHONE, IDC_HANGUP_LABEL, IDC_HANGUP, IDC_HANGUP_UPDOWN,
    IDC_HANGUP_UNIT, 0};

// Switches the page to another kind. Besides showing one control group and hiding the other two,
// it parks the check-at-start box while dial-up is displayed, since a dial-up device is not
// checked at start.
static void ShowKind(HWND dialog, GeneralState* state, int kind) {
    int wasDialup = state->kind == DEVICE_IF_DIALUP;
    state->kind = kind;
    Show(dialog, kIpControls, kind == DEVICE_IF_IP);
    Show(dialog, kComControls, kind == DEVICE_IF_SERIAL);
    Show(dialog, kDialControls, kind == DEVICE_IF_DIALUP);
    HWND check = GetDlgItem(dialog, IDC_CHECK_AT_START);
    if (kind == DEVICE_IF_DIALUP) {
        DeviceEntry* record = *state->sheet->record;
        // The configuration button needs an existing phonebook entry, so it stays hidden for a new
        // device or one without an entry name.
        ShowWindow(GetDlgItem(dialog, IDC_DIALUP_CONFIG),
                   record && record->rasEntryName[0] ? SW_SHOW : SW_HIDE);
        // Saved only on entering dial-up. A second click on the dial-up button would otherwise
        // store the box after it had been cleared, and the user's choice would be lost.
        if (!wasDialup) state->rememberedCheck = IsDlgButtonChecked(dialog, IDC_CHECK_AT_START);
        CheckDlgButton(dialog, IDC_CHECK_AT_START, BST_UNCHECKED);
        EnableWindow(check, FALSE);
    } else {
        ShowWindow(GetDlgItem(dialog, IDC_DIALUP_CONFIG), SW_HIDE);
        EnableWindow(check, TRUE);
        // Restored only when dial-up is being left. Going from IP to serial keeps the box as the
        // user has it now.
        if (wasDialup)
            CheckDlgButton(dialog, IDC_CHECK_AT_START,
                           state->rememberedCheck ? BST_CHECKED : BST_UNCHECKED);
    }
}

// Sets ranges, limits and defaults first, then overlays the record. Just the fields of the
// record's own kind are loaded; the other kinds keep their defaults in case the user switches.
static void GeneralInit(HWND dialog, GeneralState* state) {
    DeviceEntry* record = *state->sheet->record;
    // The page is a child of the sheet, so the sheet is the window to center.
    xUtilCenterWindow(GetParent(dialog), state->sheet->owner);
    xUtilLoadComboHistory(GetDlgItem(dialog, IDC_ADDRESS), ShellIniFile, "Options",
                          "OlvarnAddressMRU", 0);
    xUtilLoadComboHistory(GetDlgItem(dialog, IDC_PHONE), ShellIniFile, "Options", "OlvarnPhoneMRU",
                          0);
    HWND ports = GetDlgItem(dialog, IDC_COMPORT);
    const char* list = xUtilEnumSerialPorts();
    // The list is a run of strings closed by an empty one: for "COM1", "COM3" and the empty end p
    // moves on by 5 twice and then stops. A null list adds nothing.
    for (const char* p = list; p && *p; p += strlen(p) + 1)
        SendMessageA(ports, CB_ADDSTRING, 0, (LPARAM)p);
    SendMessageA(ports, CB_SETCURSEL, 0, 0);
    // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so this is
    // 3 to 60.
    SendDlgItemMessageA(dialog, IDC_TIMEOUT_UPDOWN, UDM_SETRANGE, 0, MAKELPARAM(60, 3));
    SendDlgItemMessageA(dialog, IDC_HANGUP_UPDOWN, UDM_SETRANGE, 0, MAKELPARAM(60, 5));
    SetDlgItemInt(dialog, IDC_TIMEOUT, 10, FALSE);
    SetDlgItemInt(dialog, IDC_HANGUP, 20, FALSE);
    SendDlgItemMessageA(dialog, IDC_PASSWORD, EM_LIMITTEXT, 63, 0);
    SendDlgItemMessageA(dialog, IDC_DESCRIPTION, EM_LIMITTEXT, 255, 0);
    SendDlgItemMessageA(dialog, IDC_PHONE, CB_LIMITTEXT, 63, 0);
    ShellFilterAddressCombo(dialog, IDC_ADDRESS);
    // Matches no real kind, so the first ShowKind does not think dial-up is being left and keeps
    // the box as set from the record.
    state->kind = -1;
    int kind = DEVICE_IF_IP;
    if (record) {
        char title[256];
        snprintf(title, sizeof title, ShellString(IDS_PROPERTIES_TITLE), record->name);
        PropSheet_SetTitle(GetParent(dialog), 0, title);
        kind = record->interfaceKind;
        if (kind == DEVICE_IF_SERIAL) {
            LRESULT i =
                SendMessageA(ports, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)record->comPort);
            // The saved port may not be present now, such as an unplugged adapter. It is added to
            // the list so that applying the page does not silently change it to another port.
            if (i == CB_ERR && record->comPort[0])
                i = SendMessageA(ports, CB_ADDSTRING, 0, (LPARAM)record->comPort);
            // With no saved port i is still CB_ERR (-1), which clears the selection.
            SendMessageA(ports, CB_SETCURSEL, (WPARAM)i, 0);
        } else if (kind == DEVICE_IF_DIALUP) {
            SetDlgItemTextA(dialog, IDC_PHONE, record->phoneNumber);
            SetDlgItemInt(dialog, IDC_HANGUP, (UINT)record->hangUpDelay, FALSE);
            state->rememberedCheck = 1;
        } else {
            char text[64];
            SetDlgItemTextA(
                dialog, IDC_ADDRESS,
                ShellFormatAddress(record->ipAddress, record->tftpPort, text, sizeof text));
            SetDlgItemInt(dialog, IDC_TIMEOUT, (UINT)record->tftpTimeout, FALSE);
        }
        if (record->checkAtStart) CheckDlgButton(dialog, IDC_CHECK_AT_START, BST_CHECKED);
        // A password that is marked as unsaved is not displayed; the field stays empty.
        if (!record->passwordUnsaved) {
            char password[64];
            ShellOemToAnsi(record->password, password, sizeof password);
            SetDlgItemTextA(dialog, IDC_PASSWORD, password);
            SecureZeroMemory(password, sizeof password);
        }
        SetDlgItemTextA(dialog, IDC_DESCRIPTION, record->description);
    } else {
        CheckDlgButton(dialog, IDC_CHECK_AT_START, BST_CHECKED);
    }
    // The kind indexes a three-element array below, so a value outside the range falls back to IP.
    if (kind < DEVICE_IF_IP || kind > DEVICE_IF_SERIAL) kind = DEVICE_IF_IP;
    static const int kindButtons[3] = {IDC_KIND_IP, IDC_KIND_DIALUP, IDC_KIND_SERIAL};
    // CheckRadioButton clears the buttons whose ids lie between the two given, so the serial
    // button's id must lie in that range. The array follows the numeric order of the kinds: IP,
    // dial-up, serial.
    CheckRadioButton(dialog, IDC_KIND_IP, IDC_KIND_DIALUP, kindButtons[kind]);
    if (!ShellDialupAvailable) {
        static const int dial[] = {IDC_KIND_DIALUP,   IDC_PHONE,         IDC_HANGUP,
                                   IDC_HANGUP_UPDOWN, IDC_DIALUP_CONFIG, IDC_PHONE_LABEL,
                                   IDC_HANGUP_LABEL,  IDC_HANGUP_UNIT,   0};
        for (const int* id = dial; *id; id++)
            EnableWindow(GetDlgItem(dialog, *id), FALSE);
    }
    // Comes last because it reads, and for dial-up clears, the check box that was set above.
    ShowKind(dialog, state, kind);
}

// Tells the user, moves the focus to the field at fault and refuses the apply. The sheet reads the
// refusal from DWLP_MSGRESULT, which counts only because TRUE is returned, and stays open on this
// page.
static int Warn(HWND dialog, UINT text, int focus) {
    xUtilMessageBox(dialog, ShellString(text), ShellString(IDS_WARNING), MB_OK, IDI_WARNING);
    SetFocus(GetDlgItem(dialog, focus));
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
    return TRUE;
}

// Validation comes before a record is made or changed, so a refused apply leaves no half-filled
// device behind. Afterwards the settings of the chosen kind are stored and those of the others are
// reset.
static int GeneralApply(HWND dialog, GeneralState* state) {
    char address[128], phone[64], password[64];
    GetDlgItemTextA(dialog, IDC_ADDRESS, address, sizeof address);
    GetDlgItemTextA(dialog, IDC_PHONE, phone, sizeof phone);
    int kind = IsDlgButtonChecked(dialog, IDC_KIND_SERIAL)   ? DEVICE_IF_SERIAL
               : IsDlgButtonChecked(dialog, IDC_KIND_DIALUP) ? DEVICE_IF_DIALUP
                                                             : DEVICE_IF_IP;
    if (kind == DEVICE_IF_IP && !address[0]) return Warn(dialog, IDS_BAD_ADDRESS, IDC_ADDRESS);
    if (kind == DEVICE_IF_DIALUP && !phone[0]) return Warn(dialog, IDS_BAD_PHONE, IDC_PHONE);
    DeviceEntry* record = *state->sheet->record;
    if (!record) {
        record = DevListNewRecord();
        if (!record) return FALSE;
        xUtilCopyText(record->name, 17, ShellString(IDS_UNKNOWN));
        *state->sheet->record = record;
    }
    int check = IsDlgButtonChecked(dialog, IDC_CHECK_AT_START) == BST_CHECKED;
    if (kind == DEVICE_IF_IP) {
        uint16_t port = 0;
        char canonical[64];
        // port stays 0 when the address text names none.
        record->ipAddress = ShellCanonicalAddress(address, &port, canonical, sizeof canonical);
        record->tftpPort = port;
        record->tftpTimeout = (int32_t)GetDlgItemInt(dialog, IDC_TIMEOUT, NULL, FALSE);
        xUtilSaveComboHistory(GetDlgItem(dialog, IDC_ADDRESS), ShellIniFile, "Options",
                              "OlvarnAddressMRU");
        record->checkAtStart = check;
        record->comPort[0] = 0;
    } else if (kind == DEVICE_IF_SERIAL) {
        HWND ports = GetDlgItem(dialog, IDC_COMPORT);
        LRESULT i = SendMessageA(ports, CB_GETCURSEL, 0, 0);
        char port[64] = "";
        // The length excludes the terminating zero, so it must be below 64 to fit. With no
        // selection or a longer text, port stays empty and an empty name is stored.
        if (i != CB_ERR &&
            SendMessageA(ports, CB_GETLBTEXTLEN, (WPARAM)i, 0) < (LRESULT)sizeof port)
            SendMessageA(ports, CB_GETLBTEXT, (WPARAM)i, (LPARAM)port);
        xUtilCopyText(record->comPort, sizeof record->comPort, port);
        record->checkAtStart = check;
        record->ipAddress = 0;
        // The same default the page shows for a device without IP settings.
        record->tftpTimeout = 10;
    } else {
        xUtilCopyText(record->phoneNumber, sizeof record->phoneNumber, phone);
        xUtilSaveComboHistory(GetDlgItem(dialog, IDC_PHONE), ShellIniFile, "Options",
                              "OlvarnPhoneMRU");
        record->hangUpDelay = (int32_t)GetDlgItemInt(dialog, IDC_HANGUP, NULL, FALSE);
        record->ipAddress = 0;
        record->tftpTimeout = 10;
        record->comPort[0] = 0;
        record->checkAtStart = 0;
    }
    if (kind != DEVICE_IF_DIALUP) {
        // The phonebook entry of a former dial-up device goes with the dial-up settings.
        record->rasEntryName[0] = 0;
        record->phoneNumber[0] = 0;
        record->hangUpDelay = 20;
    }
    // The kind tells other code which of the connection fields count, so it is set together with
    // them.
    record->interfaceKind = kind;
    GetDlgItemTextA(dialog, IDC_PASSWORD, password, sizeof password);
    ShellAnsiToOem(password, record->password, sizeof record->password);
    SecureZeroMemory(password, sizeof password);
    record->passwordUnsaved = 0;
    GetDlgItemTextA(dialog, IDC_DESCRIPTION, record->description, sizeof record->description);
    // Reached only when the input was accepted and the record written.
    state->sheet->applied = 1;
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, PSNRET_NOERROR);
    return TRUE;
}

INT_PTR CALLBACK PropPageGeneral(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    GeneralState* state = (GeneralState*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        state = (GeneralState*)calloc(1, sizeof(GeneralState));
        if (!state) return FALSE;
        // A property page receives its PROPSHEETPAGE in WM_INITDIALOG, and the sheet pointer is
        // that structure's own lParam.
        state->sheet = (DevPropsSheet*)((PROPSHEETPAGEA*)lParam)->lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)state);
        GeneralInit(dialog, state);
        return TRUE;
    }
    case WM_COMMAND:
        // Controls can send notifications before WM_INITDIALOG has stored the state.
        if (!state) break;
        switch (LOWORD(wParam)) {
        case IDC_KIND_IP:
        case IDC_KIND_SERIAL:
        case IDC_KIND_DIALUP:
            // Radio buttons can also report focus changes and double clicks; only a click switches
            // the kind.
            if (HIWORD(wParam) == BN_CLICKED)
                ShowKind(dialog, state,
                         LOWORD(wParam) == IDC_KIND_IP       ? DEVICE_IF_IP
                         : LOWORD(wParam) == IDC_KIND_SERIAL ? DEVICE_IF_SERIAL
                                                             : DEVICE_IF_DIALUP);
            return TRUE;
        case IDC_ADDRESS:
            if (HIWORD(wParam) == CBN_KILLFOCUS) ShellCanonicalAddressField(dialog, IDC_ADDRESS);
            return TRUE;
        case IDC_DIALUP_CONFIG: {
            char phone[64];
            GetDlgItemTextA(dialog, IDC_PHONE, phone, sizeof phone);
            if (!phone[0])
                xUtilMessageBox(dialog, ShellString(IDS_BAD_PHONE), ShellString(IDS_WARNING), MB_OK,
                                IDI_WARNING);
            return TRUE;
        }
        }
        break;
    case WM_NOTIFY:
        if (state && ((NMHDR*)lParam)->code == PSN_APPLY) return GeneralApply(dialog, state);
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return ShellDialogHelp(dialog, message, wParam, lParam, kGeneralHelp);
    case WM_DESTROY:
        free(state);
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        break;
    }
    return FALSE;
}
