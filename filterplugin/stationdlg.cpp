// The station dialog (10211 with the physical-address choice, 10212 without): one station of
// a rule's source or destination list, by kind.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

#include "xutil/xutil.h"

#include <initializer_list>

#include <stdlib.h>
#include <string.h>

// Fills, checks and reads back the fields of one station, in place in the FilterStation the caller
// passes as the dialog parameter. WM_INITDIALOG keeps that pointer in DWLP_USER, limits the edits
// and shows the station; from then on the checked radio decides which fields are enabled and which
// are read. Leaving an address edit rewrites its pair in normal form. OK runs both rewrites again
// before TakeStation, which changes the caller's station only when the fields are accepted, so a
// refusal or Cancel leaves it as it was.
static const char kHexChars[] = "0123456789abcdefABCDEF";
static const char kAddressChars[] = "0123456789.";

// The controls each kind's radio enables, up to the next radio's.
static const struct {
    // The ids from first to last must be consecutive, since EnableKinds walks every number between
    // them. The local kind has no fields: 0 to -1 makes that loop run zero times.
    int radio;
    int first, last;
} kKinds[] = {
    {IDC_STATION_LOCAL, 0, -1},
    {IDC_STATION_BY_NAME, IDC_STATION_NAME_LABEL, IDC_STATION_NAME},
    {IDC_STATION_BY_MAC, IDC_STATION_MAC_LABEL, IDC_STATION_MAC},
    {IDC_STATION_BY_RANGE, IDC_STATION_FROM_LABEL, IDC_STATION_TO},
    {IDC_STATION_BY_NETWORK, IDC_STATION_NET_LABEL, IDC_STATION_MASK},
};

// A host without getPluginParam, a parameter it does not give and text that does not start with a
// number all count as off; any other number than 0 is on.
int IsMacFilterEnabled(PluginContext* ctx) {
    char value[256] = "";
    if (!g_filterHost.getPluginParam || !g_filterHost.getPluginParam(ctx, "macfilter", value, 256))
        return 0;
    return atoi(value);
}

static void EnableKinds(HWND dialog) {
    for (const auto& kind : kKinds) {
        // A radio the template lacks reads as unchecked, so the same table serves both dialog
        // templates.
        BOOL on = IsDlgButtonChecked(dialog, kind.radio) == BST_CHECKED;
        for (int id = kind.first; id <= kind.last; id++)
            EnableWindow(GetDlgItem(dialog, id), on);
    }
}

static void SetAddressText(HWND dialog, int id, uint32_t address) {
    char text[16];
    SetDlgItemTextA(dialog, id, xUtilFormatIPv4(address, text, sizeof text));
}

// 1 with the address when the edit holds a dotted address; -1 when it is empty.
static int ReadAddress(HWND dialog, int id, uint32_t* address) {
    char text[64] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    // Empty is kept apart from invalid because the rewrites fill in an empty edit but leave wrong
    // text for the user to correct. The address is not written in this case.
    if (!text[0]) return -1;
    return xUtilParseIPv4(text, address);
}

// From rewritten in dotted form and To never below it; an empty From empties To. Text that
// is no address stays for the check on OK.
static void RewriteRange(HWND dialog) {
    uint32_t from = 0, to = 0;
    int hasFrom = ReadAddress(dialog, IDC_STATION_FROM, &from);
    if (hasFrom < 0) {
        SetDlgItemTextA(dialog, IDC_STATION_TO, "");
        return;
    }
    if (hasFrom == 0) return;
    SetAddressText(dialog, IDC_STATION_FROM, from);
    int hasTo = ReadAddress(dialog, IDC_STATION_TO, &to);
    if (hasTo < 0 || (hasTo == 1 && FilterNetToHost(to) < FilterNetToHost(from)))
        SetAddressText(dialog, IDC_STATION_TO, from);
    else if (hasTo == 1)
        SetAddressText(dialog, IDC_STATION_TO, to);
}

// The mask of the address's class, for an empty netmask.
static uint32_t ClassMask(uint32_t address) {
    uint32_t host = FilterNetToHost(address);
    uint32_t mask = (host & 0x80000000u) == 0             ? 0xFF000000u
                    : (host & 0xC0000000u) == 0x80000000u ? 0xFFFF0000u
                    : (host & 0xE0000000u) == 0xC0000000u ? 0xFFFFFF00u
                                                          : 0xFFFFFFFFu;
    return FilterHostToNet(mask);
}

static void RewriteNetwork(HWND dialog) {
    uint32_t address = 0, mask = 0;
    int hasAddress = ReadAddress(dialog, IDC_STATION_NET, &address);
    if (hasAddress == 1) SetAddressText(dialog, IDC_STATION_NET, address);
    // With an invalid address there is no class to take a mask from, so the mask edit is left
    // alone.
    if (hasAddress == 0) return;
    if (hasAddress < 0) address = 0;
    int hasMask = ReadAddress(dialog, IDC_STATION_MASK, &mask);
    if (hasMask < 0)
        SetAddressText(dialog, IDC_STATION_MASK, ClassMask(address));
    else if (hasMask == 1)
        SetAddressText(dialog, IDC_STATION_MASK, mask);
}

// Refuses the edit's text with a message and puts the focus there.
static int Refuse(HWND dialog, int id, unsigned textId) {
    FilterErrorMessage(dialog, textId);
    HWND edit = GetDlgItem(dialog, id);
    SetFocus(edit);
    // Selects the whole text, so that typing replaces it.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    return 0;
}

// Stores the checked kind into station; 0 (with a message) when its fields do not hold one.
static int TakeStation(HWND dialog, FilterStation* station) {
    // Built in a local copy so that a refusal halfway leaves the caller's station unchanged; the
    // clearing leaves no stray bytes in the fields the kind does not use.
    FilterStation taken;
    memset(&taken, 0, sizeof taken);
    if (IsDlgButtonChecked(dialog, IDC_STATION_BY_NAME)) {
        taken.kind = FILTER_STATION_NAME;
        GetDlgItemTextA(dialog, IDC_STATION_NAME, taken.name, 63);
        if (!taken.name[0]) return Refuse(dialog, IDC_STATION_NAME, IDS_STATION_NAME_EMPTY);
    } else if (IsDlgButtonChecked(dialog, IDC_STATION_BY_MAC)) {
        char text[16] = "";
        const char* end;
        taken.kind = FILTER_STATION_MAC;
        GetDlgItemTextA(dialog, IDC_STATION_MAC, text, sizeof text);
        ParseMacAddress(text, taken.mac, &end);
    } else if (IsDlgButtonChecked(dialog, IDC_STATION_BY_RANGE)) {
        taken.kind = FILTER_STATION_RANGE;
        // Both 0 (invalid) and -1 (empty) are refused here.
        if (ReadAddress(dialog, IDC_STATION_FROM, &taken.range.from) != 1)
            return Refuse(dialog, IDC_STATION_FROM, IDS_ADDRESS_INVALID);
        if (ReadAddress(dialog, IDC_STATION_TO, &taken.range.to) != 1)
            return Refuse(dialog, IDC_STATION_TO, IDS_ADDRESS_INVALID);
    } else if (IsDlgButtonChecked(dialog, IDC_STATION_BY_NETWORK)) {
        taken.kind = FILTER_STATION_NETWORK;
        if (ReadAddress(dialog, IDC_STATION_NET, &taken.net.address) != 1)
            return Refuse(dialog, IDC_STATION_NET, IDS_ADDRESS_INVALID);
        if (ReadAddress(dialog, IDC_STATION_MASK, &taken.net.mask) != 1)
            return Refuse(dialog, IDC_STATION_MASK, IDS_MASK_INVALID);
        taken.net.address &= taken.net.mask;
    } else {
        taken.kind = FILTER_STATION_LOCAL;
    }
    *station = taken;
    return 1;
}

static void ShowStation(HWND dialog, const FilterStation* station) {
    int radio = 0;
    switch (station->kind) {
    case FILTER_STATION_LOCAL:
        radio = IDC_STATION_LOCAL;
        break;
    case FILTER_STATION_NAME: {
        char name[64];
        // Copied to force a terminator at the end, as the station itself is const.
        memcpy(name, station->name, sizeof name);
        name[63] = 0;
        SetDlgItemTextA(dialog, IDC_STATION_NAME, name);
        radio = IDC_STATION_BY_NAME;
        break;
    }
    case FILTER_STATION_MAC:
        SetDlgItemTextA(dialog, IDC_STATION_MAC, FormatMacAddress(station->mac));
        radio = IDC_STATION_BY_MAC;
        break;
    case FILTER_STATION_RANGE:
        SetAddressText(dialog, IDC_STATION_FROM, station->range.from);
        SetAddressText(dialog, IDC_STATION_TO, station->range.to);
        radio = IDC_STATION_BY_RANGE;
        break;
    case FILTER_STATION_NETWORK:
        SetAddressText(dialog, IDC_STATION_NET, station->net.address);
        SetAddressText(dialog, IDC_STATION_MASK, station->net.mask);
        radio = IDC_STATION_BY_NETWORK;
        break;
    }
    // Without the physical-address choice such a station shows no kind and becomes kind 0.
    if (radio && GetDlgItem(dialog, radio)) CheckDlgButton(dialog, radio, BST_CHECKED);
}

INT_PTR CALLBACK EditFilterStation(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Still null until WM_INITDIALOG has stored the pointer; that case sets the variable itself.
    FilterStation* station = (FilterStation*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        station = (FilterStation*)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)station);
        HWND name = GetDlgItem(dialog, IDC_STATION_NAME);
        SendMessageA(name, EM_LIMITTEXT, 62, 0);
        xUtilSetCharFilter(name, kRuleNameChars);
        HWND mac = GetDlgItem(dialog, IDC_STATION_MAC);
        // Only one of the two templates has this edit. Twelve characters are six bytes of two hex
        // digits, without separators.
        if (mac) {
            SendMessageA(mac, EM_LIMITTEXT, 12, 0);
            xUtilSetCharFilter(mac, kHexChars);
        }
        for (int id : {IDC_STATION_FROM, IDC_STATION_TO, IDC_STATION_NET, IDC_STATION_MASK}) {
            HWND edit = GetDlgItem(dialog, id);
            SendMessageA(edit, EM_LIMITTEXT, 15, 0);
            xUtilSetCharFilter(edit, kAddressChars);
        }
        ShowStation(dialog, station);
        // Must follow ShowStation, which checks the radio that this reads.
        EnableKinds(dialog);
        xUtilCenterWindow(dialog, GetParent(dialog));
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id >= IDC_STATION_LOCAL && id <= IDC_STATION_BY_NETWORK && code == BN_CLICKED) {
            EnableKinds(dialog);
            return TRUE;
        }
        if (code == EN_KILLFOCUS && (id == IDC_STATION_FROM || id == IDC_STATION_TO)) {
            RewriteRange(dialog);
            return TRUE;
        }
        if (code == EN_KILLFOCUS && (id == IDC_STATION_NET || id == IDC_STATION_MASK)) {
            RewriteNetwork(dialog);
            return TRUE;
        }
        if (id == IDOK) {
            // Enter can press OK while an edit keeps the focus, so no EN_KILLFOCUS has come and
            // the last text is not yet rewritten.
            RewriteRange(dialog);
            RewriteNetwork(dialog);
            // The result is the station's pointer on OK and 0 on Cancel, which is how the caller
            // tells them apart.
            if (TakeStation(dialog, station)) EndDialog(dialog, (INT_PTR)station);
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
