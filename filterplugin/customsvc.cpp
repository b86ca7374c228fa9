// The custom services dialog of the filter wizard: the protocols and, where they allow ports,
// the source and target ports of the rule being built.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

#include "xutil/xutil.h"

#include <initializer_list>

// Edits one filter rule's protocols and ports in a dialog, working on the caller's rule through
// the pointer kept in DWLP_USER. The rule's texts fill the controls at the start, and changes to
// protocols or check boxes then re-evaluate which port controls are usable. Nothing is written
// back before OK, so Cancel leaves the rule as it was. Clearing the port boxes must precede the
// edits' enabling, which reads those boxes.
static void EnableCustomControls(HWND dialog) {
    BOOL ports = PortsAllowed(dialog);
    if (!ports) {
        CheckDlgButton(dialog, IDC_USE_SOURCE_PORTS, BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_USE_DEST_PORTS, BST_UNCHECKED);
    }
    for (int id : {IDC_USE_SOURCE_PORTS, IDC_USE_DEST_PORTS, IDC_PORT_HINT})
        EnableWindow(GetDlgItem(dialog, id), ports);
    EnableWindow(GetDlgItem(dialog, IDC_SOURCE_PORTS),
                 IsDlgButtonChecked(dialog, IDC_USE_SOURCE_PORTS) == BST_CHECKED);
    EnableWindow(GetDlgItem(dialog, IDC_DEST_PORTS),
                 IsDlgButtonChecked(dialog, IDC_USE_DEST_PORTS) == BST_CHECKED);
}

// An unticked box stores an empty list, meaning all ports, even if its disabled edit still shows
// "80".
static void TakePorts(HWND dialog, int useId, int editId, char* out, size_t outSize) {
    out[0] = 0;
    if (IsDlgButtonChecked(dialog, useId)) GetDlgItemTextA(dialog, editId, out, (int)outSize);
}

INT_PTR CALLBACK EditCustomServices(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    FilterRule* rule = (FilterRule*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        rule = (FilterRule*)lParam;
        SetServiceEditFilters(dialog);
        SetProtocolControls(dialog, rule->protocols);
        // The rule has no separate flag for the boxes: a non-empty list, such as "20-22,80", ticks
        // its box.
        CheckDlgButton(dialog, IDC_USE_SOURCE_PORTS, rule->sourcePorts[0] ? BST_CHECKED : 0);
        CheckDlgButton(dialog, IDC_USE_DEST_PORTS, rule->destPorts[0] ? BST_CHECKED : 0);
        SetDlgItemTextA(dialog, IDC_SOURCE_PORTS, rule->sourcePorts);
        SetDlgItemTextA(dialog, IDC_DEST_PORTS, rule->destPorts);
        EnableCustomControls(dialog);
        // Stored only after filling, so notifications sent while the controls are being set find a
        // null rule and are ignored.
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)rule);
        xUtilCenterWindow(dialog, GetParent(dialog));
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        if (!rule) break;
        if (id == IDC_MORE_PROTOCOLS && code == EN_KILLFOCUS) RewriteProtocolEdit(dialog);
        if ((id == IDC_SOURCE_PORTS || id == IDC_DEST_PORTS) && code == EN_KILLFOCUS)
            RewritePortEdit(dialog, id);
        // The range test needs the protocol boxes' ids to stay consecutive from TCP to ICMP.
        if ((id == IDC_MORE_PROTOCOLS && code == EN_CHANGE) ||
            (code == BN_CLICKED && ((id >= IDC_PROTOCOL_TCP && id <= IDC_PROTOCOL_ICMP) ||
                                    id == IDC_USE_SOURCE_PORTS || id == IDC_USE_DEST_PORTS)))
            EnableCustomControls(dialog);
        if (id == IDOK) {
            // Enter can trigger OK without moving the focus, so no EN_KILLFOCUS has rewritten the
            // edit last typed in.
            RewriteProtocolEdit(dialog);
            RewritePortEdit(dialog, IDC_SOURCE_PORTS);
            RewritePortEdit(dialog, IDC_DEST_PORTS);
            GetProtocolList(dialog, rule->protocols, sizeof rule->protocols);
            TakePorts(dialog, IDC_USE_SOURCE_PORTS, IDC_SOURCE_PORTS, rule->sourcePorts,
                      sizeof rule->sourcePorts);
            TakePorts(dialog, IDC_USE_DEST_PORTS, IDC_DEST_PORTS, rule->destPorts,
                      sizeof rule->destPorts);
            EndDialog(dialog, (INT_PTR)rule);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}
