// The General page of the device property sheet: the device's name, vendor and address, and
// its password.
#include "kestro/app/kestro.h"

// Fills the page from the device in its context and, on PSN_APPLY, copies only the password back;
// name, vendor and address are for display. The help table pairs a control with its help number
// and ends with two zeros.
static const DWORD kGeneralHelp[] = {IDC_DEVICE_PASSWORD,
                                     101,
                                     IDC_PROP_NAME_LABEL,
                                     103,
                                     IDC_PROP_NAME,
                                     103,
                                     IDC_PROP_VENDOR_LABEL,
                                     103,
                                     IDC_PROP_VENDOR,
                                     103,
                                     IDC_PROP_ADDRESS_LABEL,
                                     103,
                                     IDC_PROP_ADDRESS,
                                     103,
                                     0,
                                     0};

INT_PTR CALLBACK GeneralPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    MonPageContext* c = (MonPageContext*)GetWindowLongPtrA(page, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        // The context comes inside the PROPSHEETPAGEA that the sheet passes, and is kept in
        // DWLP_USER for the later messages.
        c = (MonPageContext*)((PROPSHEETPAGEA*)lParam)->lParam;
        SetWindowLongPtrA(page, DWLP_USER, (LONG_PTR)c);
        char dotted[16];
        // Name and vendor may be NULL and then show as empty text.
        SetDlgItemTextA(page, IDC_PROP_NAME, c->device->name ? c->device->name : "");
        SetDlgItemTextA(page, IDC_PROP_VENDOR, c->device->vendor ? c->device->vendor : "");
        SetDlgItemTextA(page, IDC_PROP_ADDRESS,
                        xUtilFormatIPv4(c->device->address, dotted, sizeof dotted));
        SendDlgItemMessageA(page, IDC_DEVICE_PASSWORD, EM_LIMITTEXT, 255, 0);
        SetDlgItemTextA(page, IDC_DEVICE_PASSWORD, c->device->password);
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
        return MonContextHelp(message, wParam, lParam, kGeneralHelp);
    case WM_NOTIFY:
        if (((NMHDR*)lParam)->code == PSN_APPLY) {
            // The array's size bounds the copy, terminator included, whatever limit the edit
            // control has.
            GetDlgItemTextA(page, IDC_DEVICE_PASSWORD, c->device->password,
                            sizeof c->device->password);
            // The sheet reads the answer from DWLP_MSGRESULT; returning TRUE only says that it was
            // set.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
