// The device property sheet: the General page alone for a new device, with the Information page
// for a known one.
#include "brontav/shell/shell.h"

#include <prsht.h>

DeviceEntry* DevicePropertiesSheet(HWND owner, DeviceEntry* record) {
    DeviceEntry* current = record;
    DevPropsSheet sheet = {&current, owner, 0};
    PROPSHEETPAGEA pages[2] = {};
    int count = record ? 2 : 1;
    const int templates[2] = {IDD_GENERAL, IDD_INFORMATION};
    const DLGPROC procs[2] = {PropPageGeneral, PropPageInformation};
    for (int i = 0; i < count; i++) {
        pages[i].dwSize = sizeof(PROPSHEETPAGEA); // the sheet steps through the array by it
        pages[i].dwFlags = PSP_DLGINDIRECT;
        pages[i].hInstance = ShellInstance;
        pages[i].pResource = ShellDialogTemplate(templates[i]);
        pages[i].pfnDlgProc = procs[i];
        pages[i].lParam = (LPARAM)&sheet;
        if (!pages[i].pResource) return NULL;
    }
    char caption[128];
    PROPSHEETHEADERA header = {};
    header.dwSize = PROPSHEETHEADERA_V1_SIZE;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.hwndParent = owner;
    header.hInstance = ShellInstance;
    if (record) {
        header.dwFlags |= PSH_PROPTITLE;
        xUtilCopyText(caption, sizeof caption, record->name);
    } else {
        xUtilCopyText(caption, sizeof caption, ShellString(IDS_NEW_DEVICE));
    }
    header.pszCaption = caption;
    header.nPages = (UINT)count;
    header.ppsp = pages;
    PropertySheetA(&header);
    return sheet.applied ? current : NULL;
}
