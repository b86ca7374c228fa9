// The Information page of the device property sheet: what the device told about itself, with a
// help line for the selected row.
#include "brontav/shell/shell.h"

#include <prsht.h>
#include <stdio.h>
#include <string.h>
#include <string>

// Lists what a device reported as label and value rows, each carrying the id of a help string. On
// WM_INITDIALOG the page makes two columns, lets FillInformation add rows through AddInfoRow and
// then sizes the columns. When the selection changes, the id stored in the selected row is turned
// into the text below the list. The page only reads the record, so it handles no apply.
static const DWORD kInformationHelp[] = {IDC_INFO_LIST, 1020, IDC_INFO_HELP, 1020, 0, 0};

// Appends a row. help is a string table id kept in the item's lParam, from which the page reads it
// back on selection.
static void AddInfoRow(HWND list, const char* label, const char* value, int help) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = ListView_GetItemCount(list);
    item.pszText = (char*)label;
    item.lParam = help;
    int row = (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
    LVITEMA cell = {};
    cell.iSubItem = 1;
    cell.pszText = (char*)value;
    // An insert sets just the first column, so the value is written separately, at the index the
    // insert returned.
    SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&cell);
}

// The string resource is a pattern that takes the version first and the localized date second.
static std::string VersionText(const char* version, const char* date) {
    char text[128];
    std::string shown = xUtilFormatDateLocale(date, NULL);
    snprintf(text, sizeof text, ShellString(IDS_INFO_VERSION), version, shown.c_str());
    return text;
}

static void FillInformation(HWND list, const DeviceEntry* d) {
    // Unless the status is OK the list stays empty. The cast drops const because DevAtomicGet
    // takes a non-const pointer; the status is just read.
    if (DevAtomicGet(&((DeviceEntry*)d)->status) != DEV_STATUS_OK) return;
    char text[512];
    if (d->name[0]) AddInfoRow(list, ShellString(2124), d->name, 2200);
    if (d->deviceType[0]) AddInfoRow(list, ShellString(IDS_INFO_DEVICE), d->deviceType, 2201);
    if (d->firmwareVersion[0])
        AddInfoRow(list, ShellString(IDS_INFO_FIRMWARE),
                   VersionText(d->firmwareVersion, d->firmwareDate).c_str(), 2205);
    if (d->serialNumber[0]) AddInfoRow(list, ShellString(IDS_INFO_SERIAL), d->serialNumber, 2202);
    if (d->hwRelease[0]) AddInfoRow(list, ShellString(IDS_INFO_HWREL), d->hwRelease, 2203);
    if (d->macAddress[0]) AddInfoRow(list, ShellString(IDS_INFO_MAC), d->macAddress, 2204);
    if (d->flags & DEVFLAG_QUASOLT)
        AddInfoRow(list, ShellString(IDS_INFO_QUASOLT), ShellString(IDS_INFO_AVAILABLE), 2207);
    if (d->flags & DEVFLAG_MULTI_IMAGE) {
        const FirmwareStatus& fw = d->firmwareStatus;
        snprintf(text, sizeof text,
                 ShellString((d->flags & DEVFLAG_ASYMMETRIC_IMAGES) ? IDS_INFO_ASYMMETRIC
                                                                    : IDS_INFO_SYMMETRIC),
                 fw.imageCount);
        AddInfoRow(list, ShellString(IDS_INFO_TANDEMIX), text, 2206);
        // At most ten images are listed, though the row above gives the full count: with 12 images
        // it says 12 and ten rows follow. Labels count from 1, so index 0 is shown as image 1.
        for (int i = 0; i < fw.imageCount && i < 10; i++) {
            char label[64];
            int active = i == fw.activeImage;
            snprintf(label, sizeof label,
                     ShellString(active ? IDS_INFO_IMAGE_ACTIVE : IDS_INFO_IMAGE), i + 1);
            const char* version = xUtilMultiStrNth(fw.imageVersions, i);
            const char* date = xUtilMultiStrNth(fw.imageDates, i);
            // A missing entry in the version or date list becomes an empty string. The temporary
            // string lives until the call ends, long enough for its c_str().
            AddInfoRow(list, label, VersionText(version ? version : "", date ? date : "").c_str(),
                       active ? 2209 : 2210);
        }
    }
    std::string options;
    DscFeature feature;
    for (int n = 0; n < 64; n++) {
        // Cleared on each pass so that a name left from the previous feature cannot be taken for a
        // new one.
        memset(&feature, 0, sizeof feature);
        // Features are asked for by number until the first failure or empty name, with 64 as the
        // upper bound.
        if (!DscGetFeature(d->deviceType, d->firmwareVersion, ShellDscLanguage, d->featureWord, n,
                           &feature) ||
            !feature.name[0])
            break;
        if (!options.empty()) options += ", ";
        options += feature.name;
    }
    AddInfoRow(list, ShellString(IDS_INFO_OPTIONS),
               options.empty() ? ShellString(IDS_INFO_NONE) : options.c_str(), 2211);
}

INT_PTR CALLBACK PropPageInformation(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        DevPropsSheet* sheet = (DevPropsSheet*)((PROPSHEETPAGEA*)lParam)->lParam;
        HWND list = GetDlgItem(dialog, IDC_INFO_LIST);
        ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
        // The columns must exist before the rows, since values go into column 1.
        for (int i = 0; i < 2; i++) {
            LVCOLUMNA column = {};
            column.mask = LVCF_WIDTH | LVCF_TEXT;
            column.cx = 100;
            column.pszText = (char*)"";
            SendMessageA(list, LVM_INSERTCOLUMNA, (WPARAM)i, (LPARAM)&column);
        }
        // A new device has no record yet, and its list stays empty.
        if (*sheet->record) FillInformation(list, *sheet->record);
        // Done after filling, because the width is measured from the rows present. For the last
        // column this style also takes up the remaining width.
        ListView_SetColumnWidth(list, 0, LVSCW_AUTOSIZE_USEHEADER);
        ListView_SetColumnWidth(list, 1, LVSCW_AUTOSIZE_USEHEADER);
        return TRUE;
    }
    case WM_NOTIFY: {
        NMHDR* header = (NMHDR*)lParam;
        if (header->idFrom == IDC_INFO_LIST && header->code == LVN_ITEMCHANGED) {
            HWND list = header->hwndFrom;
            // The notification arrives for the row losing the selection as well as for the one
            // gaining it, so the list is asked for its current selection. With none, -1 comes back
            // and the help line is blanked.
            int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
            const char* text = "";
            if (row >= 0) {
                LVITEMA item = {};
                item.mask = LVIF_PARAM;
                item.iItem = row;
                SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item);
                text = ShellString((UINT)item.lParam);
            }
            SetDlgItemTextA(dialog, IDC_INFO_HELP, text);
        }
        break;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
        return ShellDialogHelp(dialog, message, wParam, lParam, kInformationHelp);
    }
    return FALSE;
}
