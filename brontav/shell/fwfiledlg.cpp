// The open dialog of firmware files with the header of the chosen file shown below the system's
// controls and, for devices with several firmware images, the test-mode option; and the check
// of a firmware file against the selected devices before it is uploaded.
#include "brontav/shell/shell.h"

#include <commdlg.h>
#include <string.h>
#include <string>

// The window property that keeps the test-mode tick while the box is greyed.
static const char kRememberedCheck[] = "FwTestModeCheck";

// The preview text of a firmware file and its kind (QVX_NONE for a file that is no firmware).
int FirmwareFileText(const char* path, char* text, size_t size) {
    char description[41] = "", version[10] = "", from[5] = "", date[9] = "", language[256] = "";
    // Emptied before the early return, so that a file that is no firmware blanks the label.
    text[0] = 0;
    int kind = path && *path ? ReadQvxHeader(path, description, version, from, date, language, NULL)
                             : QVX_NONE;
    if (kind == QVX_NONE) return kind;
    char shown[64];
    xUtilCopyText(shown, sizeof shown, xUtilFormatDateLocale(date, NULL));
    if (!shown[0]) xUtilCopyText(shown, sizeof shown, date);
    if (kind == QVX_UPDATE && from[0])
        snprintf(text, size, ShellString(IDS_FW_UPDATE_FROM), from, version);
    else if (kind == QVX_UPDATE)
        snprintf(text, size, ShellString(IDS_FW_UPDATE_ANY), version);
    else if (kind == QVX_LOADER)
        snprintf(text, size, ShellString(IDS_FW_LOADER), version, shown);
    else if (kind == QVX_FIRMWARE)
        snprintf(text, size, ShellString(IDS_FW_FIRMWARE), version, shown);
    else
        snprintf(text, size, ShellString(IDS_FW_UNKNOWN), version, shown);
    if (language[0]) {
        // The text is already cut to size, so n is below size and a long suffix is cut too.
        size_t n = strlen(text);
        snprintf(text + n, size - n, " (%s)", language);
    }
    return kind;
}

// The minutes need the box both ticked and enabled. Code that changes either must call this, as
// CheckDlgButton and EnableWindow send no click.
static void EnableMinutes(HWND hook) {
    BOOL on = IsDlgButtonChecked(hook, IDC_FW_TEST_MODE) == BST_CHECKED &&
              IsWindowEnabled(GetDlgItem(hook, IDC_FW_TEST_MODE));
    EnableWindow(GetDlgItem(hook, IDC_FW_MINUTES), on);
    EnableWindow(GetDlgItem(hook, IDC_FW_MINUTES_UPDOWN), on);
}

// Only a whole firmware can run in test mode: for other kinds the box is greyed and its tick
// kept aside until a firmware is chosen again.
static void EnableTestMode(HWND hook, int enable) {
    HWND box = GetDlgItem(hook, IDC_FW_TEST_MODE);
    if (!box) return;
    // Only a change of state acts: after two updates in a row the second would otherwise overwrite
    // the remembered tick with the cleared one.
    int enabled = IsWindowEnabled(box) != 0;
    if (enabled && !enable) {
        // A stored 0 and a missing property both read back as NULL, so both mean unticked.
        SetPropA(hook, kRememberedCheck,
                 (HANDLE)(INT_PTR)(IsDlgButtonChecked(hook, IDC_FW_TEST_MODE) == BST_CHECKED));
        // CDN_FILEOK looks at the tick alone, so greying without clearing would still ask for test
        // mode.
        CheckDlgButton(hook, IDC_FW_TEST_MODE, BST_UNCHECKED);
        EnableWindow(box, FALSE);
    } else if (!enabled && enable) {
        EnableWindow(box, TRUE);
        CheckDlgButton(hook, IDC_FW_TEST_MODE,
                       GetPropA(hook, kRememberedCheck) ? BST_CHECKED : BST_UNCHECKED);
    }
    EnableMinutes(hook);
}

static void Stretch(HWND hook) {
    RECT client, self, group;
    GetClientRect(GetParent(hook), &client);
    GetWindowRect(hook, &self);
    SetWindowPos(hook, NULL, 0, 0, client.right, self.bottom - self.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND frame = GetDlgItem(hook, IDC_FW_TEST_GROUP);
    if (!frame) return;
    GetWindowRect(frame, &group);
    // In the hook's coordinates group.left is the left margin; taken off twice it leaves the same
    // on the right: 600 wide with a margin of 10 gives 580.
    MapWindowPoints(NULL, hook, (POINT*)&group, 2);
    SetWindowPos(frame, NULL, 0, 0, client.right - 2 * group.left, group.bottom - group.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

UINT_PTR CALLBACK OpenFirmwareHookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) {
    DeviceEntry* record = ShellFileHookRecord(hook, message, lParam);
    if (message == WM_INITDIALOG) {
        // The maximum goes in the low word, the minimum in the high word.
        SendDlgItemMessageA(hook, IDC_FW_MINUTES_UPDOWN, UDM_SETRANGE, 0, MAKELPARAM(60, 1));
        SendDlgItemMessageA(hook, IDC_FW_MINUTES_UPDOWN, UDM_SETPOS, 0, MAKELPARAM(5, 0));
        EnableMinutes(hook);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_FW_TEST_MODE) {
        EnableMinutes(hook);
        return 0;
    }
    if (message == WM_DESTROY) RemovePropA(hook, kRememberedCheck);
    if (message != WM_NOTIFY) return 0;
    const OFNOTIFYA* note = (const OFNOTIFYA*)lParam;
    char text[512];
    switch (note->hdr.code) {
    // By now the system has arranged its controls around the hook dialog, so the parent's width is
    // final.
    case CDN_INITDONE: {
        Stretch(hook);
        ShellCentreFileDialog(hook);
        break;
    }
    case CDN_SELCHANGE: {
        std::string path = ShellFileDialogPath(hook);
        int kind = FirmwareFileText(path.c_str(), text, sizeof text);
        SetDlgItemTextA(hook, IDC_LABEL_3105, text);
        EnableTestMode(hook, kind == QVX_FIRMWARE);
        break;
    }
    case CDN_FILEOK: {
        const char* path = note->lpOFN ? note->lpOFN->lpstrFile : NULL;
        // Read again, because a typed name may never have been previewed.
        if (FirmwareFileText(path, text, sizeof text) == QVX_NONE) return ShellRefuseFileOk(hook);
        if (record) {
            BOOL translated = FALSE;
            int minutes = (int)GetDlgItemInt(hook, IDC_FW_MINUTES, &translated, FALSE);
            // An empty field reads as 0 and becomes 1; typed numbers can exceed the up-down's
            // range.
            if (minutes < 1) minutes = 1;
            if (minutes > 60) minutes = 60;
            // Seconds in the high word, bit 0 for test mode: 5 minutes give 300 << 16 | 1 =
            // 0x012C0001. At most 3600 seconds keep the int32_t positive; without the tick, 0
            // replaces any earlier value.
            record->jobParam = IsDlgButtonChecked(hook, IDC_FW_TEST_MODE) == BST_CHECKED
                                   ? (int32_t)(((uint32_t)minutes * 60u) << 16 | 1u)
                                   : 0;
        }
        break;
    }
    }
    return 0;
}

int OpenFirmwareFileDlg(HWND owner, const char* title, DeviceEntry* record, int severalImages) {
    return ShellRunFileDialog(
        owner, title, record, 0, severalImages ? IDD_OPEN_FW_IMAGES_HOOK : IDD_OPEN_FW_HOOK,
        OpenFirmwareHookProc, IDS_FW_FILES, "qv*u.*;*.qvx", "qvx", "QVXPath", "Firmware");
}

// Returns 1 when the upload may go on, without a question or after a Yes, and 0 otherwise.
int CheckFirmwareForDevices(HWND owner, DeviceChain* chain, const char* headerDescription,
                            const char* headerDate, int kind) {
    if (!chain || !chain->pFirst) return 1;
    // The header's description is the device pattern; the matcher takes a multi-string.
    std::string patterns(headerDescription ? headerDescription : "");
    // Two more NULs close the list behind its one entry.
    patterns.append(2, '\0');
    int count = 0, notMatching = 0, downgraded = 0;
    for (DeviceEntry* d = chain->pFirst; d; d = d->nextInChain) {
        // A match of 0 is a device the file is not for, 1 a downgrade; other results raise no
        // question.
        int match = MatchFirmwareToDevice(d->deviceType, d->firmwareDate, d->hwRelease,
                                          patterns.c_str(), headerDate ? headerDate : "");
        count++;
        if (match == 0) notMatching++;
        if (match == 1) downgraded++;
    }
    char text[1024];
    const DeviceEntry* first = chain->pFirst;
    // A mismatch outranks a downgrade: with 5 devices, 2 not matching and 1 downgraded, only the 2
    // of 5 are reported. A downgrade by anything but a whole firmware passes without a question.
    if (count > 1 && notMatching)
        snprintf(text, sizeof text, ShellString(IDS_FW_NOT_FOR_SOME), notMatching, count);
    else if (count > 1 && downgraded && kind == QVX_FIRMWARE)
        snprintf(text, sizeof text, ShellString(IDS_FW_DOWNGRADE_SOME), downgraded, count);
    else if (count == 1 && notMatching)
        snprintf(text, sizeof text, ShellString(IDS_FW_NOT_FOR),
                 first->deviceType[0] ? first->deviceType : ShellString(IDS_UNKNOWN_TYPE));
    else if (count == 1 && downgraded && kind == QVX_FIRMWARE)
        xUtilCopyText(text, sizeof text, ShellString(IDS_FW_DOWNGRADE));
    else
        return 1;
    return xUtilMessageBox(owner, text, ShellProductName(), MB_YESNO, IDI_WARNING) == IDYES;
}
