// Adding a device by address and password (New Device, dialog 4000, then the detection of its
// type) and deleting the selected device with everything the program keeps about it.
#include "kestro/app/kestro.h"

#include <stdio.h>
#include <string.h>

// Runs two flows over the MonDevices list. Adding alternates between the address dialog and type
// detection until detection gives a final answer, then creates, fills, appends and refreshes one
// device. Deleting takes the selected device out of the views, the stored values, the tree and the
// pending SNMP work before it is unlinked, stopped and freed. The dialog exchanges its data with
// the caller through the pointers in NewDeviceContext, so the same variables carry the initial
// values in and the answers out.
#define MON_ADDRESS_CHARS "1234567890."

// Lives on the stack of NewDeviceDialog, which works because DialogBoxParamA returns only after
// the dialog has ended. The pointers lead to the caller's variables: WM_INITDIALOG reads them and
// only an accepted IDOK writes them, so Cancel leaves them as they were.
struct NewDeviceContext {
    uint32_t* address;
    char* password;
    size_t passwordSize;
    int* logAll;
};

static const DWORD kNewDeviceHelp[] = {
    IDC_DEVICE_ADDRESS, 100, IDC_DEVICE_PASSWORD, 101, IDC_LOG_ALL, 102, 0, 0};

// Probes a point just inside the combo's corner. ChildWindowFromPoint returns the combo itself
// when no child lies there, so that result, like NULL, falls back to a search by class name. The
// result can still be NULL.
static HWND ComboEdit(HWND combo) {
    POINT pt = {3, 3};
    HWND edit = ChildWindowFromPoint(combo, pt);
    return edit && edit != combo ? edit : FindWindowExA(combo, NULL, "Edit", NULL);
}

// The address of the combo box text; 0 when it is no dotted address.
static int ComboAddress(HWND dialog, uint32_t* address) {
    char text[64];
    GetDlgItemTextA(dialog, IDC_DEVICE_ADDRESS, text, sizeof text);
    return xUtilParseIPv4(text, address);
}

static INT_PTR CALLBACK NewDeviceDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // NULL for messages that come before WM_INITDIALOG has stored the pointer, so only later
    // messages may use it.
    NewDeviceContext* c = (NewDeviceContext*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        c = (NewDeviceContext*)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)c);
        HWND combo = GetDlgItem(dialog, IDC_DEVICE_ADDRESS);
        xUtilLoadComboHistory(combo, MonIniFile, "Options", "DeviceAddressMRU", 0);
        // Zero stands for no address yet; on a second round after detection the address entered
        // before is shown again.
        if (*c->address) {
            char dotted[16];
            SetWindowTextA(combo, xUtilFormatIPv4(*c->address, dotted, sizeof dotted));
        }
        HWND edit = ComboEdit(combo);
        if (edit) xUtilSetCharFilter(edit, MON_ADDRESS_CHARS);
        // One less than the buffer leaves room for the terminator: 256 bytes take 255 characters.
        SendDlgItemMessageA(dialog, IDC_DEVICE_PASSWORD, EM_LIMITTEXT, c->passwordSize - 1, 0);
        SetDlgItemTextA(dialog, IDC_DEVICE_PASSWORD, c->password);
        CheckDlgButton(dialog, IDC_LOG_ALL, *c->logAll ? BST_CHECKED : BST_UNCHECKED);
        xUtilCenterWindow(dialog, GetParent(dialog));
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
        return MonContextHelp(message, wParam, lParam, kNewDeviceHelp);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DEVICE_ADDRESS:
            if (HIWORD(wParam) == CBN_KILLFOCUS) {
                // The text turns into the dotted form of its address where the two differ.
                uint32_t address;
                char text[64], dotted[16];
                GetDlgItemTextA(dialog, IDC_DEVICE_ADDRESS, text, sizeof text);
                // The order matters: dotted is filled while the strcmp arguments are evaluated, so
                // it holds text only once parsing has succeeded.
                if (xUtilParseIPv4(text, &address) &&
                    strcmp(text, xUtilFormatIPv4(address, dotted, sizeof dotted)) != 0)
                    SetDlgItemTextA(dialog, IDC_DEVICE_ADDRESS, dotted);
            }
            return TRUE;
        case IDOK: {
            // Parsed into a local first, so a refused text leaves the caller's address unchanged.
            uint32_t address;
            if (!ComboAddress(dialog, &address)) {
                // Only a whole dotted address can be asked; the user corrects it here.
                MessageBeep(MB_ICONWARNING);
                SetFocus(GetDlgItem(dialog, IDC_DEVICE_ADDRESS));
                return TRUE;
            }
            *c->address = address;
            xUtilSaveComboHistory(GetDlgItem(dialog, IDC_DEVICE_ADDRESS), MonIniFile, "Options",
                                  "DeviceAddressMRU");
            GetDlgItemTextA(dialog, IDC_DEVICE_PASSWORD, c->password, (int)c->passwordSize);
            *c->logAll = IsDlgButtonChecked(dialog, IDC_LOG_ALL) == BST_CHECKED;
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int NewDeviceDialog(HWND owner, uint32_t* address, char* password, size_t size, int* logAll) {
    NewDeviceContext c = {address, password, size, logAll};
    // DialogBoxParamA gives -1 when the dialog can't be created and 0 on Cancel; the comparison
    // turns both into 0.
    return DialogBoxParamA(MonInstance, MAKEINTRESOURCEA(IDD_NEW_DEVICE), owner, NewDeviceDlgProc,
                           (LPARAM)&c) == 1;
}

// Returns 1 only if a device was added. The entries are declared outside the loop, so when
// detection returns -1 the dialog opens again with what the user typed.
int AddDeviceInteractive(HWND mainWindow, HWND tree) {
    uint32_t address = 0;
    char password[256] = "", typeName[256] = "";
    int logAll = 0, detected;
    do {
        if (!NewDeviceDialog(mainWindow, &address, password, sizeof password, &logAll)) {
            SecureZeroMemory(password, sizeof password);
            return 0;
        }
        detected = DetectDeviceDialog(mainWindow, address, password, typeName, 1);
    } while (detected == -1);
    MonDevice* device = NULL;
    // An address already in the list gets no second device, even after a successful detection.
    if (detected == 1 && !MonFindDevice(address)) device = ObjTreCreateDevice(typeName);
    if (device) {
        xUtilCopyText(device->password, sizeof device->password, password);
        device->address = address;
        device->ownerWindow = mainWindow;
        device->noAnswer = 1;
        device->details = (int)GetWindowLongPtrA(mainWindow, MWW_DETAILS);
        MonAppendDevice(device);
        char dotted[16];
        // The keys go by the dotted address, the same text that DeleteDevice passes to
        // DeleteDeviceLogKeys.
        WriteDeviceLogKeys(xUtilFormatIPv4(address, dotted, sizeof dotted), logAll);
        RefreshDevice(tree, device);
    }
    SecureZeroMemory(password, sizeof password);
    return device != NULL;
}

// Walks the links rather than the devices, so the head needs no special case: removing A from A,
// B, C writes B into MonDevices itself. A device that isn't in the list changes nothing.
static void UnlinkDevice(MonDevice* device) {
    for (MonDevice** at = &MonDevices; *at; at = &(*at)->next)
        if (*at == device) {
            *at = device->next;
            device->next = NULL;
            return;
        }
}

// Returns 0 when nothing is selected or the user declines, 1 after the deletion. Each step that
// takes the device or reads its address must stay ahead of ObjTreFreeDevice.
int DeleteDevice(HWND mainWindow, HWND tree) {
    MonDevice* device = GetSelectedDevice(tree, 0);
    if (!device) return 0;
    // A missing entry reads as 0, so the question is asked by default; ConfirmPageProc writes this
    // entry.
    if (!GetPrivateProfileIntA("Options", "DontAskForDeviceDelete", 0, MonIniFile)) {
        char text[256], caption[128];
        LoadStringA(MonInstance, IDS_ASK_DELETE, text, sizeof text);
        LoadStringA(MonInstance, IDS_PROGRAM, caption, sizeof caption);
        if (xUtilMessageBox(mainWindow, text, caption, MB_YESNO, MAKEINTRESOURCEA(IDI_ASK)) !=
            IDYES)
            return 0;
    }
    char dotted[16];
    xUtilFormatIPv4(device->address, dotted, sizeof dotted);
    DeleteDeviceLogKeys(dotted);
    CloseLineDisplay(device);
    AcctViewDeviceRemoved(mainWindow, device);
    VpnViewDeviceRemoved(mainWindow, device);
    DeleteDeviceOptionValues(device);
    RemoveDeviceItems(tree, device);
    SnmpCancelSets(device->address);
    PurgeDeviceUpdates(device);
    UnlinkDevice(device);
    StopDevice(device, 0);
    ObjTreFreeDevice(device);
    return 1;
}
