// The Search page of the options sheet: time-outs, the start-up search and its remote networks,
// which the Remote network dialog adds and edits.
#include "brontav/shell/shell.h"

#include <prsht.h>
#include <string.h>
#include <string>

// Edits the search time-outs, the start-up switches and a short list of remote networks. A network
// has three forms: "address;netmask;" in the settings file, "address<tab>netmask" in the list box,
// and two 32-bit numbers while the Remote network dialog edits it. OptionsSplitNetworks leads from
// the first form to the second, EditSelected and AskNetwork go to the third and back, and
// ApplySearchPage returns to the first. Until PSN_APPLY all changes live in the controls only.
static const int kMaxNetworks = 10;

// Control and help numbers in pairs, with two zeros as the end mark.
static const DWORD kSearchHelp[] = {IDC_OPT_LAN_TIMEOUT,
                                    1110,
                                    IDC_OPT_WAN_TIMEOUT,
                                    1111,
                                    IDC_OPT_SEARCH_AT_START,
                                    1112,
                                    IDC_OPT_STARTUP_LAN,
                                    1113,
                                    IDC_OPT_STARTUP_WAN,
                                    1114,
                                    IDC_OPT_NET_LIST,
                                    1115,
                                    IDC_OPT_NET_ADD,
                                    1116,
                                    IDC_OPT_NET_EDIT,
                                    1117,
                                    IDC_OPT_NET_REMOVE,
                                    1118,
                                    IDC_OPT_LAUNCH_WIZARD,
                                    1119,
                                    0,
                                    0};

int OptionsSplitNetworks(const char* list,
                         void (*add)(void* user, const char* address, const char* netmask),
                         void* user) {
    int count = 0;
    const char* p = list;
    for (;;) {
        const char* first = strchr(p, ';');
        if (!first) break;
        const char* second = strchr(first + 1, ';');
        if (!second) break; // a trailing part without its second ';' is dropped
        // Both strings end with this pass of the loop, so add must copy what it wants to keep.
        std::string address(p, first), netmask(first + 1, second);
        add(user, address.c_str(), netmask.c_str());
        count++;
        p = second + 1;
    }
    return count;
}

// Callback for OptionsSplitNetworks; user carries the list box handle. The tab makes the netmasks
// line up at the tab stop set in WM_INITDIALOG.
static void AddListEntry(void* user, const char* address, const char* netmask) {
    std::string entry = std::string(address) + "\t" + netmask;
    SendMessageA((HWND)user, LB_ADDSTRING, 0, (LPARAM)entry.c_str());
}

// Greys the controls that matter only for a search at start. Their contents stay, and
// ApplySearchPage stores them even while they are disabled.
static void EnableStartupControls(HWND dialog) {
    BOOL on = IsDlgButtonChecked(dialog, IDC_OPT_SEARCH_AT_START) == BST_CHECKED;
    const int ids[] = {IDC_OPT_STARTUP_LAN, IDC_OPT_STARTUP_WAN, IDC_OPT_NET_LIST,
                       IDC_OPT_NET_ADD,     IDC_OPT_NET_EDIT,    IDC_OPT_NET_REMOVE};
    for (int id : ids)
        EnableWindow(GetDlgItem(dialog, id), on);
}

// Returns an empty string for an index that the list does not have.
static std::string ListText(HWND list, int index) {
    LRESULT length = SendMessageA(list, LB_GETTEXTLEN, (WPARAM)index, 0);
    if (length == LB_ERR) return std::string();
    // LB_GETTEXT writes a closing zero as well, hence one more byte than the reported length.
    std::string text((size_t)length + 1, '\0');
    SendMessageA(list, LB_GETTEXT, (WPARAM)index, (LPARAM)&text[0]);
    // Cuts the string at its real end; the reported length may exceed the text, and the extra zero
    // must not become part of it.
    text.resize(strlen(text.c_str()));
    return text;
}

// Runs the Remote network dialog on a pair; the list entry text, or "" on Cancel.
static std::string AskNetwork(HWND owner, uint32_t pair[2]) {
    // The pair goes in by address, and the entry is built from its values after the dialog closes.
    // A result other than 1 counts as Cancel.
    if (ShellDialogBox(owner, IDD_REMOTE_NETWORK, RemoteNetworkDlgProc, (LPARAM)pair) != 1)
        return std::string();
    char address[16], netmask[16];
    xUtilFormatIPv4(pair[0], address, sizeof address);
    xUtilFormatIPv4(pair[1], netmask, sizeof netmask);
    return std::string(address) + "\t" + netmask;
}

// Serves both the Edit button and a double click; without a selection it does nothing.
static void EditSelected(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_OPT_NET_LIST);
    int selected = (int)SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (selected < 0) return;
    std::string entry = ListText(list, selected);
    size_t tab = entry.find('\t');
    // An entry without a tab opens the dialog with both values zero.
    uint32_t pair[2] = {0, 0};
    if (tab != std::string::npos) {
        xUtilParseIPv4(entry.substr(0, tab).c_str(), &pair[0]);
        xUtilParseIPv4(entry.substr(tab + 1).c_str(), &pair[1]);
    }
    std::string text = AskNetwork(dialog, pair);
    if (text.empty()) return;
    // A list box cannot change an item's text, so the item is removed and inserted again.
    // LB_INSERTSTRING is used instead of LB_ADDSTRING because it keeps the given position even in
    // a sorted list.
    SendMessageA(list, LB_DELETESTRING, (WPARAM)selected, 0);
    SendMessageA(list, LB_INSERTSTRING, (WPARAM)selected, (LPARAM)text.c_str());
    SendMessageA(list, LB_SETCURSEL, (WPARAM)selected, 0);
}

// Writes the whole page, whether or not a value was changed.
static void ApplySearchPage(HWND dialog) {
    char text[64];
    GetDlgItemTextA(dialog, IDC_OPT_LAN_TIMEOUT, text, sizeof text);
    WritePrivateProfileStringA(kOptionsSection, "SearchTimeoutLAN", text, ShellIniFile);
    GetDlgItemTextA(dialog, IDC_OPT_WAN_TIMEOUT, text, sizeof text);
    WritePrivateProfileStringA(kOptionsSection, "SearchTimeoutWAN", text, ShellIniFile);
    OptionsWriteFlag("SearchAtStartup", IsDlgButtonChecked(dialog, IDC_OPT_SEARCH_AT_START));
    OptionsWriteFlag("SearchStartupLAN", IsDlgButtonChecked(dialog, IDC_OPT_STARTUP_LAN));
    OptionsWriteFlag("SearchStartupWAN", IsDlgButtonChecked(dialog, IDC_OPT_STARTUP_WAN));
    OptionsWriteFlag("SearchLaunchWizard", IsDlgButtonChecked(dialog, IDC_OPT_LAUNCH_WIZARD));
    HWND list = GetDlgItem(dialog, IDC_OPT_NET_LIST);
    int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    std::string value;
    for (int i = 0; i < count && i < kMaxNetworks; i++) {
        std::string entry = ListText(list, i);
        for (char& c : entry)
            if (c == '\t') c = ';';
        value += entry + ";";
    }
    WritePrivateProfileStringA(kOptionsSection, "SearchStartupWANList", value.c_str(),
                               ShellIniFile);
}

INT_PTR CALLBACK OptionsSearchPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // UDM_SETRANGE takes the upper limit in the low word and the lower one in the high word,
        // so both time-outs run from 1 to 60.
        SendDlgItemMessageA(dialog, IDC_OPT_LAN_UPDOWN, UDM_SETRANGE, 0, MAKELPARAM(60, 1));
        SendDlgItemMessageA(dialog, IDC_OPT_WAN_UPDOWN, UDM_SETRANGE, 0, MAKELPARAM(60, 1));
        char text[1024];
        GetPrivateProfileStringA(kOptionsSection, "SearchTimeoutLAN", "3", text, sizeof text,
                                 ShellIniFile);
        SetDlgItemTextA(dialog, IDC_OPT_LAN_TIMEOUT, text);
        GetPrivateProfileStringA(kOptionsSection, "SearchTimeoutWAN", "15", text, sizeof text,
                                 ShellIniFile);
        SetDlgItemTextA(dialog, IDC_OPT_WAN_TIMEOUT, text);
        const struct {
            int id;
            const char* key;
            int fallback;
        } boxes[] = {{IDC_OPT_SEARCH_AT_START, "SearchAtStartup", 1},
                     {IDC_OPT_STARTUP_LAN, "SearchStartupLAN", 1},
                     {IDC_OPT_STARTUP_WAN, "SearchStartupWAN", 0},
                     {IDC_OPT_LAUNCH_WIZARD, "SearchLaunchWizard", 1}};
        // The fallback applies only while the key is absent: then everything is ticked except the
        // search of remote networks.
        for (const auto& box : boxes)
            CheckDlgButton(
                dialog, box.id,
                GetPrivateProfileIntA(kOptionsSection, box.key, box.fallback, ShellIniFile)
                    ? BST_CHECKED
                    : BST_UNCHECKED);
        HWND list = GetDlgItem(dialog, IDC_OPT_NET_LIST);
        // The position is in dialog units, not pixels, so it follows the dialog's font.
        INT tabStop = 65;
        SendMessageA(list, LB_SETTABSTOPS, 1, (LPARAM)&tabStop);
        GetPrivateProfileStringA(kOptionsSection, "SearchStartupWANList", "", text, sizeof text,
                                 ShellIniFile);
        OptionsSplitNetworks(text, AddListEntry, list);
        // Must come after the boxes are set, because it reads the tick of the start-up search.
        EnableStartupControls(dialog);
        return TRUE;
    }
    case WM_COMMAND: {
        HWND list = GetDlgItem(dialog, IDC_OPT_NET_LIST);
        switch (LOWORD(wParam)) {
        case IDC_OPT_SEARCH_AT_START:
            EnableStartupControls(dialog);
            return TRUE;
        case IDC_OPT_NET_ADD: {
            // With ten entries the button does nothing, so the user never adds one that
            // ApplySearchPage would cut off.
            if (SendMessageA(list, LB_GETCOUNT, 0, 0) >= kMaxNetworks) return TRUE;
            uint32_t pair[2] = {0, 0};
            std::string text = AskNetwork(dialog, pair);
            if (!text.empty()) {
                // A sorting list box may put the entry anywhere, so the returned index is the one
                // to select.
                int at = (int)SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)text.c_str());
                SendMessageA(list, LB_SETCURSEL, (WPARAM)at, 0);
            }
            return TRUE;
        }
        case IDC_OPT_NET_EDIT:
            EditSelected(dialog);
            return TRUE;
        case IDC_OPT_NET_LIST:
            // The other list notifications, such as a plain selection change, are taken without
            // action.
            if (HIWORD(wParam) == LBN_DBLCLK) EditSelected(dialog);
            return TRUE;
        case IDC_OPT_NET_REMOVE: {
            int selected = (int)SendMessageA(list, LB_GETCURSEL, 0, 0);
            // LB_GETCURSEL gives -1 when nothing is selected, and Remove then has no effect.
            if (selected >= 0) SendMessageA(list, LB_DELETESTRING, (WPARAM)selected, 0);
            return TRUE;
        }
        }
        break;
    }
    case WM_NOTIFY:
        if (((NMHDR*)lParam)->code == PSN_APPLY) {
            ApplySearchPage(dialog);
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return ShellDialogHelp(dialog, message, wParam, lParam, kSearchHelp);
    }
    return FALSE;
}
