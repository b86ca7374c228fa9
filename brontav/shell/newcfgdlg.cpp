// The New Configuration File dialog: device type, firmware version and software options of a
// configuration made without a device, from the descriptions that the index knows.
#include "brontav/dialogs/cfgdlg.h"
#include "brontav/shell/shell.h"

#include <string.h>

// Feature n of the chosen type and version (all features offered), or 0 when there is none.
static int FeatureOf(const DeviceEntry* record, int n, DscFeature* feature) {
    // Type and version come from the record, not from the controls, so the combo choices must be
    // stored there before this is called.
    return DscGetFeature(record->deviceType, record->firmwareVersion, DscGetLanguage(), 0xFFFFFFFFu,
                         n, feature);
}

// Leaves text empty when nothing is selected or the item is too long for the buffer, so callers
// can pass the result on without a check.
static void ComboText(HWND dialog, int id, char* text, int size) {
    HWND combo = GetDlgItem(dialog, id);
    text[0] = 0;
    int selected = (int)SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (selected < 0) return;
    LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)selected, 0);
    // CB_GETLBTEXT takes no buffer size, so the length is asked first. It excludes the closing
    // zero: 511 characters still fit, 512 do not. The test for a negative CB_ERR must precede the
    // cast to size_t, which would make it huge.
    char buffer[512] = "";
    if (length >= 0 && (size_t)length < sizeof buffer)
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)selected, (LPARAM)buffer);
    xUtilCopyText(text, (size_t)size, buffer);
}

// Works from record->deviceType and leaves record->firmwareVersion alone; TypeChanged copies the
// preselected version there afterwards.
static void FillVersions(HWND dialog, DeviceEntry* record) {
    HWND combo = GetDlgItem(dialog, IDC_NEW_VERSION);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    char versions[2048];
    DscListVersions(record->deviceType, versions, sizeof versions);
    // The names lie one after another, each with its own zero, and an empty name ends them:
    // "A\0B\0\0" gives A, then B.
    for (const char* v = versions; *v; v += strlen(v) + 1)
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)v);
    int count = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    // Preselects the last item. An empty combo gives index -1, which clears the selection, and
    // ComboText then yields an empty version.
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)(count - 1), 0);
}

// The options list: every named feature, unticked; the feature's index rides in the item's
// image byte, the tick in its state word (the check list's own item data layout).
static void FillOptions(HWND dialog, DeviceEntry* record) {
    HWND list = GetDlgItem(dialog, IDC_NEW_OPTIONS);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    DscFeature feature;
    // The index is later read back from a single byte, so the loop stops before 255 even if more
    // features exist.
    for (int n = 0; n < 255 && FeatureOf(record, n, &feature); n++) {
        if (!feature.name[0]) continue;
        // Unnamed features are skipped and a sorting list box may place items elsewhere, so
        // position and feature index can differ. That is why the index is stored with the item.
        int at = (int)SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)feature.name);
        if (at < 0) continue;
        SendMessageA(list, LB_SETITEMDATA, (WPARAM)at, 0);
        xUtilCheckListSetImage(list, at, n, 0);
    }
}

// The order matters: the versions depend on the stored type, and the options on both the stored
// type and the stored version.
static void TypeChanged(HWND dialog, DeviceEntry* record) {
    ComboText(dialog, IDC_NEW_TYPE, record->deviceType, sizeof record->deviceType);
    FillVersions(dialog, record);
    ComboText(dialog, IDC_NEW_VERSION, record->firmwareVersion, sizeof record->firmwareVersion);
    FillOptions(dialog, record);
}

// Starts with all bits set, clears those of every feature of this type and version, then sets
// those of the ticked ones. Bits that no feature claims stay 1. With masks 1, 2 and 4 and only the
// second ticked, the word goes from FFFFFFFF to FFFFFFF8 to FFFFFFFA.
uint32_t NewConfigFeatureWord(HWND list, const DeviceEntry* record) {
    uint32_t word = 0xFFFFFFFFu;
    DscFeature feature;
    // Unnamed features are cleared here too, although the list does not show them and the user
    // cannot tick them.
    for (int n = 0; n < 255 && FeatureOf(record, n, &feature); n++)
        word &= ~feature.mask;
    int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        if (!xUtilCheckListGetState(list, i)) continue;
        LRESULT data = SendMessageA(list, LB_GETITEMDATA, (WPARAM)i, 0);
        // Bits 16 to 23 of the item data hold the feature index, so 0x00050000 means feature 5.
        // The lookup is repeated because the list keeps only the index, not the mask.
        if (FeatureOf(record, (int)((data >> 16) & 0xFF), &feature)) word |= feature.mask;
    }
    return word;
}

// Takes the final choices from the controls and lets CfgCreateDefaultConfig put its results into
// the record. Succeeds only if the call reports success and a description is present.
static int Create(HWND dialog, DeviceEntry* record) {
    ComboText(dialog, IDC_NEW_TYPE, record->deviceType, sizeof record->deviceType);
    ComboText(dialog, IDC_NEW_VERSION, record->firmwareVersion, sizeof record->firmwareVersion);
    record->featureWord = NewConfigFeatureWord(GetDlgItem(dialog, IDC_NEW_OPTIONS), record);
    HCURSOR old = SetCursor(LoadCursor(NULL, IDC_WAIT));
    int easy = (int)GetPrivateProfileIntA("Options", "EasyConfig", 0, ShellIniFile);
    int ok = CfgCreateDefaultConfig(
        record->deviceType, record->firmwareVersion, record->fileDescription, DscGetLanguage(),
        record->featureWord, easy, &record->hwMask, &record->cfgDescription, &record->configStream);
    SetCursor(old);
    // The origin bits are added with OR, so those already set in the description remain.
    if (ok && record->cfgDescription)
        record->cfgDescription->origin |= CFG_ORIGIN_FILE | CFG_ORIGIN_DEFAULT;
    return ok && record->cfgDescription;
}

INT_PTR CALLBACK NewConfigFileDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // This is null until WM_INITDIALOG has stored the record. A fixed-height owner-drawn list
    // sends WM_MEASUREITEM before that, so that case must not use the record.
    DeviceEntry* record = (DeviceEntry*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        // The caller's record is used in place, not copied, and must live as long as the dialog.
        record = (DeviceEntry*)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)record);
        xUtilCheckListAttach(GetDlgItem(dialog, IDC_NEW_OPTIONS), 1, 0);
        HCURSOR old = SetCursor(LoadCursor(NULL, IDC_WAIT));
        char types[2048];
        DscListDeviceTypes(types, sizeof types);
        HWND combo = GetDlgItem(dialog, IDC_NEW_TYPE);
        for (const char* t = types; *t; t += strlen(t) + 1)
            SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)t);
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
        // CB_SETCURSEL sends no CBN_SELCHANGE, so the versions and options for the first type have
        // to be filled by hand.
        TypeChanged(dialog, record);
        SetCursor(old);
        xUtilCenterWindow(dialog, GetParent(dialog));
        return TRUE;
    }
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT* item = (MEASUREITEMSTRUCT*)lParam;
        if (item->CtlID != IDC_NEW_OPTIONS) return FALSE;
        item->itemHeight = 11 + 2;
        return TRUE;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = (const DRAWITEMSTRUCT*)lParam;
        if (item->CtlID != IDC_NEW_OPTIONS) return FALSE;
        DlgDrawCheckItem(item, xUtilCheckListGetState(item->hwndItem, (int)item->itemID));
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_NEW_TYPE:
            if (HIWORD(wParam) == CBN_SELCHANGE) TypeChanged(dialog, record);
            return TRUE;
        case IDC_NEW_VERSION:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                // The new version must be in the record before FillOptions looks up its features.
                // Refilling the list drops the ticks made for the previous version.
                ComboText(dialog, IDC_NEW_VERSION, record->firmwareVersion,
                          sizeof record->firmwareVersion);
                FillOptions(dialog, record);
            }
            return TRUE;
        case IDOK:
            // The dialog closes whether or not the creation worked; the caller gets the record
            // pointer on success and 0 on failure, the same as on Cancel.
            EndDialog(dialog, Create(dialog, record) ? (INT_PTR)record : 0);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
