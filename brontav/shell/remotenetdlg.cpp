// The Remote network dialog: one network of the start-up search, as address and netmask.
#include "brontav/shell/shell.h"

#include <string.h>

static const DWORD kRemoteHelp[] = {IDC_REMOTE_ADDRESS, 1116, IDC_REMOTE_NETMASK, 1116, 0, 0};

// Rewrites a field in canonical dotted form when it reads as an address; a text that does not
// stays as typed, so that the user sees what to correct.
static int CanonicalField(HWND dialog, int id, uint32_t* address) {
    char text[32], canonical[16];
    GetDlgItemTextA(dialog, id, text, sizeof text);
    uint32_t value = 0;
    if (!xUtilParseIPv4(text, &value)) return 0;
    xUtilFormatIPv4(value, canonical, sizeof canonical);
    if (strcmp(text, canonical) != 0) SetDlgItemTextA(dialog, id, canonical);
    if (address) *address = value;
    return 1;
}

INT_PTR CALLBACK RemoteNetworkDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    uint32_t* pair = (uint32_t*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        pair = (uint32_t*)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)pair);
        const int ids[2] = {IDC_REMOTE_ADDRESS, IDC_REMOTE_NETMASK};
        for (int i = 0; i < 2; i++) {
            HWND edit = GetDlgItem(dialog, ids[i]);
            SendMessageA(edit, EM_LIMITTEXT, 15, 0);
            xUtilSetCharFilter(edit, kShellAddressChars);
            if (pair[0] || pair[1]) {
                char text[16];
                SetWindowTextA(edit, xUtilFormatIPv4(pair[i], text, sizeof text));
            }
        }
        xUtilCenterWindow(dialog, GetParent(dialog));
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_REMOTE_ADDRESS:
        case IDC_REMOTE_NETMASK:
            if (HIWORD(wParam) == EN_KILLFOCUS) CanonicalField(dialog, LOWORD(wParam), NULL);
            return TRUE;
        case IDOK: {
            // A network that cannot be read is refused here rather than searched as the
            // all-ones broadcast address.
            uint32_t address = 0, netmask = 0;
            const int ids[2] = {IDC_REMOTE_ADDRESS, IDC_REMOTE_NETMASK};
            uint32_t* values[2] = {&address, &netmask};
            for (int i = 0; i < 2; i++) {
                if (!CanonicalField(dialog, ids[i], values[i])) {
                    xUtilMessageBox(dialog, ShellString(IDS_BAD_ADDRESS), ShellString(IDS_ERROR),
                                    MB_OK, IDI_HAND);
                    SetFocus(GetDlgItem(dialog, ids[i]));
                    SendDlgItemMessageA(dialog, ids[i], EM_SETSEL, 0, -1);
                    return TRUE;
                }
            }
            pair[0] = address;
            pair[1] = netmask;
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return ShellDialogHelp(dialog, message, wParam, lParam, kRemoteHelp);
    }
    return FALSE;
}
