// The Find Devices dialog: which searches to run, and the remote network with its histories.
#include "brontav/shell/shell.h"

#include <stdio.h>

// Lets the user choose among three searches and passes the choice to the caller's SearchRequest,
// whose pointer arrives in lParam. The ticks are restored from the SearchFlags setting, and
// FindUpdate then matches the other controls to them, as it does after each click. The window
// property "Filled" records that the address histories were loaded, which also decides whether OK
// saves them. OK fills the request and ends with 1; Cancel ends with 2 and leaves request and
// settings as they were.
static const DWORD kFindHelp[] = {IDC_FIND_SERIAL,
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

static void FindUpdate(HWND dialog) {
    int remote = IsDlgButtonChecked(dialog, IDC_FIND_REMOTE) == BST_CHECKED;
    static const int remoteControls[] = {IDC_FIND_ADDRESS, IDC_FIND_NETMASK, IDC_LABEL_3105,
                                         IDC_LABEL_3106};
    for (int id : remoteControls)
        EnableWindow(GetDlgItem(dialog, id), remote);
    // The histories are read the first time the remote controls are used.
    if (remote && !GetPropA(dialog, "Filled")) {
        // The value is a mere marker; being set, it keeps later clicks from loading the lists a
        // second time.
        SetPropA(dialog, "Filled", (HANDLE)1);
        xUtilLoadComboHistory(GetDlgItem(dialog, IDC_FIND_ADDRESS), ShellIniFile, "Options",
                              "SearchAddressMRU", 1);
        xUtilLoadComboHistory(GetDlgItem(dialog, IDC_FIND_NETMASK), ShellIniFile, "Options",
                              "SearchNetmaskMRU", 1);
    }
    // With no search ticked there is nothing to run, so OK is disabled.
    int any = IsDlgButtonChecked(dialog, IDC_FIND_SERIAL) == BST_CHECKED ||
              IsDlgButtonChecked(dialog, IDC_FIND_LAN) == BST_CHECKED || remote;
    EnableWindow(GetDlgItem(dialog, IDOK), any);
}

INT_PTR CALLBACK FindDevicesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // Only the pointer is kept, so the request must outlive the dialog.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        xUtilCenterWindow(dialog, GetParent(dialog));
        char text[64];
        // Without a stored setting just the LAN search is ticked.
        GetPrivateProfileStringA("Options", "SearchFlags", "0;1;0", text, sizeof text,
                                 ShellIniFile);
        int flags[3] = {0, 0, 0};
        // Fields that cannot be read stay 0: a stored "1" ticks the serial search alone.
        sscanf(text, "%d;%d;%d", &flags[0], &flags[1], &flags[2]);
        static const int boxes[3] = {IDC_FIND_SERIAL, IDC_FIND_LAN, IDC_FIND_REMOTE};
        for (int i = 0; i < 3; i++)
            CheckDlgButton(dialog, boxes[i], flags[i] ? BST_CHECKED : BST_UNCHECKED);
        ShellFilterAddressCombo(dialog, IDC_FIND_ADDRESS);
        ShellFilterAddressCombo(dialog, IDC_FIND_NETMASK);
        // Must follow the ticks, because CheckDlgButton sends no click notification that would
        // bring the controls into line.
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
            // The address is put into its canonical form when the user leaves the field, not while
            // typing.
            if (HIWORD(wParam) == CBN_KILLFOCUS) ShellCanonicalAddressField(dialog, LOWORD(wParam));
            return TRUE;
        case IDOK: {
            SearchRequest* request = (SearchRequest*)GetWindowLongPtrA(dialog, DWLP_USER);
            int serial = IsDlgButtonChecked(dialog, IDC_FIND_SERIAL) == BST_CHECKED;
            int lan = IsDlgButtonChecked(dialog, IDC_FIND_LAN) == BST_CHECKED;
            int remote = IsDlgButtonChecked(dialog, IDC_FIND_REMOTE) == BST_CHECKED;
            // The bits are added to those already in searchFlags, so the caller has to set its
            // starting value.
            if (serial) request->searchFlags |= SEARCH_SERIAL;
            if (lan) request->searchFlags |= SEARCH_LAN;
            if (remote) {
                char text[128], canonical[64];
                request->searchFlags |= SEARCH_WAN;
                // The text is read and converted again here, since Enter can trigger OK while the
                // focus is still in the field.
                GetDlgItemTextA(dialog, IDC_FIND_ADDRESS, text, sizeof text);
                // The canonical text is only scratch space; the request takes the returned value.
                // Both remote fields of the request stay untouched when the remote search is off.
                request->remoteAddress = ShellCanonicalAddress(text, NULL, canonical, 64);
                GetDlgItemTextA(dialog, IDC_FIND_NETMASK, text, sizeof text);
                request->remoteNetmask = ShellCanonicalAddress(text, NULL, canonical, 64);
            }
            char flags[32];
            // Same order as when reading: serial and remote without LAN give "1;0;1".
            snprintf(flags, sizeof flags, "%d;%d;%d", serial, lan, remote);
            WritePrivateProfileStringA("Options", "SearchFlags", flags, ShellIniFile);
            // If the lists were never loaded, saving them would put empty lists in the place of
            // the stored histories.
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
        return ShellDialogHelp(dialog, message, wParam, lParam, kFindHelp);
    case WM_DESTROY:
        // Window properties have to be removed before the window is gone.
        RemovePropA(dialog, "Filled");
        break;
    }
    return FALSE;
}
